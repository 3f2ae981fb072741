// Chooses the ticks of a plot's axes: round values on linear axes, decades
// on logarithmic ones.
#include "plot/axis_ticks.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "text/leading_real.h"

namespace profile2pattern {

namespace {

// Values within this share of a step of a multiple of it count as on it:
// 0.6 / 0.2 is 2.9999999999999996 in doubles.
constexpr double step_tolerance = 1e-9;

// Round steps rise through these times each power of ten.
constexpr double step_mantissas[] = {1.0, 2.0, 5.0};

// The largest decade whose round steps all fit a double (5e307).
constexpr int32_t max_step_decade = 307;

int32_t decimals_for(double step) { return step >= 1.0 ? 0 : -decade_of(step); }

linear_ticks choose_ticks(double low, double high, int32_t max_count,
                          double min_step, bool widen) {
  if (!std::isfinite(low) || !std::isfinite(high) || !std::isfinite(min_step) ||
      high < low) {
    low = 0.0;
    high = 1.0;
  }
  max_count = std::max(max_count, int32_t{2});
  double smallest = std::max((high - low) / max_count, min_step);
  if (!(smallest > 0.0)) smallest = 1.0;
  linear_ticks ticks{low, high, low, smallest, 0, decimals_for(smallest)};
  const int32_t first_decade = decade_of(smallest);
  // A range that straddles a large round value may need a far larger step
  // than smallest before two ticks hold it: 999999 to 1000001 needs 2e6.
  for (int32_t decade = first_decade; decade <= max_step_decade; ++decade) {
    for (double mantissa : step_mantissas) {
      const double step = mantissa * power_of_ten(decade);
      if (step < smallest * (1.0 - step_tolerance)) continue;
      double first_index;
      double last_index;
      if (widen) {
        first_index = std::floor(low / step + step_tolerance);
        last_index = std::ceil(high / step - step_tolerance);
        if (last_index == first_index) last_index += 1.0;
      } else {
        first_index = std::ceil(low / step - step_tolerance);
        last_index = std::floor(high / step + step_tolerance);
      }
      const double count = std::max(last_index - first_index + 1.0, 0.0);
      if (count > max_count) continue;
      ticks.step = step;
      ticks.first = first_index * step;
      ticks.count = static_cast<int32_t>(count);
      ticks.decimals = decimals_for(step);
      if (widen) {
        ticks.low = first_index * step;
        ticks.high = last_index * step;
      }
      return ticks;
    }
  }
  return ticks;
}

}  // namespace

linear_ticks ticks_around(double low, double high, int32_t max_count,
                          double min_step) {
  return choose_ticks(low, high, max_count, min_step, true);
}

linear_ticks ticks_inside(double low, double high, int32_t max_count,
                          double min_step) {
  return choose_ticks(low, high, max_count, min_step, false);
}

int32_t decade_of(double value) {
  if (!(value > 0.0) || !std::isfinite(value)) return 0;
  auto exponent = static_cast<int32_t>(std::floor(std::log10(value)));
  // log10 may miss by one next to a power of ten.
  if (power_of_ten(exponent + 1) <= value) ++exponent;
  if (power_of_ten(exponent) > value) --exponent;
  return exponent;
}

decade_ticks decades_around(double smallest, double largest,
                            int32_t max_count) {
  if (!(smallest > 0.0) || !(largest > 0.0) || !std::isfinite(smallest) ||
      !std::isfinite(largest)) {
    smallest = 1.0;
    largest = 10.0;
  }
  if (largest < smallest) std::swap(smallest, largest);
  decade_ticks ticks{decade_of(smallest), decade_of(largest), 1};
  if (power_of_ten(ticks.high_exponent) < largest) ++ticks.high_exponent;
  if (ticks.high_exponent == ticks.low_exponent) ++ticks.high_exponent;
  const int32_t decades = ticks.high_exponent - ticks.low_exponent;
  const int32_t gaps = std::max(max_count, int32_t{2}) - 1;
  ticks.exponent_step = (decades + gaps - 1) / gaps;
  return ticks;
}

double power_of_ten(int32_t exponent) {
  // "1e" and the exponent, read as strtod would read it.
  char text[16] = {'1', 'e'};
  *std::to_chars(text + 2, text + sizeof text - 1, exponent).ptr = '\0';
  double value;
  read_leading_real(text, value);
  return value;
}

}  // namespace profile2pattern
