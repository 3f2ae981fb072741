// How both tools print their own lines on standard error, with the tool's
// name in front, and close standard output so that a lost write is known.
#ifndef PROFILE2PATTERN_CLI_TOOL_OUTPUT_H_
#define PROFILE2PATTERN_CLI_TOOL_OUTPUT_H_

#include <cstdio>
#include <string>

namespace profile2pattern {

// Prints "TOOL: TEXT" and a line feed to out: a message of the tool's.
void print_tool_message(FILE* out, const char* tool, const std::string& text);

// Prints "TOOL: warning: TEXT" and a line feed to out.
void print_tool_warning(FILE* out, const char* tool, const std::string& text);

// Flushes standard output; false when anything written to it was lost.
bool flush_standard_output();

// Closes standard output, checking that all written to it was written.
// Returns status, or exit_write after printing failure_line to standard
// error when status was a success and the output was lost; a failure
// before it stands.
int close_standard_output(int status, const char* failure_line);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_CLI_TOOL_OUTPUT_H_
