// Tests reading the converter's command line without starting a process.
#include "command_line.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace profile2pattern {

namespace {

// The options point into the words, which live as long as they do.
struct parsed {
  // The unique_ptr makes parsed movable but not copyable. A copy would own new strings while its
  // options still pointed into the old ones.
  std::unique_ptr<std::vector<std::string>> words;
  command_action action;
  run_options options;
};

parsed parse(std::vector<std::string> words) {
  parsed result{std::make_unique<std::vector<std::string>>(std::move(words)),
                command_action::unexpected,
                {}};
  std::vector<std::string>& kept = *result.words;
  // getopt takes the first word for the program's name and skips it. It goes in before any pointer
  // is taken, since inserting moves the strings and a short string keeps its characters inside
  // itself.
  kept.insert(kept.begin(), "profile2pattern");
  std::vector<char*> argv;
  for (std::string& word : kept) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The count comes from kept, not argv, whose closing null is not a word.
  result.action = parse_command_line(static_cast<int>(kept.size()), argv.data(),
                                     result.options);
  return result;
}

// Rows that differ by little pin down one rule each: -f 3 and -f -1 fall on both sides of the
// range, 2147483648 is one too many for 32 bits, and zeros for both -l and -d count as giving
// neither.
TEST(ParseCommandLineTest, SaysWhatToDo) {
  struct action_case {
    std::vector<std::string> words;
    command_action action;
  };
  const action_case cases[] = {
      {{"-i", "p", "-d", "100"}, command_action::run},
      {{"-i", "p", "-l", "2.5", "--stats", "--json"}, command_action::run},
      {{"-?"}, command_action::show_usage},
      {{"--help"}, command_action::show_help},
      {{"-i", "p", "--version"}, command_action::show_version},
      {{"--nonsense"}, command_action::usage_error},
      {{"-x"}, command_action::usage_error},
      {{"--plot"}, command_action::usage_error},
      {{"-d", "100"}, command_action::usage_error},
      {{"-i", "p"}, command_action::usage_error},
      {{"-i", "p", "-d", "100", "-f", "3"}, command_action::usage_error},
      {{"-i", "p", "-d", "100", "-f", "-1"}, command_action::usage_error},
      {{"-i", "p", "-d", "100", "-L", "2147483648"},
       command_action::usage_error},
      {{"-i", "p", "-l", "0", "-d", "0"}, command_action::usage_error},
  };
  for (const action_case& c : cases) {
    std::string line;
    // The joined words name the failing row in the test's message.
    for (const std::string& word : c.words) line += word + " ";
    EXPECT_EQ(parse(c.words).action, c.action) << line;
  }
}

// Also shows that -s takes the next word even when it starts with a dash, and that -L stops at the
// first character that is no digit.
TEST(ParseCommandLineTest, ReadsEveryOption) {
  const parsed result =
      parse({"-i", "in", "-o",      "out",    "-L",     "20abc", "-s",
             "-3", "-f", "2",       "-l",     "2.5",    "-d",    "80",
             "-w", "-c", "--stats", "--json", "--plot", "p.svg"});
  // Ends the test on a refused line, where the values below would say nothing.
  ASSERT_EQ(result.action, command_action::run);
  const run_options& options = result.options;
  EXPECT_STREQ(options.input_path, "in");
  EXPECT_STREQ(options.output_path, "out");
  EXPECT_EQ(options.entry_count, 20);
  EXPECT_EQ(options.shift, -3);
  EXPECT_EQ(options.frames_per_packet, 2);
  // 2.5 is exact in binary, so the float can be compared for equality.
  EXPECT_EQ(options.late_loss_rate, 2.5f);
  EXPECT_EQ(options.jbm_delay, 80);
  EXPECT_TRUE(options.byte_flag && options.word_flag && options.line_feed_flag);
  EXPECT_TRUE(options.stats && options.json);
  EXPECT_STREQ(options.plot_path, "p.svg");
}

// The first line stops inside getopt's reading at -x. The second is read from its first word only
// because parse_command_line restarts getopt, which keeps its place in globals.
TEST(ParseCommandLineTest, StartsAfreshEachTime) {
  EXPECT_EQ(parse({"-x"}).action, command_action::usage_error);
  const parsed again = parse({"-i", "p", "-d", "5"});
  EXPECT_EQ(again.action, command_action::run);
  EXPECT_EQ(again.options.jbm_delay, 5);
  EXPECT_EQ(parse({"-?"}).action, command_action::show_usage);
}

}  // namespace

}  // namespace profile2pattern
