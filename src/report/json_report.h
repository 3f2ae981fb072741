// Prints a run's outcome as one JSON object, for a script to read.
#ifndef PROFILE2PATTERN_REPORT_JSON_REPORT_H_
#define PROFILE2PATTERN_REPORT_JSON_REPORT_H_

#include <cstdio>
#include <string>

#include "report/run_outcome.h"
#include "report/run_warning.h"

namespace profile2pattern {

// Prints the run as one JSON object on one line: the report's counts and
// full-precision rates, the settings, the statistics when they are there,
// and the warnings.  Values that do not exist, or are not finite, are null.
void print_json_report(FILE* out, const run_outcome& outcome,
                       const warning_list& warnings);

// Prints a run that failed as one JSON object on one line: the error, as
// the words of its reason, and the warnings.
void print_json_failure(FILE* out, const std::string& error,
                        const warning_list& warnings);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_REPORT_JSON_REPORT_H_
