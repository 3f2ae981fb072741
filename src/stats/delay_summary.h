// Summarises the delays of the arrived packets from the scan's histogram.
#ifndef PROFILE2PATTERN_STATS_DELAY_SUMMARY_H_
#define PROFILE2PATTERN_STATS_DELAY_SUMMARY_H_

#include <cstdint>

#include "stats/delay_domain.h"

namespace profile2pattern {

// The percentiles a summary gives, by nearest rank.
constexpr int summary_percentiles[] = {50, 90, 95, 99};
constexpr int summary_percentile_count =
    sizeof summary_percentiles / sizeof summary_percentiles[0];

// The delays counted in a histogram: how many, the extremes, the mean, and
// the delay at each of summary_percentiles (the first is the median).  The
// other fields are 0 when count is 0.
struct delay_summary {
  uint64_t count;
  int32_t min;
  int32_t max;
  double mean;
  int32_t percentile[summary_percentile_count];
};

// Summarises histogram.  The p-th percentile is the smallest delay d such
// that at least p percent of the delays are d or less: its rank is
// ceil(p * count / 100), at least 1, computed in integers.
delay_summary summarize_delays(const delay_histogram& histogram);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_STATS_DELAY_SUMMARY_H_
