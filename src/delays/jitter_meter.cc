// The arrival figures kept as the packets come, in constant memory.
#include "delays/jitter_meter.h"

#include <algorithm>
#include <cmath>

namespace profile2pattern {
namespace {

constexpr double ns_per_ms = 1e6;
constexpr double ns_per_s = 1e9;
// J's gain: RFC 3550 A.8 moves it a sixteenth of the way to |D|.
constexpr double jitter_gain = 16;

void add_to_range(figure_range& range, double& sum, double value, bool first) {
  range.min = first ? value : std::min(range.min, value);
  range.max = first ? value : std::max(range.max, value);
  sum += value;
}

}  // namespace

void jitter_meter::add(int64_t arrival_ns, uint32_t timestamp,
                       int32_t clock_rate) {
  clock_rate_ = clock_rate;
  if (packets_++ == 0) {
    first_arrival_ns_ = arrival_ns;
    last_arrival_ns_ = arrival_ns;
    last_timestamp_ = timestamp;
    return;
  }
  // Wrap-aware: the step is the nearer way round the 32 bits.
  const auto step = static_cast<int32_t>(timestamp - last_timestamp_);
  const int64_t gap_ns = arrival_ns - last_arrival_ns_;
  last_delta_ms_ = static_cast<double>(gap_ns) / ns_per_ms;
  const bool first = packets_ == 2;
  add_to_range(delta_ms_, sum_delta_ms_, last_delta_ms_, first);
  if (clock_rate > 0) {
    const double d_ns = static_cast<double>(gap_ns) -
                        static_cast<double>(step) * ns_per_s / clock_rate;
    jitter_ns_ += (std::fabs(d_ns) - jitter_ns_) / jitter_gain;
    add_to_range(jitter_ms_, sum_jitter_ms_, jitter_ms(), first);
  }
  last_arrival_ns_ = arrival_ns;
  last_timestamp_ = timestamp;
}

arrival_figures jitter_meter::figures() const {
  arrival_figures figures;
  figures.packets = packets_;
  if (packets_ < 2) return figures;
  const auto gaps = static_cast<double>(packets_ - 1);
  figures.delta_ms = delta_ms_;
  figures.delta_ms.mean = sum_delta_ms_ / gaps;
  figures.duration_s =
      static_cast<double>(last_arrival_ns_ - first_arrival_ns_) / ns_per_s;
  if (clock_rate_ <= 0) return figures;
  figures.has_jitter = true;
  figures.jitter_ms = jitter_ms_;
  figures.jitter_ms.mean = sum_jitter_ms_ / gaps;
  return figures;
}

}  // namespace profile2pattern
