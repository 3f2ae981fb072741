// Writes SVG elements, labels of words and numbers, and bytes as XML text.
#ifndef PROFILE2PATTERN_PLOT_SVG_WRITER_H_
#define PROFILE2PATTERN_PLOT_SVG_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "text/number_text.h"

namespace profile2pattern {

// Room for the longest label or attribute list the picture builds from its
// own words and numbers.
constexpr size_t label_capacity = 160;

// A label or a list of attributes, always ended by a NUL.
struct label_text {
  char text[label_capacity];
};

// Formats as printf does into a label.  A text that does not fit ends in
// "..." where it is cut, so that the cut shows in the picture.
label_text format_label(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// A coordinate in px, to a tenth, without a trailing ".0", and 0 for -0.
number_text coordinate(double value);

// value in decimal digits, with a '-' when below 0.
number_text integer_text(int64_t value);

// value with its digits in groups of three from four digits on, as in
// 5 000 and 20 000 000: neither a comma nor a point, which readers take
// differently.
number_text grouped_text(int64_t value);

// A tick's value on a linear axis: grouped as grouped_text when it has no
// decimals, or else with decimals digits after the point.
number_text tick_text(double value, int decimals);

// A share in percent as every label writes it, without the sign: three
// decimals, or more (up to max_fixed_decimals) where a small share needs
// them for two significant digits, with the zeros past the third dropped:
// 2.956, 0.00033, 0.000005; "less than 0.000000001" for a share above 0
// that even those do not show.
number_text percent_number(double value);

// Writes text as it is.  A failed write shows in ferror(svg), as it does
// for every function here.
void put(FILE* svg, const char* text);

// Writes at most count characters of text as XML character data: the five
// markup characters as entities, and each byte that is no character XML
// can hold (a control character, or bytes that are not UTF-8) as U+FFFD.
void put_escaped(FILE* svg, const char* text, size_t count = SIZE_MAX);

// text after its first count characters, as put_escaped counts them.
const char* after_characters(const char* text, size_t count);

// The characters put_escaped shows for text.
size_t character_count(const char* text);

// A text element at (x, y) holding text, escaped; attributes start with a
// space, or are empty.
void put_label(FILE* svg, double x, double y, const char* attributes,
               const char* text);

// A line element from (x1, y1) to (x2, y2), with attributes as put_label's.
void put_line(FILE* svg, double x1, double y1, double x2, double y2,
              const char* attributes);

// A rect element, with attributes as put_label's.
void put_rectangle(FILE* svg, double x, double y, double width, double height,
                   const char* attributes);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_PLOT_SVG_WRITER_H_
