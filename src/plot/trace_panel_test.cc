// Tests the delay trace's marks, its JBM label and its notes.
#include "plot/trace_panel.h"

#include <gtest/gtest.h>

#include "plot/panel_test_support.h"

namespace profile2pattern {

namespace {

// With a JBM delay of 100, the 120 alone is late, since 100 itself is still on time; -1 is the one
// lost packet.
const std::vector<int32_t> worked = {20, 40, 40, 60, 80, -1, 100, 120, 20, 40};

TEST(PutTraceTest, MarksEachPacketOfAShortRunAndItsLoss) {
  static panel_run run;
  gather(run, worked, 100);
  const std::string svg = bytes_written([](FILE* file) {
    placed_labels placed{};
    put_trace(file, run.summary, run.envelope, run.facts, placed);
  });
  // Columns of 108 px; delays from 0 to 140 ms over 292 px, each 5 px
  // tall; a lost packet fills its strip.
  EXPECT_NE(svg.find("<path id=\"late\" fill=\"none\" stroke=\"#D55E00\" "
                     "stroke-width=\"86.4\" d=\"M890 140.2V135.2\"/>"),
            std::string::npos);
  // The lost packet is at index 5 and the late one at index 7, so their column centres are 80 +
  // 5.5 * 108 = 674 and 80 + 7.5 * 108 = 890.
  EXPECT_NE(svg.find("d=\"M674 72v-12\"/>"), std::string::npos);
  EXPECT_NE(svg.find(">JBM delay 100 ms</text>"), std::string::npos);
  EXPECT_EQ(svg.find("Each column"), std::string::npos);
}

TEST(PutTraceTest, LeavesOutAJbmLabelThatWouldHideAWrapAndSaysSo) {
  struct wrap_case {
    int64_t entries_per_file;
    bool labelled;
  };
  // Marks 540 px apart leave room for the label; 36 px apart, none.
  const wrap_case cases[] = {{1500, true}, {100, false}};
  for (const wrap_case& c : cases) {
    static panel_run run;
    std::vector<int32_t> values(3000);
    // As 37 and 90 share no factor, any 90 entries in a row take each delay from 60 to 149 once:
    // none is lost, and delays fall on both sides of 100.
    for (size_t k = 0; k < values.size(); ++k) {
      values[k] = 60 + static_cast<int32_t>(k * 37 % 90);
    }
    gather(run, values, 100);
    // Set after gather, so that the two cases differ in nothing but the spacing of the wraps: 3000
    // entries over 1080 px are 0.36 px each.
    run.summary.entries_per_file = c.entries_per_file;
    const std::string svg = bytes_written([](FILE* file) {
      // Empty for each case, so no label from elsewhere can take the room.
      placed_labels placed{};
      put_trace(file, run.summary, run.envelope, run.facts, placed);
    });
    EXPECT_NE(svg.find("<g id=\"wraps\""), std::string::npos);
    EXPECT_EQ(svg.find(">JBM delay 100 ms</text>") != std::string::npos,
              c.labelled);
    // The note stands in for the label: exactly one of the two appears.
    EXPECT_EQ(svg.find(">The dashed line is the JBM delay, 100 ms: no clear "
                       "place for its label.</text>") != std::string::npos,
              !c.labelled);
  }
}

TEST(PutTraceTest, SaysWhyThereAreNoMarks) {
  const struct {
    std::vector<int32_t> values;
    const char* note;
  } cases[] = {
      {{}, ">no packet taken</text>"},
      {{-1, -1, -1},
       ">every packet was lost in the network: no delay to show</text>"},
  };
  for (const auto& c : cases) {
    static panel_run run;
    gather(run, c.values, 100);
    const std::string svg = bytes_written([](FILE* file) {
      placed_labels placed{};
      put_trace(file, run.summary, run.envelope, run.facts, placed);
    });
    EXPECT_NE(svg.find(c.note), std::string::npos) << c.note;
    const size_t marks = svg.find("<path id=\"on-time\"");
    // Stops here if the path is missing, as substr would throw on npos.
    ASSERT_NE(marks, std::string::npos);
    // The search is cut at the path's own end, so another element's empty d cannot satisfy it.
    EXPECT_NE(svg.substr(marks, svg.find("/>", marks) - marks).find(" d=\"\""),
              std::string::npos);
  }
}

}  // namespace

}  // namespace profile2pattern
