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

// The payload types of the telephone events (RFC 4733) of a stream of the
// key whose first packet came at first_ns: those given, and the dynamic
// ones the capture's SDP named telephone-event for its destination.
payload_type_set choose_event_types(const capture_request& request,
                                    const sdp_rates& rates,
                                    const stream_key& key, int64_t first_ns);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_EXTRACTION_RATE_CHOICE_H_
