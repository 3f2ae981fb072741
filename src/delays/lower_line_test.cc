// The lower line: known slopes under noise above them, two points, points
// that share one x, and points in any order.
#include "delays/lower_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace profile2pattern {
namespace {

// The line of the points in the order given, as a stream's are taken:
// from left to right while they come so, anywhere after.
line lower_line(const double* x, const double* y, size_t count) {
  lower_hull hull;
  bool sorted = true;
  double sum_x = 0;
  for (size_t i = 0; i < count; ++i) {
    sorted = sorted && hull.add(x[i], y[i]);
    if (!sorted) hull.add_anywhere(x[i], y[i]);
    sum_x += x[i];
  }
  return hull.line_over(sum_x / static_cast<double>(count));
}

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

TEST(LowerLine, IsTheSameWhateverOrderThePointsComeIn) {
  std::mt19937 random(2024);
  std::uniform_real_distribution<double> jitter(0, 40);
  std::vector<double> x;
  std::vector<double> y;
  for (int i = 0; i < 2000; ++i) {
    x.push_back(i % 50 == 0 ? i - 0.5 : i);
    y.push_back(0.01 * i + 0.00002 * i * i + jitter(random));
  }
  const line sorted = lower_line(x.data(), y.data(), x.size());
  for (int round = 0; round < 4; ++round) {
    std::vector<size_t> order(x.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorted at first, then shuffled from a point on, as a stream whose
    // timestamps go back once.
    std::shuffle(order.begin() + round * 500, order.end(), random);
    std::vector<double> shuffled_x;
    std::vector<double> shuffled_y;
    for (size_t i : order) {
      shuffled_x.push_back(x[i]);
      shuffled_y.push_back(y[i]);
    }
    const line any = lower_line(shuffled_x.data(), shuffled_y.data(), x.size());
    EXPECT_NEAR(any.slope, sorted.slope, 1e-12) << round;
    EXPECT_NEAR(any.intercept, sorted.intercept, 1e-9) << round;
  }
}

}  // namespace
}  // namespace profile2pattern
