// The delay trace, its strips of shares lost and late, and its notes.
#ifndef PROFILE2PATTERN_PLOT_TRACE_PANEL_H_
#define PROFILE2PATTERN_PLOT_TRACE_PANEL_H_

#include <cstdio>

#include "plot/plot_layout.h"
#include "report/run_outcome.h"
#include "stats/delay_envelope.h"

namespace profile2pattern {

// What the trace of a run draws, which the key lists.
struct trace_contents {
  bool pooled;    // columns hold several packets: their delays' bands
  bool tails;     // and the pale lines on from the bands to the extremes
  bool on_time;   // a mark of a delay on time
  bool late;      // a mark of a late delay
  bool lost;      // a tick of packets lost
  bool jbm_line;  // the JBM delay's line and the strip of the share late
  bool wraps;     // marks where the profile starts again
};

// What put_trace draws for the run that summary, envelope and facts
// describe.
trace_contents contents_of(const run_outcome& summary,
                           const delay_envelope& envelope,
                           const run_facts& facts);

// Writes the trace of that run: its axes, marks and notes, with its labels
// kept clear of those in placed (and added to them); a label with no clear
// place is left out.  A failed write shows in ferror(svg).
void put_trace(FILE* svg, const run_outcome& summary,
               const delay_envelope& envelope, const run_facts& facts,
               placed_labels& placed);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_PLOT_TRACE_PANEL_H_
