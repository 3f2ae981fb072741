// The converter's warnings: what the command line or the profile does that
// the user may not have meant, each said once per run.
#ifndef PROFILE2PATTERN_TOOLS_WARNINGS_H_
#define PROFILE2PATTERN_TOOLS_WARNINGS_H_

#include <cstdio>

#include "command_line.h"
#include "conversion/conversion.h"
#include "report/run_warning.h"

namespace profile2pattern {

// The entries a profile takes without -L.
constexpr int32_t default_entry_count = 7500;

// The warnings of a run, in a fixed order of kinds; outcome is null when
// the run did not start (a file could not be opened).
warning_list gather_warnings(const run_options& options,
                             const conversion_outcome* outcome);

// Prints each warning on a line of its own, after "profile2pattern:
// warning: ".
void print_warnings(FILE* out, const warning_list& warnings);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_TOOLS_WARNINGS_H_
