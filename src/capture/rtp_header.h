// Reads the fixed RTP header at the start of a UDP payload and checks its
// lengths against the payload.
#ifndef PROFILE2PATTERN_CAPTURE_RTP_HEADER_H_
#define PROFILE2PATTERN_CAPTURE_RTP_HEADER_H_

#include <cstddef>
#include <cstdint>

namespace profile2pattern {

// The fields of an RTP header that streams and delays need.
struct rtp_header {
  uint32_t ssrc;
  uint32_t timestamp;
  uint16_t sequence;
  uint8_t payload_type;
  bool marker;
  // The payload is shaped as one RFC 4733 telephone event: 4 bytes, its
  // reserved bit clear.
  bool event_shaped;
};

// What a UDP payload holds.
enum class rtp_result {
  rtp,        // header is filled in
  rtcp,       // an RTCP packet sharing the port (second byte 200 to 204)
  not_rtp,    // not version 2, or lengths that do not fit the payload
  cut_short,  // the capture ends before the end of the RTP header
};

// Reads payload as RTP: version 2, the CSRC list, the header extension and
// the padding all within length bytes, of which the first captured were
// captured.  The header must lie within those; the padding is checked only
// when the last byte was captured.  Fills header only for rtp.
rtp_result read_rtp_header(const uint8_t* payload, size_t length,
                           size_t captured, rtp_header& header);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_CAPTURE_RTP_HEADER_H_
