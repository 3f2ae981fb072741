// The picture's scales, a run's facts, and the labels every panel sets.
#include "plot/plot_layout.h"

#include <algorithm>

#include "plot/svg_writer.h"

namespace profile2pattern {

namespace {

// Delay axes reach this share of their span past the largest delay, and at
// least 1 ms.
constexpr double delay_headroom_share = 0.04;

// A boxed label's box reaches this far past its text on each side, and
// from this far above its baseline to this far below it.
constexpr double box_margin = 3.0;
constexpr double box_ascent = 13.0;
constexpr double box_descent = 4.0;

// Glyphs reach this share of the font size above the baseline and below.
constexpr double ascent_share = 0.8;
constexpr double descent_share = 0.25;

}  // namespace

bool boxes_meet(const box& a, const box& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom &&
         b.top < a.bottom;
}

bool crosses(const box& b, double x1, double y1, double x2, double y2) {
  // Lines of the picture run across or down: their own box is the test.
  const box line{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2),
                 std::max(y1, y2)};
  return line.left <= b.right && b.left <= line.right && line.top <= b.bottom &&
         b.top <= line.bottom;
}

box text_box(double x, double y, anchor at, double size, bool bold,
             const char* text) {
  const double width = static_cast<double>(character_count(text)) *
                       (bold ? bold_advance : regular_advance) * size /
                       label_font_size;
  double left = x;
  if (at == anchor::middle) left = x - width / 2;
  if (at == anchor::end) left = x - width;
  return {left, y - ascent_share * size, left + width,
          y + descent_share * size};
}

box label_ground(double x, double y, bool bold, const char* text) {
  const double width = static_cast<double>(character_count(text)) *
                           (bold ? bold_advance : regular_advance) +
                       2 * box_margin;
  return {x - width + box_margin, y - box_ascent, x + box_margin,
          y + box_descent};
}

bool place_label(placed_labels& placed, const box& b) {
  for (int32_t k = 0; k < placed.count; ++k) {
    if (boxes_meet(placed.boxes[k], b)) return false;
  }
  if (placed.count == max_placed_labels) return false;
  placed.boxes[placed.count++] = b;
  return true;
}

double scale(double value, double low, double high, double start, double end) {
  if (!(high > low)) return start;
  return start + (value - low) / (high - low) * (end - start);
}

double headroom(double span) {
  return std::max(span * delay_headroom_share, 1.0);
}

double percent(uint64_t count, int32_t processed_count) {
  if (processed_count <= 0) return 0.0;
  return static_cast<double>(count) * 100.0 / processed_count;
}

number_text percent_text(uint64_t count, int32_t processed_count) {
  return percent_number(percent(count, processed_count));
}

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

void put_boxed_label(FILE* svg, double x, double y, bool bold,
                     const char* text) {
  const box ground = label_ground(x, y, bold, text);
  const label_text attributes =
      format_label(" fill=\"%s\" fill-opacity=\"0.85\"", paper_colour);
  put_rectangle(svg, ground.left, ground.top, ground.right - ground.left,
                ground.bottom - ground.top, attributes.text);
  put_label(svg, x, y,
            bold ? " text-anchor=\"end\" font-weight=\"bold\""
                 : " text-anchor=\"end\"",
            text);
}

void put_vertical_title(FILE* svg, double y, const char* title) {
  std::fprintf(svg,
               "<text transform=\"translate(%s %s) rotate(-90)\" "
               "text-anchor=\"middle\" font-size=\"14\">",
               coordinate(vertical_title_x).text, coordinate(y).text);
  put_escaped(svg, title);
  put(svg, "</text>\n");
}

}  // namespace profile2pattern
