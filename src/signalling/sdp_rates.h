// The clock rates and encoding names a capture's SDP bodies gave, by the
// address, port and payload type their RTP is sent to, for the streams
// found in the same capture.
#ifndef PROFILE2PATTERN_SIGNALLING_SDP_RATES_H_
#define PROFILE2PATTERN_SIGNALLING_SDP_RATES_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "capture/endpoint.h"
#include "signalling/sdp_media.h"

namespace profile2pattern {

// A format as an SDP body of the capture described it, and when.
struct described_format {
  int64_t described_ns = 0;  // the capture time of its SIP message
  std::string encoding;
  int32_t clock_rate = 0;
};

// Every format the capture's SDP bodies described.
class sdp_rates {
 public:
  // Takes the formats of an SDP body captured at described_ns.  A format
  // described again as before adds nothing.
  void add(const std::vector<sdp_format>& formats, int64_t described_ns);

  // The format of payload_type for RTP sent to destination: the last one
  // described at or before first_ns, when the stream's first packet came,
  // or else the first one described after it; null when none was.
  const described_format* find(const endpoint& destination, int payload_type,
                               int64_t first_ns) const;

 private:
  std::map<std::string, std::vector<described_format>> formats_;
};

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_SIGNALLING_SDP_RATES_H_
