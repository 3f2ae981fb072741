// The line under a set of points that lies closest to them, as Moon,
// Skelly and Towsley estimate clock skew from one-way delays (IEEE INFOCOM
// 1999).
#ifndef PROFILE2PATTERN_CAPTURE_LOWER_LINE_H_
#define PROFILE2PATTERN_CAPTURE_LOWER_LINE_H_

#include <cstddef>

namespace profile2pattern {

// y = intercept + slope * x.
struct line {
  double intercept;
  double slope;
};

// The line on or under every point (x[i], y[i]) whose summed vertical
// distance to them is least: the edge of their lower convex hull over the
// mean of x.  Points that share one x give a flat line through the lowest.
// count must be at least 1.
line lower_line(const double* x, const double* y, size_t count);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_CAPTURE_LOWER_LINE_H_
