// Runs the built profile2pattern in a folder of its own and collects all it
// leaves: standard output, standard error, exit status and the files.
#include "tool_runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

// run_tool lays out the folder, then forks. In the child, exec_tool points the standard streams at
// the pipe or /dev/null and at files in that folder, and becomes the tool. The parent feeds the
// pipe and waits. The files are read back only after the wait, when the tool has finished writing,
// and the folder goes last.
extern char** environ;

namespace {

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  // A file that cannot be opened gives nullopt, an empty one an empty string, so a case can tell
  // the two apart.
  if (!file) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(file), {});
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// In the child: sets up its standard streams and runs the tool; never
// returns.
[[noreturn]] void exec_tool(const tool_run& run, int input_fd) {
  const int null_fd = open("/dev/null", O_RDONLY);
  dup2(input_fd >= 0 ? input_fd : null_fd, STDIN_FILENO);
  const int output_fd =
      run.output_to_full
          ? open("/dev/full", O_WRONLY)
          : open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(output_fd, STDOUT_FILENO);
  dup2(open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
  std::vector<char*> argv;
  std::string name = "profile2pattern";
  argv.push_back(name.data());
  std::vector<std::string> args = run.args;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // Set or cleared in either case, so that the value in the tests' own environment does not decide
  // the run; only the child's copy changes.
  if (run.posixly_correct) {
    setenv("POSIXLY_CORRECT", "1", 1);
  } else {
    unsetenv("POSIXLY_CORRECT");
  }
  execve(tool_path, argv.data(), environ);
  // Reached only when execve fails. _exit leaves alone the stdio buffers copied from the parent,
  // which exit would write out a second time.
  _exit(127);
}

}  // namespace

tool_result run_tool(const tool_run& run) {
  char folder_template[] = "/tmp/profile2pattern_test_XXXXXX";
  const std::filesystem::path folder = mkdtemp(folder_template);
  if (run.profile) write_file(folder / profile_name, *run.profile);
  if (!run.setup.empty()) {
    const std::string command = "cd '" + folder.string() + "' && " + run.setup;
    if (std::system(command.c_str()) != 0) std::abort();
  }
  int pipe_fds[2] = {-1, -1};
  if (run.piped_input && pipe(pipe_fds) != 0) std::abort();
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    // While the child held a write end itself, the tool would never see the end of its input.
    if (pipe_fds[1] >= 0) close(pipe_fds[1]);
    exec_tool(run, pipe_fds[0]);
  }
  if (run.piped_input) {
    close(pipe_fds[0]);
    // The tool may leave without reading; a broken pipe is no failure here.
    signal(SIGPIPE, SIG_IGN);
    const std::string& bytes = *run.piped_input;
    const ssize_t written = write(pipe_fds[1], bytes.data(), bytes.size());
    static_cast<void>(written);
    close(pipe_fds[1]);
  }
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  tool_result result;
  if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  result.output = read_file(folder / "stdout.txt").value_or("");
  result.error = read_file(folder / "stderr.txt").value_or("");
  result.pattern = read_file(folder / pattern_name);
  result.profile = read_file(folder / profile_name);
  std::filesystem::remove_all(folder);
  return result;
}
