// The line under a set of points that lies closest to them, as Moon,
// Skelly and Towsley estimate clock skew from one-way delays (IEEE INFOCOM
// 1999).
#ifndef PROFILE2PATTERN_DELAYS_LOWER_LINE_H_
#define PROFILE2PATTERN_DELAYS_LOWER_LINE_H_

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

// The lower convex hull of points, built as they come: it holds only the
// hull's corners, however many points it took.
class lower_hull {
 public:
  // Takes the next point.  Returns false, taking nothing, when x is left of
  // the last point's: add_anywhere then takes it.
  bool add(double x, double y);

  // Takes a point wherever its x lies, for points that do not come from
  // left to right.
  void add_anywhere(double x, double y);

  // The line on or under every point taken whose summed vertical distance
  // to them is least: the hull's edge over mean_x, the mean of their x.
  // Flat through the lowest point when all share one x.  At least one
  // point must have been taken.
  line line_over(double mean_x) const;

 private:
  std::vector<point> corners_;
};

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_DELAYS_LOWER_LINE_H_
