// The delay trace, its strips of shares lost and late, and its notes.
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

// A packet's delay is drawn this many px above and below its place, taller
// than the JBM line is wide, so that one at the JBM delay shows over it; a
// column's band and tails reach band_half_height past their ends.
constexpr double delay_mark_half_height = 2.5;
constexpr double band_half_height = 1.0;

// With a column per packet, a packet's mark is this share of its column,
// but at least min_mark_width px wide, as a scatter plot's dots are.
constexpr double column_fill_share = 0.8;
constexpr double min_mark_width = 3.0;

// A column's band spans the middle of its delays, from the share low_share
// of them to high_share; its tails on to its lowest and highest delay are
// drawn this opaque, over this share of the column, so that they read as
// lines rather than as mass.
constexpr double low_share = 0.05;
constexpr double high_share = 0.95;
constexpr const char* tail_opacity = "0.4";
constexpr double tail_width_share = 0.5;

// Ticks in the strips shorter than this many px do not show: left out.
constexpr double min_tick = 0.05;

// Where the profile starts again is marked only when the marks are at
// least this many px apart; a note says it otherwise.
constexpr double min_wrap_spacing = 6.0;

// The JBM label sits this far above its line, or this far below it, and
// this far inside the frame.
constexpr double jbm_label_above = 6.0;
constexpr double jbm_label_below = 16.0;
constexpr double jbm_label_inset = 6.0;

// The places along the line the JBM label may take, past the first.
constexpr int32_t jbm_label_places = 8;

// The notes under the trace, room for one on wraps, one on columns and one
// on the JBM line, the most a run has; more would reach the curve's label.
constexpr int32_t max_trace_notes = 3;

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

// The notes under the trace, a line each.
struct trace_notes {
  int32_t count;
};

void put_trace_note(FILE* svg, trace_notes& notes, const char* note) {
  if (notes.count == max_trace_notes) return;
  put_label(svg, trace_left,
            trace_note_baseline + note_line_height * notes.count++, "", note);
}

// A strip's ground and its name at its left.
void put_strip(FILE* svg, double top, const char* name) {
  const label_text attributes = format_label(" fill=\"%s\"", strip_colour);
  put_rectangle(svg, trace_left, top, trace_width, strip_height,
                attributes.text);
  put_label(svg, trace_left - label_gap,
            top + strip_height / 2 + digit_half_height, " text-anchor=\"end\"",
            name);
}

// The strips' grounds, the delay axis with its grid, and the titles.
void put_trace_axes(FILE* svg, const run_outcome& summary,
                    const delay_axis& delays, const trace_contents& contents) {
  put_strip(svg, loss_strip_top, "lost");
  if (contents.jbm_line) put_strip(svg, late_strip_top, "late");
  const label_text attributes = format_label(" stroke=\"%s\"", grid_colour);
  const linear_ticks& ticks = delays.ticks;
  for (int32_t k = 0; k < ticks.count; ++k) {
    const double delay = ticks.first + k * ticks.step;
    const double y = delays.y(delay);
    put_line(svg, trace_left, y, trace_right, y, attributes.text);
    put_label(svg, trace_left - label_gap, y + digit_half_height,
              " text-anchor=\"end\"", tick_text(delay, ticks.decimals).text);
  }
  put_vertical_title(svg, trace_top + trace_height / 2, "delay (ms)");
  // Packet 1 is the first after the shift, which -s skips.
  put_label(svg, trace_left + trace_width / 2, trace_bottom + axis_title_gap,
            " text-anchor=\"middle\" font-size=\"14\"",
            summary.shift > 0 ? "packet, from the shift" : "packet");
}

// Where the taken entries go back to the first line: with E entries in the
// file and a shift s, after E - s entries, then every E.  first is where
// the first mark goes, or taken when there is none.
int64_t first_wrap(const run_outcome& summary, int32_t taken) {
  const int64_t per_file = summary.entries_per_file;
  if (per_file <= 0 || taken <= 0) return taken;
  const int64_t shift = std::max<int64_t>(summary.shift, 0) % per_file;
  return std::min<int64_t>(per_file - shift, taken);
}

bool wraps_marked(const run_outcome& summary, int32_t taken) {
  return first_wrap(summary, taken) < taken &&
         static_cast<double>(summary.entries_per_file) * trace_width /
                 static_cast<double>(taken) >=
             min_wrap_spacing;
}

