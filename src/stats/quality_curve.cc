// The predicted quality at every JBM delay, from one scan's histogram and
// loss transitions, and the JBM delay that predicts the best.
#include "stats/quality_curve.h"

#include <algorithm>

namespace profile2pattern {

namespace {

// Rates a call at each JBM delay and picks the delay with the highest R. trace_quality must run
// first: it fills the curve's pairs and loss percentages, which rate_index reads. The curve keeps
// only R for each delay, so rating_at computes the full rating again and agrees with the curve
// only when given the same settings.
quality_rating rate_index(const quality_curve& curve, int32_t index,
                          double jbm_delay_ms,
                          const quality_settings& settings) {
  const loss_pairs& pairs = curve.pairs[index];
  return rate_call(jbm_delay_ms + settings.extra_delay_ms, curve.ppl[index],
                   burst_ratio_of(pairs.arrived_to_lost, pairs.from_arrived,
                                  pairs.lost_to_arrived, pairs.from_lost),
                   settings.codec, settings.sensitivity);
}

}  // namespace

void trace_quality(const delay_histogram& histogram,
                   const loss_transitions& transitions, int32_t processed_count,
                   const quality_settings& settings, quality_curve& curve) {
  count_loss_pairs(transitions, histogram, curve.pairs);
  uint64_t arrived = 0;
  for (int32_t delay = 0; delay < histogram_size; ++delay) {
    arrived += histogram.counts[delay];
    // With 200 processed and 150 arrived by this delay, ppl is 25. The subtraction is unsigned, so
    // arrived must not exceed processed_count.
    curve.ppl[delay] = processed_count <= 0
                           ? 0.0
                           : static_cast<double>(processed_count - arrived) *
                                 100.0 / processed_count;
    curve.ratings[delay] = rate_index(curve, delay, delay, settings).r;
  }
  // max_element returns the first of equal maxima, so a tie goes to the shortest delay.
  curve.best_delay =
      static_cast<int32_t>(std::max_element(curve.ratings + first_quality_delay,
                                            curve.ratings + histogram_size) -
                           curve.ratings);
}

quality_rating rating_at(const quality_curve& curve, int32_t jbm_delay,
                         const quality_settings& settings) {
  // At max_delay and above no packet is late.
  const uint32_t delay = static_cast<uint32_t>(jbm_delay);
  const auto index =
      static_cast<int32_t>(std::min(delay, static_cast<uint32_t>(max_delay)));
  // Only the index is capped; the full delay still counts towards the mouth-to-ear time.
  return rate_index(curve, index, delay, settings);
}

}  // namespace profile2pattern
