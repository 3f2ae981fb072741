// CreateProcessA with inherited handles on the files, and a command line
// quoted so that the C runtime splits it back into the same words.
#include "support/windows_process.h"

#include <windows.h>

#include <cstdlib>

namespace profile2pattern {

namespace {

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

}  // namespace

int run_windows_program(const std::string& program,
                        const std::vector<std::string>& words,
                        const std::filesystem::path& folder,
                        const std::filesystem::path& output,
                        const std::filesystem::path& error) {
  std::string command_line;
  for (const std::string& word : words) {
    if (!command_line.empty()) command_line += ' ';
    command_line += quoted(word);
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = open_inherited("NUL", GENERIC_READ, OPEN_EXISTING);
  startup.hStdOutput =
      open_inherited(output.string(), GENERIC_WRITE, CREATE_ALWAYS);
  startup.hStdError =
      open_inherited(error.string(), GENERIC_WRITE, CREATE_ALWAYS);
  PROCESS_INFORMATION process{};
  if (CreateProcessA(program.c_str(), command_line.data(), nullptr, nullptr,
                     TRUE, 0, nullptr, folder.string().c_str(), &startup,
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

}  // namespace profile2pattern
