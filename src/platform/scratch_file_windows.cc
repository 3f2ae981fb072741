// Scratch files on Windows: opened with _O_TEMPORARY, which deletes the
// file when its last handle closes, even when the process is killed.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform/scratch_file.h"
#include "platform/system_files.h"

namespace profile2pattern {

namespace {

// Names tried before giving up: another run may hold the first ones.
constexpr unsigned scratch_attempts = 100;

}  // namespace

std::string temporary_folder() {
  char folder[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length > MAX_PATH) return ".";
  return std::string(folder, length);
}

owned_file open_scratch_file(const std::string& folder, std::string& reason) {
  const std::string stem = name_in(folder, ".scratch-") +
                           std::to_string(GetCurrentProcessId()) + "-";
  int error = EEXIST;
  for (unsigned attempt = 0; attempt < scratch_attempts; ++attempt) {
    const std::string name = stem + std::to_string(attempt);
    const int descriptor = _open(name.c_str(),
                                 _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY |
                                     _O_TEMPORARY | _O_SHORT_LIVED,
                                 _S_IREAD | _S_IWRITE);
    if (descriptor >= 0) {
      FILE* stream = _fdopen(descriptor, "w+b");
      if (stream != nullptr) return owned_file(stream);
      error = errno;
      _close(descriptor);
      break;
    }
    error = errno;
    if (error != EEXIST) break;
  }
  reason = std::strerror(error);
  return nullptr;
}

}  // namespace profile2pattern
