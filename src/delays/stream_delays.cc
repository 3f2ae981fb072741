// Send times from the RTP timestamps extended in sequence order, transits
// against the capture times, and delays from the fastest packet, the lower
// line or the sender's own capture.
#include "delays/stream_delays.h"

#include <algorithm>
#include <cmath>

#include "delays/lower_line.h"

namespace profile2pattern {
namespace {

constexpr double ns_per_ms = 1e6;
constexpr double tolerance_ns = 1000;
constexpr int64_t ns_per_s = 1000000000;

// Refuses a run on the packet of sequence number sequence.
void refuse(delay_outcome& outcome, delay_status status, int32_t sequence,
            int64_t delay, int64_t line = 0) {
  outcome.status = status;
  outcome.profile.clear();
  outcome.bad_sequence = static_cast<uint16_t>(sequence);
  outcome.bad_line = line;
  outcome.bad_delay = delay;
}

// Walks a stream's packets in sequence order and gives each one's send
// time in ns after the first packet's, its timestamp extended across the
// 32-bit wrap from the packet before it, and its transit: its arrival after
// the first packet's, less its send time.  The clocks' offset is not in it.
class transit_walk {
 public:
  transit_walk(const ordered_packets& ordered, int32_t clock_rate)
      : clock_rate_(clock_rate),
        first_timestamp_(ordered.packets.front().timestamp),
        extended_(first_timestamp_),
        first_arrival_(ordered.packets.front().arrival_ns) {}

  // The next packet's send time and transit; false, with neither set,
  // when its send time is more than max_send_seconds from the first's.
  bool next(const stream_packet& packet, double& send_ns, double& transit_ns) {
    extended_ += static_cast<int32_t>(packet.timestamp -
                                      static_cast<uint32_t>(extended_));
    // Whole seconds and the rest apart: ticks times 10^9 would leave 64
    // bits within a day at 90 kHz.
    const int64_t ticks = extended_ - first_timestamp_;
    const int64_t seconds = ticks / clock_rate_;
    if (seconds > max_send_seconds || seconds < -max_send_seconds) {
      return false;
    }
    const int64_t rest = ticks % clock_rate_;
    send_ns = static_cast<double>(seconds * ns_per_s) +
              static_cast<double>(rest * ns_per_s) / clock_rate_;
    transit_ns =
        static_cast<double>(packet.arrival_ns - first_arrival_) - send_ns;
    return true;
  }

