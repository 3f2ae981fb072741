// Finds the UDP datagram inside a captured frame, below its link layer and
// its IPv4 or IPv6 header.
#ifndef PROFILE2PATTERN_CAPTURE_PACKET_DECODER_H_
#define PROFILE2PATTERN_CAPTURE_PACKET_DECODER_H_

#include <cstddef>
#include <cstdint>

#include "capture/endpoint.h"

namespace profile2pattern {

// The link layers a capture may have, by what the decoder does with them.
enum class link_layer {
  ethernet,       // with any number of 802.1Q and 802.1ad tags
  linux_cooked,   // Linux SLL, a 16-byte header
  linux_cooked2,  // Linux SLL2, a 20-byte header
  raw_ip,         // the IP header first, its version telling which
  ipv4,           // IPv4 only
  ipv6,           // IPv6 only
  bsd_null,       // a 4-byte family in the capturing machine's byte order
  bsd_loop,       // a 4-byte family in network byte order
};

// Why a frame holds no UDP datagram to look at.
enum class decode_result {
  udp,        // a datagram, whole or captured short: datagram is filled in
  not_ip,     // another protocol under the link layer
  not_udp,    // IP, but another protocol over it
  fragment,   // a piece of a fragmented IP datagram
  cut_short,  // the capture ends before the end of the UDP header
  malformed,  // lengths or fields that cannot be right
};

// A UDP datagram found in a frame; payload points into the frame.  Its
// length is the UDP header's; a frame captured short (a snapshot length)
// holds only the first captured_length bytes of it.
struct udp_datagram {
  endpoint source;
  endpoint destination;
  const uint8_t* payload;
  size_t payload_length;
  size_t captured_length;
};

// Decodes a frame of captured_length bytes of a frame that was wire_length
// bytes long on the link.  Fills datagram only when it returns udp.
decode_result decode_frame(link_layer link, const uint8_t* frame,
                           size_t captured_length, size_t wire_length,
                           udp_datagram& datagram);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_CAPTURE_PACKET_DECODER_H_
