// profile2rtp's command line: its options, its help text, and what a run
// is asked to do.
#ifndef PROFILE2PATTERN_TOOLS_PROFILE2RTP_COMMAND_LINE_H_
#define PROFILE2PATTERN_TOOLS_PROFILE2RTP_COMMAND_LINE_H_

#include <cstdio>
#include <string>

#include "cli/option_scan.h"
#include "replay/impairment.h"
#include "replay/live_relay.h"

namespace profile2pattern {

// The name in front of the tool's lines on standard error.
constexpr const char* replay_tool_name = "profile2rtp";

// What the command line asks for: capture to capture or the live relay,
// and how to print its outcome.
struct replay_options {
  impairment_request request;
  relay_request relay;
  bool live = false;  // --listen: the live relay
  bool json = false;
};

// What to do after reading the command line.
using replay_action = command_scan;

// Reads argv into options and says what to do; error holds the reason of
// a usage error.  Starts getopt afresh, so that it can be called more than
// once in a process.
[[nodiscard]] replay_action parse_replay_command_line(int argc, char** argv,
                                                      replay_options& options,
                                                      std::string& error);

// The help text.
void print_replay_help(FILE* out);

// Whether the words ask for JSON, before a word "--", so that a usage
// error keeps standard output for JSON alone.
bool asks_for_replay_json(int argc, char** argv);

// The answer to --version.
void print_replay_version(FILE* out);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_TOOLS_PROFILE2RTP_COMMAND_LINE_H_
