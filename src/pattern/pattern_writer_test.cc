// Tests the pattern pass in every form.
#include "pattern/pattern_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/temp_file.h"

namespace profile2pattern {

namespace {

// The pattern pass's room, too large for the stack.
pattern_space& space() {
  // One room serves every pass in these tests, so bytes of an earlier pass remain in it. That is
  // harmless because write_pattern refills groups whenever it has a pattern file, and writes out
  // only the part of block it has just filled.
  static pattern_space shared;
  return shared;
}

// Ten entries: at a delay of 100 only the -1 (lost) and the 120 (late) are distorted, since 100
// itself still counts as on time.
const char worked_profile[] = "20\n40\n40\n60\n80\n-1\n100\n120\n20\n40\n";

// What one pass returned, counted and wrote; pattern stays empty when the pass ran without a file.
struct pass_outcome {
  pattern_status status;
  run_statistics statistics;
  std::string pattern;
};

// Runs one pass over a profile given as text and reads the pattern back from its file. Without
// with_pattern, write_pattern gets a null file and only counts.
pass_outcome run_pass(const std::string& profile, pattern_format format,
                      int32_t frames_per_packet, int32_t jbm_delay,
                      int32_t entry_count, bool with_pattern = true) {
  // The reader outlives the call, so start_reader has to set it on the new input before each pass.
  static profile_reader reader;
  FILE* input = file_holding(profile);
  FILE* pattern = with_pattern ? temporary_file() : nullptr;
  start_reader(reader, input);
  // The braces zero the statistics, which matters because write_pattern adds to them and never
  // clears them.
  pass_outcome outcome{};
  outcome.status =
      write_pattern(reader, space(), pattern, format, frames_per_packet,
                    jbm_delay, entry_count, outcome.statistics);
  if (pattern != nullptr) {
    outcome.pattern = contents_of(pattern);
    std::fclose(pattern);
  }
  std::fclose(input);
  return outcome;
}

TEST(WritePatternTest, WritesEveryFormWithOneAndTwoFramesPerPacket) {
  struct form_case {
    pattern_format format;
    int32_t frames_per_packet;
    std::string pattern;
  };
  // In the G.192 forms '!' is 0x21 (on time), a space is 0x20 (distorted) and 'k' is 0x6B, the
  // high byte that follows in the word form.
  const form_case cases[] = {
      {pattern_format::text, 1, "0000010100"},
      {pattern_format::text, 2, "00000000001100110000"},
      {pattern_format::text_lines, 1, "0\n0\n0\n0\n0\n1\n0\n1\n0\n0\n"},
      {pattern_format::text_lines, 2,
       "0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n1\n1\n0\n0\n1\n1\n0\n0\n0\n0\n"},
      {pattern_format::g192_byte, 1, "!!!!! ! !!"},
      {pattern_format::g192_byte, 2, "!!!!!!!!!!  !!  !!!!"},
      // Bytes, low byte first, on a big-endian machine too.
      {pattern_format::g192_word, 1, "!k!k!k!k!k k!k k!k!k"},
      {pattern_format::g192_word, 2,
       "!k!k!k!k!k!k!k!k!k!k k k!k!k k k!k!k!k!k"},
  };
  for (const form_case& c : cases) {
    const pass_outcome outcome =
        run_pass(worked_profile, c.format, c.frames_per_packet, 100, 10);
    EXPECT_EQ(outcome.status, pattern_status::complete);
    EXPECT_EQ(outcome.pattern, c.pattern)
        << static_cast<int>(c.format) << " x" << c.frames_per_packet;
    // Losses count packets, not frames, so they stay at one each with two frames per packet.
    EXPECT_EQ(outcome.statistics.network_lost, 1u);
    EXPECT_EQ(outcome.statistics.late_lost, 1u);
  }
}

TEST(WritePatternTest, ChoosesTheFormFromTheFlags) {
  struct flags_case {
    bool byte_flag, word_flag, line_feed_flag;
    pattern_format format;
  };
  const flags_case cases[] = {
      {false, false, false, pattern_format::text},
      {false, false, true, pattern_format::text_lines},
      {true, false, false, pattern_format::g192_byte},
      {true, false, true, pattern_format::g192_byte},
      {true, true, false, pattern_format::g192_word},
      {true, true, true, pattern_format::g192_word},
      {false, true, true, pattern_format::g192_word},
  };
  for (const flags_case& c : cases) {
    EXPECT_EQ(choose_pattern_format(c.byte_flag, c.word_flag, c.line_feed_flag),
              c.format);
  }
}

TEST(WritePatternTest, CountsWithoutAPatternFile) {
  const pass_outcome outcome =
      run_pass(worked_profile, pattern_format::text, 1, 60, 25, false);
  EXPECT_EQ(outcome.status, pattern_status::complete);
  EXPECT_EQ(outcome.statistics.network_lost, 2u);
  EXPECT_EQ(outcome.statistics.late_lost, 7u);  // 80, 100 and 120 twice, 80
}

TEST(WritePatternTest, WritesLongPatternsWhole) {
  // Odd-sized symbols cross the block boundary many times.
  const int32_t count = 300001;
  // At a delay of 1 the entries repeat as on time, late, lost. The 300001 packets of 4 bytes make
  // 1200004 bytes, more than four blocks of 262144, so the block is written out and refilled
  // during the pass. The last entry starts a new round and is on time, which leaves 100000 of each
  // loss.
  const pass_outcome outcome =
      run_pass("1\n2\n-1\n", pattern_format::g192_word, 2, 1, count);
  ASSERT_EQ(outcome.pattern.size(), size_t{4} * count);
  std::string expected;
  const std::string good = "!k!k", bad = " k k";
  for (int32_t k = 0; k < count; ++k) expected += k % 3 == 0 ? good : bad;
  EXPECT_EQ(outcome.pattern, expected);
  EXPECT_EQ(outcome.statistics.network_lost, 100000u);
  EXPECT_EQ(outcome.statistics.late_lost, 100000u);
}

TEST(WritePatternTest, StopsOnAFailedRead) {
  // The empty profile yields no entries, so the pass ends after its first batch. The final write
  // of zero bytes succeeds and leaves read_failed as the status.
  pass_outcome outcome = run_pass("", pattern_format::text, 1, 100, 5);
  EXPECT_EQ(outcome.status, pattern_status::read_failed);
  EXPECT_EQ(outcome.pattern, "");
}

TEST(WritePatternTest, StopsOnAFailedWrite) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no /dev/full";
#endif
  static profile_reader reader;
  FILE* input = file_holding("5\n");
  // Writes to this device fail for lack of space. Ten bytes can sit in the stdio buffer, so the
  // failure may show only when write_pattern flushes.
  FILE* full = std::fopen("/dev/full", "w");
  // A null file would turn the pass into a count without writing, so the test must stop here.
  ASSERT_NE(full, nullptr);
  start_reader(reader, input);
  run_statistics statistics{};
  EXPECT_EQ(write_pattern(reader, space(), full, pattern_format::text, 1, 100,
                          10, statistics),
            pattern_status::write_failed);
  std::fclose(full);
  std::fclose(input);
}

// Burst lengths, and how many bursts have each.
using burst_lengths = std::map<uint32_t, uint32_t>;

// Each call passes the length found last, starting from 0, and has next overwritten with the
// following one, until none is left.
burst_lengths lengths_of(const burst_counter& counter) {
  burst_lengths lengths;
  burst_length_count next{0, 0};
  while (next_burst_length(counter, next.length, next)) {
    lengths[next.length] = next.count;
  }
  return lengths;
}

TEST(WritePatternTest, CountsBurstsAcrossWrapsAndBatches) {
  struct bursts_case {
    const char* name;
    std::string profile;
    int32_t entry_count;
    int32_t frames_per_packet;
    burst_lengths distorted;
    burst_lengths network_loss;
  };
  // 4095 entries on time, then two lost: a burst across the first batch's
  // end.
  const std::string batch_edge = std::string(class_batch_size - 1, '\n') +
                                 "-1\n-1\n" + std::string(5, '\n');
  // In the first case the nine entries are lost, on time, late, lost, lost, on time, late, lost,
  // lost. Distorted runs are 1, 3 and 3 long, and network losses alone run 1, 2 and 2. The last
  // run is still open when the entries end, so it counts only through end_bursts.
  const bursts_case cases[] = {
      // Lost, on time, late, lost, and again: bursts join across the wrap.
      {"across wraps",
       "-1\n5\n200\n-1\n",
       9,
       1,
       {{1, 1}, {3, 2}},
       {{1, 1}, {2, 2}}},
      {"two frames per packet count packets",
       "-1\n5\n200\n-1\n",
       9,
       2,
       {{1, 1}, {3, 2}},
       {{1, 1}, {2, 2}}},
      {"a burst open at the last entry", "5\n-1\n", 4, 1, {{1, 2}}, {{1, 2}}},
      {"all bad", "-1\n101\n", 10000, 1, {{10000, 1}}, {{1, 5000}}},
      {"all good", "5\n", 10000, 1, {}, {}},
      {"one packet", "200\n", 1, 1, {{1, 1}}, {}},
      {"across a batch edge",
       batch_edge,
       class_batch_size + 6,
       1,
       {{2, 1}},
       {{2, 1}}},
  };
  static burst_counter distorted;
  static burst_counter network_loss;
  for (const bursts_case& c : cases) {
    static profile_reader reader;
    FILE* input = file_holding(c.profile);
    FILE* pattern = std::tmpfile();
    start_reader(reader, input);
    // The counters are shared by all cases, so lengths left from the case before would be added to
    // this one.
    clear_bursts(distorted);
    clear_bursts(network_loss);
    // burst_gaps is left out and therefore null, so the pass skips the gap counting.
    const pass_bursts bursts{&distorted, &network_loss};
    run_statistics statistics{};
    EXPECT_EQ(write_pattern(reader, space(), pattern, pattern_format::text,
                            c.frames_per_packet, 100, c.entry_count, statistics,
                            &bursts),
              pattern_status::complete)
        << c.name;
    EXPECT_EQ(lengths_of(distorted), c.distorted) << c.name;
    EXPECT_EQ(lengths_of(network_loss), c.network_loss) << c.name;
    // Counting bursts changes nothing else.
    const pass_outcome plain =
        run_pass(c.profile, pattern_format::text, c.frames_per_packet, 100,
                 c.entry_count);
    EXPECT_EQ(contents_of(pattern), plain.pattern) << c.name;
    EXPECT_EQ(statistics.network_lost, plain.statistics.network_lost) << c.name;
    EXPECT_EQ(statistics.late_lost, plain.statistics.late_lost) << c.name;
    std::fclose(pattern);
    std::fclose(input);
  }
}

}  // namespace

}  // namespace profile2pattern
