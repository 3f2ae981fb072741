// Tests whole conversions over open files: each outcome, and the same
// outcome again after other runs in the same workspace.
#include "conversion/conversion.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "report/json_report.h"
#include "report/text_report.h"
#include "support/temp_file.h"

namespace profile2pattern {

namespace {

// A run's outcome as text, with the pattern and the picture it wrote.
struct converted {
  conversion_status status;
  int32_t bad_entry;
  std::string report;  // the JSON object, with the statistics
  std::string pattern;
  std::string plot;
};

conversion_request request_for(int32_t entry_count, float rate,
                               int32_t jbm_delay) {
  return {"profile.txt", entry_count,          0,   1, rate,
          jbm_delay,     pattern_format::text, true};
}

converted convert(const std::string& profile, const conversion_request& request,
                  conversion_workspace& workspace, bool drawing = true) {
  FILE* input = file_holding(profile);
  FILE* pattern = temporary_file();
  FILE* plot = drawing ? temporary_file() : nullptr;
  const conversion_outcome outcome =
      run_conversion(request, {input, pattern, plot}, workspace);
  converted result{outcome.status, outcome.bad_entry, "", "", ""};
  result.report = bytes_written(
      [&outcome](FILE* out) { print_json_report(out, outcome.run, {}); });
  result.pattern = contents_of(pattern);
  if (plot != nullptr) {
    result.plot = contents_of(plot);
    std::fclose(plot);
  }
  std::fclose(pattern);
  std::fclose(input);
  return result;
}

void expect_same(const converted& first, const converted& again) {
  EXPECT_EQ(first.status, again.status);
  EXPECT_EQ(first.bad_entry, again.bad_entry);
  EXPECT_EQ(first.report, again.report);
  EXPECT_EQ(first.pattern, again.pattern);
  EXPECT_EQ(first.plot, again.plot);
}

TEST(RunConversionTest, GivesTheSameOutcomeAfterOtherRuns) {
  const auto workspace = std::make_unique<conversion_workspace>();
  const std::string jittery = "20\n40\n-1\n150\n60\n-1\n-1\n30\n";
  const std::string calm = "10\n10\n12\n-1\n";
  const converted first =
      convert(jittery, request_for(50, 10.0f, 0), *workspace);
  const converted other =
      convert(calm, request_for(7, 0.0f, 11), *workspace, false);
  const converted again =
      convert(jittery, request_for(50, 10.0f, 0), *workspace);
  expect_same(first, again);
  EXPECT_NE(first.report, other.report);
  EXPECT_EQ(other.pattern, "0011001");
  // Counted once, not added onto the run before.
  EXPECT_NE(first.report.find("\"jbm_delay_ms\":150,"), std::string::npos)
      << first.report;
  EXPECT_NE(first.report.find("\"delay_ms\":{\"count\":32,"), std::string::npos)
      << first.report;
  EXPECT_EQ(first.pattern.size(), 50u);
}

TEST(RunConversionTest, SaysWhereARunStopped) {
  const auto workspace = std::make_unique<conversion_workspace>();
  struct stop_case {
    std::string profile;
    conversion_request request;
    conversion_status status;
    int32_t bad_entry;
    std::string pattern;
  };
  conversion_request shifted = request_for(4, 0.0f, 50);
  shifted.shift = 3;
  const stop_case cases[] = {
      {"20\n40\n", request_for(4, 0.0f, 30), conversion_status::complete, 0,
       "0101"},
      {"20\n40\n", shifted, conversion_status::shift_out_of_range, 0, ""},
      {"20\n2000\n", request_for(4, 0.0f, 30),
       conversion_status::value_out_of_range, 2, ""},
      {"", request_for(4, 0.0f, 30), conversion_status::read_failed, 0, ""},
      // No delay meets a target of 100 %: no pattern pass at all.
      {"20\n40\n", request_for(4, 100.0f, 0), conversion_status::complete, 0,
       ""},
  };
  for (const stop_case& c : cases) {
    const converted result = convert(c.profile, c.request, *workspace);
    EXPECT_EQ(result.status, c.status) << c.profile;
    EXPECT_EQ(result.bad_entry, c.bad_entry) << c.profile;
    EXPECT_EQ(result.pattern, c.pattern) << c.profile;
  }
}

TEST(RunConversionTest, ReportsAFailedPatternWrite) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no /dev/full";
#else
  const auto workspace = std::make_unique<conversion_workspace>();
  FILE* input = file_holding("20\n40\n");
  FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  const conversion_outcome outcome = run_conversion(
      request_for(4, 0.0f, 30), {input, full, nullptr}, *workspace);
  EXPECT_EQ(outcome.status, conversion_status::pattern_write_failed);
  std::fclose(full);
  std::fclose(input);
#endif
}

}  // namespace

}  // namespace profile2pattern
