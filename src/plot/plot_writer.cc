// Draws the picture of a run: the delay trace with its losses and JBM delay,
// the late-loss curve, and a legend, as a self-contained SVG 1.1 file.
#include "plot/plot_writer.h"

#include <algorithm>
#include <cinttypes>
#include <clocale>
#include <cmath>
#include <cstring>

#include "plot/axis_ticks.h"

namespace profile2pattern {

namespace {

// The picture, in px.
constexpr int32_t picture_width = 1200;
constexpr int32_t picture_height = 800;
constexpr double text_left = 40.0;

// The title is the profile's name in a monospace font, whose glyphs all
// advance by this share of the font size.  A long name is set smaller, down
// to min_title_font_size; one still too long gives up characters from its
// middle to an ellipsis (the picture's title element holds it whole).
constexpr double title_baseline = 30.0;
constexpr double title_font_size = 18.0;
constexpr double min_title_font_size = 12.0;
constexpr double monospace_advance = 0.6;
constexpr double title_width = picture_width - 2 * text_left;

// Text in the sans-serif font at 13 px advances by about this many px per
// character, regular and bold: enough to lay out the key and fit boxes.
constexpr double regular_advance = 7.2;
constexpr double bold_advance = 8.0;

// The key to the trace's marks, in a row under the title.
constexpr double key_baseline = 54.0;

// The losses above the trace, the trace, and its notes below.
constexpr double trace_left = 80.0;
constexpr double trace_width = envelope_columns;
constexpr double trace_right = trace_left + trace_width;
constexpr double loss_strip_top = 62.0;
constexpr double loss_strip_height = 18.0;
constexpr double trace_top = 88.0;
constexpr double trace_height = 300.0;
constexpr double trace_bottom = trace_top + trace_height;
constexpr double trace_note_baseline = 448.0;

// The late-loss curve, and the legend to its right.
constexpr double curve_left = 80.0;
constexpr double curve_width = 620.0;
constexpr double curve_right = curve_left + curve_width;
constexpr double curve_top = 500.0;
constexpr double curve_height = 220.0;
constexpr double curve_bottom = curve_top + curve_height;
constexpr double legend_left = 750.0;
constexpr double legend_top = 490.0;
constexpr double legend_width = 420.0;
constexpr double legend_height = 290.0;
constexpr double legend_value_left = 880.0;
constexpr double legend_row_height = 22.0;
constexpr double note_line_height = 16.0;

// Ticks reach this far out of a frame; their labels sit label_gap past
// them, with digits' middles (baseline plus half their height) on the tick,
// and an axis' title sits axis_title_gap past the frame.
constexpr double tick_length = 5.0;
constexpr double label_gap = 8.0;
constexpr double digit_half_height = 4.5;
constexpr double below_axis_baseline = 19.0;
constexpr double axis_title_gap = 38.0;
constexpr double vertical_title_x = 28.0;

// The most ticks on each axis.
constexpr int32_t trace_delay_ticks = 9;
constexpr int32_t packet_ticks = 11;
constexpr double min_label_spacing = 24.0;
constexpr int32_t curve_delay_ticks = 9;
constexpr int32_t rate_decade_labels = 12;

// The delay axis of a trace with no delay to show, in ms.
constexpr double empty_delay_axis = 100.0;

// Delay axes reach this share of their span past the largest delay, and at
// least 1 ms, so that no mark sits on the frame.
constexpr double delay_headroom_share = 0.04;

// A single delay is drawn this many px above and below its place, and a
// column with any loss gets a tick at least this tall.
constexpr double delay_mark_half_height = 1.5;
constexpr double min_loss_tick = 2.0;

// With a column per packet, a packet's mark is this share of its column,
// but at least min_mark_width px wide, as a scatter plot's dots are.
constexpr double column_fill_share = 0.8;
constexpr double min_mark_width = 3.0;

// Where the profile starts again is marked only when the marks are at
// least this many px apart; the legend says it otherwise.
constexpr double min_wrap_spacing = 6.0;

// Minor ticks at 2 to 9 times a decade when decades are this many px apart.
constexpr double min_minor_tick_decade = 40.0;

// Okabe and Ito's colours, which readers with any colour vision tell apart.
constexpr const char* on_time_colour = "#0072B2";  // blue
constexpr const char* late_colour = "#D55E00";     // vermillion
constexpr const char* lost_colour = "#000000";
constexpr const char* jbm_colour = "#009E73";     // bluish green
constexpr const char* target_colour = "#CC79A7";  // reddish purple
constexpr const char* curve_colour = "#0072B2";
constexpr const char* wrap_colour = "#999999";
constexpr const char* grid_colour = "#E4E4E4";
constexpr const char* frame_colour = "#555555";
constexpr const char* strip_colour = "#F2F2F2";
constexpr const char* paper_colour = "#FFFFFF";
constexpr const char* legend_colour = "#FAFAFA";
constexpr const char* legend_frame_colour = "#CCCCCC";
constexpr const char* legend_label_colour = "#555555";
constexpr const char* note_colour = "#333333";

// Numbers beyond this are written as this, with at most max_decimals
// digits after the point: nothing drawn comes near it, and every number
// then fits number_capacity.
constexpr double max_written_number = 1e15;
constexpr int32_t max_decimals = 9;
constexpr size_t number_capacity = 32;

// The longest label this file builds from its own words and numbers.
constexpr size_t label_capacity = 160;

struct number_text {
  char text[number_capacity];
};

// number as printed in the C locale: the locale's point becomes a '.'.
number_text with_point(number_text number) {
  const char* point = std::localeconv()->decimal_point;
  if (point[0] == '\0' || std::strcmp(point, ".") == 0) return number;
  char* at = std::strstr(number.text, point);
  if (at != nullptr) {
    const size_t extra = std::strlen(point) - 1;
    *at = '.';
    std::memmove(at + 1, at + 1 + extra, std::strlen(at + 1 + extra) + 1);
  }
  return number;
}

double writable(double value) {
  if (!std::isfinite(value)) return 0.0;
  return std::clamp(value, -max_written_number, max_written_number);
}

// value with decimals digits after the point, rounded as printf rounds.
number_text fixed(double value, int32_t decimals) {
  number_text number{};
  std::snprintf(number.text, sizeof number.text, "%.*f",
                std::clamp(decimals, 0, max_decimals), writable(value));
  return with_point(number);
}

// value in at most digits significant digits, as %g writes it.
number_text significant(double value, int32_t digits) {
  number_text number{};
  std::snprintf(number.text, sizeof number.text, "%.*g",
                std::clamp(digits, 1, max_decimals), writable(value));
  return with_point(number);
}

// A coordinate in px, to a tenth, without a trailing ".0".
number_text coordinate(double value) {
  number_text number = fixed(value, 1);
  const size_t length = std::strlen(number.text);
  if (length >= 2 && std::strcmp(number.text + length - 2, ".0") == 0) {
    number.text[length - 2] = '\0';
  }
  if (std::strcmp(number.text, "-0") == 0) std::strcpy(number.text, "0");
  return number;
}

number_text integer(int64_t value) {
  number_text number{};
  std::snprintf(number.text, sizeof number.text, "%" PRId64, value);
  return number;
}

// value with its digits in groups of three from five digits on, as in
// 20 000 000: neither a comma nor a point, which readers take differently.
number_text grouped(int64_t value) {
  const number_text digits = integer(value);
  const size_t sign = digits.text[0] == '-' ? 1 : 0;
  const size_t count = std::strlen(digits.text) - sign;
  if (count < 5) return digits;
  number_text number{};
  size_t out = 0;
  if (sign == 1) number.text[out++] = '-';
  for (size_t k = 0; k < count; ++k) {
    if (k > 0 && (count - k) % 3 == 0) number.text[out++] = ' ';
    number.text[out++] = digits.text[sign + k];
  }
  return number;
}

// A share of processed_count in percent; 0 when nothing was processed.
double percent(uint64_t count, int32_t processed_count) {
  if (processed_count <= 0) return 0.0;
  return static_cast<double>(count) * 100.0 / processed_count;
}

// As the report prints it: the same double, the same rounding.
number_text percent_of(uint64_t count, int32_t processed_count) {
  return fixed(percent(count, processed_count), 3);
}

void put(FILE* svg, const char* text) { std::fputs(text, svg); }

// The length of the UTF-8 sequence at text when it is one character that
// XML can hold and a reader can see, or else 0.
size_t xml_character_length(const unsigned char* text) {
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
  // XML holds neither U+FFFE nor U+FFFF.
  if (lead == 0xEF && text[1] == 0xBF && text[2] >= 0xBE) return 0;
  return length;
}

// Writes at most count characters of text as XML character data: the five
// markup characters as entities, and each byte that is no character XML
// can hold (a control character, or bytes that are not UTF-8) as U+FFFD.
void put_escaped(FILE* svg, const char* text, size_t count = SIZE_MAX) {
  const auto* at = reinterpret_cast<const unsigned char*>(text);
  for (; *at != '\0' && count > 0; --count) {
    const size_t length = xml_character_length(at);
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

// text after its first count characters, as put_escaped counts them.
const char* after_characters(const char* text, size_t count) {
  const auto* at = reinterpret_cast<const unsigned char*>(text);
  for (; *at != '\0' && count > 0; --count) {
    at += std::max<size_t>(xml_character_length(at), 1);
  }
  return reinterpret_cast<const char*>(at);
}

// The characters put_escaped shows for text.
size_t character_count(const char* text) {
  size_t count = 0;
  for (const char* at = text; *at != '\0'; at = after_characters(at, 1)) {
    ++count;
  }
  return count;
}

// A text element at (x, y); attributes start with a space, or are empty.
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

// A label at 13 px that ends at x, on a white box that keeps it readable
// over the marks beneath.
void put_boxed_label(FILE* svg, double x, double y, bool bold,
                     const char* text) {
  const double width = static_cast<double>(character_count(text)) *
                           (bold ? bold_advance : regular_advance) +
                       6;
  char attributes[label_capacity];
  std::snprintf(attributes, sizeof attributes,
                " fill=\"%s\" fill-opacity=\"0.85\"", paper_colour);
  put_rectangle(svg, x - width + 3, y - 13, width, 17, attributes);
  put_label(svg, x, y,
            bold ? " text-anchor=\"end\" font-weight=\"bold\""
                 : " text-anchor=\"end\"",
            text);
}

// An axis' title at the picture's left edge, read from the bottom up, with
// its middle at y.
void put_vertical_title(FILE* svg, double y, const char* title) {
  std::fprintf(svg,
               "<text transform=\"translate(%s %s) rotate(-90)\" "
               "text-anchor=\"middle\" font-size=\"14\">",
               coordinate(vertical_title_x).text, coordinate(y).text);
  put_escaped(svg, title);
  put(svg, "</text>\n");
}

// Maps value on an axis from low to high onto the px from start to end.
double scale(double value, double low, double high, double start, double end) {
  if (!(high > low)) return start;
  return start + (value - low) / (high - low) * (end - start);
}

double headroom(double span) {
  return std::max(span * delay_headroom_share, 1.0);
}

// What the picture derives from the run before it draws.
struct run_facts {
  int32_t taken;     // the packets on the trace
  uint64_t arrived;  // entries with a delay
  int32_t lowest;    // their lowest and highest delay, or -1
  int32_t highest;
  bool jbm_line;       // the JBM delay is one a packet could have
  int32_t late_above;  // delays above this are late; max_delay: none are
};

run_facts facts_of(const run_outcome& summary, const delay_envelope& envelope,
                   const delay_histogram& histogram) {
  run_facts facts{envelope.entry_count, 0, -1, -1, false, max_delay};
  for (int32_t delay = 0; delay <= max_delay; ++delay) {
    if (histogram.counts[delay] == 0) continue;
    facts.arrived += histogram.counts[delay];
    if (facts.lowest < 0) facts.lowest = delay;
    facts.highest = delay;
  }
  // A negative JBM delay is larger than every delay, compared as unsigned.
  facts.jbm_line = summary.pattern_made && summary.jbm_delay >= 0 &&
                   summary.jbm_delay <= max_delay;
  if (facts.jbm_line) facts.late_above = summary.jbm_delay;
  return facts;
}

void put_title(FILE* svg, const char* name) {
  const size_t count = character_count(name);
  double font_size = title_font_size;
  if (static_cast<double>(count) * font_size * monospace_advance >
      title_width) {
    font_size = std::max(min_title_font_size,
                         std::floor(title_width / (static_cast<double>(count) *
                                                   monospace_advance)));
  }
  std::fprintf(svg,
               "<text x=\"%s\" y=\"%s\" font-family=\"monospace\" "
               "font-size=\"%s\" font-weight=\"bold\">",
               coordinate(text_left).text, coordinate(title_baseline).text,
               coordinate(font_size).text);
  const auto fitting = static_cast<size_t>(
      std::floor(title_width / (font_size * monospace_advance)));
  if (count <= fitting) {
    put_escaped(svg, name);
  } else {
    // The end of a path names the file: it keeps the larger share.
    const size_t head = (fitting - 1) / 3;
    const size_t tail = fitting - 1 - head;
    put_escaped(svg, name, head);
    put(svg, "&#x2026;");
    put_escaped(svg, after_characters(name, count - tail));
  }
  put(svg, "</text>\n");
}

// The key to the trace's marks: a swatch and its words for each, drawn
// with the swatch's left end at the origin and the baseline at 0.
void put_key(FILE* svg) {
  enum class swatch { on_time, late, lost, jbm, wrap };
  struct key_item {
    swatch kind;
    const char* words;
  };
  const key_item items[] = {
      {swatch::on_time, "delay, on time"},
      {swatch::late, "late: above the JBM delay"},
      {swatch::lost, "lost in the network (tick height: share lost)"},
      {swatch::jbm, "JBM delay"},
      {swatch::wrap, "profile starts again"},
  };
  double x = trace_left;
  for (const key_item& item : items) {
    std::fprintf(svg, "<g transform=\"translate(%s %s)\">", coordinate(x).text,
                 coordinate(key_baseline).text);
    switch (item.kind) {
      case swatch::on_time:
      case swatch::late:
        std::fprintf(svg,
                     "<rect y=\"-10\" width=\"14\" height=\"10\" "
                     "fill=\"%s\"/>",
                     item.kind == swatch::late ? late_colour : on_time_colour);
        break;
      case swatch::lost:
        std::fprintf(svg,
                     "<rect x=\"5\" y=\"-12\" width=\"3\" height=\"12\" "
                     "fill=\"%s\"/>",
                     lost_colour);
        break;
      case swatch::jbm:
        std::fprintf(svg,
                     "<line y1=\"-5\" x2=\"20\" y2=\"-5\" stroke=\"%s\" "
                     "stroke-width=\"2\" stroke-dasharray=\"6 3\"/>",
                     jbm_colour);
        break;
      case swatch::wrap:
        std::fprintf(svg,
                     "<line x1=\"7\" y1=\"-12\" x2=\"7\" y2=\"1\" "
                     "stroke=\"%s\"/>",
                     wrap_colour);
        break;
    }
    put(svg, "</g>\n");
    put_label(svg, x + 26, key_baseline, "", item.words);
    x += 26 + static_cast<double>(std::strlen(item.words)) * regular_advance +
         12;
  }
}

// The marks where the taken entries go back to the first line: with E
// entries in the file and a shift s, after E - s entries, then every E.
void put_wraps(FILE* svg, const run_outcome& summary, const run_facts& facts,
               int32_t& note_lines) {
  const int64_t per_file = summary.entries_per_file;
  if (per_file <= 0 || facts.taken <= 0) return;
  const int64_t shift = std::max<int64_t>(summary.shift, 0) % per_file;
  const int64_t first = per_file - shift;
  if (first >= facts.taken) return;
  const double spacing = static_cast<double>(per_file) * trace_width /
                         static_cast<double>(facts.taken);
  char note[label_capacity];
  if (spacing < min_wrap_spacing) {
    if (shift > 0) {
      std::snprintf(note, sizeof note,
                    "The profile starts again after %s packets, then every "
                    "%s packets: too often to mark.",
                    grouped(first).text, grouped(per_file).text);
    } else {
      std::snprintf(note, sizeof note,
                    "The profile repeats every %s packets: too often to "
                    "mark.",
                    grouped(per_file).text);
    }
    put_label(svg, trace_left,
              trace_note_baseline + note_line_height * note_lines++, "", note);
    return;
  }
  std::fprintf(svg, "<g id=\"wraps\" stroke=\"%s\">\n", wrap_colour);
  for (int64_t at = first; at < facts.taken; at += per_file) {
    const double x = trace_left + static_cast<double>(at) * trace_width /
                                      static_cast<double>(facts.taken);
    put_line(svg, x, loss_strip_top, x, trace_bottom, "");
  }
  put(svg, "</g>\n");
}

void put_trace(FILE* svg, const run_outcome& summary,
               const delay_envelope& envelope, const run_facts& facts) {
  const int32_t taken = facts.taken;
  double top_delay = facts.highest >= 0 ? facts.highest : 0;
  if (facts.jbm_line) {
    top_delay = std::max<double>(top_delay, summary.jbm_delay);
  }
  if (facts.arrived == 0 && !facts.jbm_line) top_delay = empty_delay_axis;
  const linear_ticks delays =
      ticks_around(0, top_delay + headroom(top_delay), trace_delay_ticks, 1);
  const auto delay_y = [&delays](double delay) {
    return scale(delay, delays.low, delays.high, trace_bottom, trace_top);
  };

  char attributes[label_capacity];
  std::snprintf(attributes, sizeof attributes, " fill=\"%s\"", strip_colour);
  put_rectangle(svg, trace_left, loss_strip_top, trace_width, loss_strip_height,
                attributes);
  put_label(svg, trace_left - label_gap,
            loss_strip_top + loss_strip_height / 2 + digit_half_height,
            " text-anchor=\"end\"", "lost");
  std::snprintf(attributes, sizeof attributes, " stroke=\"%s\"", grid_colour);
  for (int32_t k = 0; k < delays.count; ++k) {
    const double y = delay_y(delays.first + k * delays.step);
    put_line(svg, trace_left, y, trace_right, y, attributes);
    put_label(svg, trace_left - label_gap, y + digit_half_height,
              " text-anchor=\"end\"",
              fixed(delays.first + k * delays.step, delays.decimals).text);
  }
  put_vertical_title(svg, trace_top + trace_height / 2, "delay (ms)");
  put_label(svg, trace_left + trace_width / 2, trace_bottom + axis_title_gap,
            " text-anchor=\"middle\" font-size=\"14\"", "packet");

  int32_t note_lines = 0;
  put_wraps(svg, summary, facts, note_lines);

  if (taken > 0) {
    // No more ticks than labels as long as the largest fit side by side.
    const double label_width =
        static_cast<double>(std::strlen(grouped(taken).text)) *
            regular_advance +
        min_label_spacing;
    const linear_ticks packets = ticks_inside(
        1, taken,
        std::min(packet_ticks, static_cast<int32_t>(trace_width / label_width)),
        1);
    std::snprintf(attributes, sizeof attributes, " stroke=\"%s\"",
                  frame_colour);
    for (int32_t k = 0; k < packets.count; ++k) {
      const double packet = packets.first + k * packets.step;
      const double x = trace_left + (packet - 0.5) * trace_width / taken;
      put_line(svg, x, trace_bottom, x, trace_bottom + tick_length, attributes);
      put_label(svg, x, trace_bottom + below_axis_baseline,
                " text-anchor=\"middle\"",
                grouped(static_cast<int64_t>(packet)).text);
    }
  }

  const int32_t columns = envelope.column_count;
  const double column_width = columns > 0 ? trace_width / columns : 0.0;
  // Columns of several packets touch, as the envelope they draw.
  const double mark_width =
      taken > columns
          ? column_width
          : std::max(column_width * column_fill_share, min_mark_width);
  // One path of vertical strokes per colour: a few bytes per column.
  const bool late_marked = facts.late_above < max_delay;
  for (int32_t pass = 0; pass < (late_marked ? 2 : 1); ++pass) {
    const bool late = pass == 1;
    std::fprintf(svg,
                 "<path id=\"%s\" fill=\"none\" stroke=\"%s\" "
                 "stroke-width=\"%s\" d=\"",
                 late ? "late" : "on-time", late ? late_colour : on_time_colour,
                 coordinate(mark_width).text);
    for (int32_t column = 0; column < columns; ++column) {
      const int32_t highest = envelope.highest[column];
      if (highest < 0) continue;
      const auto lowest = static_cast<int32_t>(envelope.lowest[column]);
      double upper;
      double lower;
      if (!late) {
        if (lowest > facts.late_above) continue;
        lower = delay_y(lowest) + delay_mark_half_height;
        upper = highest > facts.late_above
                    ? delay_y(facts.late_above)
                    : delay_y(highest) - delay_mark_half_height;
      } else {
        if (highest <= facts.late_above) continue;
        upper = delay_y(highest) - delay_mark_half_height;
        lower = lowest > facts.late_above
                    ? delay_y(lowest) + delay_mark_half_height
                    : delay_y(facts.late_above);
      }
      const double x = trace_left + (column + 0.5) * column_width;
      std::fprintf(svg, "M%s %sV%s", coordinate(x).text, coordinate(lower).text,
                   coordinate(upper).text);
    }
    put(svg, "\"/>\n");
  }

  std::fprintf(svg,
               "<path id=\"lost\" fill=\"none\" stroke=\"%s\" "
               "stroke-width=\"%s\" d=\"",
               lost_colour, coordinate(mark_width).text);
  const double strip_bottom = loss_strip_top + loss_strip_height;
  for (int32_t column = 0; column < columns; ++column) {
    if (envelope.lost[column] == 0) continue;
    const auto packets = static_cast<double>(
        column_start(envelope, column + 1) - column_start(envelope, column));
    const double height = std::max(
        min_loss_tick, envelope.lost[column] / packets * loss_strip_height);
    const double x = trace_left + (column + 0.5) * column_width;
    std::fprintf(svg, "M%s %sv-%s", coordinate(x).text,
                 coordinate(strip_bottom).text, coordinate(height).text);
  }
  put(svg, "\"/>\n");

  if (facts.jbm_line) {
    const double y = delay_y(summary.jbm_delay);
    std::snprintf(attributes, sizeof attributes,
                  " id=\"trace-jbm\" stroke=\"%s\" stroke-width=\"2\" "
                  "stroke-dasharray=\"8 4\"",
                  jbm_colour);
    put_line(svg, trace_left, y, trace_right, y, attributes);
    char label[label_capacity];
    std::snprintf(label, sizeof label, "JBM delay %s ms",
                  integer(summary.jbm_delay).text);
    const double label_y = y - trace_top < 18 ? y + 16 : y - 6;
    put_boxed_label(svg, trace_right - 6, label_y, true, label);
  }

  std::snprintf(attributes, sizeof attributes, " fill=\"none\" stroke=\"%s\"",
                frame_colour);
  put_rectangle(svg, trace_left, trace_top, trace_width, trace_height,
                attributes);

  const char* empty_note = nullptr;
  if (taken <= 0) {
    empty_note = "no packet taken";
  } else if (facts.arrived == 0) {
    empty_note = "every packet was lost in the network: no delay to show";
  }
  if (empty_note != nullptr) {
    put_label(svg, trace_left + trace_width / 2, trace_top + trace_height / 2,
              " text-anchor=\"middle\" font-size=\"16\"", empty_note);
  }
  if (columns > 0 && taken > columns) {
    const int64_t fewest = taken / columns;
    char note[label_capacity];
    if (taken % columns == 0) {
      std::snprintf(note, sizeof note,
                    "Each column of pixels spans the lowest to the highest "
                    "delay of its %s packets.",
                    grouped(fewest).text);
    } else {
      std::snprintf(note, sizeof note,
                    "Each column of pixels spans the lowest to the highest "
                    "delay of its %s or %s packets.",
                    grouped(fewest).text, grouped(fewest + 1).text);
    }
    put_label(svg, trace_left,
              trace_note_baseline + note_line_height * note_lines++, "", note);
  }
}

// The legend's notes, one line each: what the marks cannot say.  Each
// run adds at most nine.
constexpr int32_t max_legend_notes = 10;

struct legend_notes {
  char lines[max_legend_notes][label_capacity];
  int32_t count;
};

void add_note(legend_notes& notes, const char* line) {
  if (notes.count == max_legend_notes) return;
  std::snprintf(notes.lines[notes.count++], label_capacity, "%s", line);
}

// A rate in percent, as a log axis labels its decades: 0.001 to 100 as
// decimals, smaller ones as powers of ten.
void put_decade_label(FILE* svg, double x, double y, int32_t exponent) {
  std::fprintf(svg, "<text x=\"%s\" y=\"%s\" text-anchor=\"end\">",
               coordinate(x).text, coordinate(y).text);
  if (exponent >= -3) {
    put(svg, fixed(power_of_ten(exponent), std::max(-exponent, 0)).text);
  } else {
    std::fprintf(svg, "10<tspan dy=\"-6\" font-size=\"10\">&#x2212;%s</tspan>",
                 integer(-int64_t{exponent}).text);
  }
  put(svg, "</text>\n");
}

void put_curve(FILE* svg, const run_outcome& summary,
               const delay_histogram& histogram, const run_facts& facts,
               legend_notes& notes) {
  char attributes[label_capacity];
  std::snprintf(attributes, sizeof attributes, " fill=\"none\" stroke=\"%s\"",
                frame_colour);
  put_rectangle(svg, curve_left, curve_top, curve_width, curve_height,
                attributes);
  put_vertical_title(svg, curve_top + curve_height / 2, "late loss (%)");
  put_label(svg, curve_left + curve_width / 2, curve_bottom + axis_title_gap,
            " text-anchor=\"middle\" font-size=\"14\"", "JBM delay (ms)");
  const int32_t processed = summary.processed_count;
  const char* empty_note = nullptr;
  if (processed <= 0) {
    empty_note = "no packet taken: no late-loss curve";
  } else if (facts.arrived == 0) {
    empty_note = "no packet arrived: no late-loss curve";
  } else if (facts.highest == 0) {
    empty_note = "every delay is 0 ms: no packet is late at any JBM delay";
  }
  if (empty_note != nullptr) {
    put_label(svg, curve_left + curve_width / 2, curve_top + curve_height / 2,
              " text-anchor=\"middle\" font-size=\"16\"", empty_note);
    return;
  }

  // From the last delay at which every arrived packet is late, to a little
  // past the largest, where the curve drops.
  double low_delay = std::max(facts.lowest - 1, 0);
  double high_delay = facts.highest;
  if (facts.jbm_line) {
    low_delay = std::min<double>(low_delay, summary.jbm_delay);
    high_delay = std::max<double>(high_delay, summary.jbm_delay);
  }
  const linear_ticks delays =
      ticks_around(low_delay, high_delay + headroom(high_delay - low_delay),
                   curve_delay_ticks, 1);
  const auto delay_x = [&delays](double delay) {
    return scale(delay, delays.low, delays.high, curve_left, curve_right);
  };
  const auto first_delay = static_cast<int32_t>(delays.low);
  uint64_t late_at_first = 0;
  for (int32_t delay = first_delay + 1; delay <= max_delay; ++delay) {
    late_at_first += histogram.counts[delay];
  }

  // A rate of 0 has no place on a log axis: the floor is a decade below
  // one late packet, and the curve drops off it after the largest delay.
  const double one_packet = 100.0 / processed;
  double top_rate = percent(late_at_first, processed);
  const double target = summary.target_late_loss_rate;
  const bool target_shown =
      summary.target_given && target > 0.0 && std::isfinite(target);
  if (target_shown && target <= 100.0) top_rate = std::max(top_rate, target);
  const decade_ticks decades = decades_around(
      power_of_ten(decade_of(one_packet) - 1), top_rate, rate_decade_labels);
  const auto rate_y = [&decades](double rate) {
    return scale(std::log10(rate), decades.low_exponent, decades.high_exponent,
                 curve_bottom, curve_top);
  };

  char grid[label_capacity];
  std::snprintf(grid, sizeof grid, " stroke=\"%s\"", grid_colour);
  char tick[label_capacity];
  std::snprintf(tick, sizeof tick, " stroke=\"%s\"", frame_colour);
  const double decade_height =
      curve_height / (decades.high_exponent - decades.low_exponent);
  for (int32_t exponent = decades.low_exponent;
       exponent <= decades.high_exponent; ++exponent) {
    const double y = rate_y(power_of_ten(exponent));
    if (exponent > decades.low_exponent && exponent < decades.high_exponent) {
      put_line(svg, curve_left, y, curve_right, y, grid);
    }
    // Counted from the top, so that 100 % keeps its label.
    if ((decades.high_exponent - exponent) % decades.exponent_step == 0) {
      put_decade_label(svg, curve_left - label_gap, y + digit_half_height,
                       exponent);
    }
    if (exponent == decades.high_exponent ||
        decade_height < min_minor_tick_decade) {
      continue;
    }
    for (int32_t times = 2; times <= 9; ++times) {
      const double minor_y = y - std::log10(times) * decade_height;
      put_line(svg, curve_left, minor_y, curve_left + 4, minor_y, tick);
    }
  }
  for (int32_t k = 0; k < delays.count; ++k) {
    const double delay = delays.first + k * delays.step;
    const double x = delay_x(delay);
    if (k > 0 && k + 1 < delays.count) {
      put_line(svg, x, curve_top, x, curve_bottom, grid);
    }
    put_line(svg, x, curve_bottom, x, curve_bottom + tick_length, tick);
    put_label(svg, x, curve_bottom + below_axis_baseline,
              " text-anchor=\"middle\"", fixed(delay, delays.decimals).text);
  }

  if (target_shown) {
    const double exponent = std::log10(target);
    if (exponent >= decades.low_exponent && exponent <= decades.high_exponent) {
      const double y = rate_y(target);
      std::snprintf(attributes, sizeof attributes,
                    " id=\"target\" stroke=\"%s\" stroke-width=\"2\" "
                    "stroke-dasharray=\"2 3\"",
                    target_colour);
      put_line(svg, curve_left, y, curve_right, y, attributes);
      char label[label_capacity];
      std::snprintf(label, sizeof label, "target %s %%",
                    significant(target, 6).text);
      put_boxed_label(svg, curve_right - 6, y - 6, false, label);
    } else {
      add_note(notes, "The target lies off the rate axis.");
    }
  }

  // Steps: the rate at d holds for JBM delays from d up to d + 1.
  std::fprintf(svg,
               "<path id=\"curve\" fill=\"none\" stroke=\"%s\" "
               "stroke-width=\"2\" d=\"M%s %s",
               curve_colour, coordinate(delay_x(first_delay)).text,
               coordinate(rate_y(percent(late_at_first, processed))).text);
  uint64_t late = late_at_first;
  for (int32_t delay = first_delay + 1; delay <= facts.highest; ++delay) {
    if (histogram.counts[delay] == 0) continue;
    late -= histogram.counts[delay];
    const double y = late > 0 ? rate_y(percent(late, processed)) : curve_bottom;
    std::fprintf(svg, "H%sV%s", coordinate(delay_x(delay)).text,
                 coordinate(y).text);
  }
  put(svg, "\"/>\n");

  if (facts.jbm_line) {
    const double x = delay_x(summary.jbm_delay);
    std::snprintf(attributes, sizeof attributes,
                  " id=\"curve-jbm\" stroke=\"%s\" stroke-width=\"2\" "
                  "stroke-dasharray=\"8 4\"",
                  jbm_colour);
    put_line(svg, x, curve_top, x, curve_bottom, attributes);
    uint64_t late_at_jbm = 0;
    for (int32_t delay = summary.jbm_delay + 1; delay <= max_delay; ++delay) {
      late_at_jbm += histogram.counts[delay];
    }
    char label[label_capacity];
    if (late_at_jbm > 0) {
      std::fprintf(svg, "<circle cx=\"%s\" cy=\"%s\" r=\"4\" fill=\"%s\"/>\n",
                   coordinate(x).text,
                   coordinate(rate_y(percent(late_at_jbm, processed))).text,
                   jbm_colour);
      std::snprintf(label, sizeof label, "JBM delay %s ms: %s %% late",
                    integer(summary.jbm_delay).text,
                    percent_of(late_at_jbm, processed).text);
    } else {
      std::snprintf(label, sizeof label, "JBM delay %s ms: no packet late",
                    integer(summary.jbm_delay).text);
    }
    // Above the frame, over the line, as far as the frame's width allows.
    const double half_width =
        static_cast<double>(std::strlen(label)) * bold_advance / 2;
    const double label_x =
        std::clamp(x, curve_left + half_width, curve_right - half_width);
    put_label(svg, label_x, curve_top - label_gap,
              " text-anchor=\"middle\" font-weight=\"bold\"", label);
  }

  add_note(notes, "A rate of 0 has no place on the log axis: the curve");
  add_note(notes, "drops off its floor, a decade below one late packet");
  char note[label_capacity];
  std::snprintf(note, sizeof note, "(%s %%), at the largest delay, %s ms.",
                significant(one_packet, 3).text, integer(facts.highest).text);
  add_note(notes, note);
}

// "1 packet", "2 packets".
number_text packets(uint32_t count) {
  number_text text{};
  std::snprintf(text.text, sizeof text.text, "%" PRIu32 " packet%s", count,
                count == 1 ? "" : "s");
  return text;
}

void put_legend_row(FILE* svg, int32_t row, const char* label,
                    const char* value) {
  const double y = legend_top + 26 + row * legend_row_height;
  char attributes[label_capacity];
  std::snprintf(attributes, sizeof attributes, " fill=\"%s\"",
                legend_label_colour);
  put_label(svg, legend_left + 16, y, attributes, label);
  put_label(svg, legend_value_left, y, "", value);
}

void put_legend(FILE* svg, const run_outcome& summary, legend_notes& notes) {
  char attributes[label_capacity];
  std::snprintf(attributes, sizeof attributes, " fill=\"%s\" stroke=\"%s\"",
                legend_colour, legend_frame_colour);
  put_rectangle(svg, legend_left, legend_top, legend_width, legend_height,
                attributes);
  const int32_t processed = summary.processed_count;
  char value[label_capacity];
  int32_t row = 0;
  put_legend_row(svg, row++, "packets taken", integer(processed).text);
  std::snprintf(value, sizeof value, "%s %% (%s)",
                percent_of(summary.losses.network_lost, processed).text,
                packets(summary.losses.network_lost).text);
  put_legend_row(svg, row++, "network loss", value);
  if (summary.pattern_made) {
    std::snprintf(value, sizeof value, "%s %% (%s)",
                  percent_of(summary.losses.late_lost, processed).text,
                  packets(summary.losses.late_lost).text);
  } else {
    std::snprintf(value, sizeof value, "none: no pattern made");
  }
  put_legend_row(svg, row++, "late loss", value);

  const int32_t jbm_delay = summary.jbm_delay;
  const char* how = "given with -d";
  if (!summary.pattern_made) {
    how = "no pattern made";
    if (summary.jbm_delay_selected) {
      add_note(notes, "The target chose a JBM delay of 0 ms: the run ended");
    } else {
      add_note(notes, "No delay qualified for the target, and -d gave none:");
      add_note(notes, "at a JBM delay of 0 ms the run ended");
    }
    add_note(notes, "after the scan and made no pattern.");
  } else if (summary.jbm_delay_selected) {
    how = "chosen for the target";
  } else if (summary.target_given) {
    add_note(notes, "No delay qualified for the target: the -d delay stays.");
  }
  if (summary.pattern_made && jbm_delay < 0) {
    add_note(notes, "A negative JBM delay, compared as unsigned, is above");
    add_note(notes, "every delay: no packet is late.");
  } else if (summary.pattern_made && jbm_delay > max_delay) {
    add_note(notes, "The JBM delay is above every delay a profile may hold:");
    add_note(notes, "no packet is late.");
  }
  std::snprintf(value, sizeof value, "%s ms, %s", integer(jbm_delay).text, how);
  put_legend_row(svg, row++, "JBM delay", value);
  if (summary.target_given) {
    std::snprintf(value, sizeof value, "%s %%",
                  significant(summary.target_late_loss_rate, 6).text);
    put_legend_row(svg, row++, "target late loss", value);
  }
  if (summary.pattern_made) {
    std::snprintf(value, sizeof value, "%s (%s frame%s per packet)",
                  integer(static_cast<int64_t>(distorted_frames(summary))).text,
                  integer(summary.frames_per_packet).text,
                  summary.frames_per_packet == 1 ? "" : "s");
  } else {
    std::snprintf(value, sizeof value, "none: no pattern made");
  }
  put_legend_row(svg, row++, "distorted frames", value);
  if (summary.entries_per_file > 0) {
    std::snprintf(value, sizeof value, "%s entries, taken again",
                  integer(summary.entries_per_file).text);
    put_legend_row(svg, row++, "profile", value);
  }
  const double notes_top = legend_top + 26 + row * legend_row_height + 8;
  std::snprintf(attributes, sizeof attributes, " fill=\"%s\"", note_colour);
  for (int32_t line = 0; line < notes.count; ++line) {
    put_label(svg, legend_left + 16, notes_top + line * note_line_height,
              attributes, notes.lines[line]);
  }
}

}  // namespace

bool write_plot(FILE* svg, const run_outcome& summary,
                const delay_envelope& envelope,
                const delay_histogram& histogram) {
  const char* name =
      summary.profile_name != nullptr ? summary.profile_name : "";
  const run_facts facts = facts_of(summary, envelope, histogram);
  std::fprintf(svg,
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" "
               "width=\"%" PRId32 "\" height=\"%" PRId32
               "\" viewBox=\"0 0 %" PRId32 " %" PRId32
               "\" font-family=\"sans-serif\" font-size=\"13\">\n",
               picture_width, picture_height, picture_width, picture_height);
  put(svg, "<title>");
  put_escaped(svg, name);
  put(svg, "</title>\n");
  std::fprintf(
      svg, "<rect width=\"%" PRId32 "\" height=\"%" PRId32 "\" fill=\"%s\"/>\n",
      picture_width, picture_height, paper_colour);
  put_title(svg, name);
  put_key(svg);
  put_trace(svg, summary, envelope, facts);
  legend_notes notes{};
  put_curve(svg, summary, histogram, facts, notes);
  put_legend(svg, summary, notes);
  put(svg, "</svg>\n");
  return std::fflush(svg) == 0 && std::ferror(svg) == 0;
}

}  // namespace profile2pattern
