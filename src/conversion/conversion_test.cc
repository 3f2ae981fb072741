// Tests whole conversions over open files: each outcome, and the same
// outcome again after other runs in the same workspace.
#include "conversion/conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "report/json_report.h"
#include "report/text_report.h"
#include "support/temp_file.h"
#include "text/number_text.h"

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

// Builds a text-format request with no shift, one frame per packet and statistics on. The flags
// left out of the braces are false, so quality, best_quality and whole are off unless a test sets
// them.
conversion_request request_for(int32_t entry_count, float rate,
                               int32_t jbm_delay) {
  return {"profile.txt", entry_count,          0,   1, rate,
          jbm_delay,     pattern_format::text, true};
}

// Runs one conversion over temporary files and copies everything out as strings, so the result
// outlives the workspace's next run. Without drawing the picture file is null and plot stays
// empty.
converted convert(const std::string& profile, const conversion_request& request,
                  conversion_workspace& workspace, bool drawing = true) {
  FILE* input = file_holding(profile);
  FILE* pattern = temporary_file();
  FILE* plot = drawing ? temporary_file() : nullptr;
  const conversion_outcome outcome =
      run_conversion(request, {input, pattern, plot}, workspace);
  converted result{outcome.status, outcome.bad_entry, "", "", ""};
  // The statistics in outcome.run point into the workspace, so they are turned into text here,
  // before another run can reset them.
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
  // The 50 entries walk the 8-entry profile six times and then take two more, so 150 occurs 6
  // times. Any delay below 150 would make those 6 late, 12 % against a target of 10 %, hence the
  // 150 ms expected below.
  const converted first =
      convert(jittery, request_for(50, 10.0f, 0), *workspace);
  // A run that differs in length, delay choice and drawing, to leave other contents in the shared
  // workspace.
  const converted other =
      convert(calm, request_for(7, 0.0f, 11), *workspace, false);
  const converted again =
      convert(jittery, request_for(50, 10.0f, 0), *workspace);
  expect_same(first, again);
  EXPECT_NE(first.report, other.report);
  // At 11 ms the entries 10, 10, 12, -1 give 0, 0, 1, 1: 12 is late and -1 is lost. Seven entries
  // wrap round to the first three again.
  EXPECT_EQ(other.pattern, "0011001");
  // Counted once, not added onto the run before.
  EXPECT_NE(first.report.find("\"jbm_delay_ms\":150,"), std::string::npos)
      << first.report;
  // Five of the eight entries are delays, so six passes give 30, and the two entries left over, 20
  // and 40, make 32.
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
  // In the first case 20 arrives within 30 ms and 40 does not, and four entries read the profile
  // twice: 0101. The shifted case skips 3 entries of a profile that has 2. The value 2000 is
  // reported as entry 2, counted from 1, and the pattern is still empty then.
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
  // All cases share one workspace, so a run that stopped early must not affect the next.
  for (const stop_case& c : cases) {
    const converted result = convert(c.profile, c.request, *workspace);
    EXPECT_EQ(result.status, c.status) << c.profile;
    EXPECT_EQ(result.bad_entry, c.bad_entry) << c.profile;
    EXPECT_EQ(result.pattern, c.pattern) << c.profile;
  }
}

// The rating of a run at jbm_delay as the pattern it wrote gives it: its
// share of bad packets, and its pairs of consecutive ones.
double rating_of_pattern(const std::string& pattern, int32_t jbm_delay,
                         const quality_settings& model) {
  // Indexed by the state of the earlier packet of a pair, 0 for good and 1 for bad. The pattern
  // 0011001 gives from = {4, 2} and changes = {2, 1}.
  uint64_t from[2] = {0, 0};
  uint64_t changes[2] = {0, 0};
  // Starting at 1 gives each packet a predecessor, and an empty pattern skips the loop.
  for (size_t k = 1; k < pattern.size(); ++k) {
    const int state = pattern[k - 1] == '1';
    ++from[state];
    changes[state] += pattern[k] != pattern[k - 1];
  }
  const auto bad =
      static_cast<double>(std::count(pattern.begin(), pattern.end(), '1'));
  // Percentage of bad packets, with an empty pattern kept from dividing by zero.
  const double ppl =
      pattern.empty() ? 0.0 : bad * 100.0 / static_cast<double>(pattern.size());
  return rate_call(jbm_delay + model.extra_delay_ms, ppl,
                   burst_ratio_of(changes[0], from[0], changes[1], from[1]),
                   model.codec, model.sensitivity)
      .r;
}

// Checks the choice by brute force: each delay from 1 to 300 ms is run on its own, its reported
// rating is compared with one worked out from the written pattern, and the best of them must be
// the delay that best_quality picks.
TEST(RunConversionTest, ChoosesTheBestQualityThatRunsAtEachDelayWouldRate) {
  const auto workspace = std::make_unique<conversion_workspace>();
  const quality_settings models[] = {
      {default_codec, delay_class::standard, 0.0},
      {{11.0, 19.0}, delay_class::very_low, 120.0},
  };
  const std::string profiles[] = {
      "20\n40\n40\n60\n80\n-1\n100\n120\n20\n40\n",
      "30\n31\n-1\n-1\n-1\n90\n35\n250\n260\n32\n33\n-1\n34\n",
      "5\n5\n5\n",
  };
  for (const quality_settings& model : models) {
    for (const std::string& profile : profiles) {
      // 37 entries are more than any of the profiles holds, so every run wraps, and the shift of 2
      // starts it away from the first entry.
      conversion_request request = request_for(37, 0.0f, 0);
      request.shift = 2;
      request.statistics = false;
      request.quality = true;
      request.quality_model = model;
      int32_t best = 0;
      double best_rating = 0.0;
      // The largest delay in the profiles is 260, so the range also covers delays at which nothing
      // is late.
      for (int32_t delay = 1; delay <= 300; ++delay) {
        request.jbm_delay = delay;
        const converted run = convert(profile, request, *workspace, false);
        const double plain = rating_of_pattern(run.pattern, delay, model);
        // The rating is compared as text, so it is rounded to 12 digits first. The trailing comma
        // keeps a shorter number from matching the start of a longer one.
        const std::string rating =
            std::string("\"r\":") +
            shortest_text(rounded_to_digits(plain, 12)).text + ",";
        ASSERT_NE(run.report.find(rating), std::string::npos)
            << delay << " ms: " << rating << " in " << run.report;
        // The first delay is taken whatever its rating. After that only a strictly better one
        // replaces it, so the lowest delay wins a tie and the conversion has to settle ties the
        // same way.
        if (best == 0 || plain > best_rating) {
          best = delay;
          best_rating = plain;
        }
      }
      // Clears the last delay tried, so the reported one can only come from the choice.
      request.jbm_delay = 0;
      request.best_quality = true;
      const converted chosen = convert(profile, request, *workspace, false);
      const std::string delay =
          "\"jbm_delay_ms\":" + std::to_string(best) + ",";
      EXPECT_NE(chosen.report.find(delay), std::string::npos)
          << delay << " in " << chosen.report;
      EXPECT_NE(chosen.report.find("\"best_quality\":true"), std::string::npos);
    }
  }
}

TEST(RunConversionTest, ReportsAFailedPatternWrite) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no /dev/full";
#else
  const auto workspace = std::make_unique<conversion_workspace>();
  FILE* input = file_holding("20\n40\n");
  // /dev/full opens normally but fails writes for lack of space. Four characters fit in the
  // stream's buffer, so the error may not show until the buffer is flushed.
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
