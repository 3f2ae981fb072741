// The predicted quality over the late-loss curve: the E-model's R at every
// JBM delay on a second axis, its best delay and the run's.
#ifndef PROFILE2PATTERN_PLOT_QUALITY_PANEL_H_
#define PROFILE2PATTERN_PLOT_QUALITY_PANEL_H_

#include <cstdio>

#include "plot/axis_ticks.h"
#include "plot/legend_panel.h"
#include "plot/plot_layout.h"
#include "report/run_outcome.h"

namespace profile2pattern {

// The R axis' range: from 50 to 95, lower where the curve or the run's
// mark needs it, down to 0; the curve breaks off below 0.
constexpr double default_low_rating = 50.0;
constexpr double high_rating = 95.0;

// Writes the R curve of summary.quality_trace (which must not be null)
// over the late-loss curve's delay axis, delays, with its axis at the
// frame's right, the best delay marked and the run's labelled with its R
// when the pattern was made, adding what it shows to notes; the label keeps
// clear of those in placed (and is added to them).  A failed write shows in
// ferror(svg).
void put_quality_curve(FILE* svg, const run_outcome& summary,
                       const linear_ticks& delays, legend_notes& notes,
                       placed_labels& placed);

// The lowest rating of the R axis: default_low_rating, or lower in steps of
// 10, down to 0, to show the whole of curve over the delays axis shows and
// the run's rating (when summary has one).
double low_rating_of(const quality_curve& curve, const run_outcome& summary,
                     const linear_ticks& delays);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_PLOT_QUALITY_PANEL_H_
