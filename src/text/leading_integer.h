// Reads the leading decimal integer of a text the way atoi does, but exactly.
#ifndef PROFILE2PATTERN_TEXT_LEADING_INTEGER_H_
#define PROFILE2PATTERN_TEXT_LEADING_INTEGER_H_

#include <cstdint>

namespace profile2pattern {

// Reads [text, text_end) as atoi would: leading white space, an optional
// sign, then digits up to the first other byte; no number reads as 0.
// Returns false when the number does not fit a signed 32-bit integer; value
// is then clamped to INT32_MIN or INT32_MAX, so it never wraps into range.
bool read_leading_integer(const char* text, const char* text_end,
                          int32_t& value);

// The same for a NUL-terminated text such as an option argument.
bool read_leading_integer(const char* text, int32_t& value);

// Whether [text, text_end) is a plain whole number: blanks, an optional
// sign, digits, an optional carriage return, then a line feed or the end.
bool is_plain_integer(const char* text, const char* text_end);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_TEXT_LEADING_INTEGER_H_
