// Turns a stream's packets, in sequence order, into its profile: one delay
// in whole ms, or -1, per sequence number from the first to the last
// received.  Two walks over the packets: the line the delays are measured
// from, then the delays, each line handed on as it is known.
#ifndef PROFILE2PATTERN_DELAYS_STREAM_DELAYS_H_
#define PROFILE2PATTERN_DELAYS_STREAM_DELAYS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "delays/lower_line.h"
#include "platform/function_ref.h"
#include "stats/delay_domain.h"
#include "stats/delay_summary.h"
#include "streams/rtp_stream.h"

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

// What was found of a stream on the way to its profile.
struct delay_outcome {
  delay_status status = delay_status::done;
  uint64_t lines = 0;         // of the profile, lost ones included
  delay_summary delays{};     // of the lines not lost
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

// Receives a profile's lines in order, count at a time: each a delay in
// ms, or lost_value.
using profile_line_sink =
    function_ref<void(const int32_t* values, size_t count)>;

// A profile's lines gathered for its sink, so that a walk over millions
// makes one call per batch.
class line_batch {
 public:
  explicit line_batch(profile_line_sink lines) : lines_(lines) {}

  void add(int32_t value) {
    if (count_ == capacity) flush();
    values_[count_++] = value;
  }

  // Hands the lines gathered to the sink.
  void flush() {
    if (count_ > 0) lines_(values_, count_);
    count_ = 0;
  }

 private:
  static constexpr size_t capacity = 256;
  profile_line_sink lines_;
  int32_t values_[capacity] = {};
  size_t count_ = 0;
};

// Gives each packet of a stream, in sequence order, its send time after
// the first packet's, its timestamp extended across the 32-bit wrap from
// the packet before it, and its transit: its arrival after the first
// packet's, less its send time.  The clocks' offset is not in it.
class transit_walk {
 public:
  explicit transit_walk(int32_t clock_rate) : clock_rate_(clock_rate) {}

  // The next packet's send time and transit; false, with neither set,
  // when its send time is more than max_send_seconds from the first's.
  bool next(const stream_packet& packet, double& send_ns, double& transit_ns);

 private:
  void step_ticks(int32_t step);

  int32_t clock_rate_;
  bool started_ = false;
  int64_t first_timestamp_ = 0;
  int64_t extended_ = 0;
  int64_t first_arrival_ = 0;
  // The ticks since the first packet, divided by the clock rate.
  int64_t seconds_ = 0;
  int64_t rest_ = 0;
};

// The lower line of a stream's (send time, transit) points and its fastest
// transit, what its delays are measured from, and its sequence numbers.
struct transit_line {
  line lower{0, 0};
  double fastest_ns = 0;
  int32_t first_sequence = 0;
  int64_t span = 0;  // sequence numbers from the first to the last
};

// Measures a stream's lower line and fastest transit from its packets in
// sequence order, holding the hull's corners, not the points.
class transit_meter {
 public:
  explicit transit_meter(int32_t clock_rate)
      : clock_rate_(clock_rate), walk_(clock_rate) {}

  // Takes the next packet in sequence order; false, once a send time was
  // out of range, for it and every packet after.  Sets the packet's send
  // time and transit when true.
  bool add(const stream_packet& packet, double& send_ns, double& transit_ns);

  // The line, with the skew and the timestamps' rate noted in outcome;
  // false with the refusal in outcome when a send time was out of range or
  // the rate is too far off the arrivals, where against_arrivals: a sent
  // capture's own times judge it better (check_sent_rate).  At least one
  // packet must have been taken.
  bool finish(delay_outcome& outcome, transit_line& transits,
              bool against_arrivals = true) const;

