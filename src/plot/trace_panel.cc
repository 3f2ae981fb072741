// The delay trace: each packet's delay against its number, late ones apart,
// the losses in a strip above, the JBM delay, and notes below.
#include "plot/trace_panel.h"

#include <algorithm>
#include <cstring>

#include "plot/axis_ticks.h"
#include "plot/svg_writer.h"

namespace profile2pattern {

namespace {

// The most ticks on each axis, and the least room between packet labels.
constexpr int32_t trace_delay_ticks = 9;
constexpr int32_t packet_ticks = 11;
constexpr double min_label_spacing = 24.0;

// The delay axis of a trace with no delay to show, in ms.
constexpr double empty_delay_axis = 100.0;

// A single delay is drawn this many px above and below its place, and a
// column with any loss gets a tick at least this tall.
constexpr double delay_mark_half_height = 1.5;
constexpr double min_loss_tick = 2.0;

// With a column per packet, a packet's mark is this share of its column,
// but at least min_mark_width px wide, as a scatter plot's dots are.
constexpr double column_fill_share = 0.8;
constexpr double min_mark_width = 3.0;

// Where the profile starts again is marked only when the marks are at
// least this many px apart; a note says it otherwise.
constexpr double min_wrap_spacing = 6.0;

// The JBM label sits this far above its line, or below it when the frame's
// top is nearer than jbm_label_room.
constexpr double jbm_label_above = 6.0;
constexpr double jbm_label_below = 16.0;
constexpr double jbm_label_room = 18.0;
constexpr double jbm_label_inset = 6.0;

// The delay axis: its ticks and its scale.
struct delay_axis {
  linear_ticks ticks;
  double y(double delay) const {
    return scale(delay, ticks.low, ticks.high, trace_bottom, trace_top);
  }
};

delay_axis delay_axis_of(const run_outcome& summary, const run_facts& facts) {
  double top_delay = facts.highest >= 0 ? facts.highest : 0;
  if (facts.jbm_line) {
    top_delay = std::max<double>(top_delay, summary.jbm_delay);
  }
  if (facts.arrived == 0 && !facts.jbm_line) top_delay = empty_delay_axis;
  return {
      ticks_around(0, top_delay + headroom(top_delay), trace_delay_ticks, 1)};
}

// A note under the trace, on the next free line.
void put_trace_note(FILE* svg, int32_t& note_lines, const char* note) {
  put_label(svg, trace_left,
            trace_note_baseline + note_line_height * note_lines++, "", note);
}

// The loss strip's ground, the delay axis with its grid, and the titles.
void put_trace_axes(FILE* svg, const delay_axis& delays) {
  label_text attributes = format_label(" fill=\"%s\"", strip_colour);
  put_rectangle(svg, trace_left, loss_strip_top, trace_width, loss_strip_height,
                attributes.text);
  put_label(svg, trace_left - label_gap,
            loss_strip_top + loss_strip_height / 2 + digit_half_height,
            " text-anchor=\"end\"", "lost");
  attributes = format_label(" stroke=\"%s\"", grid_colour);
  const linear_ticks& ticks = delays.ticks;
  for (int32_t k = 0; k < ticks.count; ++k) {
    const double delay = ticks.first + k * ticks.step;
    const double y = delays.y(delay);
    put_line(svg, trace_left, y, trace_right, y, attributes.text);
    put_label(svg, trace_left - label_gap, y + digit_half_height,
              " text-anchor=\"end\"", fixed_text(delay, ticks.decimals).text);
  }
  put_vertical_title(svg, trace_top + trace_height / 2, "delay (ms)");
  put_label(svg, trace_left + trace_width / 2, trace_bottom + axis_title_gap,
            " text-anchor=\"middle\" font-size=\"14\"", "packet");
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
  if (spacing < min_wrap_spacing) {
    const label_text note =
        shift > 0 ? format_label(
                        "The profile starts again after %s packets, "
                        "then every %s packets: too often to mark.",
                        grouped_text(first).text, grouped_text(per_file).text)
                  : format_label(
                        "The profile repeats every %s packets: too "
                        "often to mark.",
                        grouped_text(per_file).text);
    put_trace_note(svg, note_lines, note.text);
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

// Ticks under the trace at round packet numbers, counted from 1.
void put_packet_axis(FILE* svg, int32_t taken) {
  if (taken <= 0) return;
  // No more ticks than labels as long as the largest fit side by side.
  const double label_width =
      static_cast<double>(std::strlen(grouped_text(taken).text)) *
          regular_advance +
      min_label_spacing;
  const linear_ticks packets = ticks_inside(
      1, taken,
      std::min(packet_ticks, static_cast<int32_t>(trace_width / label_width)),
      1);
  const label_text attributes = format_label(" stroke=\"%s\"", frame_colour);
  for (int32_t k = 0; k < packets.count; ++k) {
    const double packet = packets.first + k * packets.step;
    const double x = trace_left + (packet - 0.5) * trace_width / taken;
    put_line(svg, x, trace_bottom, x, trace_bottom + tick_length,
             attributes.text);
    put_label(svg, x, trace_bottom + below_axis_baseline,
              " text-anchor=\"middle\"",
              grouped_text(static_cast<int64_t>(packet)).text);
  }
}

// The px from the top of a column's on-time or late stroke to its bottom,
// or false when the column has none of that kind.
bool stroke_of(const delay_envelope& envelope, int32_t column, bool late,
               const run_facts& facts, const delay_axis& delays, double& upper,
               double& lower) {
  const int32_t highest = envelope.highest[column];
  if (highest < 0) return false;
  const auto lowest = static_cast<int32_t>(envelope.lowest[column]);
  if (!late) {
    if (lowest > facts.late_above) return false;
    lower = delays.y(lowest) + delay_mark_half_height;
    upper = highest > facts.late_above
                ? delays.y(facts.late_above)
                : delays.y(highest) - delay_mark_half_height;
  } else {
    if (highest <= facts.late_above) return false;
    upper = delays.y(highest) - delay_mark_half_height;
    lower = lowest > facts.late_above
                ? delays.y(lowest) + delay_mark_half_height
                : delays.y(facts.late_above);
  }
  return true;
}

// One path of vertical strokes per colour: a few bytes per column.
void put_delay_marks(FILE* svg, const delay_envelope& envelope,
                     const run_facts& facts, const delay_axis& delays,
                     double mark_width) {
  const int32_t columns = envelope.column_count;
  const double column_width = columns > 0 ? trace_width / columns : 0.0;
  const bool late_marked = facts.late_above < max_delay;
  for (int32_t pass = 0; pass < (late_marked ? 2 : 1); ++pass) {
    const bool late = pass == 1;
    std::fprintf(svg,
                 "<path id=\"%s\" fill=\"none\" stroke=\"%s\" "
                 "stroke-width=\"%s\" d=\"",
                 late ? "late" : "on-time", late ? late_colour : on_time_colour,
                 coordinate(mark_width).text);
    for (int32_t column = 0; column < columns; ++column) {
      double upper;
      double lower;
      if (!stroke_of(envelope, column, late, facts, delays, upper, lower)) {
        continue;
      }
      const double x = trace_left + (column + 0.5) * column_width;
      std::fprintf(svg, "M%s %sV%s", coordinate(x).text, coordinate(lower).text,
                   coordinate(upper).text);
    }
    put(svg, "\"/>\n");
  }
}

// A tick in the strip per column with a loss, as tall as its share lost.
void put_loss_marks(FILE* svg, const delay_envelope& envelope,
                    double mark_width) {
  const int32_t columns = envelope.column_count;
  const double column_width = columns > 0 ? trace_width / columns : 0.0;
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
}

void put_trace_jbm(FILE* svg, const run_outcome& summary,
                   const delay_axis& delays) {
  const double y = delays.y(summary.jbm_delay);
  const label_text attributes = format_label(
      " id=\"trace-jbm\" stroke=\"%s\" stroke-width=\"2\" "
      "stroke-dasharray=\"8 4\"",
      jbm_colour);
  put_line(svg, trace_left, y, trace_right, y, attributes.text);
  const label_text label =
      format_label("JBM delay %s ms", integer_text(summary.jbm_delay).text);
  const double label_y = y - trace_top < jbm_label_room ? y + jbm_label_below
                                                        : y - jbm_label_above;
  put_boxed_label(svg, trace_right - jbm_label_inset, label_y, true,
                  label.text);
}

// What the marks cannot say: that there are none, or how many packets a
// column holds.
void put_trace_notes(FILE* svg, const delay_envelope& envelope,
                     const run_facts& facts, int32_t& note_lines) {
  const int32_t taken = facts.taken;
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
  const int32_t columns = envelope.column_count;
  if (columns <= 0 || taken <= columns) return;
  const int64_t fewest = taken / columns;
  const label_text note =
      taken % columns == 0
          ? format_label(
                "Each column of pixels spans the lowest to the "
                "highest delay of its %s packets.",
                grouped_text(fewest).text)
          : format_label(
                "Each column of pixels spans the lowest to the "
                "highest delay of its %s or %s packets.",
                grouped_text(fewest).text, grouped_text(fewest + 1).text);
  put_trace_note(svg, note_lines, note.text);
}

}  // namespace

void put_trace(FILE* svg, const run_outcome& summary,
               const delay_envelope& envelope, const run_facts& facts) {
  const delay_axis delays = delay_axis_of(summary, facts);
  put_trace_axes(svg, delays);
  int32_t note_lines = 0;
  put_wraps(svg, summary, facts, note_lines);
  put_packet_axis(svg, facts.taken);

  const int32_t columns = envelope.column_count;
  const double column_width = columns > 0 ? trace_width / columns : 0.0;
  // Columns of several packets touch, as the envelope they draw.
  const double mark_width =
      facts.taken > columns
          ? column_width
          : std::max(column_width * column_fill_share, min_mark_width);
  put_delay_marks(svg, envelope, facts, delays, mark_width);
  put_loss_marks(svg, envelope, mark_width);
  if (facts.jbm_line) put_trace_jbm(svg, summary, delays);

  const label_text frame =
      format_label(" fill=\"none\" stroke=\"%s\"", frame_colour);
  put_rectangle(svg, trace_left, trace_top, trace_width, trace_height,
                frame.text);
  put_trace_notes(svg, envelope, facts, note_lines);
}

}  // namespace profile2pattern
