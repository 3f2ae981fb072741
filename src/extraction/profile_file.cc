// Profile lines gathered into blocks.
#include "extraction/profile_file.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace profile2pattern {
namespace {

// Lines are gathered into blocks of this size before they are written:
// small, as a run that takes every stream writes hundreds at once.
constexpr size_t block_capacity = 1 << 14;
// Room for the text of one line: a sign, 10 digits and the line feed.
constexpr size_t line_capacity = 12;

// The lines of the values a profile holds, 0 to 1999 ms, ready made: the
// digits and the line feed, up to 8 bytes copied at once.
struct ready_line {
  char text[8];
  uint8_t length;
};

constexpr int ready_lines = 2000;

struct ready_table {
  ready_line lines[ready_lines];
  ready_table() : lines() {
    for (int value = 0; value < ready_lines; ++value) {
      char digits[4] = {};
      int count = 0;
      int rest = value;
      do {
        digits[count++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
      } while (rest != 0);
      ready_line& line = lines[value];
      for (int i = 0; i < count; ++i) line.text[i] = digits[count - 1 - i];
      line.text[count] = '\n';
      line.length = static_cast<uint8_t>(count + 1);
    }
  }
};

const ready_table ready;

// Writes value and a line feed at out, which has line_capacity bytes of
// room; returns the end.
char* format_line(char* out, int32_t value) {
  if (value >= 0 && value < ready_lines) {
    const ready_line& line = ready.lines[value];
    std::memcpy(out, line.text, sizeof line.text);
    return out + line.length;
  }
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

}  // namespace

profile_writer::profile_writer(FILE* out) : out_(out, block_capacity) {}

void profile_writer::write_line(int32_t value) {
  char* at = out_.room(line_capacity);
  out_.advance(static_cast<size_t>(format_line(at, value) - at));
}

bool profile_writer::finish() {
  std::string reason;
  return out_.flush(reason);
}

}  // namespace profile2pattern
