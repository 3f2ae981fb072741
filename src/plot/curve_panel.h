// The late-loss curve on a log axis, with the JBM delay and the target.
#ifndef PROFILE2PATTERN_PLOT_CURVE_PANEL_H_
#define PROFILE2PATTERN_PLOT_CURVE_PANEL_H_

#include <cstdio>

#include "plot/legend_panel.h"
#include "plot/plot_layout.h"
#include "report/run_outcome.h"
#include "stats/delay_domain.h"

namespace profile2pattern {

// Writes the curve of the run that summary, histogram and facts describe,
// adding to notes what its marks cannot say, with its labels kept clear of
// its lines and of those in placed (and added to them); a label with no
// clear place is left out, and a note says so.  A failed write shows in
// ferror(svg).
void put_curve(FILE* svg, const run_outcome& summary,
               const delay_histogram& histogram, const run_facts& facts,
               legend_notes& notes, placed_labels& placed);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_PLOT_CURVE_PANEL_H_
