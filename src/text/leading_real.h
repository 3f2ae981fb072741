// Reads the leading real number of a text the way C's atof does, alike on
// every platform whatever its C library.
#ifndef PROFILE2PATTERN_TEXT_LEADING_REAL_H_
#define PROFILE2PATTERN_TEXT_LEADING_REAL_H_

namespace profile2pattern {

// Reads text as C99's strtod reads it in the C locale: leading white space,
// an optional sign, then the longest decimal or hexadecimal floating
// constant, INF, INFINITY, NAN or NAN(chars) in any case.  Sets value to it
// correctly rounded (±HUGE_VAL past the range, the rounded tiny value or ±0
// below it), or to 0 when nothing valid starts the text; returns the end of
// what was read, which is text itself when nothing was valid.
const char* read_leading_real(const char* text, double& value);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_TEXT_LEADING_REAL_H_