void put_wraps(FILE* svg, const run_outcome& summary, const run_facts& facts,
               trace_notes& notes) {
  const int64_t per_file = summary.entries_per_file;
  const int64_t first = first_wrap(summary, facts.taken);
  if (first >= facts.taken) return;
  if (!wraps_marked(summary, facts.taken)) {
    const label_text note =
        first < per_file
            ? format_label(
                  "The profile starts again after %s packets, "
                  "then every %s packets: too often to mark.",
                  grouped_text(first).text, grouped_text(per_file).text)
            : format_label(
                  "The profile repeats every %s packets: too "
                  "often to mark.",
                  grouped_text(per_file).text);
    put_trace_note(svg, notes, note.text);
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

// Ticks under the trace at round packet numbers, counted from 1; a label
// that would reach past the picture's margin moves in from it.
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
    const number_text label = grouped_text(static_cast<int64_t>(packet));
    const double half_width =
        text_box(0, 0, anchor::middle, label_font_size, false, label.text)
            .right;
    const double label_x =
        std::min(x, picture_width - picture_margin - half_width);
    put_label(svg, label_x, trace_bottom + below_axis_baseline,
              " text-anchor=\"middle\"", label.text);
  }
}

// A run of delays a column's mark spans, from low to high ms.
struct delay_span {
  double low, high;
};

// The most spans a column's band has: one per bin.
constexpr int32_t max_spans = envelope_delay_bins;

struct column_spans {
  delay_span spans[max_spans];
  int32_t count;
};

// Where a column's band ends: the delays below which its shares low_share
// and high_share lie.
struct band_ends {
  double low, high;
};

band_ends band_ends_of(const delay_envelope& envelope, int32_t column) {
  return {column_delay_at(envelope, column, low_share),
          column_delay_at(envelope, column, high_share)};
}

// The band ends of every column of a run of several packets a column,
// found once for all the paths that draw them.
struct column_bands {
  band_ends ends[envelope_columns];
};

void find_bands(const delay_envelope& envelope, column_bands& bands) {
  for (int32_t column = 0; column < envelope.column_count; ++column) {
    if (envelope.highest[column] >= 0) {
      bands.ends[column] = band_ends_of(envelope, column);
    }
  }
}

// A column's band: the bins with delays from its share low_share to
// high_share (ends), run by run, so that the gaps between delays show where
// they are wider than min_gap ms, which the marks' ends close; with a
// packet per column, its delay.  Written into band, which need not be
// empty.
void band_of(const delay_envelope& envelope, int32_t column, bool pooled,
             double min_gap, const band_ends& ends, column_spans& band) {
  band.count = 0;
  if (!pooled) {
    band.spans[band.count++] = {static_cast<double>(envelope.lowest[column]),
                                static_cast<double>(envelope.highest[column])};
    return;
  }
  const double low = ends.low;
  const double high = ends.high;
  const int32_t last = delay_bin(static_cast<int32_t>(high));
  for (int32_t bin = delay_bin(static_cast<int32_t>(low)); bin <= last; ++bin) {
    if (envelope.bins[column][bin] == 0) continue;
    const double start = std::max<double>(bin_start(bin), low);
    const double end = std::min<double>(bin_start(bin + 1) - 1, high);
    if (band.count > 0 &&
        band.spans[band.count - 1].high + std::max(min_gap, 1.0) >= start) {
      band.spans[band.count - 1].high = std::max(end, start);
    } else if (band.count < max_spans) {
      band.spans[band.count++] = {start, std::max(end, start)};
    }
  }
}

// A column's tails: from its lowest delay up to its band, and from its
// band up to its highest.  Written into tails, which need not be empty.
void tails_of(const delay_envelope& envelope, int32_t column,
              const band_ends& ends, column_spans& tails) {
  tails.count = 0;
  if (envelope.lowest[column] < ends.low) {
    tails.spans[tails.count++] = {static_cast<double>(envelope.lowest[column]),
                                  ends.low};
  }
  if (envelope.highest[column] > ends.high) {
    tails.spans[tails.count++] = {
        ends.high, static_cast<double>(envelope.highest[column])};
  }
}

// The px from the top of a span's on-time or late part to its bottom, or
// false when it has none of that kind.
bool stroke_of(const delay_span& span, bool late, double late_above,
               const delay_axis& delays, double half, double& upper,
               double& lower) {
  if (!late) {
    if (span.low > late_above) return false;
    lower = delays.y(span.low) + half;
    upper = span.high > late_above ? delays.y(late_above)
                                   : delays.y(span.high) - half;
  } else {
    if (span.high <= late_above) return false;
    upper = delays.y(span.high) - half;
    lower = span.low > late_above ? delays.y(span.low) + half
                                  : delays.y(late_above);
  }
  return true;
}

// What a path of the trace's marks holds, and how it is drawn.
struct mark_path {
  const char* id;
  bool late;
  bool tails;  // the columns' tails past their bands, or else the bands
};

