// Runs a built tool as a process in a folder of its own and collects what
// it leaves: standard output, standard error and the exit status.
#ifndef PROFILE2PATTERN_CAPTURE_SUPPORT_TOOL_PROCESS_H_
#define PROFILE2PATTERN_CAPTURE_SUPPORT_TOOL_PROCESS_H_

#include <filesystem>
#include <string>
#include <vector>

namespace profile2pattern {

struct process_result {
  int status = -1;  // exit status, or -1 when the tool did not exit
  std::string output;
  std::string error;
};

// Runs launcher's words, then args, its working folder folder: the tool's
// path, after an emulator and its options in a cross build.  Standard
// output goes to /dev/full instead with output_to_full (not on Windows,
// which has no such device).
process_result run_process(const std::vector<std::string>& launcher,
                           const std::vector<std::string>& args,
                           const std::filesystem::path& folder,
                           bool output_to_full = false);

// A new empty folder of its own under the system's temporary folder.
std::filesystem::path new_test_folder();

// The bytes of a file, or "(missing)" when it cannot be read.
std::string file_text(const std::filesystem::path& path);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_CAPTURE_SUPPORT_TOOL_PROCESS_H_
