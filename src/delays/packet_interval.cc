// The steps kept by how often they come, in memory for the few a stream
// has.
#include "delays/packet_interval.h"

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
  uint32_t step = 0;
  if (clock_rate <= 0 || !most_common_step(step)) return;
  figures.has_interval = true;
  figures.packet_interval_ms =
      static_cast<double>(step) * ms_per_s / clock_rate;
}

bool interval_meter::most_common_step(uint32_t& step) const {
  uint64_t most = 0;
  const auto take = [&](uint32_t candidate, uint64_t count) {
    if (count > most || (count == most && candidate < step)) {
      most = count;
      step = candidate;
    }
  };
  for (const auto& [candidate, count] : steps_) {
    take(candidate, count + (candidate == run_step_ ? run_count_ : 0));
  }
  if (run_count_ > 0 && steps_.count(run_step_) == 0) {
    take(run_step_, run_count_);
  }
  return most > 0;
}

void sequence_clock::add_audio(int32_t sequence, uint32_t timestamp) {
  interval_.add(sequence, timestamp);
  has_audio_ = true;
  last_sequence_ = sequence;
  last_timestamp_ = timestamp;
}

uint32_t sequence_clock::timestamp_at(int32_t sequence, uint32_t own) const {
  uint32_t step = 0;
  if (!has_audio_ || !interval_.most_common_step(step)) return own;
  // Modulo 2^32, as timestamps wrap.
  const auto steps = static_cast<uint32_t>(sequence - last_sequence_);
  return last_timestamp_ + steps * step;
}

}  // namespace profile2pattern
