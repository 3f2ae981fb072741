// What the converter prints of a run: its outcome on standard output, and
// for a run that fails, its lines on standard error and the exit status.
#ifndef PROFILE2PATTERN_TOOLS_MESSAGES_H_
#define PROFILE2PATTERN_TOOLS_MESSAGES_H_

#include <string>

#include "command_line.h"
#include "conversion/conversion.h"
#include "conversion/conversion_files.h"
#include "report/run_warning.h"

namespace profile2pattern {

// Prints the outcome: the chosen delay as soon as it was chosen, then the
// report lines and the statistics, or the JSON object, of a whole run.
void print_outcome(const conversion_outcome& outcome,
                   const run_options& options, const warning_list& warnings);

// Why a run failed: the line the tool has always printed, or none, and the
// reason after it, or none; and the exit status.
struct run_failure {
  std::string line;
  std::string reason;
  int status;
};

// Why the files could not be opened; a status of 0 when they were.
run_failure open_failure(const open_outcome& opened,
                         const run_options& options);

// Why the conversion failed; a status of 0 when it did not.
run_failure conversion_failure(const conversion_outcome& outcome,
                               const run_options& options);

// Prints a failure's line and its reason, after "profile2pattern: ", on
// standard error, and with --json the JSON object of the failure; returns
// the exit status.  Prints nothing for a status of 0.
int print_failure(const run_failure& failure, const run_options& options,
                  const warning_list& warnings);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_TOOLS_MESSAGES_H_
