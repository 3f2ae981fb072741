// What the converter prints of a run: its outcome on standard output, and
// for a run that fails, the line on standard error and the exit status.
#ifndef PROFILE2PATTERN_TOOLS_MESSAGES_H_
#define PROFILE2PATTERN_TOOLS_MESSAGES_H_

#include "command_line.h"
#include "conversion/conversion.h"
#include "conversion/conversion_files.h"
#include "report/run_warning.h"

namespace profile2pattern {

// Prints the outcome: the chosen delay as soon as it was chosen, then the
// report lines and the statistics, or the JSON object, of a whole run.
void print_outcome(const conversion_outcome& outcome,
                   const run_options& options, const warning_list& warnings);

// Prints why the files could not be opened, if they could not; returns the
// exit status.
int report_open_failure(const open_outcome& opened);

// Prints why the conversion failed, if it did; returns the exit status.
int report_conversion_failure(const conversion_outcome& outcome,
                              const run_options& options);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_TOOLS_MESSAGES_H_
