// Summarises the delays of the arrived packets from the scan's histogram.
#include "stats/delay_summary.h"

namespace profile2pattern {

delay_summary summarize_delays(const delay_histogram& histogram) {
  delay_summary summary{};
  uint64_t total = 0;
  for (int delay = 0; delay < histogram_size; ++delay) {
    const uint32_t count = histogram.counts[delay];
    if (count == 0) continue;
    if (summary.count == 0) summary.min = delay;
    summary.max = delay;
    summary.count += count;
    total += uint64_t{count} * static_cast<uint64_t>(delay);
  }
  if (summary.count == 0) return summary;
  summary.mean =
      static_cast<double>(total) / static_cast<double>(summary.count);
  // Every rank is at least 1, as count is; the products stay below
  // 99 * histogram_size * 2^32, far inside 64 bits.
  uint64_t ranks[summary_percentile_count];
  for (int k = 0; k < summary_percentile_count; ++k) {
    const uint64_t scaled =
        static_cast<uint64_t>(summary_percentiles[k]) * summary.count;
    ranks[k] = scaled / 100 + (scaled % 100 != 0);
  }
  uint64_t at_or_below = 0;
  int next = 0;
  for (int delay = summary.min; next < summary_percentile_count; ++delay) {
    at_or_below += histogram.counts[delay];
    while (next < summary_percentile_count && at_or_below >= ranks[next]) {
      summary.percentile[next++] = delay;
    }
  }
  return summary;
}

}  // namespace profile2pattern
