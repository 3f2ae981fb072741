// The delay trace: each packet's delay against its number, late ones apart,
// the losses in a strip above, the JBM delay, and notes below.
#ifndef PROFILE2PATTERN_PLOT_TRACE_PANEL_H_
#define PROFILE2PATTERN_PLOT_TRACE_PANEL_H_

#include <cstdio>

#include "plot/plot_layout.h"
#include "report/run_outcome.h"
#include "stats/delay_envelope.h"

namespace profile2pattern {

// Writes the trace of the run that summary, envelope and facts describe:
// its axes, marks and notes.  A failed write shows in ferror(svg).
void put_trace(FILE* svg, const run_outcome& summary,
               const delay_envelope& envelope, const run_facts& facts);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_PLOT_TRACE_PANEL_H_
