// The predicted quality at every JBM delay, from one scan's histogram and
// loss transitions, and the JBM delay that predicts the best.
#ifndef PROFILE2PATTERN_STATS_QUALITY_CURVE_H_
#define PROFILE2PATTERN_STATS_QUALITY_CURVE_H_

#include <cstdint>

#include "stats/delay_domain.h"
#include "stats/e_model.h"
#include "stats/loss_transitions.h"

namespace profile2pattern {

// The JBM delays a best quality is chosen from: 0 makes no pattern.
constexpr int32_t first_quality_delay = 1;

// The figures at each JBM delay d from 0 to max_delay, index d.  Large:
// keep it in static storage.
struct quality_curve {
  loss_pairs pairs[histogram_size];
  double ppl[histogram_size];  // lost and late, in percent
  double ratings[histogram_size];
  int32_t best_delay;  // the highest rating from first_quality_delay, the
                       // smallest such delay on a tie
};

// Fills curve from the histogram and the transitions of the same
// processed_count values; with none, nothing is lost (Ppl is 0).
void trace_quality(const delay_histogram& histogram,
                   const loss_transitions& transitions, int32_t processed_count,
                   const quality_settings& settings, quality_curve& curve);

// The rating of a run at jbm_delay, compared with the delays as the pattern
// pass compares it: as an unsigned number, so that a negative one makes no
// packet late and is as many ms.
quality_rating rating_at(const quality_curve& curve, int32_t jbm_delay,
                         const quality_settings& settings);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_STATS_QUALITY_CURVE_H_