 private:
  int32_t clock_rate_;
  transit_walk walk_;
  lower_hull hull_;
  bool sorted_ = true;
  bool refused_ = false;
  int32_t refused_sequence_ = 0;
  uint64_t count_ = 0;
  double fastest_ = 0;
  double sum_send_ = 0;
  double first_send_ = 0;
  double last_send_ = 0;
  stream_packet first_{};
  stream_packet last_{};
};

// Notes in outcome the rate a stream's timestamps advance at against the
// sender's own capture times of first and last, two of its packets, the
// timestamps apart by less than 2^32 ticks; false, with the refusal in
// outcome, when that is too far off clock_rate.  Over less than
// min_rate_check_span_s it notes none.
bool check_sent_rate(const stream_packet& first, const stream_packet& last,
                     int32_t clock_rate, delay_outcome& outcome);

// A packet of a stream as its line's meter gave it, in sequence order: its
// stream's tag, its sequence number, its send time and its transit, what
// the delays from the fastest packet or the lower line are taken from.
struct transit {
  uint32_t tag;
  int32_t sequence;
  double send_ns;
  double transit_ns;
};

// The profile from the fastest packet, or from the lower line with
// options.deskew, from a stream's packets in sequence order: its lines go
// to lines as they are known.
class fastest_delays {
 public:
  // For a stream whose line transits measured.
  fastest_delays(const transit_line& transits, const delay_options& options,
                 profile_line_sink lines);

  // Whether the stream may give a profile: false, with the refusal in
  // outcome, for one that spans too many lines.
  bool start(delay_outcome& outcome);

  // Takes the stream's next count transits, in sequence order; after a
  // refusal, none.
  void add_transits(const transit* transits, size_t count);

  // Fills outcome's status, lines, received, delays and transits.
  void finish(delay_outcome& outcome);

 private:
  // Each of count transits against the reference in force, and its delay:
  // apart from the lines, so that the roundings of a batch overlap.
  void measure(const transit* transits, size_t count, double* offsets_ns,
               int64_t* delays) const;

  transit_line transits_;
  delay_options options_;
  line_batch lines_;
  delay_outcome found_;
  int64_t next_line_ = 0;
  delay_histogram histogram_{};
};

// The sender's capture of a stream by sequence number: the first arrival
// of each, 8 bytes per sequence number of its span.
class sent_index {
 public:
  // For the sent stream's extended sequence numbers from first, span of
  // them; a span over max_profile_lines holds no packet.
  sent_index(int32_t first, int64_t span);

  // Takes a first arrival of the sent stream.
  void add(const stream_packet& packet);

  int64_t span() const { return span_; }
  int32_t first() const { return first_; }
  // The arrival at a place of the span, or false when it has none.
  bool arrival_at(int64_t place, int64_t& arrival_ns) const;

 private:
  int32_t first_;
  int64_t span_;
  std::vector<int64_t> arrivals_;
};

// What to add to a received extended sequence number for the sent
// capture's: the two captures extend from different packets.  A received
// packet is matched to the copy of its 16-bit number sent nearest in time,
// as the copies lie a whole wrap apart; the first received packet, in
// sequence order, that the sent capture holds decides.
class sent_shift {
 public:
  explicit sent_shift(const sent_index& sent) : sent_(&sent) {}

  // Takes the next received packet in sequence order.
  void add(const stream_packet& packet);

  // The shift, or false when no received packet is in the sent capture.
  bool found(int64_t& shift) const;

 private:
  const sent_index* sent_;
  bool found_ = false;
  int64_t shift_ = 0;
};

// The profile of true one-way delays against the sent capture, from the
// received packets in sequence order: its lines span the sent packets.
class sent_delays {
 public:
  sent_delays(const sent_index& sent, int64_t shift, bool keep_transits,
              profile_line_sink lines);

  // Takes the next received packet in sequence order; after a refusal,
  // none.
  void add(const stream_packet& packet);

  // Fills outcome's status, lines, received, delays and transits, the
  // lines after the last received packet handed on first.
  void finish(delay_outcome& outcome);

 private:
  void add_lost_until(int64_t place);

  const sent_index* sent_;
  int64_t shift_;
  line_batch lines_;
  delay_outcome found_;
  int64_t next_place_ = 0;
  int32_t first_missing_ = 0;
  delay_histogram histogram_{};
};

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_DELAYS_STREAM_DELAYS_H_
