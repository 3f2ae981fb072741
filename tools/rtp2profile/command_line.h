// rtp2profile's command line: its options, its help text, and what a run
// is asked to do.
#ifndef PROFILE2PATTERN_TOOLS_RTP2PROFILE_COMMAND_LINE_H_
#define PROFILE2PATTERN_TOOLS_RTP2PROFILE_COMMAND_LINE_H_

#include <cstdio>
#include <string>

#include "cli/option_scan.h"
#include "extraction/extraction.h"

namespace profile2pattern {

// The name in front of the tool's lines on standard error.
constexpr const char* capture_tool_name = "rtp2profile";

// What the command line asks for: the run, and how to print its outcome.
struct capture_options {
  capture_request request;
  bool json = false;
};

// What to do after reading the command line.
using capture_action = command_scan;

// Reads argv into options and says what to do; error holds the reason of
// a usage error.  Starts getopt afresh, so that it can be called more than
// once in a process.
[[nodiscard]] capture_action parse_capture_command_line(
    int argc, char** argv, capture_options& options, std::string& error);

// The help text.
void print_capture_help(FILE* out);

// Whether the words ask for JSON, before a word "--": a usage error that
// stops the reading of options needs this to keep standard output for
// JSON alone.
bool asks_for_capture_json(int argc, char** argv);

// The answer to --version.
void print_capture_version(FILE* out);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_TOOLS_RTP2PROFILE_COMMAND_LINE_H_
