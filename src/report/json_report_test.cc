// Tests the JSON object of a run.
#include "report/json_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "report/text_report.h"
#include "support/temp_file.h"

namespace profile2pattern {

namespace {

// Builds run outcomes by hand and checks the text printed from them. counter_of turns a list of
// run lengths into a filled burst_counter by feeding it words of one bits, and printed captures
// what a print function writes, through bytes_written. counter_of clears and returns one static
// counter by reference, so a second call would overwrite the result of the first; the first test
// therefore keeps its empty network-loss counter in a static of its own.
burst_counter& counter_of(const std::vector<std::pair<uint32_t, int>>& runs) {
  static burst_counter counter;
  clear_bursts(counter);
  const uint64_t ones = ~uint64_t{0};
  const uint64_t zero = 0;
  for (const auto& [length, times] : runs) {
    for (int k = 0; k < times; ++k) {
      // ones is a single word, so a run goes in by pieces of at most 64 bits: 70000 takes 1093
      // full pieces and one of 48, which must still count as one burst.
      for (uint32_t left = length; left > 0;) {
        const uint32_t piece = left < 64 ? left : 64;
        add_burst_bits(counter, &ones, piece);
        left -= piece;
      }
      // The zero bit ends the run. Without it, the two runs of length 1 would join into one of
      // length 2.
      add_burst_bits(counter, &zero, 1);
    }
  }
  end_bursts(counter);
  return counter;
}

// Passes an empty warning list, which gives this the signature that printed expects and
// print_statistics already has.
void print_json(FILE* out, const run_outcome& report) {
  print_json_report(out, report, {});
}

std::string printed(void (*print)(FILE*, const run_outcome&),
                    const run_outcome& report) {
  return bytes_written([&](FILE* out) { print(out, report); });
}

TEST(JsonReportTest, BurstsOfEveryLengthInOrder) {
  static burst_counter network_loss;
  clear_bursts(network_loss);
  // The lengths are given out of order, while both outputs below list them from shortest to
  // longest.
  const burst_counter& distorted =
      counter_of({{70000, 1}, {1, 2}, {65535, 1}, {3, 1}});
  const delay_summary delays{1, 5, 5, 5.0, {5, 5, 5, 5}};
  run_outcome report{};
  report.processed_count = 135544;
  report.pattern_made = true;
  report.frames_per_packet = 1;
  report.jbm_delay = 4;
  report.delays = &delays;
  report.distorted_bursts = &distorted;
  report.network_loss_bursts = &network_loss;
  // The mean is (70000 + 2 + 65535 + 3) / 5 = 135540 / 5 = 27108.
  EXPECT_EQ(printed(print_statistics, report),
            "arrived packets:     1\n"
            "  delay min:         5 ms\n"
            "  delay mean:        5.000 ms\n"
            "  delay median:      5 ms\n"
            "  delay p90:         5 ms\n"
            "  delay p95:         5 ms\n"
            "  delay p99:         5 ms\n"
            "  delay max:         5 ms\n"
            "distorted bursts:    5\n"
            "  longest:           70000 packets\n"
            "  mean length:       27108.000 packets\n"
            "  of 1 packet:       2\n"
            "  of 3 packets:      1\n"
            "  of 65535 packets:  1\n"
            "  of 70000 packets:  1\n"
            "network loss bursts: 0\n");
  const std::string json = printed(print_json, report);
  // The match runs to the final newline, so it also fixes what ends the object. A counter without
  // bursts has a null mean and an empty lengths object.
  EXPECT_NE(json.find("\"distorted_bursts\":{\"count\":5,\"longest\":70000,"
                      "\"mean_length\":27108,\"lengths\":{\"1\":2,\"3\":1,"
                      "\"65535\":1,\"70000\":1}},\"network_loss_bursts\":{"
                      "\"count\":0,\"longest\":0,\"mean_length\":null,"
                      "\"lengths\":{}},\"warnings\":[]}\n"),
            std::string::npos)
      << json;
}

TEST(JsonReportTest, ATargetThatIsNotFiniteIsNull) {
  run_outcome report{};
  report.pattern_made = true;
  report.frames_per_packet = 1;
  report.jbm_delay = 1999;
  report.jbm_delay_selected = true;
  report.target_given = true;
  // Minus infinity. As target_given is true, the null must come from the value and not from a
  // missing target.
  report.target_late_loss_rate = -HUGE_VALF;
  // The whole object is compared, so key order counts, and so does the absence of the statistics
  // keys when delays is null.
  EXPECT_EQ(printed(print_json, report),
            "{\"processed_packets\":0,\"network_lost_packets\":0,"
            "\"late_packets\":0,\"network_loss_rate\":0,\"late_loss_rate\":0,"
            "\"distorted_frames\":0,\"frames_per_packet\":1,"
            "\"pattern_frames\":0,\"jbm_delay_ms\":1999,"
            "\"jbm_delay_selected\":true,\"target_late_loss_rate\":null,"
            "\"pattern_format\":\"text\",\"warnings\":[]}\n");
}

TEST(JsonReportTest, ListsTheWarningsByKindAndMessage) {
  run_outcome report{};
  report.frames_per_packet = 1;
  const warning_list warnings = {
      {"not_a_number", "1 entry ... line 1 \"NA\", was read as 0"},
      {"stray_argument", "out.pat is not an option and was passed over"}};
  const std::string json = bytes_written(
      [&](FILE* out) { print_json_report(out, report, warnings); });
  // The quotes around NA must come out escaped, and the warnings must keep the order of the list.
  EXPECT_NE(json.find(",\"warnings\":[{\"kind\":\"not_a_number\",\"message\":"
                      "\"1 entry ... line 1 \\\"NA\\\", was read as 0\"},"
                      "{\"kind\":\"stray_argument\",\"message\":\"out.pat is "
                      "not an option and was passed over\"}]}\n"),
            std::string::npos)
      << json;
}

}  // namespace

}  // namespace profile2pattern
