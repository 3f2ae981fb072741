// The converter's messages for runs that fail: each outcome's line on
// standard error, and its exit status.
#ifndef PROFILE2PATTERN_TOOLS_MESSAGES_H_
#define PROFILE2PATTERN_TOOLS_MESSAGES_H_

#include "command_line.h"
#include "conversion/conversion.h"
#include "conversion/conversion_files.h"

namespace profile2pattern {

// Prints why the files could not be opened, if they could not; returns the
// exit status.
int report_open_failure(const open_outcome& opened);

// Prints why the conversion failed, if it did; returns the exit status.
int report_conversion_failure(const conversion_outcome& outcome,
                              const run_options& options);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_TOOLS_MESSAGES_H_
