// posix_spawn with the standard streams on files of the run's folder.
#include "capture_support/tool_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace profile2pattern {

process_result run_process(const std::vector<std::string>& launcher,
                           const std::vector<std::string>& args,
                           const std::filesystem::path& folder,
                           bool output_to_full) {
  const std::string out_path = (folder / ".stdout").string();
  const std::string error_path = (folder / ".stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(
      &actions, 1, output_to_full ? "/dev/full" : out_path.c_str(),
      O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, error_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> words = launcher;
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The tool runs in the folder, so that the names a case gives are its
  // files.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  pid_t child = 0;
  process_result result;
  if (posix_spawn(&child, words.front().c_str(), &actions, nullptr, argv.data(),
                  environ) == 0) {
    int wait_status = 0;
    if (waitpid(child, &wait_status, 0) == child && WIFEXITED(wait_status)) {
      result.status = WEXITSTATUS(wait_status);
    }
  }
  std::filesystem::current_path(before);
  posix_spawn_file_actions_destroy(&actions);
  result.output = output_to_full ? "" : file_text(out_path);
  result.error = file_text(error_path);
  std::filesystem::remove(out_path);
  std::filesystem::remove(error_path);
  return result;
}

std::filesystem::path new_test_folder() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "rtp2profile-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "(missing)";
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace profile2pattern
