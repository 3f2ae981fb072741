// from_chars reads no sign, no blanks and no prefix, and says when a number
// does not fit: what is left is the prefix and the end.
#include "text/whole_number.h"

#include <charconv>
#include <cstring>
#include <system_error>

namespace profile2pattern {

bool read_whole_number(const char* text, uint64_t low, uint64_t high,
                       number_base base, uint64_t& value) {
  const char* end = text + std::strlen(text);
  int radix = 10;
  if (base == number_base::decimal_or_hex && text[0] == '0' &&
      (text[1] == 'x' || text[1] == 'X')) {
    text += 2;
    radix = 16;
  }
  // from_chars takes no sign, but a hexadecimal text after 0x could hold one.
  if (text == end || *text == '-' || *text == '+') return false;
  uint64_t got = 0;
  const std::from_chars_result read = std::from_chars(text, end, got, radix);
  if (read.ec != std::errc() || read.ptr != end || got < low || got > high) {
    return false;
  }
  value = got;
  return true;
}

}  // namespace profile2pattern
