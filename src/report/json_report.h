// Prints a run's outcome as one JSON object, for a script to read.
#ifndef PROFILE2PATTERN_REPORT_JSON_REPORT_H_
#define PROFILE2PATTERN_REPORT_JSON_REPORT_H_

#include <cstdio>

#include "report/run_outcome.h"

namespace profile2pattern {

// Prints the run as one JSON object on one line: the report's counts and
// full-precision rates, the settings, and the statistics when they are
// there.  Values that do not exist, or are not finite, are null.
void print_json_report(FILE* out, const run_outcome& outcome);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_REPORT_JSON_REPORT_H_
