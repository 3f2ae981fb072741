// Tests summarising the delays of the arrived packets.
#include "stats/delay_summary.h"

#include <gtest/gtest.h>

#include <vector>

namespace profile2pattern {

namespace {

// Feeds hand-made histograms to summarize_delays and compares the count, extremes, mean and four
// percentiles with figures known beforehand. In the first test, summary_of turns each list of
// delays into a histogram and expect_summary checks the result. The second test sets the counts
// directly, as its 2^31 delays would be too many to list. Both histograms are static and so are
// cleared before they are filled. A delay is used as an index into the counts, so the lists must
// hold no negative value.
delay_summary summary_of(const std::vector<int32_t>& delays) {
  static delay_histogram histogram;
  histogram = delay_histogram{};
  for (int32_t delay : delays) ++histogram.counts[delay];
  return summarize_delays(histogram);
}

// The table's rows fill this by position, so a field moved here must move in every row too.
struct expected_summary {
  uint64_t count;
  int32_t min, median, p90, p95, p99, max;
  double mean;
};

void expect_summary(const delay_summary& got, const expected_summary& want,
                    const char* name) {
  EXPECT_EQ(got.count, want.count) << name;
  EXPECT_EQ(got.min, want.min) << name;
  EXPECT_EQ(got.max, want.max) << name;
  EXPECT_DOUBLE_EQ(got.mean, want.mean) << name;
  // The percentiles are taken to come in the order 50, 90, 95, 99.
  EXPECT_EQ(got.percentile[0], want.median) << name;
  EXPECT_EQ(got.percentile[1], want.p90) << name;
  EXPECT_EQ(got.percentile[2], want.p95) << name;
  EXPECT_EQ(got.percentile[3], want.p99) << name;
}

TEST(DelaySummaryTest, PercentilesByNearestRank) {
  struct summary_case {
    const char* name;
    std::vector<int32_t> delays;
    expected_summary want;
  };
  std::vector<int32_t> hundred;
  for (int32_t d = 1; d <= 100; ++d) hundred.push_back(d);
  std::vector<int32_t> hundred_and_one = hundred;
  // The outlier moves the maximum but not p99: rank 100 of 101 still holds 100.
  hundred_and_one.push_back(1999);
  const summary_case cases[] = {
      {"no delay", {}, {0, 0, 0, 0, 0, 0, 0, 0.0}},
      {"one packet", {7}, {1, 7, 7, 7, 7, 7, 7, 7.0}},
      {"the worked example",
       {20, 40, 40, 60, 80, 100, 120, 20, 40},
       {9, 20, 40, 120, 120, 120, 120, 520.0 / 9}},
      // Rank 2 of 4: half the delays are 10 or less, so 10 is the median.
      {"a tie at the median's rank",
       {10, 10, 20, 20},
       {4, 10, 10, 20, 20, 20, 20, 15.0}},
      // Ranks 50, 90, 95, 99 exactly.
      {"1 to 100", hundred, {100, 1, 50, 90, 95, 99, 100, 50.5}},
      // Ranks ceil(50.5) = 51, ceil(90.9) = 91, ceil(95.95) = 96,
      // ceil(99.99) = 100.
      {"1 to 100 and 1999",
       hundred_and_one,
       {101, 1, 51, 91, 96, 100, 1999, (5050.0 + 1999) / 101}},
      {"every delay the same",
       std::vector<int32_t>(1000, 0),
       {1000, 0, 0, 0, 0, 0, 0, 0.0}},
      {"the edges of the range",
       {0, 1999},
       {2, 0, 0, 1999, 1999, 1999, 1999, 999.5}},
  };
  for (const summary_case& c : cases) {
    expect_summary(summary_of(c.delays), c.want, c.name);
  }
}

TEST(DelaySummaryTest, RanksStayExactForCountsBeyondDoublePrecisionOfFloats) {
  // 2^31 - 1 delays of 5 and one of 6: p99's rank is 2126008811 of
  // 2147483648, among the delays of 5.
  static delay_histogram histogram;
  histogram = delay_histogram{};
  histogram.counts[5] = INT32_MAX;
  histogram.counts[6] = 1;
  const delay_summary summary = summarize_delays(histogram);
  // One more than INT32_MAX, so a signed 32-bit total could not hold it.
  EXPECT_EQ(summary.count, uint64_t{1} << 31);
  EXPECT_EQ(summary.percentile[3], 5);
  EXPECT_EQ(summary.max, 6);
  // With 100 delays of 6 the last 1% are all 6: rank ceil(0.99 * count).
  histogram.counts[5] = 9900;
  // Of 10000 delays, rank 9900 is the last 5; a rank one too high would give 6.
  histogram.counts[6] = 100;
  EXPECT_EQ(summarize_delays(histogram).percentile[3], 5);
  // Of 10001 delays, the rank is ceil(9900.99) = 9901, the first 6.
  histogram.counts[6] = 101;
  EXPECT_EQ(summarize_delays(histogram).percentile[3], 6);
}

}  // namespace

}  // namespace profile2pattern
