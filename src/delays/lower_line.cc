// The summed distance of the points above a line is sum(y) - n (a + b
// mean(x)): least where the line is highest over mean(x) while under every
// point, which is on the lower hull there.
#include "delays/lower_line.h"

#include <algorithm>
#include <cstddef>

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

void lower_hull::add_anywhere(double x, double y) {
  const point p{x, y};
  auto at = std::lower_bound(
      corners_.begin(), corners_.end(), x,
      [](const point& corner, double value) { return corner.x < value; });
  if (at != corners_.end() && at->x == x) {
    if (y >= at->y) return;
    at = corners_.erase(at);
  }
  if (at != corners_.begin() && at != corners_.end() &&
      on_or_above(*(at - 1), p, *at)) {
    return;
  }
  size_t place = static_cast<size_t>(at - corners_.begin());
  corners_.insert(at, p);
  while (place >= 2 &&
         on_or_above(corners_[place - 2], corners_[place - 1], p)) {
    corners_.erase(corners_.begin() + static_cast<ptrdiff_t>(place - 1));
    --place;
  }
  while (place + 2 < corners_.size() &&
         on_or_above(p, corners_[place + 1], corners_[place + 2])) {
    corners_.erase(corners_.begin() + static_cast<ptrdiff_t>(place + 1));
  }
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

}  // namespace profile2pattern
