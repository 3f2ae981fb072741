// Writes numbers as text the same way in every locale and on every
// platform: the shortest text that reads back, and fixed decimals.
#ifndef PROFILE2PATTERN_TEXT_NUMBER_TEXT_H_
#define PROFILE2PATTERN_TEXT_NUMBER_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace profile2pattern {

// Room for the text of any finite double: a sign, up to 23 digits, a point
// and an exponent; and for any fixed_text.
constexpr size_t number_text_capacity = 32;

struct number_text {
  char text[number_text_capacity];
};

// The shortest decimal text that reads back as value, which must be finite,
// in fixed or scientific form, whichever is shorter (fixed on a tie), with a
// '.' whatever the locale: 10, 2.88, 57.77777777777778, 4.656612873077393e-08.
number_text shortest_text(double value);

// Fixed texts are written for magnitudes up to this, with at most
// max_fixed_decimals digits after the point, so that every one fits.
constexpr double max_fixed_magnitude = 1e15;
constexpr int max_fixed_decimals = 9;

// value with decimals digits after the point, rounded as printf rounds, with
// a '.' whatever the locale.  A value past max_fixed_magnitude is written as
// that magnitude, one that is not finite as 0; decimals is held to 0 to
// max_fixed_decimals.
number_text fixed_text(double value, int decimals);

// value in at most digits significant digits, as %g writes it, with a '.'
// whatever the locale; held to the range of fixed_text.
number_text significant_text(double value, int digits);

// value as 0x and eight lower-case hexadecimal digits, as both capture
// tools write an SSRC: 0x0badcafe.
std::string ssrc_text(uint32_t value);

// The most significant digits rounded_to_digits keeps: all a double holds.
constexpr int max_significant_digits = 17;

// value rounded to digits significant decimal digits (1 to
// max_significant_digits), exactly and the same on every platform: a figure
// that the C libraries' functions give one way here and a few units in the
// last place another way there reads the same once rounded.  A value that
// is not finite is given back as it is.
double rounded_to_digits(double value, int digits);

// The length of the UTF-8 sequence at text when it is one character that
// XML and JSON can hold and a reader can see (no control character, no
// U+FFFE or U+FFFF), or else 0.  Reads no byte past a NUL.
size_t visible_character_length(const unsigned char* text);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_TEXT_NUMBER_TEXT_H_
