// Reads the leading real number of a text the way C's atof does, alike on
// every platform whatever its C library.
#include "text/leading_real.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

namespace profile2pattern {

namespace {

// The bytes isspace accepts in the C locale.
bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_hex_digit(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Letters compared in either case.
char lower(char c) { return static_cast<char>(c | 0x20); }

// An exponent is read up to this size: past it the number is 0 or infinite
// whatever its digits, and adding the digits' place cannot overflow.
constexpr int64_t exponent_cap = int64_t{1} << 40;

// For a number that from_chars found out of range, [first, last) being its
// digits, point and exponent without a sign: whether it is at least 1, and
// so overflowed rather than underflowed.  hex: the digits are hexadecimal
// and the exponent binary.
bool overflowed(const char* first, const char* last, bool hex) {
  const char exponent_mark = hex ? 'p' : 'e';
  // The place of the first nonzero digit: n > 0 for the n-th digit before
  // the point, -n for the one after n zeros past it.
  int64_t place = 0;
  bool nonzero_seen = false;
  bool after_point = false;
  const char* p = first;
  for (; p != last && lower(*p) != exponent_mark; ++p) {
    if (*p == '.') {
      after_point = true;
    } else if (!after_point) {
      nonzero_seen = nonzero_seen || *p != '0';
      if (nonzero_seen) ++place;
    } else if (!nonzero_seen) {
      nonzero_seen = *p != '0';
      if (!nonzero_seen) --place;
    }
  }
  int64_t exponent = 0;
  if (p != last) {
    ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    for (; p != last; ++p) {
      if (exponent < exponent_cap) exponent = exponent * 10 + (*p - '0');
    }
    if (negative) exponent = -exponent;
  }
  return (hex ? 4 * place : place) + exponent > 0;
}

}  // namespace

const char* read_leading_real(const char* text, double& value) {
  value = 0.0;
  const char* p = text;
  while (is_blank(*p)) ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  // from_chars would take a second sign.
  if (*p == '-') return text;
  // from_chars reads no "0x": it is skipped where hexadecimal digits follow,
  // and otherwise read as strtod reads it, as the number 0 before an x.
  const bool hex = p[0] == '0' && lower(p[1]) == 'x' &&
                   (is_hex_digit(p[2]) || (p[2] == '.' && is_hex_digit(p[3])));
  const char* const digits = hex ? p + 2 : p;
  double magnitude = 0.0;
  const std::from_chars_result read = std::from_chars(
      digits, digits + std::strlen(digits), magnitude,
      hex ? std::chars_format::hex : std::chars_format::general);
  if (read.ec == std::errc::invalid_argument) return text;
  // Out of range, from_chars leaves the value as it was.
  if (read.ec == std::errc::result_out_of_range) {
    magnitude = overflowed(digits, read.ptr, hex)
                    ? std::numeric_limits<double>::infinity()
                    : 0.0;
  }
  value = negative ? -magnitude : magnitude;
  return read.ptr;
}

}  // namespace profile2pattern
