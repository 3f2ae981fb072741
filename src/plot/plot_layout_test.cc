// Tests the layout's scales, a run's facts, and label boxes and places.
#include "plot/plot_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_file.h"

namespace profile2pattern {

namespace {

// Checks the layout's arithmetic against numbers worked out by hand: axis mapping, percentages,
// the facts drawn from a histogram, label boxes and the bytes of two labels. The functions under
// test keep no state of their own. The labels already placed live in a placed_labels that the
// caller passes on, so the order of those calls decides which label is kept.
TEST(ScaleTest, MapsAnAxisOntoItsPixelsAndAnEmptyOneOntoItsStart) {
  // Start lies below end in the picture, since y grows downwards: 388 + 0.5 * (96 - 388) = 242,
  // the trace's middle.
  EXPECT_DOUBLE_EQ(scale(50, 0, 100, trace_bottom, trace_top),
                   trace_top + trace_height / 2);
  EXPECT_DOUBLE_EQ(scale(0, 0, 100, 80, 700), 80);
  // Equal ends would divide by zero, and reversed ones would turn the axis round; both give the
  // start instead.
  EXPECT_DOUBLE_EQ(scale(7, 5, 5, 80, 700), 80);
  EXPECT_DOUBLE_EQ(scale(7, 9, 5, 80, 700), 80);
  // 4 % of 10 ms is 0.4 ms, so the floor of 1 ms holds; 4 % of 1000 ms is 40 ms.
  EXPECT_DOUBLE_EQ(headroom(10), 1.0);
  EXPECT_DOUBLE_EQ(headroom(1000), 40.0);
}

TEST(PercentTest, RoundsAsTheReportDoes) {
  EXPECT_STREQ(percent_text(1, 64).text, "1.562");
  EXPECT_STREQ(percent_text(5, 0).text, "0.000");
  EXPECT_DOUBLE_EQ(percent(3, 4), 75.0);
}

TEST(FactsOfTest, FindsTheDelaysAndWhetherTheJbmLineIsDrawn) {
  static delay_envelope envelope;
  static delay_histogram histogram;
  // The 6 becomes facts.taken although no entry is added; arrived is summed from the histogram, 2
  // + 3 = 5.
  start_envelope(envelope, 6);
  histogram = delay_histogram{};
  histogram.counts[20] = 2;
  histogram.counts[90] = 3;
  struct jbm_case {
    int32_t jbm_delay;
    bool pattern_made;
    bool jbm_line;
    int32_t late_above;
  };
  // The line needs a pattern and a delay from 0 to max_delay. Without it late_above falls back to
  // max_delay, above which no counted delay lies.
  const jbm_case cases[] = {
      {50, true, true, 50},
      {0, false, false, max_delay},
      {-5, true, false, max_delay},
      {max_delay, true, true, max_delay},
      {max_delay + 1, true, false, max_delay},
  };
  for (const jbm_case& c : cases) {
    run_outcome summary{};
    summary.jbm_delay = c.jbm_delay;
    summary.pattern_made = c.pattern_made;
    const run_facts facts = facts_of(summary, envelope, histogram);
    EXPECT_EQ(facts.taken, 6);
    EXPECT_EQ(facts.arrived, 5u);
    EXPECT_EQ(facts.lowest, 20);
    EXPECT_EQ(facts.highest, 90);
    EXPECT_EQ(facts.jbm_line, c.jbm_line) << c.jbm_delay;
    EXPECT_EQ(facts.late_above, c.late_above) << c.jbm_delay;
  }
  histogram = delay_histogram{};
  const run_facts none = facts_of(run_outcome{}, envelope, histogram);
  EXPECT_EQ(none.lowest, -1);
  EXPECT_EQ(none.highest, -1);
}

TEST(LabelBoxTest, MeasuresTextByItsAnchorAndLeavesOutLabelsThatMeet) {
  // 4 characters of 7.2 px at 13 px; bold 8 px; twice as wide at 26 px.
  const box start = text_box(100, 50, anchor::start, 13, false, "abcd");
  EXPECT_DOUBLE_EQ(start.left, 100);
  EXPECT_DOUBLE_EQ(start.right, 128.8);
  EXPECT_DOUBLE_EQ(start.top, 50 - 10.4);
  EXPECT_DOUBLE_EQ(start.bottom, 50 + 3.25);
  // Bold: 4 * 8 = 32 px, half of it to the left of 100.
  EXPECT_DOUBLE_EQ(text_box(100, 50, anchor::middle, 13, true, "abcd").left,
                   84);
  EXPECT_DOUBLE_EQ(text_box(100, 50, anchor::end, 26, false, "abcd").left,
                   100 - 57.6);
  placed_labels placed{};
  EXPECT_TRUE(place_label(placed, start));
  EXPECT_FALSE(place_label(placed, {120, 45, 160, 60}));
  // Touching edges do not meet.
  EXPECT_TRUE(place_label(placed, {128.8, 45, 160, 60}));
  EXPECT_EQ(placed.count, 2);
  // Boxes 5 px wide, 10 px apart, fill the remaining 30 places without meeting, so the next
  // refusal can come only from the full list.
  for (int32_t k = placed.count; k < max_placed_labels; ++k) {
    ASSERT_TRUE(place_label(placed, {1000.0 + k * 10, 0, 1005.0 + k * 10, 5}));
  }
  EXPECT_FALSE(place_label(placed, {0, 700, 5, 705})) << "full";
  // The box reaches from y 39.6 to 53.25: a line at 48 passes through it, one at 60 runs below.
  EXPECT_TRUE(crosses(start, 90, 48, 200, 48));
  EXPECT_FALSE(crosses(start, 90, 60, 200, 60));
  EXPECT_TRUE(crosses(start, 110, 0, 110, 100));
}

TEST(BoxedLabelTest, SetsTheBoxUnderTheWholeText) {
  const std::string bytes = bytes_written([](FILE* svg) {
    put_boxed_label(svg, 1154, 167.7, true, "JBM delay 100 ms");
    put_vertical_title(svg, 238, "delay (ms)");
  });
  // 16 bold characters of 8 px and 3 px on each side.
  EXPECT_EQ(bytes,
            "<rect x=\"1023\" y=\"154.7\" width=\"134\" height=\"17\" "
            "fill=\"#FFFFFF\" fill-opacity=\"0.85\"/>\n"
            "<text x=\"1154\" y=\"167.7\" text-anchor=\"end\" "
            "font-weight=\"bold\">JBM delay 100 ms</text>\n"
            "<text transform=\"translate(28 238) rotate(-90)\" "
            "text-anchor=\"middle\" font-size=\"14\">delay (ms)</text>\n");
}

}  // namespace

}  // namespace profile2pattern
