// Runs the built profile2pattern in a folder of its own and collects all it
// leaves: standard output, standard error, exit status and the files.
#include "support/tool_runner.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#if defined(_WIN32)
#include <windows.h>

#include "support/windows_process.h"
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

extern char** environ;
#endif

#include "support/temp_file.h"

namespace profile2pattern {

namespace {

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(file), {});
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The name the tool is given as its first argument, as a shell would.
constexpr const char* tool_name = "profile2pattern";

#if defined(_WIN32)

// Starts the tool in folder with its streams captured, and returns its exit
// status.
int start_tool(const tool_run& run, const std::filesystem::path& folder) {
  // Windows has no pipe to name as -i and no full device.
  if (run.piped_input || run.output_to_full) std::abort();
  std::vector<std::string> words = {tool_name};
  words.insert(words.end(), run.args.begin(), run.args.end());
  SetEnvironmentVariableA("POSIXLY_CORRECT",
                          run.posixly_correct ? "1" : nullptr);
  return run_windows_program(tool_path, words, folder, folder / "stdout.txt",
                             folder / "stderr.txt");
}

#else

// The words before the tool's path when a cross build runs the tool through
// an emulator, such as qemu-user; none in a native build.
constexpr const char* tool_emulator[] = {PROFILE2PATTERN_TOOL_EMULATOR nullptr};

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
  std::vector<std::string> words;
  for (const char* const* word = tool_emulator; *word != nullptr; ++word) {
    words.emplace_back(*word);
  }
  const bool emulated = !words.empty();
  const std::string program = emulated ? words.front() : tool_path;
  words.emplace_back(emulated ? tool_path : tool_name);
  words.insert(words.end(), run.args.begin(), run.args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  if (run.posixly_correct) {
    setenv("POSIXLY_CORRECT", "1", 1);
  } else {
    unsetenv("POSIXLY_CORRECT");
  }
  execve(program.c_str(), argv.data(), environ);
  _exit(127);
}

// Starts the tool in folder with its streams captured, and returns its exit
// status.
int start_tool(const tool_run& run, const std::filesystem::path& folder) {
  int pipe_fds[2] = {-1, -1};
  if (run.piped_input && pipe(pipe_fds) != 0) std::abort();
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    if (pipe_fds[1] >= 0) close(pipe_fds[1]);
    exec_tool(run, pipe_fds[0]);
  }
  if (run.piped_input) {
    close(pipe_fds[0]);
    // The tool may leave without reading; a broken pipe is no failure here.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string& bytes = *run.piped_input;
    const ssize_t written = write(pipe_fds[1], bytes.data(), bytes.size());
    static_cast<void>(written);
    close(pipe_fds[1]);
  }
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

#endif

}  // namespace

tool_result run_tool(const tool_run& run) {
  const std::filesystem::path folder = make_temporary_folder();
  if (run.profile) write_file(folder / profile_name, *run.profile);
  if (run.setup != nullptr) run.setup(folder);
  tool_result result;
  result.status = start_tool(run, folder);
  result.output = read_file(folder / "stdout.txt").value_or("");
  result.error = read_file(folder / "stderr.txt").value_or("");
  result.pattern = read_file(folder / pattern_name);
  result.profile = read_file(folder / profile_name);
  result.plot = read_file(folder / plot_name);
  std::filesystem::remove_all(folder);
  return result;
}

}  // namespace profile2pattern
