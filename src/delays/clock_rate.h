// The RTP clock rates of RFC 3551's static payload types, and the rate a
// stream's timestamps suggest when its payload type has none.
#ifndef PROFILE2PATTERN_DELAYS_CLOCK_RATE_H_
#define PROFILE2PATTERN_DELAYS_CLOCK_RATE_H_

#include <cstdint>

#include "streams/rtp_stream.h"

namespace profile2pattern {

// The clock rate in Hz that RFC 3551 gives payload_type, or 0 for a
// dynamic, reserved or unassigned one.
int32_t static_clock_rate(int payload_type);

// The usual RTP clock rate nearest to rate, in Hz.
int32_t usual_clock_rate_near(double rate);

// The usual RTP clock rate nearest to the rate at which the stream's
// timestamps advance against its arrival times, or 0 when its packets
// span too little time to tell.
int32_t suggested_clock_rate(const rtp_stream& stream);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_DELAYS_CLOCK_RATE_H_
