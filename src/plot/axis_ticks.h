// Chooses the ticks of a plot's axes: round values on linear axes, decades
// on logarithmic ones.
#ifndef PROFILE2PATTERN_PLOT_AXIS_TICKS_H_
#define PROFILE2PATTERN_PLOT_AXIS_TICKS_H_

#include <cstdint>

namespace profile2pattern {

// Ticks at first + k * step for k from 0 to count - 1, on an axis from low
// to high; step is 1, 2 or 5 times a power of ten, and labels need decimals
// digits after the point.
struct linear_ticks {
  double low, high;
  double first, step;
  int32_t count;
  int32_t decimals;
};

// The smallest round step, no smaller than min_step, that puts at most
// max_count ticks (at least 2) on the axis from low to high, widened to the
// ticks around it; a range of one value widens by one step.  Bad input
// (not finite, high below low) gives the axis from 0 to 1.
linear_ticks ticks_around(double low, double high, int32_t max_count,
                          double min_step);

// As ticks_around, but the axis stays from low to high: the ticks are the
// round values inside it, none when no multiple of the step falls in it.
linear_ticks ticks_inside(double low, double high, int32_t max_count,
                          double min_step);

// A logarithmic axis from 10^low_exponent to 10^high_exponent, labelled at
// every exponent_step-th decade from the low end.
struct decade_ticks {
  int32_t low_exponent, high_exponent;
  int32_t exponent_step;
};

// The decades around smallest to largest (both above 0; otherwise 1 to 10),
// at least one, labelled at most max_count times (at least 2).
decade_ticks decades_around(double smallest, double largest, int32_t max_count);

// The exponent of the decade holding value (above 0): 10^e <= value < 10^(e+1).
int32_t decade_of(double value);

// 10^exponent correctly rounded, as pow does not give it in every C library
// (MinGW-w64's misses 10^-3 by one unit in the last place); infinity past
// the range of a double, 0 below it.
double power_of_ten(int32_t exponent);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_PLOT_AXIS_TICKS_H_
