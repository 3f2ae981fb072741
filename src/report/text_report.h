// Prints a run's outcome for a person to read: the line of the chosen
// delay, the four report lines and the statistics.
#ifndef PROFILE2PATTERN_REPORT_TEXT_REPORT_H_
#define PROFILE2PATTERN_REPORT_TEXT_REPORT_H_

#include <cstdint>
#include <cstdio>

#include "report/run_outcome.h"

namespace profile2pattern {

// Prints the line that names the JBM delay chosen for the late-loss target
// (in percent), as the scan ends.
void print_selection_line(FILE* out, int32_t jbm_delay,
                          float target_late_loss_rate);

// Prints the line that names the JBM delay chosen for the best predicted
// quality, as the scan ends.
void print_best_quality_line(FILE* out, int32_t jbm_delay);

// Prints the four report lines of a run whose pattern was made; rates are
// in percent of the processed entries (0.000% when there were none).
void print_report(FILE* out, const run_outcome& outcome);

// Prints the statistics lines that follow the report: the delays of the
// arrived packets, then the bursts of distorted packets and of network
// losses when the pattern was made.  outcome.delays must not be null.
void print_statistics(FILE* out, const run_outcome& outcome);

// Prints the predicted quality's lines: the E-model's figures at the run's
// JBM delay, with the delay class when it is not the default; then, when
// outcome.burst_gaps is not null, RFC 3611's bursts and gaps.
// outcome.quality must not be null.
void print_quality(FILE* out, const run_outcome& outcome);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_REPORT_TEXT_REPORT_H_