// One path of vertical strokes per colour and kind: a few bytes a column.
void put_mark_path(FILE* svg, const delay_envelope& envelope,
                   const column_bands& bands, const run_facts& facts,
                   const delay_axis& delays, double mark_width,
                   const mark_path& path) {
  const int32_t columns = envelope.column_count;
  const double column_width = columns > 0 ? trace_width / columns : 0.0;
  const bool pooled = facts.taken > columns;
  const label_text opacity =
      path.tails ? format_label(" stroke-opacity=\"%s\"", tail_opacity)
                 : format_label("%s", "");
  std::fprintf(svg,
               "<path id=\"%s\" fill=\"none\" stroke=\"%s\"%s "
               "stroke-width=\"%s\" d=\"",
               path.id, path.late ? late_colour : on_time_colour, opacity.text,
               coordinate(mark_width).text);
  // The ms the ends of two marks close between them.
  const double min_gap = 2 * band_half_height *
                         (delays.ticks.high - delays.ticks.low) / trace_height;
  column_spans spans;
  for (int32_t column = 0; column < columns; ++column) {
    if (envelope.highest[column] < 0) continue;
    if (path.tails) {
      tails_of(envelope, column, bands.ends[column], spans);
    } else {
      band_of(envelope, column, pooled, min_gap, bands.ends[column], spans);
    }
    const double x = trace_left + (column + 0.5) * column_width;
    for (int32_t k = 0; k < spans.count; ++k) {
      double upper;
      double lower;
      if (!stroke_of(spans.spans[k], path.late, facts.late_above, delays,
                     pooled ? band_half_height : delay_mark_half_height, upper,
                     lower)) {
        continue;
      }
      std::fprintf(svg, "M%s %sV%s", coordinate(x).text, coordinate(lower).text,
                   coordinate(upper).text);
    }
  }
  put(svg, "\"/>\n");
}

// A strip's ticks: per column, as tall as the share of its packets that
// share_of gives.
template <typename share_function>
void put_strip_ticks(FILE* svg, const delay_envelope& envelope,
                     double mark_width, const char* id, const char* colour,
                     double strip_top, share_function share_of) {
  const int32_t columns = envelope.column_count;
  const double column_width = columns > 0 ? trace_width / columns : 0.0;
  std::fprintf(svg,
               "<path id=\"%s\" fill=\"none\" stroke=\"%s\" "
               "stroke-width=\"%s\" d=\"",
               id, colour, coordinate(mark_width).text);
  const double strip_bottom = strip_top + strip_height;
  for (int32_t column = 0; column < columns; ++column) {
    const auto packets = static_cast<double>(
        column_start(envelope, column + 1) - column_start(envelope, column));
    const double height = share_of(column) / packets * strip_height;
    if (!(height >= min_tick)) continue;
    const double x = trace_left + (column + 0.5) * column_width;
    std::fprintf(svg, "M%s %sv-%s", coordinate(x).text,
                 coordinate(strip_bottom).text, coordinate(height).text);
  }
  put(svg, "\"/>\n");
}

// The JBM delay's line across the trace.
void put_trace_jbm(FILE* svg, const run_outcome& summary,
                   const delay_axis& delays) {
  const double y = delays.y(summary.jbm_delay);
  const label_text attributes = format_label(
      " id=\"trace-jbm\" stroke=\"%s\" stroke-width=\"2\" "
      "stroke-dasharray=\"8 4\"",
      jbm_colour);
  put_line(svg, trace_left, y, trace_right, y, attributes.text);
}

// Whether b meets a mark of where the profile starts again.
bool meets_wraps(const run_outcome& summary, int32_t taken, const box& b) {
  if (!wraps_marked(summary, taken)) return false;
  for (int64_t at = first_wrap(summary, taken); at < taken;
       at += summary.entries_per_file) {
    const double x = trace_left + static_cast<double>(at) * trace_width /
                                      static_cast<double>(taken);
    if (crosses(b, x, loss_strip_top, x, trace_bottom)) return true;
  }
  return false;
}

// The JBM line's label, over the marks, at the first place from the right
// end of the line that is inside the frame and clear of the line, the
// marks of wraps and the labels placed; a note names the line when there
// is none.
void put_trace_jbm_label(FILE* svg, const run_outcome& summary, int32_t taken,
                         const delay_axis& delays, placed_labels& placed,
                         trace_notes& notes) {
  const double y = delays.y(summary.jbm_delay);
  const label_text label =
      format_label("JBM delay %s ms", grouped_text(summary.jbm_delay).text);
  // From the label's end to its ground's left edge.
  const double reach = -label_ground(0, 0, true, label.text).left;
  const double first_end = trace_left + jbm_label_inset + reach;
  const double room = trace_right - jbm_label_inset - first_end;
  for (int32_t step = jbm_label_places; step >= 0; --step) {
    const double end = first_end + room * step / jbm_label_places;
    for (const double baseline : {y - jbm_label_above, y + jbm_label_below}) {
      const box ground = label_ground(end, baseline, true, label.text);
      if (ground.top <= trace_top || ground.bottom >= trace_bottom ||
          crosses(ground, trace_left, y - 1, trace_right, y + 1) ||
          meets_wraps(summary, taken, ground) || !place_label(placed, ground)) {
        continue;
      }
      put_boxed_label(svg, end, baseline, true, label.text);
      return;
    }
  }
  const label_text note = format_label(
      "The dashed line is the JBM delay, %s ms: no clear place for its label.",
      grouped_text(summary.jbm_delay).text);
  put_trace_note(svg, notes, note.text);
}

