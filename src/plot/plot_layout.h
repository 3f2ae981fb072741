// The picture's layout: places, colours, scales, and a run's facts.
#ifndef PROFILE2PATTERN_PLOT_PLOT_LAYOUT_H_
#define PROFILE2PATTERN_PLOT_PLOT_LAYOUT_H_

#include <cstdint>
#include <cstdio>

#include "report/run_outcome.h"
#include "stats/delay_domain.h"
#include "stats/delay_envelope.h"
#include "text/number_text.h"

namespace profile2pattern {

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
constexpr double label_font_size = 13.0;
constexpr double regular_advance = 7.2;
constexpr double bold_advance = 8.0;

// The key to the trace's marks, in a row under the title.
constexpr double key_baseline = 54.0;

// The strips of the shares lost and late above the trace, the trace, and
// its notes below.
constexpr double trace_left = 80.0;
constexpr double trace_width = envelope_columns;
constexpr double trace_right = trace_left + trace_width;
constexpr double loss_strip_top = 60.0;
constexpr double late_strip_top = 76.0;
constexpr double strip_height = 12.0;
constexpr double trace_top = 96.0;
constexpr double trace_height = 292.0;
constexpr double trace_bottom = trace_top + trace_height;
constexpr double trace_note_baseline = 444.0;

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
constexpr double legend_bottom_limit = 790.0;
constexpr double legend_value_left = 892.0;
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

// The picture keeps its labels this far inside its edges.
constexpr double picture_margin = 16.0;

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

// Maps value on an axis from low to high onto the px from start to end;
// an empty axis (high not above low) maps everything to start.
double scale(double value, double low, double high, double start, double end);

// How far a delay axis over span ms reaches past its largest delay, so that
// no mark sits on the frame.
double headroom(double span);

// A share of processed_count in percent; 0 when nothing was processed.
double percent(uint64_t count, int32_t processed_count);

// count's share of processed_count in percent as every label writes it
// (see percent_number): as the report prints it, from the same double, down
// to 0.01 %, and with the digits a smaller share needs.
number_text percent_text(uint64_t count, int32_t processed_count);

// What the picture derives from the run before it draws.
struct run_facts {
  int32_t taken;     // the packets on the trace
  uint64_t arrived;  // entries with a delay
  int32_t lowest;    // their lowest and highest delay, or -1
  int32_t highest;
  bool jbm_line;       // the JBM delay is one a packet could have
  int32_t late_above;  // delays above this are late; max_delay: none are
};

// The facts of the run that summary, envelope and histogram describe.
run_facts facts_of(const run_outcome& summary, const delay_envelope& envelope,
                   const delay_histogram& histogram);

// A rectangle in px: left < right, top < bottom.
struct box {
  double left, top, right, bottom;
};

// Whether a and b share more than an edge.
bool boxes_meet(const box& a, const box& b);

// Whether the segment from (x1, y1) to (x2, y2) passes through b.
bool crosses(const box& b, double x1, double y1, double x2, double y2);

// Where a text's glyphs reach, at least: its characters at the advance of
// its font (regular_advance or bold_advance at 13 px, scaled to size) from
// x by anchor, and from 0.8 of size above its baseline to 0.25 below.
enum class anchor { start, middle, end };
box text_box(double x, double y, anchor at, double size, bool bold,
             const char* text);

// The white box put_boxed_label lays under a label that ends at x.
box label_ground(double x, double y, bool bold, const char* text);

// The boxes of the labels placed so far, which later ones keep clear of.
constexpr int32_t max_placed_labels = 32;
struct placed_labels {
  box boxes[max_placed_labels];
  int32_t count;
};

// Whether b is clear of every label in placed and, when there is room to
// remember it, adds it; returns false (adding nothing) when b meets one or
// placed is full, so that the label is left out rather than drawn across.
bool place_label(placed_labels& placed, const box& b);

// A label at 13 px that ends at x, on a white box that keeps it readable
// over the marks beneath.
void put_boxed_label(FILE* svg, double x, double y, bool bold,
                     const char* text);

// An axis' title at the picture's left edge, read from the bottom up, with
// its middle at y.
void put_vertical_title(FILE* svg, double y, const char* title);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_PLOT_PLOT_LAYOUT_H_
