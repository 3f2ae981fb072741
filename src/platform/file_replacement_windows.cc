// File replacement on Windows: a new file beside the old one, flushed to the
// disk, then MoveFileExW over it.  Paths are taken in the code page the
// system's A functions read them in, as the rest of the tools' files are.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform/system_files.h"

namespace profile2pattern {

namespace {

// Names tried for the new file before giving up: others are left by runs
// that were killed, under the number of a process that is gone.
constexpr unsigned replacement_attempts = 100;
// Room for the system's message on a failure.
constexpr DWORD message_capacity = 512;

std::wstring wide_path(const char* path) {
  const UINT code_page = AreFileApisANSI() ? CP_ACP : CP_OEMCP;
  const int length = MultiByteToWideChar(code_page, 0, path, -1, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(code_page, 0, path, -1, wide.data(), length);
  wide.pop_back();  // the terminating null, which wstring keeps itself
  return wide;
}

// The system's words for error, without the full stop and line end that
// would stand inside a sentence of the tool's.
std::string system_message(DWORD error) {
  char text[message_capacity];
  DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, text, message_capacity, nullptr);
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                        text[length - 1] == '.' || text[length - 1] == ' ')) {
    --length;
  }
  if (length == 0) return "system error " + std::to_string(error);
  return std::string(text, length);
}

}  // namespace

bool is_folder(const char* path) {
  const DWORD attributes = GetFileAttributesW(wide_path(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

FILE* open_replacement(const char* path, std::string& temporary,
                       std::string& reason) {
  const std::string stem =
      std::string(path) + "." + std::to_string(GetCurrentProcessId()) + "-";
  int error = EEXIST;
  for (unsigned attempt = 0; attempt < replacement_attempts; ++attempt) {
    temporary = stem + std::to_string(attempt);
    const int descriptor = _wopen(wide_path(temporary.c_str()).c_str(),
                                  _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                                  _S_IREAD | _S_IWRITE);
    if (descriptor >= 0) {
      FILE* stream = _fdopen(descriptor, "wb");
      if (stream != nullptr) return stream;
      error = errno;
      _close(descriptor);
      remove_file(temporary.c_str());
      break;
    }
    error = errno;
    if (error != EEXIST) break;
  }
  reason = std::strerror(error);
  return nullptr;
}

bool sync_file(FILE* stream) { return _commit(_fileno(stream)) == 0; }

bool move_over(const char* temporary, const char* path, std::string& reason) {
  if (MoveFileExW(wide_path(temporary).c_str(), wide_path(path).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
    return true;
  }
  reason = system_message(GetLastError());
  return false;
}

void remove_file(const char* path) { _wremove(wide_path(path).c_str()); }

}  // namespace profile2pattern
