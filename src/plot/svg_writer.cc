// Writes SVG elements, labels of words and numbers, and bytes as XML text.
#include "plot/svg_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstring>

namespace profile2pattern {

namespace {

// What a cut label ends in.
constexpr char cut_mark[] = "...";

// Coordinates whose tenths are below this are written without printf, and
// those whose tenths lie this near a half with it.
constexpr double max_fast_tenths = 1e9;
constexpr double half_margin = 1e-6;

// Shares in percent take at least this many decimals, and as many more as
// show this many significant digits.
constexpr int share_decimals = 3;
constexpr int share_digits = 2;

}  // namespace

label_text format_label(const char* format, ...) {
  label_text label{};
  va_list arguments;
  va_start(arguments, format);
  const int length =
      std::vsnprintf(label.text, sizeof label.text, format, arguments);
  va_end(arguments);
  if (length < 0) {
    label.text[0] = '\0';
  } else if (static_cast<size_t>(length) >= sizeof label.text) {
    std::memcpy(label.text + sizeof label.text - sizeof cut_mark, cut_mark,
                sizeof cut_mark);
  }
  return label;
}

number_text coordinate(double value) {
  // Tenths from the value times ten, rounded to the nearest: what "%.1f"
  // writes, at a tenth of its cost, unless the product lies next to a half,
  // which printf settles from the value's exact binary digits.
  const double tenths = value * 10;
  if (std::fabs(tenths) < max_fast_tenths &&
      std::fabs(std::fabs(tenths - std::trunc(tenths)) - 0.5) > half_margin) {
    const int64_t rounded = std::llround(tenths);
    number_text number = integer_text(rounded / 10);
    if (rounded < 0 && rounded > -10) {
      std::strcpy(number.text, "-0");
    }
    const auto tenth = static_cast<char>('0' + std::llabs(rounded % 10));
    if (tenth != '0') {
      const size_t length = std::strlen(number.text);
      number.text[length] = '.';
      number.text[length + 1] = tenth;
    }
    return number;
  }
  number_text number = fixed_text(value, 1);
  const size_t length = std::strlen(number.text);
  if (length >= 2 && std::strcmp(number.text + length - 2, ".0") == 0) {
    number.text[length - 2] = '\0';
  }
  if (std::strcmp(number.text, "-0") == 0) std::strcpy(number.text, "0");
  return number;
}

number_text integer_text(int64_t value) {
  number_text number{};
  // Any int64_t has at most 20 characters: the room holds it.
  *std::to_chars(number.text, number.text + sizeof number.text - 1, value).ptr =
      '\0';
  return number;
}

number_text grouped_text(int64_t value) {
  const number_text digits = integer_text(value);
  const size_t sign = digits.text[0] == '-' ? 1 : 0;
  const size_t count = std::strlen(digits.text) - sign;
  if (count < 4) return digits;
  // 19 digits take 6 spaces: 26 characters fit the room.
  number_text number{};
  size_t out = 0;
  if (sign == 1) number.text[out++] = '-';
  for (size_t k = 0; k < count; ++k) {
    if (k > 0 && (count - k) % 3 == 0) number.text[out++] = ' ';
    number.text[out++] = digits.text[sign + k];
  }
  return number;
}

number_text tick_text(double value, int decimals) {
  if (decimals > 0 || !(std::fabs(value) < max_fixed_magnitude)) {
    return fixed_text(value, decimals);
  }
  return grouped_text(std::llround(value));
}

number_text percent_number(double value) {
  int decimals = share_decimals;
  if (value > 0.0 && std::isfinite(value)) {
    const int decade = static_cast<int>(std::floor(std::log10(value)));
    decimals = std::clamp(share_digits - 1 - decade, share_decimals,
                          max_fixed_decimals);
  }
  number_text number = fixed_text(value, decimals);
  size_t length = std::strlen(number.text);
  const char* point = std::strchr(number.text, '.');
  const size_t kept = static_cast<size_t>(point - number.text) + 1 +
                      static_cast<size_t>(share_decimals);
  while (length > kept && number.text[length - 1] == '0') {
    number.text[--length] = '\0';
  }
  if (value > 0.0 && std::strspn(number.text, "0.") == length) {
    // The smallest share max_fixed_decimals decimals show.
    std::strcpy(number.text, "less than 0.000000001");
  }
  return number;
}

void put(FILE* svg, const char* text) { std::fputs(text, svg); }

void put_escaped(FILE* svg, const char* text, size_t count) {
  const auto* at = reinterpret_cast<const unsigned char*>(text);
  for (; *at != '\0' && count > 0; --count) {
    const size_t length = visible_character_length(at);
    if (length == 0) {
      put(svg, "&#xFFFD;");
      ++at;
      continue;
    }
    switch (*at) {
      case '<':
        put(svg, "&lt;");
        break;
      case '>':
        put(svg, "&gt;");
        break;
      case '&':
        put(svg, "&amp;");
        break;
      case '"':
        put(svg, "&quot;");
        break;
      case '\'':
        put(svg, "&apos;");
        break;
      default:
        std::fwrite(at, 1, length, svg);
        break;
    }
    at += length;
  }
}

const char* after_characters(const char* text, size_t count) {
  const auto* at = reinterpret_cast<const unsigned char*>(text);
  for (; *at != '\0' && count > 0; --count) {
    at += std::max<size_t>(visible_character_length(at), 1);
  }
  return reinterpret_cast<const char*>(at);
}

size_t character_count(const char* text) {
  size_t count = 0;
  for (const char* at = text; *at != '\0'; at = after_characters(at, 1)) {
    ++count;
  }
  return count;
}

void put_label(FILE* svg, double x, double y, const char* attributes,
               const char* text) {
  std::fprintf(svg, "<text x=\"%s\" y=\"%s\"%s>", coordinate(x).text,
               coordinate(y).text, attributes);
  put_escaped(svg, text);
  put(svg, "</text>\n");
}

void put_line(FILE* svg, double x1, double y1, double x2, double y2,
              const char* attributes) {
  std::fprintf(svg, "<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\"%s/>\n",
               coordinate(x1).text, coordinate(y1).text, coordinate(x2).text,
               coordinate(y2).text, attributes);
}

void put_rectangle(FILE* svg, double x, double y, double width, double height,
                   const char* attributes) {
  std::fprintf(svg, "<rect x=\"%s\" y=\"%s\" width=\"%s\" height=\"%s\"%s/>\n",
               coordinate(x).text, coordinate(y).text, coordinate(width).text,
               coordinate(height).text, attributes);
}

}  // namespace profile2pattern
