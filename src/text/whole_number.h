// Reads a text that is one whole number and nothing else, as an option's
// argument should be, so that a typing slip is refused, not half read.
#ifndef PROFILE2PATTERN_TEXT_WHOLE_NUMBER_H_
#define PROFILE2PATTERN_TEXT_WHOLE_NUMBER_H_

#include <cstdint>

namespace profile2pattern {

// The forms a whole number may be written in.
enum class number_base {
  decimal,
  decimal_or_hex,  // also 0x or 0X and hexadecimal digits
};

// Reads text whole as an unsigned number from low to high, in base.  False,
// leaving value as it was, for an empty text, a sign, white space, any
// byte after the digits, or a number outside low to high, however large.
[[nodiscard]] bool read_whole_number(const char* text, uint64_t low,
                                     uint64_t high, number_base base,
                                     uint64_t& value);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_TEXT_WHOLE_NUMBER_H_
