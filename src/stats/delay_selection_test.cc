// Tests choosing the JBM delay from a late-loss target.
#include "stats/delay_selection.h"

#include <gtest/gtest.h>

#include <vector>

namespace profile2pattern {

namespace {

struct selection {
  bool chosen;
  int32_t delay;
};

// Counts the delays (lost entries are -1 and only add to processed_count)
// and runs the selection, starting from a delay of given.
selection select(const std::vector<int32_t>& entries, float target,
                 int32_t given = 0) {
  static delay_histogram histogram;
  histogram = delay_histogram{};
  for (int32_t value : entries) {
    if (value >= 0) ++histogram.counts[value];
  }
  selection result{false, given};
  result.chosen = select_delay(histogram, static_cast<int32_t>(entries.size()),
                               target, result.delay);
  return result;
}

const std::vector<int32_t> worked_example = {20, 40,  40,  60, 80,
                                             -1, 100, 120, 20, 40};

TEST(SelectDelayTest, ChoosesTheDelayWhereTheLateShareFirstExceedsTheTarget) {
  selection result = select(worked_example, 15.0f);
  EXPECT_TRUE(result.chosen);
  EXPECT_EQ(result.delay, 100);
  // At 120 the share is exactly 10: not above a target of 10.
  result = select(worked_example, 10.0f);
  EXPECT_EQ(result.delay, 100);
  EXPECT_EQ(select(worked_example, 9.5f).delay, 120);
  EXPECT_EQ(select(worked_example, 2.5f).delay, 120);
}

TEST(SelectDelayTest, ComparesWithTheTargetInSinglePrecision) {
  // 7 of 1000 is 0.7 exactly, above 0.7 rounded to a float.
  std::vector<int32_t> entries(1000, 10);
  for (int i = 0; i < 7; ++i) entries[i] = 500;
  EXPECT_EQ(select(entries, 0.7f).delay, 500);
}

TEST(SelectDelayTest, ANegativeTargetTakesTheHighestDelay) {
  const selection result = select(worked_example, -1.0f);
  EXPECT_TRUE(result.chosen);
  EXPECT_EQ(result.delay, max_delay);
}

TEST(SelectDelayTest, ChoosesNothingWhenNoDelayQualifies) {
  // 9 of the 10 entries arrive: no share of delays exceeds 90 %.
  for (float target : {90.0f, 100.0f, 250.0f}) {
    const selection result = select(worked_example, target, 80);
    EXPECT_FALSE(result.chosen) << target;
    EXPECT_EQ(result.delay, 80) << target;
  }
  EXPECT_FALSE(select({}, 5.0f).chosen);
  EXPECT_FALSE(select({}, -5.0f).chosen);
}

TEST(SelectDelayTest, CanChooseZero) {
  const selection result = select({0, 0, 0, -1}, 50.0f, 80);
  EXPECT_TRUE(result.chosen);
  EXPECT_EQ(result.delay, 0);
}

}  // namespace

}  // namespace profile2pattern
