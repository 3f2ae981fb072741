// Chooses the JBM delay that keeps the late-loss rate at or below a target.
#include "stats/delay_selection.h"

namespace profile2pattern {

bool select_delay(const delay_histogram& histogram, int32_t processed_count,
                  float late_loss_rate, int32_t& delay) {
  // With nothing processed every share is 0 / 0, which exceeds no target.
  if (processed_count <= 0) return false;
  uint32_t at_or_above = 0;
  for (int32_t d = max_delay; d >= 0; --d) {
    at_or_above += histogram.counts[d];
    const double share = at_or_above * 100.0 / processed_count;
    if (share > late_loss_rate) {
      delay = d;
      return true;
    }
  }
  return false;
}

}  // namespace profile2pattern
