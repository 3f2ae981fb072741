// What rtp2profile says of a run: its warnings and, for a run that fails,
// the line on standard error, every one with the tool's name in front.
#ifndef PROFILE2PATTERN_TOOLS_RTP2PROFILE_MESSAGES_H_
#define PROFILE2PATTERN_TOOLS_RTP2PROFILE_MESSAGES_H_

#include <cstdio>
#include <string>
#include <vector>

#include "extraction/extraction.h"

namespace profile2pattern {

// The words of a run's failure, or of a stream's of --all; empty for none.
std::string failure_text(const extraction_outcome& outcome);
std::string failure_text(const extraction_failure& failure);

// The words of a warning.
std::string warning_text(const extraction_warning& warning);

// The exit status of a run that ended with failure, chosen by its kind.
int exit_status_of(const extraction_failure& failure);

// Prints the warnings, then for a failed run its line and, where it helps,
// the streams, all to out.
void print_run_messages(FILE* out, const extraction_outcome& outcome);

// The words of each result's refusal of a run that takes every stream,
// empty for a stream that gave its profile.
std::vector<std::string> result_texts(const extraction_outcome& outcome);

// Prints a line for each refused stream of texts, the texts of
// outcome's results, naming the stream.
void print_result_messages(FILE* out, const extraction_outcome& outcome,
                           const std::vector<std::string>& texts);

// The exit status of a run that takes every stream: 0 when each gave its
// profile, 1 when some stream was refused, a file's status where one could
// not be made or written.
int exit_status_of_results(const extraction_outcome& outcome);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_TOOLS_RTP2PROFILE_MESSAGES_H_
