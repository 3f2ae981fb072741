// Tests the late-loss curve's steps, marks, notes and empty cases.
#include "plot/curve_panel.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "plot/panel_test_support.h"

namespace profile2pattern {

namespace {

// Of the ten packets -1 stands for a lost one, and with a JBM delay of 100 only the packet at 120
// is late: 1 of 10, so 10 %. The target is set to the same rate, so its label has to find a place
// clear of the curve and of the JBM delay's line.
TEST(PutCurveTest, StepsDownAtEachDelayAndMarksTheJbmDelayAndTheTarget) {
  static panel_run run;
  gather(run, {20, 40, 40, 60, 80, -1, 100, 120, 20, 40}, 100);
  run.summary.target_given = true;
  run.summary.target_late_loss_rate = 10.0f;
  legend_notes notes{};
  const std::string svg = bytes_written([&notes](FILE* file) {
    placed_labels placed{};
    put_curve(file, run.summary, run.histogram, run.facts, notes, placed);
  });
  const size_t path = svg.find("<path id=\"curve\"");
  ASSERT_NE(path, std::string::npos);
  // One step per delay that occurs, each down to the next rate.
  const std::string steps = svg.substr(path, svg.find("/>", path) - path);
  // The delays 20, 40, 60, 80, 100 and 120 give one H each; repeats of 20 and 40 share a step.
  EXPECT_EQ(std::count(steps.begin(), steps.end(), 'H'), 6);
  EXPECT_NE(svg.find(">JBM delay 100 ms: 10.000 % late</text>"),
            std::string::npos);
  EXPECT_NE(svg.find(">target 10.000 %</text>"), std::string::npos);
  // These are the three floor notes alone: a target off the axis, or one whose label found no
  // clear place, would add to them.
  ASSERT_EQ(notes.count, 3);
  EXPECT_STREQ(notes.lines[0].text,
               "One late packet is 10.000 % of those taken;");
  EXPECT_STREQ(notes.lines[2].text,
               "decade lower, and the curve drops off it at 120 ms.");
}

// One case for each branch that sets a note in put_curve_frame. The run is static, so it keeps its
// contents from case to case until gather is called on it again.
TEST(PutCurveTest, PutsANoteInPlaceOfACurveThatCannotBeDrawn) {
  const struct {
    std::vector<int32_t> values;
    const char* note;
  } cases[] = {
      {{}, ">no packet taken: no late-loss curve</text>"},
      {{-1, -1}, ">no packet arrived: no late-loss curve</text>"},
      {{0, 0, -1},
       ">every delay is 0 ms: no packet is late at any JBM delay</text>"},
  };
  for (const auto& c : cases) {
    static panel_run run;
    gather(run, c.values, 100);
    legend_notes notes{};
    const std::string svg = bytes_written([&notes](FILE* file) {
      placed_labels placed{};
      put_curve(file, run.summary, run.histogram, run.facts, notes, placed);
    });
    EXPECT_NE(svg.find(c.note), std::string::npos) << c.note;
    // put_curve returns before it builds the axes, so neither a path nor the floor notes, which
    // divide by the packet count, are written.
    EXPECT_EQ(svg.find("id=\"curve\""), std::string::npos);
    EXPECT_EQ(notes.count, 0);
  }
}

}  // namespace

}  // namespace profile2pattern
