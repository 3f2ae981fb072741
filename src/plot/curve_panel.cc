// The late-loss curve: the share of packets later than each JBM delay, on a
// log axis, with the JBM delay used and the target marked.
#include "plot/curve_panel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "plot/axis_ticks.h"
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

// The target's label sits this far inside the frame's right edge and above
// its line.
constexpr double target_label_inset = 6.0;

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

// A rate in percent, as a log axis labels its decades: 0.001 to 100 as
// decimals, smaller ones as powers of ten.
void put_decade_label(FILE* svg, double x, double y, int32_t exponent) {
  std::fprintf(svg, "<text x=\"%s\" y=\"%s\" text-anchor=\"end\">",
               coordinate(x).text, coordinate(y).text);
  if (exponent >= -3) {
    put(svg, fixed_text(power_of_ten(exponent), std::max(-exponent, 0)).text);
  } else {
    std::fprintf(svg, "10<tspan dy=\"-6\" font-size=\"10\">&#x2212;%s</tspan>",
                 integer_text(-int64_t{exponent}).text);
  }
  put(svg, "</text>\n");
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
              fixed_text(delay, delays.decimals).text);
  }
}

void put_target(FILE* svg, const run_outcome& summary, const curve_axes& axes,
                legend_notes& notes) {
  const double target = summary.target_late_loss_rate;
  const double exponent = std::log10(target);
  if (exponent < axes.decades.low_exponent ||
      exponent > axes.decades.high_exponent) {
    add_note(notes, "The target lies off the rate axis.");
    return;
  }
  const double y = axes.y(target);
  const label_text attributes = format_label(
      " id=\"target\" stroke=\"%s\" stroke-width=\"2\" "
      "stroke-dasharray=\"2 3\"",
      target_colour);
  put_line(svg, curve_left, y, curve_right, y, attributes.text);
  const label_text label =
      format_label("target %s %%", significant_text(target, 6).text);
  put_boxed_label(svg, curve_right - target_label_inset, y - target_label_inset,
                  false, label.text);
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

// The JBM delay's line across the curve, its point on it, and its label.
void put_curve_jbm(FILE* svg, const run_outcome& summary,
                   const delay_histogram& histogram, const curve_axes& axes) {
  const double x = axes.x(summary.jbm_delay);
  const label_text attributes = format_label(
      " id=\"curve-jbm\" stroke=\"%s\" stroke-width=\"2\" "
      "stroke-dasharray=\"8 4\"",
      jbm_colour);
  put_line(svg, x, curve_top, x, curve_bottom, attributes.text);
  uint64_t late_at_jbm = 0;
  for (int32_t delay = summary.jbm_delay + 1; delay <= max_delay; ++delay) {
    late_at_jbm += histogram.counts[delay];
  }
  const int32_t processed = summary.processed_count;
  label_text label;
  if (late_at_jbm > 0) {
    std::fprintf(svg, "<circle cx=\"%s\" cy=\"%s\" r=\"4\" fill=\"%s\"/>\n",
                 coordinate(x).text,
                 coordinate(axes.y(percent(late_at_jbm, processed))).text,
                 jbm_colour);
    label = format_label("JBM delay %s ms: %s %% late",
                         integer_text(summary.jbm_delay).text,
                         percent_text(late_at_jbm, processed).text);
  } else {
    label = format_label("JBM delay %s ms: no packet late",
                         integer_text(summary.jbm_delay).text);
  }
  // Above the frame, over the line, as far as the frame's width allows.
  const double half_width =
      static_cast<double>(std::strlen(label.text)) * bold_advance / 2;
  const double label_x =
      std::clamp(x, curve_left + half_width, curve_right - half_width);
  put_label(svg, label_x, curve_top - label_gap,
            " text-anchor=\"middle\" font-weight=\"bold\"", label.text);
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

}  // namespace

void put_curve(FILE* svg, const run_outcome& summary,
               const delay_histogram& histogram, const run_facts& facts,
               legend_notes& notes) {
  if (!put_curve_frame(svg, summary, facts)) return;
  const curve_axes axes = axes_of(summary, histogram, facts);
  const label_text grid = format_label(" stroke=\"%s\"", grid_colour);
  const label_text tick = format_label(" stroke=\"%s\"", frame_colour);
  put_rate_axis(svg, axes, grid.text, tick.text);
  put_delay_axis(svg, axes, grid.text, tick.text);
  if (target_shown(summary)) put_target(svg, summary, axes, notes);
  put_curve_path(svg, histogram, facts, summary.processed_count, axes);
  if (facts.jbm_line) put_curve_jbm(svg, summary, histogram, axes);

  const int32_t processed = summary.processed_count;
  add_note(notes, "A rate of 0 has no place on the log axis: the curve");
  add_note(notes, "drops off its floor, a decade below one late packet");
  const label_text note =
      format_label("(%s %%), at the largest delay, %s ms.",
                   significant_text(100.0 / processed, 3).text,
                   integer_text(facts.highest).text);
  add_note(notes, note.text);
}

}  // namespace profile2pattern
