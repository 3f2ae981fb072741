// Tests the R curve over the late-loss curve: its axis, its best delay, the
// run's point and label, and the note that names the best.
#include "plot/quality_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "plot/panel_test_support.h"

namespace profile2pattern {

namespace {

struct quality_run {
  panel_run run;
  loss_transitions transitions;
  quality_curve curve;
  quality_settings model;
  quality_rating rating;
};

// The run of values at jbm_delay (large: keep it static) with its quality.
void gather_quality(quality_run& q, const std::vector<int32_t>& values,
                    int32_t jbm_delay,
                    const codec_values& codec = default_codec) {
  gather(q.run, values, jbm_delay);
  clear_transitions(q.transitions);
  add_transition_values(q.transitions, values.data(), values.size());
  q.model = {codec, delay_class::standard, 0.0};
  trace_quality(q.run.histogram, q.transitions,
                static_cast<int32_t>(values.size()), q.model, q.curve);
  q.rating = rating_at(q.curve, jbm_delay, q.model);
  q.run.summary.quality_model = &q.model;
  q.run.summary.quality_trace = &q.curve;
  q.run.summary.quality = &q.rating;
}

TEST(PutQualityCurveTest, DrawsTheCurveMarksTheBestAndLabelsTheRun) {
  static quality_run q;
  gather_quality(q, {20, 40, 40, 60, 80, -1, 100, 120, 20, 40}, 100);
  const linear_ticks delays{0, 140, 0, 20, 8, 0};
  legend_notes notes{};
  const std::string svg = bytes_written([&notes, &delays](FILE* file) {
    placed_labels placed{};
    put_quality_curve(file, q.run.summary, delays, notes, placed);
  });
  EXPECT_NE(svg.find("<path id=\"rating\""), std::string::npos);
  EXPECT_NE(svg.find("<path id=\"best-rating\""), std::string::npos);
  EXPECT_NE(svg.find(">predicted R</text>"), std::string::npos);
  // R 48.5 at the run's delay takes the axis below 50, to 40.
  EXPECT_NE(svg.find(">R 48.54</text>"), std::string::npos);
  EXPECT_NE(svg.find(">40</text>"), std::string::npos);
  ASSERT_EQ(notes.count, 1);
  EXPECT_STREQ(notes.lines[0].text,
               "Orange: R (right axis); its best, 63.20, at 120 ms.");
}

// The R axis reaches down to the curve's lowest R over the delays shown,
// in steps of 10, so that the curve keeps its shape; below 0 it breaks off.
TEST(PutQualityCurveTest, TheAxisReachesTheCurvesLowestRating) {
  const struct {
    const char* name;
    std::vector<int32_t> values;
    int32_t jbm_delay;
    codec_values codec;
    bool with_run;
    linear_ticks delays;
    double low;
    int paths;  // pieces of the curve drawn
  } cases[] = {
      {"every R above 50 from the lowest delay",
       {20, 20, 20, 20, 20, 20, 20, 20, 20, 20,
        20, 20, 20, 20, 20, 20, 20, 20, 20, 21},
       21,
       default_codec,
       true,
       {20, 100, 20, 20, 5, 0},
       50,
       1},
      {"every packet late below 60 ms, no run",
       {60, 60, 60, 61},
       61,
       default_codec,
       false,
       {0, 100, 0, 20, 6, 0},
       10,
       1},
      {"a poor codec: below 0 where every packet is late",
       {60, 60, 60, 61},
       61,
       {60.0, 1.0},
       true,
       {0, 100, 0, 20, 6, 0},
       0,
       1},
  };
  for (const auto& c : cases) {
    static quality_run q;
    gather_quality(q, c.values, c.jbm_delay, c.codec);
    if (!c.with_run) q.run.summary.quality = nullptr;  // no pattern made
    const linear_ticks& delays = c.delays;
    legend_notes notes{};
    const std::string svg = bytes_written([&notes, &delays](FILE* file) {
      placed_labels placed{};
      put_quality_curve(file, q.run.summary, delays, notes, placed);
    });
    EXPECT_EQ(low_rating_of(q.curve, q.run.summary, delays), c.low) << c.name;
    const size_t path = svg.find("<path id=\"rating\"");
    ASSERT_NE(path, std::string::npos) << c.name;
    const std::string line = svg.substr(path, svg.find("/>", path) - path);
    EXPECT_EQ(std::count(line.begin(), line.end(), 'M'), c.paths) << c.name;
    EXPECT_EQ(svg.find(">R ") != std::string::npos, c.with_run) << c.name;
  }
}

}  // namespace

}  // namespace profile2pattern
