// Runs the built profile2pattern in a folder of its own and collects all it
// leaves: standard output, standard error, exit status and the files.
#ifndef PROFILE2PATTERN_SUPPORT_TOOL_RUNNER_H_
#define PROFILE2PATTERN_SUPPORT_TOOL_RUNNER_H_

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/native_text.h"
#include "support/temp_file.h"

namespace profile2pattern {

constexpr const char* tool_path = PROFILE2PATTERN_TOOL;

// The name the profile gets in the run's folder, and the names the cases use
// for the pattern file and the picture.
constexpr const char* profile_name = "profile.txt";
constexpr const char* pattern_name = "pattern";
constexpr const char* plot_name = "plot.svg";

struct tool_run {
  std::vector<std::string> args;
  std::optional<std::string> profile;  // written as profile_name first
  // Run with the run's folder before the tool, after the profile is written.
  void (*setup)(const std::filesystem::path& folder) = nullptr;
  // Standard input from a pipe; POSIX systems only.
  std::optional<std::string> piped_input;
  bool output_to_full = false;  // standard output to /dev/full; POSIX only
  bool posixly_correct = false;
};

struct tool_result {
  int status = -1;  // exit status, or -1 when the tool did not exit
  std::string output;
  std::string error;
  std::optional<std::string> pattern;  // pattern_name, when it exists
  std::optional<std::string> profile;  // profile_name after the run
  std::optional<std::string> plot;     // plot_name, when it exists
};

// Runs the tool in a new temporary folder, removed afterwards.
tool_result run_tool(const tool_run& run);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_SUPPORT_TOOL_RUNNER_H_
