// posix_spawn, or CreateProcess on Windows, with the standard streams on
// files of the run's folder.
#include "capture_support/tool_process.h"

#if defined(_WIN32)
#include <cstdlib>

#include "support/windows_process.h"
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#include <fstream>
#include <sstream>

#include "support/temp_file.h"

namespace profile2pattern {

namespace {

#if defined(_WIN32)

// Runs words, the program's path first, in folder with its standard output
// and error on the files named; returns its exit status.
int run_words(std::vector<std::string>& words,
              const std::filesystem::path& folder, const std::string& out_path,
              const std::string& error_path, bool output_to_full) {
  // Windows has no full device.
  if (output_to_full) std::abort();
  return run_windows_program(words.front(), words, folder, out_path,
                             error_path);
}

#else

// Runs words, the program's path first, in folder with its standard output
// and error on the files named; returns its exit status, or -1 when it did
// not exit.
int run_words(std::vector<std::string>& words,
              const std::filesystem::path& folder, const std::string& out_path,
              const std::string& error_path, bool output_to_full) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(
      &actions, 1, output_to_full ? "/dev/full" : out_path.c_str(),
      O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, error_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The tool runs in the folder, so that the names a case gives are its
  // files.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  pid_t child = 0;
  int status = -1;
  if (posix_spawn(&child, words.front().c_str(), &actions, nullptr, argv.data(),
                  environ) == 0) {
    int wait_status = 0;
    if (waitpid(child, &wait_status, 0) == child && WIFEXITED(wait_status)) {
      status = WEXITSTATUS(wait_status);
    }
  }
  std::filesystem::current_path(before);
  posix_spawn_file_actions_destroy(&actions);
  return status;
}

#endif

}  // namespace

process_result run_process(const std::vector<std::string>& launcher,
                           const std::vector<std::string>& args,
                           const std::filesystem::path& folder,
                           bool output_to_full) {
  const std::string out_path = (folder / ".stdout").string();
  const std::string error_path = (folder / ".stderr").string();
  std::vector<std::string> words = launcher;
  words.insert(words.end(), args.begin(), args.end());
  process_result result;
  result.status =
      run_words(words, folder, out_path, error_path, output_to_full);
  result.output = output_to_full ? "" : file_text(out_path);
  result.error = file_text(error_path);
  std::filesystem::remove(out_path);
  std::filesystem::remove(error_path);
  return result;
}

std::filesystem::path new_test_folder() { return make_temporary_folder(); }

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "(missing)";
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace profile2pattern
