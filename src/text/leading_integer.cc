// Reads the leading decimal integer of a text the way atoi does, but exactly.
#include "text/leading_integer.h"

#include <cstring>

namespace profile2pattern {

namespace {

// The bytes isspace accepts in the C locale.
bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool read_leading_integer(const char* text, const char* text_end,
                          int32_t& value) {
  const char* p = text;
  while (p != text_end && is_blank(*p)) ++p;
  bool negative = false;
  if (p != text_end && (*p == '-' || *p == '+')) {
    negative = *p == '-';
    ++p;
  }
  // Past this magnitude the number fits neither sign; accumulating stops
  // there so that a run of any length of digits cannot overflow.
  constexpr int64_t too_large = int64_t{1} << 32;
  int64_t magnitude = 0;
  for (; p != text_end && is_digit(*p); ++p) {
    if (magnitude < too_large) magnitude = magnitude * 10 + (*p - '0');
  }
  const int64_t signed_value = negative ? -magnitude : magnitude;
  if (signed_value > INT32_MAX) {
    value = INT32_MAX;
    return false;
  }
  if (signed_value < INT32_MIN) {
    value = INT32_MIN;
    return false;
  }
  value = static_cast<int32_t>(signed_value);
  return true;
}

bool read_leading_integer(const char* text, int32_t& value) {
  return read_leading_integer(text, text + std::strlen(text), value);
}

bool is_plain_integer(const char* text, const char* text_end) {
  const char* p = text;
  while (p != text_end && (*p == ' ' || *p == '\t')) ++p;
  if (p != text_end && (*p == '-' || *p == '+')) ++p;
  const char* const digits = p;
  while (p != text_end && is_digit(*p)) ++p;
  if (p == digits) return false;
  if (p != text_end && *p == '\r') ++p;
  if (p != text_end && *p == '\n') ++p;
  return p == text_end;
}

}  // namespace profile2pattern