 private:
  int32_t clock_rate_;
  int64_t first_timestamp_;
  int64_t extended_;
  int64_t first_arrival_;
};

// The lower line of a stream's (send time, transit) points, its skew, and
// its fastest transit.
struct transit_line {
  line lower;
  double fastest_ns;
};

// The lower line from all the points, for a stream whose timestamps do not
// advance in sequence order.
line line_of_unsorted(const ordered_packets& ordered, int32_t clock_rate) {
  std::vector<double> send(ordered.packets.size());
  std::vector<double> transit(ordered.packets.size());
  transit_walk walk(ordered, clock_rate);
  // measure_transits has seen every send time in range.
  for (size_t i = 0; i < send.size(); ++i) {
    (void)walk.next(ordered.packets[i], send[i], transit[i]);
  }
  return lower_line(send.data(), transit.data(), send.size());
}

// Notes the rate the timestamps advance at: a transit that grows by slope
// per unit of send time at clock_rate is a clock of clock_rate / (1 +
// slope).  Refuses the stream in outcome, returning false, when that is
// too far off clock_rate.  Over the arrivals' span, which a wrong rate
// leaves as it is.
bool check_rate(const ordered_packets& ordered, int32_t clock_rate,
                const line& lower, delay_outcome& outcome) {
  const double arrival_span_s =
      static_cast<double>(ordered.packets.back().arrival_ns -
                          ordered.packets.front().arrival_ns) /
      ns_per_s;
  if (arrival_span_s < min_rate_check_span_s || lower.slope <= -1) {
    return true;
  }
  outcome.timestamp_rate = clock_rate / (1 + lower.slope);
  if (std::fabs(outcome.timestamp_rate / clock_rate - 1) <=
      max_rate_deviation) {
    return true;
  }
  outcome.status = delay_status::clock_rate_off;
  outcome.profile.clear();
  return false;
}

// Measures the stream's lower line and fastest transit in one pass, and
// notes its skew in outcome.  Holds only the hull, not the points.  Refuses
// the stream in outcome, returning false, when a send time is out of range.
bool measure_transits(const ordered_packets& ordered, int32_t clock_rate,
                      delay_outcome& outcome, transit_line& transits) {
  transit_walk walk(ordered, clock_rate);
  lower_hull hull;
  bool sorted = true;
  double fastest = 0;
  double sum_send = 0;
  double first_send = 0;
  double last_send = 0;
  for (size_t i = 0; i < ordered.packets.size(); ++i) {
    double send = 0;
    double transit = 0;
    if (!walk.next(ordered.packets[i], send, transit)) {
      refuse(outcome, delay_status::send_time_out_of_range,
             ordered.packets[i].sequence, 0);
      return false;
    }
    if (i == 0 || transit < fastest) fastest = transit;
    if (i == 0 || send < first_send) first_send = send;
    last_send = std::max(last_send, send);
    sum_send += send;
    sorted = sorted && hull.add(send, transit);
  }
  const double mean_send =
      sum_send / static_cast<double>(ordered.packets.size());
  const line lower = sorted ? hull.line_over(mean_send)
                            : line_of_unsorted(ordered, clock_rate);
  const double span_ns = last_send - first_send;
  outcome.skew_ppm = lower.slope * 1e6;
  outcome.drift_ms = lower.slope * span_ns / ns_per_ms;
  outcome.span_s = span_ns * 1e-9;
  transits = {lower, fastest};
  return check_rate(ordered, clock_rate, lower, outcome);
}

}  // namespace

int64_t ceil_ms(double x_ns) {
  const double ms = std::ceil((x_ns - tolerance_ns) / ns_per_ms);
  // Far past any delay a profile holds, yet inside 64 bits.
  constexpr double limit = 1e15;
  return static_cast<int64_t>(std::clamp(ms, -limit, limit));
}

delay_outcome delays_from_fastest(const ordered_packets& ordered,
                                  const delay_options& options) {
  delay_outcome outcome;
  transit_line transits{};
  if (!measure_transits(ordered, options.clock_rate, outcome, transits)) {
    return outcome;
  }
  const line& lower = transits.lower;
  if (sequence_span(ordered) > max_profile_lines) {
    refuse(outcome, delay_status::too_long, 0, sequence_span(ordered));
    return outcome;
  }
  const int32_t first = ordered.packets.front().sequence;
  outcome.first_line_sequence = first;
  outcome.profile.assign(sequence_span(ordered), lost_value);
  if (options.keep_transits) {
    outcome.transit_ns.assign(outcome.profile.size(), std::nan(""));
  }
  transit_walk walk(ordered, options.clock_rate);
  for (const stream_packet& packet : ordered.packets) {
    double send = 0;
    double transit = 0;
    (void)walk.next(packet, send, transit);
    const double reference = options.deskew
                                 ? lower.intercept + lower.slope * send
                                 : transits.fastest_ns;
    const int64_t delay = ceil_ms(transit - reference) + options.min_delay;
    if (options.keep_transits) {
      outcome.transit_ns[packet.sequence - first] = transit - reference;
    }
    if (delay > max_delay) {
      refuse(outcome, delay_status::out_of_range, packet.sequence, delay,
             packet.sequence - first + 1);
      return outcome;
    }
    outcome.profile[packet.sequence - first] = static_cast<int32_t>(delay);
  }
  outcome.received = ordered.packets.size();
  return outcome;
}

namespace {

// The packets of sent by their place in its span, or -1 where it has none.
std::vector<int64_t> index_by_sequence(const ordered_packets& sent) {
  std::vector<int64_t> index(sequence_span(sent), -1);
  const int32_t first = sent.packets.front().sequence;
  for (size_t i = 0; i < sent.packets.size(); ++i) {
    index[sent.packets[i].sequence - first] = static_cast<int64_t>(i);
  }
  return index;
}

// What to add to a received extended sequence number for sent's: the two
// captures extend from different packets.  A received packet is matched to
// the copy of its 16-bit number sent nearest in time, as the copies lie a
// whole wrap of sequence numbers apart.  False when no received packet is
// in sent.
bool sequence_shift(const ordered_packets& received,
                    const ordered_packets& sent,
                    const std::vector<int64_t>& index, int64_t& shift) {
  const int64_t first = sent.packets.front().sequence;
  const int64_t span = static_cast<int64_t>(index.size());
  for (const stream_packet& packet : received.packets) {
    const int64_t offset =
        static_cast<uint16_t>(packet.sequence - static_cast<int32_t>(first));
    const stream_packet* best = nullptr;
    uint64_t best_distance = 0;
    for (int64_t place = offset; place < span; place += 65536) {
      if (index[place] < 0) continue;
      const stream_packet& candidate = sent.packets[index[place]];
      const int64_t apart = candidate.arrival_ns - packet.arrival_ns;
      const uint64_t distance =
          static_cast<uint64_t>(apart < 0 ? -apart : apart);
      if (best == nullptr || distance < best_distance) {
        best = &candidate;
        best_distance = distance;
      }
    }
    if (best != nullptr) {
      shift = int64_t{best->sequence} - packet.sequence;
      return true;
    }
  }
  return false;
}

}  // namespace

delay_outcome delays_from_sent(const ordered_packets& received,
                               const ordered_packets& sent, int32_t clock_rate,
                               bool keep_transits) {
  delay_outcome outcome;
  transit_line transits{};
  if (!measure_transits(received, clock_rate, outcome, transits)) {
    return outcome;
  }
  if (sequence_span(sent) > max_profile_lines) {
    refuse(outcome, delay_status::too_long, 0, sequence_span(sent));
    return outcome;
  }
  const std::vector<int64_t> index = index_by_sequence(sent);
  int64_t shift = 0;
  if (!sequence_shift(received, sent, index, shift)) {
    outcome.status = delay_status::no_sent_match;
    return outcome;
  }
  const int64_t first = sent.packets.front().sequence;
  outcome.first_line_sequence = first - shift;
  outcome.profile.assign(index.size(), lost_value);
  if (keep_transits) outcome.transit_ns.assign(index.size(), std::nan(""));
  int32_t first_missing = 0;
  for (const stream_packet& packet : received.packets) {
    const int64_t place = packet.sequence + shift - first;
    if (place < 0 || place >= static_cast<int64_t>(index.size())) {
      ++outcome.outside_sent;
      continue;
    }
    if (index[place] < 0) {
      if (outcome.missing_sent++ == 0) first_missing = packet.sequence;
      continue;
    }
    const auto transit = static_cast<double>(
        packet.arrival_ns - sent.packets[index[place]].arrival_ns);
    const int64_t delay = ceil_ms(transit);
    if (keep_transits) outcome.transit_ns[place] = transit;
    if (delay < 0 || delay > max_delay) {
      refuse(outcome,
             delay < 0 ? delay_status::negative : delay_status::out_of_range,
             packet.sequence, delay, place + 1);
      return outcome;
    }
    outcome.profile[place] = static_cast<int32_t>(delay);
    ++outcome.received;
  }
  if (outcome.missing_sent > 0) {
    refuse(outcome, delay_status::missing_sent, first_missing, 0);
  }
  return outcome;
}

delay_summary summarize_profile(const std::vector<int32_t>& profile) {
  delay_histogram histogram{};
  for (int32_t delay : profile) {
    if (delay != lost_value) ++histogram.counts[delay];
  }
  return summarize_delays(histogram);
}

}  // namespace profile2pattern
