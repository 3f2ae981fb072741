// Tests the delay trace: a mark per packet of a short run, the late part
// above the JBM line, the loss ticks, and the notes of runs without marks.
#include "plot/trace_panel.h"

#include <gtest/gtest.h>

#include "plot/panel_test_support.h"

namespace profile2pattern {

namespace {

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
  EXPECT_NE(svg.find("d=\"M674 72v-12\"/>"), std::string::npos);
  EXPECT_NE(svg.find(">JBM delay 100 ms</text>"), std::string::npos);
  EXPECT_EQ(svg.find("Each column"), std::string::npos);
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
    ASSERT_NE(marks, std::string::npos);
    EXPECT_NE(svg.substr(marks, svg.find("/>", marks) - marks).find(" d=\"\""),
              std::string::npos);
  }
}

}  // namespace

}  // namespace profile2pattern
