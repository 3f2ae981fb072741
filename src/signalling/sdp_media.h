// Reads an SDP body as RFC 4566 lays it out: for each media description,
// the address and port its RTP is sent to and the formats its rtpmap
// attributes give.
#ifndef PROFILE2PATTERN_SIGNALLING_SDP_MEDIA_H_
#define PROFILE2PATTERN_SIGNALLING_SDP_MEDIA_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "capture/endpoint.h"

namespace profile2pattern {

// The highest clock rate taken from an rtpmap: rtp2profile's own bound.
constexpr int32_t max_sdp_clock_rate = 1000000000;

// A payload format of an RTP media description: the end its packets go
// to, the payload type, and the encoding name and clock rate of its
// rtpmap.
struct sdp_format {
  endpoint destination{};
  int payload_type = 0;
  std::string encoding;
  int32_t clock_rate = 0;
};

// What an SDP body gave.  A line that cannot be read is skipped and
// counted, and with it, for an m= or c= line, the media it would describe.
struct sdp_reading {
  std::vector<sdp_format> formats;
  int skipped_lines = 0;
};

// Reads body: session- or media-level c= (IN IP4 or IN IP6, the address
// before any /TTL), m= lines of an RTP profile (their port, or port/count
// for count RTP ports two apart; port 0 is a refused stream), and
// a=rtpmap lines.  Formats come in the order of their rtpmap lines.
sdp_reading read_sdp(std::string_view body);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_SIGNALLING_SDP_MEDIA_H_
