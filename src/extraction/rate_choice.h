// Chooses the clock rate of a stream's payload type, and its encoding
// name, from the options, the capture's SDP and RFC 3551, in that order.
#ifndef PROFILE2PATTERN_EXTRACTION_RATE_CHOICE_H_
#define PROFILE2PATTERN_EXTRACTION_RATE_CHOICE_H_

#include "extraction/extraction.h"
#include "signalling/sdp_rates.h"

namespace profile2pattern {

// Sets the stream's clock rate, encoding and their source from its
// payload type, destination and first arrival: --clock-rate PT=HZ for its
// type, then a plain --clock-rate, then the SDP that described RTP to its
// destination, then RFC 3551.  Leaves the rate 0 when none gives one.
void choose_clock_rate(const capture_request& request, const sdp_rates& rates,
                       stream_overview& stream);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_EXTRACTION_RATE_CHOICE_H_
