// The line under a set of points that lies closest to them, as Moon,
// Skelly and Towsley estimate clock skew from one-way delays (IEEE INFOCOM
// 1999).
#ifndef PROFILE2PATTERN_DELAYS_LOWER_LINE_H_
#define PROFILE2PATTERN_DELAYS_LOWER_LINE_H_

#include <cstddef>
#include <vector>

namespace profile2pattern {

// y = intercept + slope * x.
struct line {
  double intercept;
  double slope;
};

// A point of the plane.
struct point {
  double x;
  double y;
};

// The lower convex hull of points given from left to right, built as they
// come: it holds only the hull's corners, however many points it took.
class lower_hull {
 public:
  // Takes the next point.  Returns false, taking nothing, when x is left of
  // the last point's: the points must then be sorted first.
  bool add(double x, double y);

  // The line on or under every point taken whose summed vertical distance
  // to them is least: the hull's edge over mean_x, the mean of their x.
  // Flat through the lowest point when all share one x.  At least one
  // point must have been taken.
  line line_over(double mean_x) const;

 private:
  std::vector<point> corners_;
};

// The line of lower_hull::line_over for points in any order.  count must be
// at least 1.
line lower_line(const double* x, const double* y, size_t count);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_DELAYS_LOWER_LINE_H_
