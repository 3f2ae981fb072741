// The summed distance of the points above a line is sum(y) - n (a + b
// mean(x)): least where the line is highest over mean(x) while under every
// point, which is on the lower hull there.
#include "capture/lower_line.h"

#include <algorithm>
#include <vector>

namespace profile2pattern {
namespace {

struct point {
  double x;
  double y;
};

// Whether b lies on or above the line from a to c: then b is no corner of
// a lower hull.
bool on_or_above(const point& a, const point& b, const point& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) <= 0;
}

// The lower hull from left to right, one point per x (its lowest).
std::vector<point> lower_hull(std::vector<point> points) {
  std::sort(points.begin(), points.end(), [](const point& a, const point& b) {
    return a.x < b.x || (a.x == b.x && a.y < b.y);
  });
  std::vector<point> hull;
  for (const point& p : points) {
    if (!hull.empty() && hull.back().x == p.x) continue;
    while (hull.size() >= 2 &&
           on_or_above(hull[hull.size() - 2], hull.back(), p)) {
      hull.pop_back();
    }
    hull.push_back(p);
  }
  return hull;
}

}  // namespace

line lower_line(const double* x, const double* y, size_t count) {
  std::vector<point> points(count);
  double sum_x = 0;
  for (size_t i = 0; i < count; ++i) {
    points[i] = {x[i], y[i]};
    sum_x += x[i];
  }
  const double mean_x = sum_x / static_cast<double>(count);
  const std::vector<point> hull = lower_hull(std::move(points));
  if (hull.size() == 1) return {hull[0].y, 0};
  size_t edge = 0;
  while (edge + 2 < hull.size() && hull[edge + 1].x < mean_x) ++edge;
  const point& left = hull[edge];
  const point& right = hull[edge + 1];
  const double slope = (right.y - left.y) / (right.x - left.x);
  return {left.y - slope * left.x, slope};
}

}  // namespace profile2pattern
