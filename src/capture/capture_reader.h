// Reads a pcap or pcapng capture through libpcap and hands on every RTP
// packet in it, counting the frames it passes over.
#ifndef PROFILE2PATTERN_CAPTURE_CAPTURE_READER_H_
#define PROFILE2PATTERN_CAPTURE_CAPTURE_READER_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "capture/packet_decoder.h"
#include "capture/rtp_header.h"
#include "platform/function_ref.h"
#include "platform/owned_file.h"

namespace profile2pattern {

// An RTP packet as captured: its ends, which live as long as the call that
// hands them on, its header, and its capture time in nanoseconds since 1970.
struct captured_rtp {
  const endpoint* source;
  const endpoint* destination;
  rtp_header header;
  int64_t arrival_ns;
};

// An RTCP packet as captured: its ends, its capture time, and its bytes,
// length by its UDP header, of which the first captured were captured;
// ends and bytes live as long as the call that hands them on.
struct captured_rtcp {
  const endpoint* source;
  const endpoint* destination;
  int64_t arrival_ns;
  const uint8_t* payload;
  size_t length;
  size_t captured;
};

// The frames a capture held, by what became of them.
struct capture_counts {
  uint64_t frames = 0;
  uint64_t rtp = 0;             // handed on
  uint64_t captured_short = 0;  // of rtp: their headers whole, not the rest
  uint64_t not_ip = 0;
  uint64_t not_udp = 0;
  uint64_t fragments = 0;
  uint64_t cut_short = 0;  // the capture ends before the end of a header
  uint64_t malformed = 0;  // and frames of a time past 2262
  uint64_t not_rtp = 0;    // UDP whose payload is no RTP header
  uint64_t rtcp = 0;       // handed to take_rtcp, where there is one
  // Of the RTCP: its SR and RR blocks that the capture ends inside.
  uint64_t rtcp_blocks_cut = 0;
  // pcapng Simple Packet Blocks, which carry no time: taken as nothing.
  uint64_t no_time_stamp = 0;
};

// A UDP datagram of a capture that holds no RTP and was captured whole:
// its ends and its payload, which live as long as the call that hands them
// on, and its capture time in nanoseconds since 1970.
struct captured_datagram {
  const endpoint* source;
  const endpoint* destination;
  const uint8_t* payload;
  size_t length;
  int64_t arrival_ns;
};

// The sinks that take nothing.
inline constexpr auto ignore_rtcp = [](const captured_rtcp&) {};
inline constexpr auto ignore_datagrams = [](const captured_datagram&) {};

// Receives a capture's RTP packets, its RTCP packets and its whole UDP
// datagrams that are neither (the signalling among them), each in the order
// of the file.
struct capture_sinks {
  function_ref<void(const captured_rtp&)> rtp;
  function_ref<void(const captured_rtcp&)> rtcp = ignore_rtcp;
  function_ref<void(const captured_datagram&)> others = ignore_datagrams;
};

// How reading a capture ended.
enum class capture_status {
  complete,
  ends_inside_packet,  // read up to its last whole packet; message says more
  not_capture,         // message says why libpcap refused it
  unsupported_link,    // message names the link type
  read_failed,         // the system failed to read the file
  interfaces_differ,   // a pcapng interface of another link type, mid-file
  damaged,             // another error libpcap met mid-file
};

// What reading a capture found.  For interfaces_differ and damaged the
// message holds libpcap's words, and counts.frames the frames read before.
struct capture_outcome {
  capture_status status = capture_status::complete;
  capture_counts counts;
  std::string message;
};

// The blocks frames are sorted ahead into: about 11,000 packets of RTP
// each, and 8 MiB in all, through which the reader runs on while the sinks
// stop to grow their tables; a day's call passes in about 400 blocks.
constexpr size_t read_ahead_block_bytes = size_t{1} << 20;
constexpr size_t read_ahead_block_count = 8;

// A capture's first frames up to this many bytes are read on the calling
// thread alone: about 8,000 frames of RTP, for which a thread and its
// blocks would cost more than they save.
constexpr size_t read_alone_bytes = size_t{1} << 20;

// How a capture is read: its first frames up to alone_bytes on the calling
// thread, the rest ahead of it on a thread of their own, through blocks of
// block_bytes.  The fuzzer takes small inputs through the thread and its
// blocks with a plan of its own.
struct reading_plan {
  size_t alone_bytes = read_alone_bytes;
  size_t block_bytes = read_ahead_block_bytes;
};

// The link layer of libpcap's link type datalink, when the decoder reads
// it; false for one it does not.
bool link_layer_of(int datalink, link_layer& link);

// Reads the open capture file from its start to its end, as plan says,
// handing its packets and datagrams to sinks on the calling thread.  The
// file is closed when reading ends.
[[nodiscard]] capture_outcome read_capture(owned_file file,
                                           const capture_sinks& sinks,
                                           const reading_plan& plan = {});

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_CAPTURE_CAPTURE_READER_H_
