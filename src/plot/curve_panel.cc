// The late-loss curve on a log axis, with the JBM delay and the target.
#include "plot/curve_panel.h"

#include <algorithm>
#include <cmath>

#include "plot/axis_ticks.h"
#include "plot/quality_panel.h"
#include "plot/svg_writer.h"

namespace profile2pattern {

namespace {

// The most ticks on the delay axis, and decade labels on the rate axis.
constexpr int32_t curve_delay_ticks = 9;
constexpr int32_t rate_decade_labels = 12;

// Minor ticks at 2 to 9 times a decade when decades are this many px apart,
// reaching this far into the frame.
constexpr double min_minor_tick_decade = 40.0;
constexpr double minor_tick_length = 4.0;

// The target's label sits this far inside the frame and above its line, or
// this far below it.
constexpr double target_label_inset = 6.0;
constexpr double target_label_below = 16.0;

// The curve's two axes: delays across, rates in percent up a log scale.
struct curve_axes {
  linear_ticks delays;
  decade_ticks decades;
  int32_t first_delay;     // the axis' first delay, where the curve starts
  uint64_t late_at_first;  // the packets later than first_delay
  double x(double delay) const {
    return scale(delay, delays.low, delays.high, curve_left, curve_right);
  }
  double y(double rate) const {
    return scale(std::log10(rate), decades.low_exponent, decades.high_exponent,
                 curve_bottom, curve_top);
  }
};

bool target_shown(const run_outcome& summary) {
  const double target = summary.target_late_loss_rate;
  return summary.target_given && target > 0.0 && std::isfinite(target);
}

curve_axes axes_of(const run_outcome& summary, const delay_histogram& histogram,
                   const run_facts& facts) {
  // From the last delay at which every arrived packet is late, to a little
  // past the largest, where the curve drops.
  double low_delay = std::max(facts.lowest - 1, 0);
  double high_delay = facts.highest;
  if (facts.jbm_line) {
    low_delay = std::min<double>(low_delay, summary.jbm_delay);
    high_delay = std::max<double>(high_delay, summary.jbm_delay);
  }
  curve_axes axes{};
  axes.delays =
      ticks_around(low_delay, high_delay + headroom(high_delay - low_delay),
                   curve_delay_ticks, 1);
  axes.first_delay = static_cast<int32_t>(axes.delays.low);
  for (int32_t delay = axes.first_delay + 1; delay <= max_delay; ++delay) {
    axes.late_at_first += histogram.counts[delay];
  }
  // A rate of 0 has no place on a log axis: the floor is a decade below
  // one late packet, and the curve drops off it after the largest delay.
  const int32_t processed = summary.processed_count;
  const double one_packet = 100.0 / processed;
  double top_rate = percent(axes.late_at_first, processed);
  const double target = summary.target_late_loss_rate;
  if (target_shown(summary) && target <= 100.0) {
    top_rate = std::max(top_rate, target);
  }
  axes.decades = decades_around(power_of_ten(decade_of(one_packet) - 1),
                                top_rate, rate_decade_labels);
  return axes;
}

// A rate in percent, as the log axis labels every decade: a power of ten.
void put_decade_label(FILE* svg, double x, double y, int32_t exponent) {
  std::fprintf(svg,
               "<text x=\"%s\" y=\"%s\" text-anchor=\"end\">10<tspan "
               "dy=\"-6\" font-size=\"10\">%s%s</tspan></text>\n",
               coordinate(x).text, coordinate(y).text,
               exponent < 0 ? "&#x2212;" : "",
               integer_text(exponent < 0 ? -int64_t{exponent} : exponent).text);
}

void put_rate_axis(FILE* svg, const curve_axes& axes, const char* grid,
                   const char* tick) {
  const decade_ticks& decades = axes.decades;
  const double decade_height =
      curve_height / (decades.high_exponent - decades.low_exponent);
  for (int32_t exponent = decades.low_exponent;
       exponent <= decades.high_exponent; ++exponent) {
    const double y = axes.y(power_of_ten(exponent));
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
      put_line(svg, curve_left, minor_y, curve_left + minor_tick_length,
               minor_y, tick);
    }
  }
}

void put_delay_axis(FILE* svg, const curve_axes& axes, const char* grid,
                    const char* tick) {
  const linear_ticks& delays = axes.delays;
  for (int32_t k = 0; k < delays.count; ++k) {
    const double delay = delays.first + k * delays.step;
    const double x = axes.x(delay);
    if (k > 0 && k + 1 < delays.count) {
      put_line(svg, x, curve_top, x, curve_bottom, grid);
    }
    put_line(svg, x, curve_bottom, x, curve_bottom + tick_length, tick);
    put_label(svg, x, curve_bottom + below_axis_baseline,
              " text-anchor=\"middle\"",
              tick_text(delay, delays.decimals).text);
  }
}

// The packets later than delay.
uint64_t late_after(const delay_histogram& histogram, int32_t delay) {
  uint64_t late = 0;
  for (int32_t d = std::max(delay + 1, 0); d <= max_delay; ++d) {
    late += histogram.counts[d];
  }
  return late;
}

// Where the curve and the JBM delay's marks are drawn, which labels inside
// the frame keep clear of.
struct curve_marks {
  const curve_axes* axes;
  const delay_histogram* histogram;
  int32_t processed;
  int32_t highest;  // the largest delay, where the curve drops
  bool jbm_line;
  double jbm_x;
  double jbm_y;  // the JBM point's height, or below the frame: none
};

// The px of the curve's rate at delays above delay: the floor once none is.
double curve_y(const curve_marks& marks, int32_t delay) {
  const uint64_t late = late_after(*marks.histogram, delay);
  return late > 0 ? marks.axes->y(percent(late, marks.processed))
                  : curve_bottom;
}

// Whether b meets the curve (a step line 2 px wide), the JBM line or the
// JBM point.
bool meets_marks(const curve_marks& marks, const box& b) {
  const curve_axes& axes = *marks.axes;
  const double span = axes.delays.high - axes.delays.low;
  const auto delay_at = [&](double x) {
    return axes.delays.low + (x - curve_left) / curve_width * span;
  };
  const double low = std::max<double>(delay_at(b.left - 1), axes.first_delay);
  const double high = std::min<double>(delay_at(b.right + 1), marks.highest);
  if (low <= high) {
    // Falling from left to right: its top at the left, its foot at the right.
    const double top =
        curve_y(marks, static_cast<int32_t>(std::floor(low)) - 1);
    const double foot = curve_y(marks, static_cast<int32_t>(std::ceil(high)));
    if (top - 1 <= b.bottom && b.top <= foot + 1) return true;
  }
  if (marks.jbm_line &&
      crosses(b, marks.jbm_x - 1, curve_top, marks.jbm_x + 1, curve_bottom)) {
    return true;
  }
  const box point{marks.jbm_x - 4, marks.jbm_y - 4, marks.jbm_x + 4,
                  marks.jbm_y + 4};
  return boxes_meet(point, b);
}

// The target's line, under the curve.
void put_target_line(FILE* svg, const curve_axes& axes, double target) {
  const double y = axes.y(target);
  const label_text attributes = format_label(
      " id=\"target\" stroke=\"%s\" stroke-width=\"2\" "
      "stroke-dasharray=\"2 3\"",
      target_colour);
  put_line(svg, curve_left, y, curve_right, y, attributes.text);
}

// The target's label over its line, at the first place, from the right
// end, that is inside the frame and clear of every mark and label.
bool put_target_label(FILE* svg, const curve_marks& marks, double target,
                      placed_labels& placed) {
  const double y = marks.axes->y(target);
  const label_text label =
      format_label("target %s %%", percent_number(target).text);
  // From the label's end to its ground's left edge.
  const double reach = -label_ground(0, 0, false, label.text).left;
  const double ends[] = {curve_right - target_label_inset,
                         curve_left + target_label_inset + reach,
                         (curve_left + curve_right + reach) / 2};
  const double baselines[] = {y - target_label_inset, y + target_label_below};
  for (const double baseline : baselines) {
    for (const double end : ends) {
      const box ground = label_ground(end, baseline, false, label.text);
      if (ground.top <= curve_top || ground.bottom >= curve_bottom ||
          crosses(ground, curve_left, y - 1, curve_right, y + 1) ||
          meets_marks(marks, ground) || !place_label(placed, ground)) {
        continue;
      }
      put_boxed_label(svg, end, baseline, false, label.text);
      return true;
    }
  }
  return false;
}

// Steps: the rate at d holds for JBM delays from d up to d + 1.
void put_curve_path(FILE* svg, const delay_histogram& histogram,
                    const run_facts& facts, int32_t processed,
                    const curve_axes& axes) {
  std::fprintf(svg,
               "<path id=\"curve\" fill=\"none\" stroke=\"%s\" "
               "stroke-width=\"2\" d=\"M%s %s",
               curve_colour, coordinate(axes.x(axes.first_delay)).text,
               coordinate(axes.y(percent(axes.late_at_first, processed))).text);
  uint64_t late = axes.late_at_first;
  for (int32_t delay = axes.first_delay + 1; delay <= facts.highest; ++delay) {
    if (histogram.counts[delay] == 0) continue;
    late -= histogram.counts[delay];
    const double y = late > 0 ? axes.y(percent(late, processed)) : curve_bottom;
    std::fprintf(svg, "H%sV%s", coordinate(axes.x(delay)).text,
                 coordinate(y).text);
  }
  put(svg, "\"/>\n");
}

// The JBM delay's line across the curve and its point on it, under the
// curve; returns where they are.
curve_marks put_curve_jbm(FILE* svg, const run_outcome& summary,
                          const delay_histogram& histogram,
                          const run_facts& facts, const curve_axes& axes) {
  curve_marks marks{
      &axes,          &histogram, summary.processed_count,        facts.highest,
      facts.jbm_line, 0.0,        curve_bottom + 2 * curve_height};
  if (!facts.jbm_line) return marks;
  marks.jbm_x = axes.x(summary.jbm_delay);
  const label_text attributes = format_label(
      " id=\"curve-jbm\" stroke=\"%s\" stroke-width=\"2\" "
      "stroke-dasharray=\"8 4\"",
      jbm_colour);
  put_line(svg, marks.jbm_x, curve_top, marks.jbm_x, curve_bottom,
           attributes.text);
  const uint64_t late = late_after(histogram, summary.jbm_delay);
  if (late == 0) return marks;
  marks.jbm_y = axes.y(percent(late, summary.processed_count));
  std::fprintf(svg, "<circle cx=\"%s\" cy=\"%s\" r=\"4\" fill=\"%s\"/>\n",
               coordinate(marks.jbm_x).text, coordinate(marks.jbm_y).text,
               jbm_colour);
  return marks;
}

// The JBM delay's label above the frame, over its line as far as the
// frame's width allows.
void put_curve_jbm_label(FILE* svg, const run_outcome& summary,
                         const curve_marks& marks, placed_labels& placed) {
  const uint64_t late = late_after(*marks.histogram, summary.jbm_delay);
  const label_text label =
      late > 0 ? format_label("JBM delay %s ms: %s %% late",
                              grouped_text(summary.jbm_delay).text,
                              percent_text(late, marks.processed).text)
               : format_label("JBM delay %s ms: no packet late",
                              grouped_text(summary.jbm_delay).text);
  const double y = curve_top - label_gap;
  const double half_width =
      text_box(0, y, anchor::middle, label_font_size, true, label.text).right;
  const double x = std::clamp(marks.jbm_x, curve_left + half_width,
                              curve_right - half_width);
  if (!place_label(placed, text_box(x, y, anchor::middle, label_font_size, true,
                                    label.text))) {
    return;
  }
  put_label(svg, x, y, " text-anchor=\"middle\" font-weight=\"bold\"",
            label.text);
}

// The curve's frame and titles, and a note in place of the curve when
// there is none; returns false then.
bool put_curve_frame(FILE* svg, const run_outcome& summary,
                     const run_facts& facts) {
  const label_text frame =
      format_label(" fill=\"none\" stroke=\"%s\"", frame_colour);
  put_rectangle(svg, curve_left, curve_top, curve_width, curve_height,
                frame.text);
  put_vertical_title(svg, curve_top + curve_height / 2, "late loss (%)");
  put_label(svg, curve_left + curve_width / 2, curve_bottom + axis_title_gap,
            " text-anchor=\"middle\" font-size=\"14\"", "JBM delay (ms)");
  const char* empty_note = nullptr;
  if (summary.processed_count <= 0) {
    empty_note = "no packet taken: no late-loss curve";
  } else if (facts.arrived == 0) {
    empty_note = "no packet arrived: no late-loss curve";
  } else if (facts.highest == 0) {
    empty_note = "every delay is 0 ms: no packet is late at any JBM delay";
  }
  if (empty_note == nullptr) return true;
  put_label(svg, curve_left + curve_width / 2, curve_top + curve_height / 2,
            " text-anchor=\"middle\" font-size=\"16\"", empty_note);
  return false;
}

// What the log axis' floor means, for the legend.
void add_floor_notes(legend_notes& notes, int32_t processed, int32_t highest) {
  const label_text one =
      format_label("One late packet is %s %% of those taken;",
                   percent_number(100.0 / processed).text);
  add_note(notes, one.text);
  add_note(notes, "a rate of 0 has no place on the log axis: it ends a");
  const label_text drop =
      format_label("decade lower, and the curve drops off it at %s ms.",
                   grouped_text(highest).text);
  add_note(notes, drop.text);
}

}  // namespace

