// Tests the key: only the marks the trace holds, each after the last.
#include "plot/heading_panel.h"

#include <gtest/gtest.h>

#include "plot/panel_test_support.h"

namespace profile2pattern {

namespace {

// The flags are given by position, so a change in the order of the fields of trace_contents
// changes which marks a case turns on. The cases cover a single mark, everything with the pooled
// wording, and lost with the JBM delay in the plain wording.
TEST(PutKeyTest, ListsOnlyWhatTheTraceHolds) {
  const struct {
    trace_contents contents;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  } cases[] = {
      {{false, false, true, false, false, false, false},
       {">delay, on time</text>"},
       {"late:", "lost", "JBM delay", "starts again", "lowest"}},
      {{true, true, true, true, true, true, true},
       {">on time, middle 90 %</text>", ">on to lowest, highest</text>",
        ">late: above the JBM delay</text>",
        ">lost (tick height: share)</text>", ">JBM delay</text>",
        ">profile starts again</text>"},
       {"delay, on time"}},
      {{false, false, false, false, true, true, false},
       {">lost in the network</text>", ">JBM delay</text>"},
       {"on time", "late:", "starts again"}},
  };
  for (const auto& c : cases) {
    const std::string svg =
        bytes_written([&c](FILE* file) { put_key(file, c.contents); });
    for (const std::string& part : c.present) {
      EXPECT_NE(svg.find(part), std::string::npos) << part;
    }
    // These are bare fragments rather than whole texts, so that a mark is caught under either of
    // its wordings.
    for (const std::string& part : c.absent) {
      EXPECT_EQ(svg.find(part), std::string::npos) << part;
    }
  }
}

// Two marks are enough: the first shows where the key starts, the second how far an item moves the
// next.
TEST(PutKeyTest, SetsEachItemAfterTheWordsOfTheOneBefore) {
  const std::string svg = bytes_written([](FILE* file) {
    put_key(file, {false, false, true, true, false, false, false});
  });
  // 14 characters of 7.2 px after a swatch of 26 px and a gap of 12.
  EXPECT_NE(svg.find("<g transform=\"translate(80 54)\">"), std::string::npos);
  EXPECT_NE(svg.find("<text x=\"106\" y=\"54\">delay, on time</text>"),
            std::string::npos);
  // 80 + 26 + 14 * 7.2 + 12 = 218.8.
  EXPECT_NE(svg.find("<g transform=\"translate(218.8 54)\">"),
            std::string::npos);
}

}  // namespace

}  // namespace profile2pattern
