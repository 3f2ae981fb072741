// The summed distance of the points above a line is sum(y) - n (a + b
// mean(x)): least where the line is highest over mean(x) while under every
// point, which is on the lower hull there.
#include "delays/lower_line.h"

#include <algorithm>
#include <numeric>

namespace profile2pattern {
namespace {

// Whether b lies on or above the line from a to c: then b is no corner of
// a lower hull.
bool on_or_above(const point& a, const point& b, const point& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) <= 0;
}

}  // namespace

bool lower_hull::add(double x, double y) {
  if (!corners_.empty()) {
    const point& last = corners_.back();
    if (x < last.x) return false;
    // Of the points that share an x only the lowest can be a corner.
    if (x == last.x) {
      if (y >= last.y) return true;
      corners_.pop_back();
    }
  }
  const point p{x, y};
  while (corners_.size() >= 2 &&
         on_or_above(corners_[corners_.size() - 2], corners_.back(), p)) {
    corners_.pop_back();
  }
  corners_.push_back(p);
  return true;
}

line lower_hull::line_over(double mean_x) const {
  if (corners_.size() == 1) return {corners_[0].y, 0};
  size_t edge = 0;
  while (edge + 2 < corners_.size() && corners_[edge + 1].x < mean_x) ++edge;
  const point& left = corners_[edge];
  const point& right = corners_[edge + 1];
  const double slope = (right.y - left.y) / (right.x - left.x);
  return {left.y - slope * left.x, slope};
}

line lower_line(const double* x, const double* y, size_t count) {
  std::vector<size_t> order(count);
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(),
            [x](size_t a, size_t b) { return x[a] < x[b]; });
  lower_hull hull;
  double sum_x = 0;
  for (size_t i : order) {
    hull.add(x[i], y[i]);
    sum_x += x[i];
  }
  return hull.line_over(sum_x / static_cast<double>(count));
}

}  // namespace profile2pattern
