// The lower line: known slopes under noise above them, two points, and
// points that share one x.
#include "delays/lower_line.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace profile2pattern {
namespace {

TEST(LowerLine, FindsAKnownSkewUnderJitterAboveIt) {
  // An hour of packets 20 ms apart, 50 ppm of skew, 5 ms offset, and up to
  // 30 ms of jitter that never goes below the line.
  std::mt19937 random(1999);
  std::uniform_real_distribution<double> jitter(0, 30e6);
  std::vector<double> x;
  std::vector<double> y;
  for (int i = 0; i < 180000; ++i) {
    x.push_back(20e6 * i);
    y.push_back(5e6 + 50e-6 * x.back() + (i % 97 == 0 ? 0 : jitter(random)));
  }
  const line lower = lower_line(x.data(), y.data(), x.size());
  EXPECT_NEAR(lower.slope * 1e6, 50, 0.01);
  EXPECT_NEAR(lower.intercept, 5e6, 1e4);
  for (size_t i = 0; i < x.size(); ++i) {
    ASSERT_GE(y[i] - (lower.intercept + lower.slope * x[i]), -1e-3);
  }
}

TEST(LowerLine, PassesThroughTwoPoints) {
  const double x[] = {0, 10};
  const double y[] = {3, 8};
  const line lower = lower_line(x, y, 2);
  EXPECT_DOUBLE_EQ(lower.slope, 0.5);
  EXPECT_DOUBLE_EQ(lower.intercept, 3);
}

TEST(LowerLine, TakesTheHullEdgeOverTheMeanOfX) {
  // Hull corners (0,0), (4,0), (10,6): the mean x, 4.8, lies over the
  // second edge, whose line is the closest of all lines under the points.
  const double x[] = {0, 4, 5, 5, 10};
  const double y[] = {0, 0, 3, 9, 6};
  const line lower = lower_line(x, y, 5);
  EXPECT_DOUBLE_EQ(lower.slope, 1);
  EXPECT_DOUBLE_EQ(lower.intercept, -4);
}

TEST(LowerLine, IsFlatThroughTheLowestWhenAllShareOneX) {
  const double x[] = {7, 7, 7};
  const double y[] = {4, 2, 9};
  const line lower = lower_line(x, y, 3);
  EXPECT_EQ(lower.slope, 0);
  EXPECT_EQ(lower.intercept, 2);
}

}  // namespace
}  // namespace profile2pattern
