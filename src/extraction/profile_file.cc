// mkstemp in the folder of the profile, so that the rename stays on one
// file system and is atomic; the mode a plain fopen would have given.
#include "extraction/profile_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace profile2pattern {
namespace {

// Lines are gathered into blocks of this size before they are written.
constexpr size_t block_capacity = 1 << 16;
// Room for the text of one line: a sign, 10 digits and the line feed.
constexpr size_t line_capacity = 12;

// Writes value and a line feed at out; returns the end.
char* put_line(char* out, int32_t value) {
  uint32_t magnitude = static_cast<uint32_t>(value);
  if (value < 0) {
    *out++ = '-';
    magnitude = 0u - magnitude;
  }
  char digits[line_capacity];
  size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (count > 0) *out++ = digits[--count];
  *out++ = '\n';
  return out;
}

// Writes the lines to out; false on the first failed write.
bool write_lines(FILE* out, const std::vector<int32_t>& profile) {
  std::vector<char> block(block_capacity);
  char* end = block.data();
  for (int32_t value : profile) {
    if (static_cast<size_t>(end - block.data()) >
        block_capacity - line_capacity) {
      const size_t length = static_cast<size_t>(end - block.data());
      if (std::fwrite(block.data(), 1, length, out) != length) return false;
      end = block.data();
    }
    end = put_line(end, value);
  }
  const size_t length = static_cast<size_t>(end - block.data());
  return std::fwrite(block.data(), 1, length, out) == length;
}

mode_t created_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

bool write_profile_body(const void* context, FILE* out) {
  return write_lines(out, *static_cast<const std::vector<int32_t>*>(context));
}

}  // namespace

profile_file_status write_profile_file(const char* path,
                                       const std::vector<int32_t>& profile,
                                       std::string& error) {
  return write_whole_file(path, {write_profile_body, &profile}, error);
}

profile_file_status write_whole_file(const char* path, const file_body& body,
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
                 body.write(body.context, out) && std::fflush(out) == 0 &&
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
