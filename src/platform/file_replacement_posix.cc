// File replacement on POSIX systems: mkstemp beside the file, so that the
// rename stays on one file system and is atomic, and fsync before it.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/system_files.h"

namespace profile2pattern {

namespace {

// The mode open gives a new file asked for 0666, under the process's umask.
mode_t created_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

bool is_folder(const char* path) {
  struct stat status;
  return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

FILE* open_replacement(const char* path, std::string& temporary,
                       std::string& reason) {
  temporary = std::string(path) + ".XXXXXX";
  const int descriptor = mkstemp(temporary.data());
  if (descriptor < 0) {
    reason = std::strerror(errno);
    return nullptr;
  }
  // mkstemp makes the file for its owner alone.
  FILE* stream = nullptr;
  if (fchmod(descriptor, created_file_mode()) != 0 ||
      (stream = fdopen(descriptor, "wb")) == nullptr) {
    reason = std::strerror(errno);
    close(descriptor);
    unlink(temporary.c_str());
  }
  return stream;
}

bool sync_file(FILE* stream) { return fsync(fileno(stream)) == 0; }

bool move_over(const char* temporary, const char* path, std::string& reason) {
  if (std::rename(temporary, path) == 0) return true;
  reason = std::strerror(errno);
  return false;
}

void remove_file(const char* path) { unlink(path); }

}  // namespace profile2pattern
