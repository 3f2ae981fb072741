// rtp2profile's command line read without starting a process: what each
// option sets, what it refuses and why, and a second reading in the same
// process that is not swayed by the first.
#include "command_line.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace profile2pattern {
namespace {

// The request points into the words, which live as long as it does.
struct parsed {
  // Runs the parser on word lists held in memory and compares the action, the options and the
  // error with what is expected. parse puts the program name in front, builds the argv that getopt
  // wants and returns a parsed, which owns the words. They sit behind a unique_ptr, so moving a
  // parsed leaves the strings in place, and with them the text that the request points to. The
  // table of cases is parsed in one process, one after another, so state left by one reading would
  // show in the next.
  std::unique_ptr<std::vector<std::string>> words;
  capture_action action = capture_action::run;
  capture_options options;
  std::string error;
};

parsed parse(std::vector<std::string> words) {
  parsed result{std::make_unique<std::vector<std::string>>(std::move(words))};
  std::vector<std::string>& kept = *result.words;
  // The name goes in before any pointer is taken: an insert moves the strings and could leave
  // earlier data() pointers dangling.
  kept.insert(kept.begin(), "rtp2profile");
  std::vector<char*> argv;
  for (std::string& word : kept) argv.push_back(word.data());
  // argv ends in a null pointer by convention, and the count passed below leaves it out.
  argv.push_back(nullptr);
  result.action = parse_capture_command_line(
      static_cast<int>(kept.size()), argv.data(), result.options, result.error);
  return result;
}

TEST(ParseCaptureCommandLineTest, ReadsEveryOption) {
  const parsed got =
      parse({"-i", "c.pcap", "-o", "p.txt", "--ssrc", "0x5EED1999", "--port",
             "5004", "--clock-rate", "48000", "--min-delay", "20", "--json"});
  ASSERT_EQ(got.action, capture_action::run);
  const capture_request& request = got.options.request;
  EXPECT_STREQ(request.capture_path, "c.pcap");
  EXPECT_STREQ(request.profile_path, "p.txt");
  EXPECT_TRUE(request.has_ssrc);
  // The argument was typed with capital hex digits, which must give the same number.
  EXPECT_EQ(request.ssrc, 0x5eed1999u);
  EXPECT_EQ(request.port, 5004);
  EXPECT_EQ(request.clock_rate, 48000);
  EXPECT_EQ(request.min_delay, 20);
  EXPECT_TRUE(got.options.json);
  // Covers a value joined to its letter, --li as a short form of --list, and the port's -1 when
  // none is given.
  const parsed other = parse({"-ic.pcap", "--stream", "3", "--deskew", "--li"});
  ASSERT_EQ(other.action, capture_action::run) << other.error;
  EXPECT_EQ(other.options.request.stream_number, 3);
  EXPECT_TRUE(other.options.request.deskew);
  EXPECT_TRUE(other.options.request.list);
  EXPECT_EQ(other.options.request.port, -1);
  // The form with '=' must give the value alone, without the sign.
  const parsed sent = parse({"-i", "c.pcap", "--sent=s.pcap"});
  ASSERT_EQ(sent.action, capture_action::run) << sent.error;
  EXPECT_STREQ(sent.options.request.sent_path, "s.pcap");
}

struct action_case {
  std::vector<std::string> words;
  capture_action action;
  const char* error;
};

TEST(ParseCaptureCommandLineTest, SaysWhatToDoEvenAfterABadReading) {
  constexpr auto usage = capture_action::usage_error;
  // An empty error is expected for every action but usage_error. 4294967296 is 2^32, one past the
  // largest SSRC, and --vers is short for --version. The last case shows that --port, unlike
  // --stream, may go with --all.
  const action_case cases[] = {
      {{"-?"}, capture_action::show_help, ""},
      {{"-x"}, usage, "bad option, or one without its value: -x"},
      // getopt remembers the bad option of the reading before.
      {{"-?"}, capture_action::show_help, ""},
      {{"--bogus"}, usage, "bad option, or one without its value: --bogus"},
      {{"--help", "-x"}, capture_action::show_help, ""},
      {{"--vers"}, capture_action::show_version, ""},
      {{"-i"}, usage, "bad option, or one without its value: -i"},
      {{}, usage, "no capture: give it with -i"},
      {{"-i", "c", "--port", "5004x"}, usage, "bad value for --port: 5004x"},
      {{"-i", "c", "--stream", "0"}, usage, "bad value for --stream: 0"},
      {{"-i", "c", "--ssrc", "4294967296"},
       usage,
       "bad value for --ssrc: 4294967296"},
      {{"-i", "c", "x"}, usage, "unexpected argument: x"},
      {{"-i", "c", "--list", "-o", "p"},
       usage,
       "--list writes no profile: leave out -o"},
      {{"-i", "c", "--all"},
       usage,
       "--all writes a profile per stream: give their folder with -o"},
      {{"-i", "c", "--all", "--list"},
       usage,
       "--all and --list exclude each other: --list writes no profile"},
      {{"-i", "c", "--all", "-o", "d", "--stream", "2"},
       usage,
       "--all takes every stream: leave out --stream"},
      {{"-i", "c", "--all", "-o", "d", "--packets", "t"},
       usage,
       "--packets writes the table of one stream: leave out --all"},
      {{"-i", "c", "--all", "-o", "d", "--port", "6000"},
       capture_action::run,
       ""},
  };
  for (const action_case& c : cases) {
    const parsed got = parse(c.words);
    // Printing the error tells why a reading was refused when a run was expected.
    EXPECT_EQ(got.action, c.action) << got.error;
    EXPECT_EQ(got.error, c.error);
  }
}

TEST(AsksForCaptureJsonTest, FindsJsonByAnyStartOfItsName) {
  // The words are taken by value, so the name can be put in front and the strings live until the
  // call returns. Only a bool comes back, so nothing has to be kept as in parse.
  const auto asks = [](std::vector<std::string> words) {
    words.insert(words.begin(), "rtp2profile");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    return asks_for_capture_json(static_cast<int>(words.size()), argv.data());
  };
  // One letter is enough, as no other long option starts with j.
  EXPECT_TRUE(asks({"--j", "-x"}));
  EXPECT_TRUE(asks({"-i", "c", "--json"}));
  EXPECT_FALSE(asks({"--", "--json"}));
  EXPECT_FALSE(asks({"-i", "c"}));
}

}  // namespace
}  // namespace profile2pattern
