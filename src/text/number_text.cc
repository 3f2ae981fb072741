// Writes numbers as text the same way in every locale and on every
// platform: the shortest text that reads back, and fixed decimals.
#include "text/number_text.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "text/leading_real.h"

namespace profile2pattern {

namespace {

// text as printf wrote it in the current locale: the locale's point
// becomes a '.'.
void use_point(char* text) {
  const char* point = std::localeconv()->decimal_point;
  if (point[0] == '\0' || std::strcmp(point, ".") == 0) return;
  char* at = std::strstr(text, point);
  if (at == nullptr) return;
  const size_t extra = std::strlen(point) - 1;
  *at = '.';
  std::memmove(at + 1, at + 1 + extra, std::strlen(at + 1 + extra) + 1);
}

// Formats value by format, which takes a precision and a double, with a
// '.' for the point.
number_text formatted(const char* format, int precision, double value) {
  number_text number{};
  std::snprintf(number.text, sizeof number.text, format, precision, value);
  use_point(number.text);
  return number;
}

double writable(double value) {
  if (!std::isfinite(value)) return 0.0;
  return std::clamp(value, -max_fixed_magnitude, max_fixed_magnitude);
}

// Whether text reads back as value, read as strtod reads it in the C locale.
bool reads_back(const char* text, double value) {
  double read;
  read_leading_real(text, read);
  return read == value;
}

}  // namespace

number_text shortest_text(double value) {
  // The fewest significant digits that read back, in scientific form; 17
  // always do.
  for (int digits = 1;; ++digits) {
    const number_text scientific = formatted("%.*e", digits - 1, value);
    if (digits != 17 && !reads_back(scientific.text, value)) continue;
    // The same digits in fixed form where that is no longer, which it can
    // be only for exponents from -4 to 22.
    const int exponent = std::atoi(std::strchr(scientific.text, 'e') + 1);
    if (exponent >= -4 && exponent <= 22) {
      const number_text fixed = formatted(
          "%.*f", digits - 1 > exponent ? digits - 1 - exponent : 0, value);
      if (std::strlen(fixed.text) <= std::strlen(scientific.text)) {
        return fixed;
      }
    }
    return scientific;
  }
}

number_text fixed_text(double value, int decimals) {
  return formatted("%.*f", std::clamp(decimals, 0, max_fixed_decimals),
                   writable(value));
}

number_text significant_text(double value, int digits) {
  return formatted("%.*g", std::clamp(digits, 1, max_fixed_decimals),
                   writable(value));
}

std::string ssrc_text(uint32_t value) {
  number_text text;
  std::snprintf(text.text, sizeof text.text, "0x%08" PRIx32, value);
  return text.text;
}

double rounded_to_digits(double value, int digits) {
  if (!std::isfinite(value)) return value;
  char text[number_text_capacity];
  const int decimals = std::clamp(digits, 1, max_significant_digits) - 1;
  const std::to_chars_result written = std::to_chars(
      text, text + sizeof text, value, std::chars_format::scientific, decimals);
  double rounded = value;
  std::from_chars(text, written.ptr, rounded);
  return rounded;
}

size_t visible_character_length(const unsigned char* text) {
  const unsigned char lead = text[0];
  if (lead < 0x80) return lead >= 0x20 && lead != 0x7F ? 1 : 0;
  size_t length = 0;
  unsigned char lowest_second = 0x80;
  unsigned char highest_second = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) lowest_second = 0xA0;   // no overlong forms
    if (lead == 0xED) highest_second = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) lowest_second = 0x90;
    if (lead == 0xF4) highest_second = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (text[1] < lowest_second || text[1] > highest_second) return 0;
  for (size_t k = 2; k < length; ++k) {
    if ((text[k] & 0xC0) != 0x80) return 0;
  }
  // Neither XML nor a reader holds U+FFFE or U+FFFF.
  if (lead == 0xEF && text[1] == 0xBF && text[2] >= 0xBE) return 0;
  return length;
}

}  // namespace profile2pattern
