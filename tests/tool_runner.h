// Runs the built profile2pattern in a folder of its own and collects all it
// leaves: standard output, standard error, exit status and the files.
#ifndef PROFILE2PATTERN_TOOL_RUNNER_H_
#define PROFILE2PATTERN_TOOL_RUNNER_H_

#include <optional>
#include <string>
#include <vector>

constexpr const char* tool_path = PROFILE2PATTERN_TOOL;

// The name the profile gets in the run's folder, and the name the cases use
// for the pattern file.
constexpr const char* profile_name = "profile.txt";
constexpr const char* pattern_name = "pattern";

struct tool_run {
  std::vector<std::string> args;
  std::optional<std::string> profile;  // written as profile_name first
  std::string setup;  // a shell command run in the folder before the tool
  std::optional<std::string> piped_input;  // standard input from a pipe
  bool output_to_full = false;             // standard output to /dev/full
  bool posixly_correct = false;
};

struct tool_result {
  int status = -1;  // exit status, or -1 when the tool did not exit
  std::string output;
  std::string error;
  std::optional<std::string> pattern;  // pattern_name, when it exists
  std::optional<std::string> profile;  // profile_name after the run
};

// Runs the tool in a new temporary folder, removed afterwards.
tool_result run_tool(const tool_run& run);

#endif  // PROFILE2PATTERN_TOOL_RUNNER_H_
