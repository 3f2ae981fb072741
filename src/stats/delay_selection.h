// Chooses the JBM delay that keeps the late-loss rate at or below a target.
#ifndef PROFILE2PATTERN_STATS_DELAY_SELECTION_H_
#define PROFILE2PATTERN_STATS_DELAY_SELECTION_H_

#include <cstdint>

#include "stats/delay_domain.h"

namespace profile2pattern {

// Walks the histogram down from max_delay and chooses the first delay d at
// which the entries of delay d or more exceed late_loss_rate percent of
// processed_count, setting delay to it.  Returns false, leaving delay as it
// was, when no delay qualifies.
[[nodiscard]] bool select_delay(const delay_histogram& histogram,
                                int32_t processed_count, float late_loss_rate,
                                int32_t& delay);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_STATS_DELAY_SELECTION_H_
