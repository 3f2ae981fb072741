// mkstemp in the folder of the profile, so that the rename stays on one
// file system and is atomic; the mode a plain fopen would have given.
#include "capture/profile_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace profile2pattern {
namespace {

// Room for the text of one line: "-1" or up to 11 digits and a sign.
constexpr size_t line_capacity = 16;

// Writes the lines to out; false on the first failed write.
bool write_lines(FILE* out, const std::vector<int32_t>& profile) {
  char line[line_capacity];
  for (int32_t value : profile) {
    const int length = std::snprintf(line, sizeof line, "%d\n", value);
    if (std::fwrite(line, 1, static_cast<size_t>(length), out) !=
        static_cast<size_t>(length)) {
      return false;
    }
  }
  return true;
}

mode_t created_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

profile_file_status write_profile_file(const char* path,
                                       const std::vector<int32_t>& profile,
                                       std::string& error) {
  struct stat status;
  if (stat(path, &status) == 0 && S_ISDIR(status.st_mode)) {
    error = std::strerror(EISDIR);
    return profile_file_status::open_failed;
  }
  std::string temporary = std::string(path) + ".XXXXXX";
  const int descriptor = mkstemp(temporary.data());
  if (descriptor < 0) {
    error = std::strerror(errno);
    return profile_file_status::open_failed;
  }
  FILE* out = fdopen(descriptor, "wb");
  if (out == nullptr) {
    error = std::strerror(errno);
    close(descriptor);
    unlink(temporary.c_str());
    return profile_file_status::open_failed;
  }
  errno = 0;
  bool written = fchmod(descriptor, created_file_mode()) == 0 &&
                 write_lines(out, profile) && std::fflush(out) == 0 &&
                 fsync(descriptor) == 0;
  if (!written) error = std::strerror(errno != 0 ? errno : EIO);
  if (std::fclose(out) != 0 && written) {
    written = false;
    error = std::strerror(errno);
  }
  if (written && std::rename(temporary.c_str(), path) != 0) {
    written = false;
    error = std::strerror(errno);
  }
  if (!written) {
    unlink(temporary.c_str());
    return profile_file_status::write_failed;
  }
  return profile_file_status::written;
}

}  // namespace profile2pattern
