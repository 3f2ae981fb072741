// The steps kept by how often they come, in memory for the few a stream
// has.
#include "delays/packet_interval.h"

#include <algorithm>

namespace profile2pattern {
namespace {

constexpr double ms_per_s = 1e3;

}  // namespace

void interval_meter::add(int32_t sequence, uint32_t timestamp) {
  // Wrap-aware: the step is the nearer way round the 32 bits.
  const auto step = static_cast<int32_t>(timestamp - last_timestamp_);
  if (started_ && sequence == last_sequence_ + 1 && step > 0) {
    count_step(static_cast<uint32_t>(step));
  }
  started_ = true;
  last_sequence_ = sequence;
  last_timestamp_ = timestamp;
}

void interval_meter::count_step(uint32_t step) {
  if (step == run_step_) {
    ++run_count_;
    return;
  }
  if (run_count_ > 0) steps_[run_step_] += run_count_;
  run_step_ = step;
  run_count_ = 1;
}

void interval_meter::put_interval(int32_t clock_rate,
                                  arrival_figures& figures) const {
  figures.has_interval = false;
  figures.packet_interval_ms = 0;
  if (clock_rate <= 0) return;
  std::map<uint32_t, uint64_t> steps = steps_;
  if (run_count_ > 0) steps[run_step_] += run_count_;
  // The smallest of the most common, on a tie.
  const auto most = std::max_element(steps.begin(), steps.end(),
                                     [](const auto& left, const auto& right) {
                                       return left.second < right.second;
                                     });
  if (most == steps.end()) return;
  figures.has_interval = true;
  figures.packet_interval_ms =
      static_cast<double>(most->first) * ms_per_s / clock_rate;
}

}  // namespace profile2pattern
