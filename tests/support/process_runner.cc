// fork and exec on POSIX systems, CreateProcess on Windows, the standard
// streams on files of a folder of the runner's own.
#include "support/process_runner.h"

#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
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

#if defined(_WIN32)

// One argument as the C runtime splits a command line back into words.
std::string quoted(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
    return arg;
  }
  std::string word = "\"";
  size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows them.
    word.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    word += c;
    backslashes = 0;
  }
  word.append(2 * backslashes, '\\');
  return word + '"';
}

HANDLE open_inherited(const std::string& path, DWORD access,
                      DWORD disposition) {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inherited, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Starts the program with its streams on the files, and returns its exit
// status.
int start(const program& which, const program_run& run,
          const std::filesystem::path& output,
          const std::filesystem::path& error) {
  // Windows has no pipe the runner writes while waiting, and no full device.
  if (run.piped_input || run.output_to_full) std::abort();
  std::string command_line = which.name;
  for (const std::string& arg : run.args) command_line += " " + quoted(arg);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = open_inherited("NUL", GENERIC_READ, OPEN_EXISTING);
  startup.hStdOutput =
      open_inherited(output.string(), GENERIC_WRITE, CREATE_ALWAYS);
  startup.hStdError =
      open_inherited(error.string(), GENERIC_WRITE, CREATE_ALWAYS);
  SetEnvironmentVariableA("POSIXLY_CORRECT",
                          run.posixly_correct ? "1" : nullptr);
  PROCESS_INFORMATION process{};
  if (CreateProcessA(which.path.c_str(), command_line.data(), nullptr, nullptr,
                     TRUE, 0, nullptr, run.folder.string().c_str(), &startup,
                     &process) == 0) {
    std::abort();
  }
  CloseHandle(startup.hStdInput);
  CloseHandle(startup.hStdOutput);
  CloseHandle(startup.hStdError);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return static_cast<int>(code);
}

#else

// In the child: sets up its standard streams and runs the program; never
// returns.
[[noreturn]] void exec_program(const program& which, const program_run& run,
                               int input_fd, const std::string& output,
                               const std::string& error) {
  if (chdir(run.folder.c_str()) != 0) _exit(127);
  const int null_fd = open("/dev/null", O_RDONLY);
  dup2(input_fd >= 0 ? input_fd : null_fd, STDIN_FILENO);
  const int output_fd =
      run.output_to_full
          ? open("/dev/full", O_WRONLY)
          : open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(output_fd, STDOUT_FILENO);
  dup2(open(error.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
  std::vector<std::string> words = which.emulator;
  const bool emulated = !words.empty();
  const std::string path = emulated ? words.front() : which.path;
  words.push_back(emulated ? which.path : which.name);
  words.insert(words.end(), run.args.begin(), run.args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  if (run.posixly_correct) {
    setenv("POSIXLY_CORRECT", "1", 1);
  } else {
    unsetenv("POSIXLY_CORRECT");
  }
  execve(path.c_str(), argv.data(), environ);
  _exit(127);
}

// Starts the program with its streams on the files, and returns its exit
// status.
int start(const program& which, const program_run& run,
          const std::filesystem::path& output,
          const std::filesystem::path& error) {
  int pipe_fds[2] = {-1, -1};
  if (run.piped_input && pipe(pipe_fds) != 0) std::abort();
  const pid_t child = fork();
  if (child == 0) {
    if (pipe_fds[1] >= 0) close(pipe_fds[1]);
    exec_program(which, run, pipe_fds[0], output.string(), error.string());
  }
  if (run.piped_input) {
    close(pipe_fds[0]);
    // The program may leave without reading; a broken pipe is no failure.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string& bytes = *run.piped_input;
    size_t written = 0;
    while (written < bytes.size()) {
      const ssize_t got =
          write(pipe_fds[1], bytes.data() + written, bytes.size() - written);
      if (got <= 0) break;
      written += static_cast<size_t>(got);
    }
    close(pipe_fds[1]);
  }
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

#endif

}  // namespace

bool program_installed(const std::string& name) {
#if defined(_WIN32)
  static_cast<void>(name);
  return false;
#else
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
#endif
}

process_result run_program(const program& which, const program_run& run) {
  const std::filesystem::path streams = make_temporary_folder();
  const std::filesystem::path output = streams / "stdout.txt";
  const std::filesystem::path error = streams / "stderr.txt";
  process_result result;
  result.status = start(which, run, output, error);
  result.output = file_bytes(output).value_or("");
  result.error = file_bytes(error).value_or("");
  std::filesystem::remove_all(streams);
  return result;
}

}  // namespace profile2pattern
