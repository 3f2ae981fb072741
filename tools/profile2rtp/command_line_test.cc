// profile2rtp's command line: what each set of words asks for.
#include "command_line.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace profile2pattern {
namespace {

// What a command line gave, with its words, which the options point into.
struct parsed {
  std::unique_ptr<std::vector<std::string>> words;
  replay_action action;
  replay_options options;
  std::string error;
};

parsed parse(std::vector<std::string> words) {
  parsed result{};
  result.words = std::make_unique<std::vector<std::string>>(std::move(words));
  std::vector<std::string>& kept = *result.words;
  kept.insert(kept.begin(), "profile2rtp");
  std::vector<char*> argv;
  for (std::string& word : kept) argv.push_back(word.data());
  argv.push_back(nullptr);
  result.action = parse_replay_command_line(
      static_cast<int>(kept.size()), argv.data(), result.options, result.error);
  return result;
}

TEST(ReplayCommandLine, TakesARun) {
  const parsed got =
      parse({"-i", "p.txt", "--capture", "c.pcap", "-o", "o.pcap", "-s", "3",
             "--base-delay", "40", "--repeat", "--ssrc", "0x10", "--port",
             "5004", "--json"});
  ASSERT_EQ(got.action, replay_action::run) << got.error;
  const impairment_request& run = got.options.request;
  EXPECT_STREQ(run.profile_path, "p.txt");
  EXPECT_STREQ(run.choice.capture_path, "c.pcap");
  EXPECT_STREQ(run.output_path, "o.pcap");
  EXPECT_EQ(run.shift, 3);
  EXPECT_EQ(run.base_delay, 40);
  EXPECT_TRUE(run.repeat);
  EXPECT_TRUE(run.choice.has_ssrc);
  EXPECT_EQ(run.choice.ssrc, 0x10u);
  EXPECT_EQ(run.choice.port, 5004);
  EXPECT_TRUE(got.options.json);
  EXPECT_FALSE(got.options.live);
}

TEST(ReplayCommandLine, TakesARelay) {
  const parsed got = parse({"-i", "p.txt", "--listen", "127.0.0.1:5004", "--to",
                            "[::1]:6004", "--rtcp", "--duration", "3",
                            "--base-delay", "20", "--repeat", "--ssrc", "9"});
  ASSERT_EQ(got.action, replay_action::run) << got.error;
  ASSERT_TRUE(got.options.live);
  const relay_request& relay = got.options.relay;
  EXPECT_STREQ(relay.profile_path, "p.txt");
  EXPECT_STREQ(relay.listen_text, "127.0.0.1:5004");
  EXPECT_STREQ(relay.target_text, "[::1]:6004");
  EXPECT_TRUE(relay.rtcp);
  EXPECT_EQ(relay.duration_ms, 3000);
  EXPECT_EQ(relay.base_delay, 20);
  EXPECT_TRUE(relay.repeat);
  EXPECT_TRUE(relay.has_ssrc);
  EXPECT_EQ(relay.ssrc, 9u);
}

TEST(ReplayCommandLine, RefusesWhatARunCannotTake) {
  struct refusal {
    std::vector<std::string> words;
    const char* error;
  };
  const refusal cases[] = {
      {{"--capture", "c", "-o", "o"}, "no profile: give it with -i"},
      {{"-i", "p", "-o", "o"}, "no capture: give the clean one with --capture"},
      {{"-i", "p", "--capture", "c"},
       "no output: give the impaired capture's name with -o"},
      {{"-i", "p", "--capture", "-", "-o", "o"},
       "--capture - would read standard input: give the capture as a file, "
       "which is read twice"},
      {{"-i", "p", "--capture", "c", "-o", "o", "--base-delay", "2000"},
       "bad value for --base-delay: 2000"},
      {{"-i", "p", "--capture", "c", "-o", "o", "-s", "-1"},
       "bad value for -s: -1"},
      {{"-i", "p", "--capture", "c", "-o", "o", "--stream", "0"},
       "bad value for --stream: 0"},
      {{"-i", "p", "--capture", "c", "-o", "o", "--ssrc", "1", "--stream", "1"},
       "--ssrc and --stream exclude each other: choose by one"},
      {{"-i", "p", "--capture", "c", "-o", "o", "extra"},
       "unexpected argument: extra"},
      {{"-i", "p", "--listen", "127.0.0.1:5004"},
       "no target: give the receiver's ADDR:PORT with --to"},
      {{"-i", "p", "--listen", "a", "--to", "b", "-o", "o"},
       "--listen relays live: leave out --capture and -o"},
      {{"-i", "p", "--listen", "a", "--to", "b", "--port", "5"},
       "--stream, --port and -s apply to a capture: leave them out with "
       "--listen"},
      {{"-i", "p", "--capture", "c", "-o", "o", "--all", "--port", "5"},
       "--all takes every stream: leave out --stream, --ssrc and --port"},
      {{"-i", "p", "--listen", "a", "--to", "b", "--all"},
       "--all plays onto every stream of a capture: leave it out with "
       "--listen"},
      {{"-i", "p", "--capture", "c", "-o", "o", "--rtcp"},
       "--to, --rtcp and --duration apply to the live relay: give --listen"},
      {{"-i", "p", "--listen", "a", "--to", "b", "--duration", "0"},
       "bad value for --duration: 0"},
  };
  for (const refusal& c : cases) {
    const parsed got = parse(c.words);
    EXPECT_EQ(got.action, replay_action::usage_error) << c.error;
    EXPECT_EQ(got.error, c.error);
  }
  EXPECT_EQ(parse({"--help"}).action, replay_action::show_help);
  EXPECT_EQ(parse({"-?"}).action, replay_action::show_help);
  EXPECT_EQ(parse({"--version"}).action, replay_action::show_version);
}

}  // namespace
}  // namespace profile2pattern
