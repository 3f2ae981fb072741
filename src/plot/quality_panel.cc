// The predicted quality over the late-loss curve: the E-model's R at every
// JBM delay on a second axis, its best delay and the run's.
#include "plot/quality_panel.h"

#include <algorithm>
#include <cmath>

#include "plot/svg_writer.h"

namespace profile2pattern {

namespace {

// Okabe and Ito's orange, which no other mark of the picture has.
constexpr const char* rating_colour = "#E69F00";

// The most ticks on the R axis, and the least step between them.
constexpr int32_t rating_ticks = 6;
constexpr double min_rating_step = 5.0;

// The lowest rating shown is a multiple of this.
constexpr double rating_floor_step = 10.0;

// The axis' title, read from the bottom up, this far right of the frame.
constexpr double rating_title_offset = 42.0;

// The best delay's diamond reaches this far from its centre; the run's
// point is a circle of this radius, labelled this far to its left.
constexpr double best_mark_reach = 6.0;
constexpr double run_point_radius = 4.0;
constexpr double run_label_gap = 8.0;

struct rating_axes {
  const linear_ticks* delays;
  double low;
  double x(double delay) const {
    return scale(delay, delays->low, delays->high, curve_left, curve_right);
  }
  double y(double rating) const {
    return scale(rating, low, high_rating, curve_bottom, curve_top);
  }
};

// The delays of the axis that a profile's delays can be: 0 to max_delay.
int32_t first_shown(const linear_ticks& delays) {
  return std::clamp(static_cast<int32_t>(std::ceil(delays.low)), 0, max_delay);
}

int32_t last_shown(const linear_ticks& delays) {
  return std::clamp(static_cast<int32_t>(std::floor(delays.high)), 0,
                    max_delay);
}

bool on_axis(const rating_axes& axes, int32_t delay) {
  return delay >= axes.delays->low && delay <= axes.delays->high;
}

void put_rating_axis(FILE* svg, const rating_axes& axes) {
  const label_text tick = format_label(" stroke=\"%s\"", frame_colour);
  const linear_ticks ratings =
      ticks_inside(axes.low, high_rating, rating_ticks, min_rating_step);
  for (int32_t k = 0; k < ratings.count; ++k) {
    const double rating = ratings.first + k * ratings.step;
    const double y = axes.y(rating);
    put_line(svg, curve_right, y, curve_right + tick_length, y, tick.text);
    put_label(svg, curve_right + label_gap, y + digit_half_height,
              " text-anchor=\"start\"",
              tick_text(rating, ratings.decimals).text);
  }
  std::fprintf(svg,
               "<text transform=\"translate(%s %s) rotate(-90)\" "
               "text-anchor=\"middle\" font-size=\"14\" fill=\"%s\">"
               "predicted R</text>\n",
               coordinate(curve_right + rating_title_offset).text,
               coordinate(curve_top + curve_height / 2).text, rating_colour);
}

// The curve where it is on the axis: a rating below it breaks the line.
void put_rating_path(FILE* svg, const quality_curve& curve,
                     const rating_axes& axes) {
  std::fprintf(svg,
               "<path id=\"rating\" fill=\"none\" stroke=\"%s\" "
               "stroke-width=\"2\" d=\"",
               rating_colour);
  bool drawing = false;
  for (int32_t delay = first_shown(*axes.delays);
       delay <= last_shown(*axes.delays); ++delay) {
    const double rating = curve.ratings[delay];
    if (rating < axes.low) {
      drawing = false;
      continue;
    }
    std::fprintf(svg, "%s%s %s", drawing ? "L" : "M",
                 coordinate(axes.x(delay)).text,
                 coordinate(axes.y(rating)).text);
    drawing = true;
  }
  put(svg, "\"/>\n");
}

// Whether b meets the curve, a line 2 px wide.
bool meets_rating_curve(const quality_curve& curve, const rating_axes& axes,
                        const box& b) {
  const linear_ticks& delays = *axes.delays;
  const double span = delays.high - delays.low;
  const auto delay_at = [&](double x) {
    return delays.low + (x - curve_left) / curve_width * span;
  };
  const int32_t first =
      std::max(first_shown(delays),
               static_cast<int32_t>(std::floor(delay_at(b.left - 1))));
  const int32_t last =
      std::min(last_shown(delays),
               static_cast<int32_t>(std::ceil(delay_at(b.right + 1))));
  for (int32_t delay = first; delay <= last; ++delay) {
    const double y = axes.y(curve.ratings[delay]);
    if (y >= b.top - 1 && y <= b.bottom + 1) return true;
  }
  return false;
}

// A diamond at the best delay, on the curve.
void put_best_mark(FILE* svg, const quality_curve& curve,
                   const rating_axes& axes) {
  const double x = axes.x(curve.best_delay);
  const double y = axes.y(curve.ratings[curve.best_delay]);
  std::fprintf(svg,
               "<path id=\"best-rating\" fill=\"%s\" stroke=\"%s\" d=\"M%s "
               "%sL%s %sL%s %sL%s %sZ\"/>\n",
               paper_colour, rating_colour, coordinate(x).text,
               coordinate(y - best_mark_reach).text,
               coordinate(x + best_mark_reach).text, coordinate(y).text,
               coordinate(x).text, coordinate(y + best_mark_reach).text,
               coordinate(x - best_mark_reach).text, coordinate(y).text);
}

// The run's point on the curve, and its R beside it at the first place,
// above or below, left or right, that is inside the frame and clear of the
// curve and of the labels placed.
void put_run_point(FILE* svg, const run_outcome& summary,
                   const rating_axes& axes, placed_labels& placed) {
  const double x = axes.x(summary.jbm_delay);
  const double y = axes.y(summary.quality->r);
  std::fprintf(svg, "<circle cx=\"%s\" cy=\"%s\" r=\"%s\" fill=\"%s\"/>\n",
               coordinate(x).text, coordinate(y).text,
               coordinate(run_point_radius).text, rating_colour);
  const label_text label =
      format_label("R %s", fixed_text(summary.quality->r, 2).text);
  const double width = -label_ground(0, 0, false, label.text).left;
  const double ends[] = {x - run_label_gap, x + run_label_gap + width};
  const double baselines[] = {y - run_label_gap, y + run_label_gap + 10.0};
  for (const double baseline : baselines) {
    for (const double end : ends) {
      const box ground = label_ground(end, baseline, false, label.text);
      if (ground.left < curve_left || ground.right > curve_right ||
          ground.top < curve_top || ground.bottom > curve_bottom ||
          meets_rating_curve(*summary.quality_trace, axes, ground) ||
          !place_label(placed, ground)) {
        continue;
      }
      put_boxed_label(svg, end, baseline, false, label.text);
      return;
    }
  }
}

}  // namespace

double low_rating_of(const quality_curve& curve, const run_outcome& summary,
                     const linear_ticks& delays) {
  double lowest = curve.ratings[curve.best_delay];
  for (int32_t delay = first_shown(delays); delay <= last_shown(delays);
       ++delay) {
    lowest = std::min(lowest, curve.ratings[delay]);
  }
  if (summary.quality != nullptr) lowest = std::min(lowest, summary.quality->r);
  const double floor =
      std::floor(lowest / rating_floor_step) * rating_floor_step;
  return std::clamp(floor, 0.0, default_low_rating);
}

void put_quality_curve(FILE* svg, const run_outcome& summary,
                       const linear_ticks& delays, legend_notes& notes,
                       placed_labels& placed) {
  const quality_curve& curve = *summary.quality_trace;
  const rating_axes axes{&delays, low_rating_of(curve, summary, delays)};
  put_rating_axis(svg, axes);
  put_rating_path(svg, curve, axes);
  if (on_axis(axes, curve.best_delay)) put_best_mark(svg, curve, axes);
  if (summary.quality != nullptr && on_axis(axes, summary.jbm_delay)) {
    put_run_point(svg, summary, axes, placed);
  }
  const label_text best =
      format_label("Orange: R (right axis); its best, %s, at %s ms.",
                   fixed_text(curve.ratings[curve.best_delay], 2).text,
                   grouped_text(curve.best_delay).text);
  add_note(notes, best.text);
}

}  // namespace profile2pattern
