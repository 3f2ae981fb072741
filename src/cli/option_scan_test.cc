// getopt started afresh after a bad option, -? told from every bad option,
// and long options found by any start of their name no other shares.
#include "cli/option_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace profile2pattern {
namespace {

const option long_options[] = {
    {"json", no_argument, nullptr, 256},
    {"list", no_argument, nullptr, 257},
    {"line", required_argument, nullptr, 258},
    {nullptr, 0, nullptr, 0},
};
constexpr const char* short_options = "i:o:?";

// The answer to the first option of words, as the tools read it: help for
// -?, bad for any other '?', or the option's value.
enum class answer { help, bad, option };

answer first_answer(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  restart_getopt(short_options, long_options);
  opterr = 0;
  optopt = 0;
  const int index_before = optind == 0 ? 1 : optind;
  const int letter = getopt_long(static_cast<int>(words.size()), argv.data(),
                                 short_options, long_options, nullptr);
  if (letter != '?') return answer::option;
  return help_asked(optopt, index_before, optind, argv.data()) ? answer::help
                                                               : answer::bad;
}

struct answer_case {
  std::vector<std::string> words;
  answer expected;
};

TEST(OptionScanTest, TellsHelpFromABadOptionEveryTime) {
  const answer_case cases[] = {
      {{"tool", "-?"}, answer::help},
      {{"tool", "-x"}, answer::bad},
      {{"tool", "-?"}, answer::help},  // after a bad one
      {{"tool", "-i"}, answer::bad},   // without its value
      {{"tool", "--bogus"}, answer::bad},
      {{"tool", "-?"}, answer::help},
      {{"tool", "--json=1"}, answer::bad},
      {{"tool", "--li"}, answer::bad},  // --list or --line
      {{"tool", "--line"}, answer::bad},
      {{"tool", "-?"}, answer::help},
      {{"tool", "--json"}, answer::option},
  };
  for (const answer_case& c : cases) {
    EXPECT_EQ(first_answer(c.words), c.expected) << c.words[1];
  }
}

struct asks_case {
  std::vector<std::string> words;
  const char* name;
  bool expected;
};

TEST(OptionScanTest, FindsALongOptionByAnyStartNoOtherShares) {
  const asks_case cases[] = {
      {{"tool", "--json"}, "json", true},
      {{"tool", "-i", "x", "--j"}, "json", true},
      {{"tool", "--js"}, "json", true},
      {{"tool", "--jsonx"}, "json", false},
      {{"tool", "--json=1"}, "json", false},
      {{"tool", "-json"}, "json", false},
      {{"tool", "--", "--json"}, "json", false},
      {{"tool", "--"}, "json", false},
      {{"tool", "--l"}, "list", false},  // --list or --line
      {{"tool", "--lis"}, "list", true},
      {{"tool", "--line"}, "line", true},
      {{"tool"}, "json", false},
  };
  for (const asks_case& c : cases) {
    std::vector<std::string> words = c.words;
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    EXPECT_EQ(asks_for_option(static_cast<int>(words.size()), argv.data(),
                              long_options, c.name),
              c.expected)
        << words.back();
  }
}

}  // namespace
}  // namespace profile2pattern
