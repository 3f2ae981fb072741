// Tests the choice of round ticks on linear axes and of decades on log ones.
#include "plot/axis_ticks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace profile2pattern {

namespace {

struct linear_case {
  double low, high;
  int32_t max_count;
  double min_step;
  // What the ticks should be.
  double axis_low, axis_high, first, step;
  int32_t count, decimals;
};

void expect_ticks(const linear_ticks& ticks, const linear_case& c) {
  EXPECT_DOUBLE_EQ(ticks.low, c.axis_low);
  EXPECT_DOUBLE_EQ(ticks.high, c.axis_high);
  EXPECT_DOUBLE_EQ(ticks.first, c.first);
  EXPECT_DOUBLE_EQ(ticks.step, c.step);
  EXPECT_EQ(ticks.count, c.count);
  EXPECT_EQ(ticks.decimals, c.decimals);
}

const double not_a_number = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

TEST(TicksAroundTest, WidensTheRangeToRoundTicks) {
  const linear_case cases[] = {
      // Delays of a trace up to 300 ms, with headroom.
      {0, 312, 9, 1, 0, 350, 0, 50, 8, 0},
      {0, 124.8, 9, 1, 0, 140, 0, 20, 8, 0},
      {59, 305, 9, 1, 50, 350, 50, 50, 7, 0},
      // A range of one value, or of none, widens by one step.
      {50, 50, 9, 1, 50, 51, 50, 1, 2, 0},
      {0, 0, 9, 1, 0, 1, 0, 1, 2, 0},
      {0, 0, 9, 0, 0, 1, 0, 1, 2, 0},
      {49, 51, 9, 1, 49, 51, 49, 1, 3, 0},
      // Fractional steps when min_step allows them.
      {0, 1, 5, 0, 0, 1, 0, 0.5, 3, 1},
      {0.6, 1.0, 10, 0, 0.6, 1.0, 0.6, 0.05, 9, 2},
      // Huge ranges, and one that straddles a large round value.
      {0, 2147483647, 11, 1, 0, 2.5e9, 0, 5e8, 6, 0},
      {999999, 1000001, 2, 1, 0, 2e6, 0, 2e6, 2, 0},
      // Input that makes no axis.
      {not_a_number, 5, 9, 1, 0, 1, 0, 1, 2, 0},
      {0, infinity, 9, 1, 0, 1, 0, 1, 2, 0},
      {5, 1, 9, 1, 0, 1, 0, 1, 2, 0},
  };
  for (const linear_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.low << " to " << c.high);
    expect_ticks(ticks_around(c.low, c.high, c.max_count, c.min_step), c);
  }
}

TEST(TicksInsideTest, PutsRoundTicksInsideAFixedRange) {
  const linear_case cases[] = {
      // Packets 1 to N.
      {1, 1, 11, 1, 1, 1, 1, 1, 1, 0},
      {1, 10, 11, 1, 1, 10, 1, 1, 10, 0},
      {1, 7500, 11, 1, 1, 7500, 1000, 1000, 7, 0},
      {1, 20000000, 11, 1, 1, 20000000, 2e6, 2e6, 10, 0},
      {1, 2147483647, 11, 1, 1, 2147483647, 2e8, 2e8, 10, 0},
      // 0.6 / 0.05 is just below 12 in doubles: 0.6 is still a tick.
      {0.6, 1.0, 10, 0, 0.6, 1.0, 0.6, 0.05, 9, 2},
      // No multiple of the smallest step inside.
      {0.5, 0.7, 5, 1, 0.5, 0.7, 1, 1, 0, 0},
  };
  for (const linear_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.low << " to " << c.high);
    expect_ticks(ticks_inside(c.low, c.high, c.max_count, c.min_step), c);
  }
}

TEST(TicksAroundTest, NeverExceedsTheCountAndStepsRoundly) {
  for (double high = 1; high < 3e9; high *= 1.37) {
    for (int32_t max_count : {2, 3, 5, 9, 11}) {
      const linear_ticks ticks = ticks_around(0, high, max_count, 1);
      ASSERT_LE(ticks.count, max_count) << high;
      ASSERT_GE(ticks.count, 2) << high;
      ASSERT_GE(ticks.high, high) << high;
      const double mantissa =
          ticks.step / std::pow(10.0, std::floor(std::log10(ticks.step)));
      ASSERT_TRUE(std::fabs(mantissa - 1) < 1e-9 ||
                  std::fabs(mantissa - 2) < 1e-9 ||
                  std::fabs(mantissa - 5) < 1e-9)
          << high << " step " << ticks.step;
    }
  }
}

TEST(DecadeOfTest, FindsTheDecadeEvenNextToAPowerOfTen) {
  const struct {
    double value;
    int32_t exponent;
  } cases[] = {
      {1, 0},     {9.99, 0},  {10, 1},       {0.001, -3}, {0.00099, -4},
      {5e-6, -6}, {1e-7, -7}, {1e300, 300},  {99.9, 1},   {100, 2},
      {0, 0},     {-5, 0},    {infinity, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decade_of(c.value), c.exponent) << c.value;
  }
}

TEST(PowerOfTenTest, IsTheDoubleNearestThePowerOfTen) {
  const struct {
    int32_t exponent;
    double value;
  } cases[] = {
      {0, 1},         {-3, 1e-3},   {-7, 1e-7},      {22, 1e22},
      {23, 1e23},     {300, 1e300}, {308, 1e308},    {-307, 1e-307},
      {-323, 1e-323}, {-324, 0.0},  {309, infinity},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(power_of_ten(c.exponent), c.value) << c.exponent;
  }
}

TEST(DecadesAroundTest, CoversTheRatesInWholeDecades) {
  const struct {
    double smallest, largest;
    int32_t max_count;
    int32_t low, high, step;
  } cases[] = {
      {0.001, 98.6, 12, -3, 2, 1},
      {0.01, 100, 12, -2, 2, 1},
      {1e-7, 97, 12, -7, 2, 1},
      // More decades than labels: every third one is labelled.
      {1e-9, 100, 5, -9, 2, 3},
      {1e-9, 100, 1, -9, 2, 11},
      // Within one decade, or at one power: still a decade.
      {2, 3, 12, 0, 1, 1},
      {10, 10, 12, 1, 2, 1},
      {100, 0.01, 12, -2, 2, 1},
      // Nothing a log axis can show.
      {0, 5, 12, 0, 1, 1},
      {-1, 5, 12, 0, 1, 1},
      {not_a_number, 5, 12, 0, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.smallest << " to " << c.largest);
    const decade_ticks ticks =
        decades_around(c.smallest, c.largest, c.max_count);
    EXPECT_EQ(ticks.low_exponent, c.low);
    EXPECT_EQ(ticks.high_exponent, c.high);
    EXPECT_EQ(ticks.exponent_step, c.step);
  }
}

}  // namespace

}  // namespace profile2pattern
