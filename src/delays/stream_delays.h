// Turns a stream's packets into its profile: one delay in whole ms, or -1,
// per sequence number from the first to the last received.
#ifndef PROFILE2PATTERN_DELAYS_STREAM_DELAYS_H_
#define PROFILE2PATTERN_DELAYS_STREAM_DELAYS_H_

#include <cstdint>
#include <vector>

#include "stats/delay_summary.h"
#include "streams/sequence_order.h"

namespace profile2pattern {

// The most seconds a stream's send times may run from its first packet's:
// 136 years, far past any capture, and within what the arithmetic of send
// times in ns holds.
constexpr int64_t max_send_seconds = int64_t{1} << 32;
// The most lines a profile is given: 62 days of 20 ms packets, in 1 GiB.
// A stream whose sequence numbers span more is refused, not cut.
constexpr int64_t max_profile_lines = int64_t{1} << 28;

// Timestamps that advance more than this share off the clock rate against
// the arrivals are no stream at that rate: its delays would ramp.
constexpr double max_rate_deviation = 0.05;
// Arrivals over less than this tell the lower line no rate.
constexpr double min_rate_check_span_s = 1;

// x ns in whole ms, rounded up after a tolerance of 1 us: ceil(x - 0.001)
// for x in ms.  Values far outside a profile's range come back as
// themselves rounded, never wrapped.
int64_t ceil_ms(double x_ns);

// How the delays of a stream are taken.
struct delay_options {
  int32_t clock_rate;  // Hz, for the RTP timestamps
  int32_t min_delay;   // ms added to every delay from the fastest packet
  bool deskew;         // measure from the lower line instead
  bool keep_transits = false;  // fill delay_outcome::transit_ns
};

// How taking a stream's delays ended.
enum class delay_status {
  done,
  out_of_range,   // a delay above max_delay: bad_* say which
  negative,       // received before it was sent: bad_* say which
  missing_sent,   // received, but the sent capture lacks it: bad_sequence
  no_sent_match,  // the sent capture holds none of the received packets
  too_long,       // more than max_profile_lines: bad_delay holds the span
  send_time_out_of_range,  // timestamps more than max_send_seconds from the
                           // first packet's: bad_sequence says which
  clock_rate_off,          // timestamp_rate more than max_rate_deviation off
};

// A stream's profile and what was found on the way.
struct delay_outcome {
  delay_status status = delay_status::done;
  std::vector<int32_t> profile;
  double skew_ppm = 0;        // of the lower line, removed or not
  double drift_ms = 0;        // the skew over the stream's send times
  double span_s = 0;          // from the first send time to the last
  uint64_t received = 0;      // distinct packets on the profile's lines
  uint64_t outside_sent = 0;  // received, outside the sent capture's span
  uint64_t missing_sent = 0;  // received, inside it, but not in it
  uint16_t bad_sequence = 0;  // the RTP sequence number of the refusal
  int64_t bad_line = 0;       // its line in the profile, from 1
  int64_t bad_delay = 0;      // its delay in ms
  // The extended sequence number, in the received stream's numbering, of
  // the profile's first line.
  int64_t first_line_sequence = 0;
  // Asked for, each line's transit in ns against the delay reference in
  // force, unrounded: its delay before it is rounded up to whole ms (and
  // the minimum delay added); NaN for a line no packet arrived on.
  std::vector<double> transit_ns;
  // The rate in Hz at which the timestamps advance against the arrivals,
  // by the lower line; 0 for arrivals over less than min_rate_check_span_s.
  double timestamp_rate = 0;
};

// The profile from the fastest packet, or from the lower line with
// options.deskew.  ordered must hold at least one packet.
[[nodiscard]] delay_outcome delays_from_fastest(const ordered_packets& ordered,
                                                const delay_options& options);

// The profile of true one-way delays against sent, a capture of the same
// stream at the sender on the same clock: its lines span sent's packets.
[[nodiscard]] delay_outcome delays_from_sent(const ordered_packets& received,
                                             const ordered_packets& sent,
                                             int32_t clock_rate,
                                             bool keep_transits = false);

// Summarises the delays in profile, its lost lines left out: their
// extremes, mean and percentiles by nearest rank.
delay_summary summarize_profile(const std::vector<int32_t>& profile);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_DELAYS_STREAM_DELAYS_H_