void put_curve(FILE* svg, const run_outcome& summary,
               const delay_histogram& histogram, const run_facts& facts,
               legend_notes& notes, placed_labels& placed) {
  if (!put_curve_frame(svg, summary, facts)) return;
  const curve_axes axes = axes_of(summary, histogram, facts);
  const label_text grid = format_label(" stroke=\"%s\"", grid_colour);
  const label_text tick = format_label(" stroke=\"%s\"", frame_colour);
  put_rate_axis(svg, axes, grid.text, tick.text);
  put_delay_axis(svg, axes, grid.text, tick.text);
  const double target = summary.target_late_loss_rate;
  bool target_on_axis = false;
  if (target_shown(summary)) {
    const double exponent = std::log10(target);
    target_on_axis = exponent >= axes.decades.low_exponent &&
                     exponent <= axes.decades.high_exponent;
    if (target_on_axis) {
      put_target_line(svg, axes, target);
    } else {
      add_note(notes, "The target lies off the rate axis.");
    }
  }
  const curve_marks marks = put_curve_jbm(svg, summary, histogram, facts, axes);
  put_curve_path(svg, histogram, facts, summary.processed_count, axes);
  if (facts.jbm_line) put_curve_jbm_label(svg, summary, marks, placed);
  if (target_on_axis && !put_target_label(svg, marks, target, placed)) {
    add_note(notes, "The dotted line is the target: no clear place for");
    add_note(notes, "its label.");
  }
  add_floor_notes(notes, summary.processed_count, facts.highest);
  if (summary.quality_trace != nullptr) {
    put_quality_curve(svg, summary, axes.delays, notes, placed);
  }
}

}  // namespace profile2pattern
