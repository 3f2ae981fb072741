// Draws the picture of a run: the delay trace with its losses and JBM delay,
// the late-loss curve, and a legend, as a self-contained SVG 1.1 file.
#ifndef PROFILE2PATTERN_PLOT_PLOT_WRITER_H_
#define PROFILE2PATTERN_PLOT_PLOT_WRITER_H_

#include <cstdint>
#include <cstdio>

#include "report/run_outcome.h"
#include "stats/delay_domain.h"
#include "stats/delay_envelope.h"

namespace profile2pattern {

// Writes the picture of the run that outcome, envelope and histogram (the
// delays of the entries taken) describe.  Returns false when a write to svg
// fails.
[[nodiscard]] bool write_plot(FILE* svg, const run_outcome& outcome,
                              const delay_envelope& envelope,
                              const delay_histogram& histogram);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_PLOT_PLOT_WRITER_H_
