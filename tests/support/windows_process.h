// Runs a Windows program as the tests run a tool: in a folder of its own,
// standard input empty, standard output and error into files.
#ifndef PROFILE2PATTERN_SUPPORT_WINDOWS_PROCESS_H_
#define PROFILE2PATTERN_SUPPORT_WINDOWS_PROCESS_H_

#include <filesystem>
#include <string>
#include <vector>

namespace profile2pattern {

// Runs program with words as its command line (the first being the name it
// is given), in folder, and returns its exit status.  Aborts the tests when
// it cannot be started.
int run_windows_program(const std::string& program,
                        const std::vector<std::string>& words,
                        const std::filesystem::path& folder,
                        const std::filesystem::path& output,
                        const std::filesystem::path& error);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_SUPPORT_WINDOWS_PROCESS_H_
