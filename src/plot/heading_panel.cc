// The picture's heading: the profile's name, and the key to the trace.
#include "plot/heading_panel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "plot/plot_layout.h"
#include "plot/svg_writer.h"

namespace profile2pattern {

namespace {

// A key item's swatch takes this many px before its words, and this many
// more follow them before the next item.
constexpr double swatch_room = 26.0;
constexpr double key_item_gap = 12.0;

// The kinds of mark in the key; put_key pairs each with the flag in trace_contents that shows it.
enum class swatch { on_time, tails, late, lost, jbm, wrap };

// The swatch of kind, drawn with its left end at the origin and the
// baseline at 0.
void put_swatch(FILE* svg, swatch kind) {
  // Heights are negative because y grows downwards from the baseline. The widest swatch, the 20 px
  // JBM line, leaves 6 px of swatch_room before the words; a wider one must still fit in it.
  switch (kind) {
    case swatch::on_time:
    case swatch::late:
      std::fprintf(svg,
                   "<rect y=\"-10\" width=\"14\" height=\"10\" "
                   "fill=\"%s\"/>",
                   kind == swatch::late ? late_colour : on_time_colour);
      break;
    case swatch::tails:
      std::fprintf(svg,
                   "<rect y=\"-10\" width=\"14\" height=\"10\" "
                   "fill=\"%s\" fill-opacity=\"0.4\"/>",
                   on_time_colour);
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
}

}  // namespace

// A name too wide at the usual size is first set smaller, down to min_title_font_size, and only
// then cut. Widths are reckoned as characters times font size times the advance, which holds
// because the font is monospace.
void put_title(FILE* svg, const char* name) {
  const size_t count = character_count(name);
  double font_size = title_font_size;
  if (static_cast<double>(count) * font_size * monospace_advance >
      title_width) {
    // Rounded down, since rounding up could make the name wider than title_width again. Where the
    // minimum wins, the name is still too wide and is shortened below.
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
    // One place is kept for the ellipsis. If 40 characters fit, the head gets 13 and the tail 26,
    // which with the ellipsis makes 40. The arithmetic is unsigned, so at least one character has
    // to fit.
    const size_t tail = fitting - 1 - head;
    put_escaped(svg, name, head);
    put(svg, "&#x2026;");
    // Skips all but the last tail characters. As count is above fitting here, the tail starts
    // beyond the head and no character is written twice.
    put_escaped(svg, after_characters(name, count - tail));
  }
  put(svg, "</text>\n");
}

void put_key(FILE* svg, const trace_contents& contents) {
  struct key_item {
    bool shown;
    swatch kind;
    const char* words;
  };
  // The order here is the order from left to right. Pooled contents change only the words for on
  // time and lost, not their swatches.
  const key_item items[] = {
      {contents.on_time, swatch::on_time,
       contents.pooled ? "on time, middle 90 %" : "delay, on time"},
      {contents.tails, swatch::tails, "on to lowest, highest"},
      {contents.late, swatch::late, "late: above the JBM delay"},
      {contents.lost, swatch::lost,
       contents.pooled ? "lost (tick height: share)" : "lost in the network"},
      {contents.jbm_line, swatch::jbm, "JBM delay"},
      {contents.wraps, swatch::wrap, "profile starts again"},
  };
  double x = trace_left;
  for (const key_item& item : items) {
    // A mark that is not shown leaves x alone, so the next item closes up without a gap.
    if (!item.shown) continue;
    std::fprintf(svg, "<g transform=\"translate(%s %s)\">", coordinate(x).text,
                 coordinate(key_baseline).text);
    put_swatch(svg, item.kind);
    put(svg, "</g>\n");
    put_label(svg, x + swatch_room, key_baseline, "", item.words);
    // Counting bytes gives the width only while the words are plain ASCII; a character of several
    // bytes would push the next item too far right.
    x += swatch_room +
         static_cast<double>(std::strlen(item.words)) * regular_advance +
         key_item_gap;
  }
}

}  // namespace profile2pattern
