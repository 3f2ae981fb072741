// Profile lines gathered into blocks, put under their name by the
// platform's atomic replacement.
#include "extraction/profile_file.h"

#include <cstdio>
#include <utility>

#include "platform/file_replacement.h"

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

bool write_profile_lines(const void* profile, FILE* out) {
  return write_lines(out, *static_cast<const std::vector<int32_t>*>(profile));
}

}  // namespace

profile_file_status write_profile_file(const char* path,
                                       const std::vector<int32_t>& profile,
                                       std::string& error) {
  return write_whole_file(path, {write_profile_lines, &profile}, error);
}

profile_file_status write_whole_file(const char* path, const file_writer& body,
                                     std::string& error) {
  replacement_outcome outcome = replace_file(path, body);
  error = std::move(outcome.reason);
  switch (outcome.status) {
    case replacement_status::replaced:
      return profile_file_status::written;
    case replacement_status::open_failed:
      return profile_file_status::open_failed;
    case replacement_status::write_failed:
      break;
  }
  return profile_file_status::write_failed;
}

}  // namespace profile2pattern
