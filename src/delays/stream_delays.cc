// Send times from the RTP timestamps extended in sequence order, transits
// against the capture times, and delays from the fastest packet, the lower
// line or the sender's own capture.
#include "delays/stream_delays.h"

#include <algorithm>
#include <cmath>

namespace profile2pattern {
namespace {

constexpr double ns_per_ms = 1e6;
constexpr double tolerance_ns = 1000;
constexpr int64_t ns_per_s = 1000000000;
// Marks a sequence number the sent capture holds no packet for; 0 would not do, as it can be a
// capture time.
constexpr int64_t no_arrival = INT64_MIN;

// Refuses a run on the packet of sequence number sequence.
void refuse(delay_outcome& outcome, delay_status status, int32_t sequence,
            int64_t delay, int64_t line = 0) {
  outcome.status = status;
  // The cast drops the extension: extended number 65537 is reported as 1, as it stood in the
  // packet.
  outcome.bad_sequence = static_cast<uint16_t>(sequence);
  outcome.bad_line = line;
  outcome.bad_delay = delay;
}

// Whether outcome's timestamp rate is near enough clock_rate; refuses the
// stream in outcome otherwise.
bool within_rate(int32_t clock_rate, delay_outcome& outcome) {
  if (std::fabs(outcome.timestamp_rate / clock_rate - 1) <=
      max_rate_deviation) {
    return true;
  }
  outcome.status = delay_status::clock_rate_off;
  return false;
}

// Notes the rate the timestamps advance at: a transit that grows by slope
// per unit of send time at clock_rate is a clock of clock_rate / (1 +
// slope).  Refuses the stream in outcome, returning false, when that is
// too far off clock_rate.  Over the arrivals' span, which a wrong rate
// leaves as it is.
bool check_rate(int64_t arrival_span_ns, int32_t clock_rate, const line& lower,
                delay_outcome& outcome) {
  const double arrival_span_s = static_cast<double>(arrival_span_ns) / ns_per_s;
  if (arrival_span_s < min_rate_check_span_s || lower.slope <= -1) {
    return true;
  }
  outcome.timestamp_rate = clock_rate / (1 + lower.slope);
  return within_rate(clock_rate, outcome);
}

// Counts a line's delay and hands it on.
void count_delay(line_batch& lines, delay_histogram& histogram, int64_t delay) {
  ++histogram.counts[delay];
  lines.add(static_cast<int32_t>(delay));
}

// Puts what a walk of the delays found into outcome: the refusal, or the
// profile's lines, delays and transits.
void fill_outcome(delay_outcome& found, int64_t lines,
                  const delay_histogram& histogram, delay_outcome& outcome) {
  outcome.status = found.status;
  outcome.bad_sequence = found.bad_sequence;
  outcome.bad_line = found.bad_line;
  outcome.bad_delay = found.bad_delay;
  if (found.status != delay_status::done) return;
  outcome.lines = static_cast<uint64_t>(lines);
  outcome.received = found.received;
  outcome.delays = summarize_delays(histogram);
  outcome.first_line_sequence = found.first_line_sequence;
  outcome.transit_ns = std::move(found.transit_ns);
}

}  // namespace

int64_t ceil_ms(double x_ns) {
  // With the tolerance 20.0005 ms stays 20 and 20.002 ms becomes 21. The fastest packet's own
  // offset of 0 gives 0.
  const double ms = std::ceil((x_ns - tolerance_ns) / ns_per_ms);
  // Far past any delay a profile holds, yet inside 64 bits.
  constexpr double limit = 1e15;
  // The clamp comes before the cast, as converting a double that does not fit in 64 bits is
  // undefined.
  return static_cast<int64_t>(std::clamp(ms, -limit, limit));
}

bool transit_walk::next(const stream_packet& packet, double& send_ns,
                        double& transit_ns) {
  if (!started_) {
    started_ = true;
    first_timestamp_ = packet.timestamp;
    extended_ = first_timestamp_;
    first_arrival_ = packet.arrival_ns;
  }
  // The low 32 bits of extended_ are the previous packet's timestamp, and the signed difference is
  // the nearer way round: from 4294967136 to 160 is a step of 320, not a jump back.
  const auto step =
      static_cast<int32_t>(packet.timestamp - static_cast<uint32_t>(extended_));
  extended_ += step;
  step_ticks(step);
  // Checked before the multiplication below: 2^32 seconds in ns is about 4.3e18, still inside a
  // signed 64-bit integer.
  if (seconds_ > max_send_seconds || seconds_ < -max_send_seconds) {
    return false;
  }
  send_ns = static_cast<double>(seconds_ * ns_per_s) +
            static_cast<double>(rest_ * ns_per_s) / clock_rate_;
  transit_ns =
      static_cast<double>(packet.arrival_ns - first_arrival_) - send_ns;
  return true;
}

// Keeps seconds_ and rest_ the quotient and remainder of the ticks since
// the first packet by the clock rate, as C++ divides (towards zero),
// without a division for the small steps of a stream.
void transit_walk::step_ticks(int32_t step) {
  const int64_t ticks = extended_ - first_timestamp_;
  // A step of a second or more is divided afresh, so that the loops below stay short however far a
  // timestamp jumps.
  if (step >= clock_rate_ || step <= -clock_rate_) {
    seconds_ = ticks / clock_rate_;
    rest_ = ticks % clock_rate_;
    return;
  }
  // At 8000 Hz, 7900 ticks are 0 seconds and rest 7900; a step of 160 makes the rest 8060, which
  // becomes 1 second and rest 60.
  rest_ += step;
  // The remainder takes the sign of the ticks: within (-rate, 0] below 0.
  const int64_t low = ticks >= 0 ? 0 : 1 - clock_rate_;
  while (rest_ < low) {
    rest_ += clock_rate_;
    --seconds_;
  }
  while (rest_ >= low + clock_rate_) {
    rest_ -= clock_rate_;
    ++seconds_;
  }
}

bool transit_meter::add(const stream_packet& packet, double& send_ns,
                        double& transit_ns) {
  if (refused_) return false;
  if (!walk_.next(packet, send_ns, transit_ns)) {
    // The refusal is final: later packets return at the top, so the sequence number kept is that
    // of the first one out of range.
    refused_ = true;
    refused_sequence_ = packet.sequence;
    return false;
  }
  const double send = send_ns;
  const double transit = transit_ns;
  if (count_ == 0) first_ = packet;
  last_ = packet;
  if (count_ == 0 || transit < fastest_) fastest_ = transit;
  if (count_ == 0 || send < first_send_) first_send_ = send;
  last_send_ = std::max(last_send_, send);
  sum_send_ += send;
  ++count_;
  // Points that stop coming from left to right, as timestamps that go
  // back, are placed among the hull's corners.
  sorted_ = sorted_ && hull_.add(send, transit);
  // A point that hull_.add turned down was not taken, so that same point is placed here, and so is
  // each one after it.
  if (!sorted_) hull_.add_anywhere(send, transit);
  return true;
}

bool transit_meter::finish(delay_outcome& outcome, transit_line& transits,
                           bool against_arrivals) const {
  if (refused_) {
    refuse(outcome, delay_status::send_time_out_of_range, refused_sequence_, 0);
    return false;
  }
  const line lower = hull_.line_over(sum_send_ / static_cast<double>(count_));
  const double span_ns = last_send_ - first_send_;
  outcome.skew_ppm = lower.slope * 1e6;
  outcome.drift_ms = lower.slope * span_ns / ns_per_ms;
  outcome.span_s = span_ns * 1e-9;
  transits = {lower, fastest_, first_.sequence,
              int64_t{last_.sequence} - first_.sequence + 1};
  return !against_arrivals || check_rate(last_.arrival_ns - first_.arrival_ns,
                                         clock_rate_, lower, outcome);
}

bool check_sent_rate(const stream_packet& first, const stream_packet& last,
                     int32_t clock_rate, delay_outcome& outcome) {
  const int64_t span_ns = last.arrival_ns - first.arrival_ns;
  if (static_cast<double>(span_ns) / ns_per_s < min_rate_check_span_s) {
    return true;
  }
  const uint32_t ticks = last.timestamp - first.timestamp;
  outcome.timestamp_rate =
      static_cast<double>(ticks) * ns_per_s / static_cast<double>(span_ns);
  return within_rate(clock_rate, outcome);
}

fastest_delays::fastest_delays(const transit_line& transits,
                               const delay_options& options,
                               profile_line_sink lines)
    : transits_(transits), options_(options), lines_(lines) {}

bool fastest_delays::start(delay_outcome& outcome) {
  if (transits_.span > max_profile_lines) {
    refuse(outcome, delay_status::too_long, 0, transits_.span);
    return false;
  }
  found_.first_line_sequence = transits_.first_sequence;
  // Sized here because add_transits writes transits by line; lines that no packet arrives on keep
  // the NaN.
  if (options_.keep_transits) {
    found_.transit_ns.assign(static_cast<size_t>(transits_.span), std::nan(""));
  }
  return true;
}

void fastest_delays::add_transits(const transit* transits, size_t count) {
  constexpr size_t batch = 256;
  double offsets[batch];
  int64_t delays[batch];
  for (size_t first = 0; first < count && found_.status == delay_status::done;
       first += batch) {
    const size_t taken = std::min(batch, count - first);
    measure(transits + first, taken, offsets, delays);
    for (size_t i = 0; i < taken; ++i) {
      const int32_t sequence = transits[first + i].sequence;
      const int64_t line = sequence - transits_.first_sequence;
      if (options_.keep_transits) {
        found_.transit_ns[static_cast<size_t>(line)] = offsets[i];
      }
      if (delays[i] > max_delay) {
        refuse(found_, delay_status::out_of_range, sequence, delays[i],
               line + 1);
        break;
      }
      for (; next_line_ < line; ++next_line_) lines_.add(lost_value);
      count_delay(lines_, histogram_, delays[i]);
      ++next_line_;
      ++found_.received;
    }
  }
  lines_.flush();
}

void fastest_delays::measure(const transit* transits, size_t count,
                             double* offsets_ns, int64_t* delays) const {
  const line& lower = transits_.lower;
  for (size_t i = 0; i < count; ++i) {
    const double reference =
        options_.deskew ? lower.intercept + lower.slope * transits[i].send_ns
                        : transits_.fastest_ns;
    offsets_ns[i] = transits[i].transit_ns - reference;
    delays[i] = ceil_ms(offsets_ns[i]) + options_.min_delay;
  }
}

void fastest_delays::finish(delay_outcome& outcome) {
  fill_outcome(found_, transits_.span, histogram_, outcome);
}

sent_index::sent_index(int32_t first, int64_t span)
    : first_(first), span_(span) {
  // A span too long for a profile is refused before any packet is taken.
  if (span <= max_profile_lines) {
    arrivals_.assign(static_cast<size_t>(span), no_arrival);
  }
}

void sent_index::add(const stream_packet& packet) {
  int64_t& arrival = arrivals_[static_cast<size_t>(packet.sequence - first_)];
  // Keeps the first arrival of a sequence number; a later copy changes nothing.
  if (arrival == no_arrival) arrival = packet.arrival_ns;
}

bool sent_index::arrival_at(int64_t place, int64_t& arrival_ns) const {
  arrival_ns = arrivals_[static_cast<size_t>(place)];
  return arrival_ns != no_arrival;
}

void sent_shift::add(const stream_packet& packet) {
  if (found_) return;
  // The first place whose number has the packet's low 16 bits. With the sent stream starting at
  // 65530, received number 5 gives place 11, which is extended number 65541.
  const int64_t offset =
      static_cast<uint16_t>(packet.sequence - sent_->first());
  bool has_best = false;
  int64_t best_place = 0;
  uint64_t best_distance = 0;
  // Further copies of that 16-bit number lie 65536 places apart; of those the capture holds, the
  // nearest in time wins, and the earlier place on a tie.
  for (int64_t place = offset; place < sent_->span(); place += 65536) {
    int64_t arrival = 0;
    if (!sent_->arrival_at(place, arrival)) continue;
    const int64_t apart = arrival - packet.arrival_ns;
    const uint64_t distance = static_cast<uint64_t>(apart < 0 ? -apart : apart);
    if (!has_best || distance < best_distance) {
      has_best = true;
      best_place = place;
      best_distance = distance;
    }
  }
  if (has_best) {
    found_ = true;
    // In the same example the shift is 65530 + 11 - 5 = 65536. Until a packet finds a match, the
    // next one tries.
    shift_ = sent_->first() + best_place - packet.sequence;
  }
}

bool sent_shift::found(int64_t& shift) const {
  shift = shift_;
  return found_;
}

sent_delays::sent_delays(const sent_index& sent, int64_t shift,
                         bool keep_transits, profile_line_sink lines)
    : sent_(&sent), shift_(shift), lines_(lines) {
  // May be negative: 65530 less a shift of 65536 puts the first line at -6 in the received
  // numbering.
  found_.first_line_sequence = sent.first() - shift;
  if (keep_transits) {
    found_.transit_ns.assign(static_cast<size_t>(sent.span()), std::nan(""));
  }
}

void sent_delays::add_lost_until(int64_t place) {
  for (; next_place_ < place; ++next_place_) lines_.add(lost_value);
}

void sent_delays::add(const stream_packet& packet) {
  if (found_.status != delay_status::done) return;
  const int64_t place = packet.sequence + shift_ - sent_->first();
  int64_t sent_arrival = 0;
  if (place < 0 || place >= sent_->span()) {
    ++found_.outside_sent;
    return;
  }
  if (!sent_->arrival_at(place, sent_arrival)) {
    if (found_.missing_sent++ == 0) first_missing_ = packet.sequence;
    return;
  }
  const auto transit = static_cast<double>(packet.arrival_ns - sent_arrival);
  const int64_t delay = ceil_ms(transit);
  if (!found_.transit_ns.empty()) {
    found_.transit_ns[static_cast<size_t>(place)] = transit;
  }
  if (delay < 0 || delay > max_delay) {
    refuse(found_,
           delay < 0 ? delay_status::negative : delay_status::out_of_range,
           packet.sequence, delay, place + 1);
    return;
  }
  add_lost_until(place);
  count_delay(lines_, histogram_, delay);
  ++next_place_;
  ++found_.received;
}

void sent_delays::finish(delay_outcome& outcome) {
  if (found_.status == delay_status::done && found_.missing_sent > 0) {
    refuse(found_, delay_status::missing_sent, first_missing_, 0);
  }
  outcome.outside_sent = found_.outside_sent;
  outcome.missing_sent = found_.missing_sent;
  if (found_.status == delay_status::done) add_lost_until(sent_->span());
  lines_.flush();
  fill_outcome(found_, sent_->span(), histogram_, outcome);
}

}  // namespace profile2pattern
