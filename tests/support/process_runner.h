// Runs a built program as a process in a folder and collects what it
// leaves on its standard streams and its exit status, on POSIX systems and
// on Windows alike.
#ifndef PROFILE2PATTERN_SUPPORT_PROCESS_RUNNER_H_
#define PROFILE2PATTERN_SUPPORT_PROCESS_RUNNER_H_

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace profile2pattern {

// A built program: its path, the name a shell would give it as its first
// argument, and in a cross build the emulator's words before the path
// (qemu-user and its options; none natively or on Windows).
struct program {
  std::string path;
  std::string name;
  std::vector<std::string> emulator;
};

// One run of a program.
struct program_run {
  std::vector<std::string> args;           // after its name
  std::filesystem::path folder;            // where it runs
  std::optional<std::string> piped_input;  // standard input from a pipe
  bool output_to_full = false;  // standard output to /dev/full; POSIX only
  bool posixly_correct = false;
};

// What a run left: its exit status, or -1 when it did not exit, and the
// bytes of its standard output and standard error.
struct process_result {
  int status = -1;
  std::string output;
  std::string error;
};

// Whether a program of that name is on the PATH, as a shell finds it; a
// test that compares with it is skipped without it.  Always false on
// Windows, whose tests have no such peers.
bool program_installed(const std::string& name);

// Runs which as run says.  Standard input is empty unless piped; the
// standard streams are kept in files outside run.folder, so that the
// folder holds only what the program made.
process_result run_program(const program& which, const program_run& run);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_SUPPORT_PROCESS_RUNNER_H_