// What the marks cannot say: that there are none, or what a column holds.
void put_trace_notes(FILE* svg, const delay_envelope& envelope,
                     const run_facts& facts, trace_notes& notes) {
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
  const label_text count =
      taken % columns == 0 ? format_label("%s", grouped_text(fewest).text)
                           : format_label("%s or %s", grouped_text(fewest).text,
                                          grouped_text(fewest + 1).text);
  const label_text note = format_label(
      "Each column of pixels holds %s packets: a band over the middle 90 %% "
      "of their delays, pale lines on to the lowest and the highest.",
      count.text);
  put_trace_note(svg, notes, note.text);
}

}  // namespace

trace_contents contents_of(const run_outcome& summary,
                           const delay_envelope& envelope,
                           const run_facts& facts) {
  trace_contents contents{};
  contents.pooled = facts.taken > envelope.column_count;
  contents.jbm_line = facts.jbm_line;
  contents.wraps = wraps_marked(summary, facts.taken);
  column_spans tails;
  for (int32_t column = 0; column < envelope.column_count; ++column) {
    contents.lost = contents.lost || envelope.lost[column] > 0;
    if (envelope.highest[column] < 0) continue;
    if (contents.pooled && !contents.tails) {
      tails_of(envelope, column, band_ends_of(envelope, column), tails);
      contents.tails = tails.count > 0;
    }
    contents.on_time =
        contents.on_time || envelope.lowest[column] <= facts.late_above;
    contents.late =
        contents.late || envelope.highest[column] > facts.late_above;
  }
  return contents;
}

void put_trace(FILE* svg, const run_outcome& summary,
               const delay_envelope& envelope, const run_facts& facts,
               placed_labels& placed) {
  const trace_contents contents = contents_of(summary, envelope, facts);
  const delay_axis delays = delay_axis_of(summary, facts);
  put_trace_axes(svg, summary, delays, contents);
  trace_notes notes{};
  put_wraps(svg, summary, facts, notes);
  put_packet_axis(svg, facts.taken);

  const int32_t columns = envelope.column_count;
  const double column_width = columns > 0 ? trace_width / columns : 0.0;
  // Columns of several packets touch, as the spread they draw.
  const double mark_width =
      contents.pooled
          ? column_width
          : std::max(column_width * column_fill_share, min_mark_width);
  // Only pooled columns draw their bands from these.
  column_bands bands;
  if (contents.pooled) find_bands(envelope, bands);
  if (contents.tails) {
    const double tail_width = mark_width * tail_width_share;
    put_mark_path(svg, envelope, bands, facts, delays, tail_width,
                  {"on-time-tails", false, true});
    if (contents.late) {
      put_mark_path(svg, envelope, bands, facts, delays, tail_width,
                    {"late-tails", true, true});
    }
  }
  // Under the bands, so that a packet at the JBM delay shows over it.
  if (facts.jbm_line) put_trace_jbm(svg, summary, delays);
  put_mark_path(svg, envelope, bands, facts, delays, mark_width,
                {"on-time", false, false});
  if (contents.late) {
    put_mark_path(svg, envelope, bands, facts, delays, mark_width,
                  {"late", true, false});
  }
  put_strip_ticks(svg, envelope, mark_width, "lost", lost_colour,
                  loss_strip_top, [&envelope](int32_t column) {
                    return static_cast<double>(envelope.lost[column]);
                  });
  if (facts.jbm_line) {
    put_strip_ticks(svg, envelope, mark_width, "late-share", late_colour,
                    late_strip_top, [&](int32_t column) {
                      return column_count_above(envelope, column,
                                                facts.late_above);
                    });
  }
  const label_text frame =
      format_label(" fill=\"none\" stroke=\"%s\"", frame_colour);
  put_rectangle(svg, trace_left, trace_top, trace_width, trace_height,
                frame.text);
  if (facts.jbm_line) {
    put_trace_jbm_label(svg, summary, facts.taken, delays, placed, notes);
  }
  put_trace_notes(svg, envelope, facts, notes);
}

}  // namespace profile2pattern
