// Tests the report lines of a run: the chosen delay, the four lines and the
// statistics.
#include "report/text_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/temp_file.h"

namespace profile2pattern {

namespace {

// Compares the selection line and the four report lines, character by character, with the expected
// text. report_of and selection_line each call one print function through bytes_written and return
// what it wrote. report_of sets the counts that print_report reads and leaves the other fields
// zero or null. The cases cover rounding, a run with no entries and counts at the 32-bit limit.
std::string report_of(const run_statistics& statistics, int32_t processed_count,
                      int32_t frames_per_packet) {
  run_outcome outcome{};
  outcome.processed_count = processed_count;
  outcome.frames_per_packet = frames_per_packet;
  outcome.losses = statistics;
  outcome.pattern_made = true;
  return bytes_written([&outcome](FILE* out) { print_report(out, outcome); });
}

std::string selection_line(int32_t jbm_delay, float target) {
  return bytes_written(
      [=](FILE* out) { print_selection_line(out, jbm_delay, target); });
}

TEST(SelectionLineTest, NamesTheDelayAndTheTargetInFull) {
  EXPECT_EQ(selection_line(100, 15.0f),
            "selected 100ms to stay below 15.000000 late loss\n");
  EXPECT_EQ(selection_line(120, 2.5f),
            "selected 120ms to stay below 2.500000 late loss\n");
  // A negative target, and the delay of 0 below, are printed as given: the line checks no range.
  EXPECT_EQ(selection_line(1999, -1.0f),
            "selected 1999ms to stay below -1.000000 late loss\n");
  EXPECT_EQ(selection_line(0, 50.0f),
            "selected 0ms to stay below 50.000000 late loss\n");
  // The target as the float it was read into.
  EXPECT_EQ(selection_line(7, 0.1f),
            "selected 7ms to stay below 0.100000 late loss\n");
}

TEST(PrintReportTest, PrintsRatesOfEntriesAndCountsFrames) {
  EXPECT_EQ(report_of({1, 1}, 10, 1),
            "#processed delay and error values: 10\n"
            "network loss rate:   10.000%\n"
            "late loss rate:      10.000%\n"
            "distorted frames:    2\n");
  // The rates count packets and stay the same with two frames per packet; the frames double to (1
  // + 1) * 2 = 4.
  EXPECT_EQ(report_of({1, 1}, 10, 2),
            "#processed delay and error values: 10\n"
            "network loss rate:   10.000%\n"
            "late loss rate:      10.000%\n"
            "distorted frames:    4\n");
  EXPECT_EQ(report_of({1, 2}, 3, 1),
            "#processed delay and error values: 3\n"
            "network loss rate:   33.333%\n"
            "late loss rate:      66.667%\n"
            "distorted frames:    3\n");
}

TEST(PrintReportTest, NothingProcessed) {
  // With no entries the rates are 0 and not the NaN that 0 / 0 would give.
  EXPECT_EQ(report_of({0, 0}, 0, 2),
            "#processed delay and error values: 0\n"
            "network loss rate:   0.000%\n"
            "late loss rate:      0.000%\n"
            "distorted frames:    0\n");
}

TEST(PrintReportTest, LargeCountsStayExactAndUnsigned) {
  // 2147483647 * 2 = 4294967294 does not fit a signed 32-bit integer, so a signed count or format
  // would show here.
  EXPECT_EQ(report_of({2147483647u, 0}, 2147483647, 2),
            "#processed delay and error values: 2147483647\n"
            "network loss rate:   100.000%\n"
            "late loss rate:      0.000%\n"
            "distorted frames:    4294967294\n");
  // 33554433 is not a float: rounded to one, it would print 0.525%.
  EXPECT_EQ(report_of({175993, 175993}, 33554433, 1),
            "#processed delay and error values: 33554433\n"
            "network loss rate:   0.524%\n"
            "late loss rate:      0.524%\n"
            "distorted frames:    351986\n");
}

}  // namespace

}  // namespace profile2pattern
