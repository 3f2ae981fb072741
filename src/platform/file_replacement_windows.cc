// Outputs on Windows: a new file beside the old one, under a short name of
// its own, flushed to the disk, then MoveFileExW over it; a device such as
// NUL or a pipe is written in place.  Paths are taken in the code page the
// system's A functions read them in, as the rest of the tools' files are.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform/file_replacement.h"
#include "platform/scratch_file.h"
#include "platform/system_files.h"

namespace profile2pattern {

namespace {

// Names tried for the new file before giving up: others may be left by
// runs that were killed.
constexpr unsigned replacement_attempts = 100;
// Room for the system's message on a failure.
constexpr DWORD message_capacity = 512;
// A day in the 100 ns steps of a FILETIME.
constexpr ULONGLONG filetime_steps_per_s = 10000000;

UINT file_code_page() { return AreFileApisANSI() ? CP_ACP : CP_OEMCP; }

std::wstring wide_path(const char* path) {
  const UINT code_page = file_code_page();
  const int length = MultiByteToWideChar(code_page, 0, path, -1, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(code_page, 0, path, -1, wide.data(), length);
  wide.pop_back();  // the terminating null, which wstring keeps itself
  return wide;
}

std::string narrow_path(const wchar_t* path) {
  const UINT code_page = file_code_page();
  const int length =
      WideCharToMultiByte(code_page, 0, path, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string narrow(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(code_page, 0, path, -1, narrow.data(), length, nullptr,
                      nullptr);
  narrow.pop_back();
  return narrow;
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

// Whether path opens as something other than a file on a disk: a device
// such as NUL or CON, or a pipe.
bool opens_in_place(const char* path) {
  const HANDLE handle =
      CreateFileW(wide_path(path).c_str(), 0,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const DWORD type = GetFileType(handle);
  CloseHandle(handle);
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

ULONGLONG steps_of(const FILETIME& time) {
  return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) |
         time.dwLowDateTime;
}

}  // namespace

bool is_folder(const char* path) {
  const DWORD attributes = GetFileAttributesW(wide_path(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool find_output_target(const char* path, std::string& target,
                        output_target_kind& kind, std::string&) {
  target = path;
  kind = is_folder(path)        ? output_target_kind::folder
         : opens_in_place(path) ? output_target_kind::in_place
                                : output_target_kind::new_file;
  return true;
}

FILE* open_in_place(const char* path, std::string& reason) {
  FILE* stream = _wfopen(wide_path(path).c_str(), L"wb");
  if (stream == nullptr) reason = std::strerror(errno);
  return stream;
}

FILE* binary_standard_output() {
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
  return stdout;
}

FILE* open_new_file(const std::string& folder, std::string& temporary,
                    std::string& reason) {
  int error = EEXIST;
  for (unsigned attempt = 0; attempt < replacement_attempts; ++attempt) {
    temporary = name_in(folder, random_replacement_name().c_str());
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
  temporary.clear();
  reason = std::strerror(error);
  return nullptr;
}

// Windows files have no mode bits or owner to give on.
bool take_attributes(FILE*, const char*, std::string&) { return true; }

// Every new file here has its name from the start.
bool name_new_file(FILE*, const std::string&, std::string& temporary,
                   std::string& reason) {
  if (!temporary.empty()) return true;
  reason = std::strerror(EINVAL);
  return false;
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

void remove_stale_replacements(const std::string& folder) {
  WIN32_FIND_DATAW found;
  const HANDLE search =
      FindFirstFileW(wide_path(name_in(folder, replacement_prefix).c_str())
                         .append(L"*")
                         .c_str(),
                     &found);
  if (search == INVALID_HANDLE_VALUE) return;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const ULONGLONG limit =
      steps_of(now) - stale_replacement_age_s * filetime_steps_per_s;
  do {
    const std::string name = narrow_path(found.cFileName);
    // A file still open in another run is not shared for deleting.
    if (is_replacement_name(name.c_str()) &&
        (found.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
        steps_of(found.ftLastWriteTime) < limit) {
      remove_file(name_in(folder, name.c_str()).c_str());
    }
  } while (FindNextFileW(search, &found) != 0);
  FindClose(search);
}

}  // namespace profile2pattern
