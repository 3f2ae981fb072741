// End-to-end tests: the built tool on a table of command lines and profiles,
// pinning standard output, standard error, exit status and the pattern.
#include <gtest/gtest.h>

#include <string>

#include "tool_runner.h"

namespace {

const std::string help =
    "\nConvert a delay and error profile to an error pattern\n"
    "\nValid commandline switches:\n"
    "-i <inputfile>\n"
    "-o <outputfile>\n"
    "-L <length in frames>\n"
    "-s <shift/offset in frames>\n"
    "-f <frames_per_packet> [1;2]\n"
    "-l <late_loss_rate in percent>\n"
    "-b use byte-oriented G.192 format (0x21 okay, 0x20 lost)\n"
    "-w use word-oriented G.192 format (0x6b21 okay, 0x6b20 lost)\n"
    "-c use LF for text format to have one entry per line - was default in "
    "V1.0\n"
    "-d <constant JBM delay in milliseconds>\n"
    "  either -l or -d parameter must be supplied (not both!) and a valid "
    "inputfile\n";

const std::string worked = "20\n40\n40\n60\n80\n-1\n100\n120\n20\n40\n";

std::string report(int processed, const char* network, const char* late,
                   unsigned long long frames) {
  return "#processed delay and error values: " + std::to_string(processed) +
         "\nnetwork loss rate:   " + network +
         "%\nlate loss rate:      " + late +
         "%\ndistorted frames:    " + std::to_string(frames) + "\n";
}

const std::string worked_report = report(10, "10.000", "10.000", 2);

std::string repeated(const std::string& unit, int times) {
  std::string bytes;
  for (int i = 0; i < times; ++i) bytes += unit;
  return bytes;
}

struct cli_case {
  const char* name;
  tool_run run;
  int status;
  std::string output;
  std::string error;
  std::optional<std::string> pattern;  // nullopt: no pattern file is made
};

void expect_case(const cli_case& c) {
  const tool_result result = run_tool(c.run);
  EXPECT_EQ(result.status, c.status) << c.name;
  EXPECT_EQ(result.output, c.output) << c.name;
  EXPECT_EQ(result.error, c.error) << c.name;
  EXPECT_EQ(result.pattern, c.pattern) << c.name;
  // Whatever happens, the profile is left as it was.
  EXPECT_EQ(result.profile, c.run.profile) << c.name;
}

TEST(CliTest, WorkedExamples) {
  const cli_case cases[] = {
      {"selection, byte form",
       {{"-i", profile_name, "-o", pattern_name, "-L", "10", "-l", "15", "-b"},
        worked},
       0,
       "selected 100ms to stay below 15.000000 late loss\n" + worked_report,
       "",
       "!!!!! ! !!"},
      {"selection at a share equal to the target",
       {{"-i", profile_name, "-o", pattern_name, "-L10", "-l10", "-c"}, worked},
       0,
       "selected 100ms to stay below 10.000000 late loss\n" + worked_report,
       "",
       "0\n0\n0\n0\n0\n1\n0\n1\n0\n0\n"},
      {"fixed delay, text",
       {{"-i", profile_name, "-o", pattern_name, "-L", "10", "-d", "100"},
        worked},
       0,
       worked_report,
       "",
       "0000010100"},
      {"two frames per packet",
       {{"-i", profile_name, "-o", pattern_name, "-L", "10", "-d", "100", "-f",
         "2"},
        worked},
       0,
       report(10, "10.000", "10.000", 4),
       "",
       "00000000001100110000"},
      {"the default count wraps, word form",
       {{"-i", profile_name, "-o", pattern_name, "-w", "-l", "15"}, worked},
       0,
       "selected 100ms to stay below 15.000000 late loss\n" +
           report(7500, "10.000", "10.000", 1500),
       "",
       repeated("!k!k!k!k!k k!k k!k!k", 750)},
      {"grouped flags give the word form",
       {{"-bwc", "-i", profile_name, "-o", pattern_name, "-L", "10", "-d",
         "100"},
        worked},
       0,
       worked_report,
       "",
       "!k!k!k!k!k k!k k!k!k"},
      {"no output file",
       {{"-i", profile_name, "-L", "10", "-d", "100"}, worked},
       0,
       worked_report,
       "",
       std::nullopt},
  };
  for (const cli_case& c : cases) expect_case(c);
}

TEST(CliTest, CommandLinesThatCannotBeUsed) {
  const cli_case cases[] = {
      {"no arguments", {{}, worked}, 255, help, "", std::nullopt},
      {"no delay and no rate", {{"-i", profile_name}, worked}, 255, help, "",
       std::nullopt},
      {"no input", {{"-d", "100"}, worked}, 255, help, "", std::nullopt},
      {"zero delay", {{"-i", profile_name, "-d", "0"}, worked}, 255, help, "",
       std::nullopt},
      {"zero rate", {{"-i", profile_name, "-l", "0"}, worked}, 255, help, "",
       std::nullopt},
      {"rate that is zero in single precision",
       {{"-i", profile_name, "-l", "1e-50"}, worked}, 255, help, "",
       std::nullopt},
      {"-f 0", {{"-i", profile_name, "-d", "9", "-f", "0"}, worked}, 255, help,
       "", std::nullopt},
      {"-f 3", {{"-i", profile_name, "-d", "9", "-f", "3"}, worked}, 255, help,
       "", std::nullopt},
      {"-f -1", {{"-i", profile_name, "-d", "9", "-f", "-1"}, worked}, 255,
       help, "", std::nullopt},
      {"-f that would wrap to 1",
       {{"-i", profile_name, "-d", "9", "-f", "4294967297"}, worked}, 255, help,
       "", std::nullopt},
      {"-L too large",
       {{"-i", profile_name, "-d", "9", "-L", "2147483648"}, worked}, 255, help,
       "", std::nullopt},
      {"-s too small",
       {{"-i", profile_name, "-d", "9", "-s", "-2147483649"}, worked}, 255, help,
       "", std::nullopt},
      {"-d with hundreds of digits",
       {{"-i", profile_name, "-d", std::string(300, '9')}, worked}, 255, help,
       "", std::nullopt},
      {"the options end at --",
       {{"-i", profile_name, "--", "-d", "100"}, worked}, 255, help, "",
       std::nullopt},
      {"unknown option",
       {{"-i", profile_name, "-d", "100", "-x"}, worked}, 255, help,
       "profile2pattern: invalid option -- 'x'\n", std::nullopt},
      {"option without its argument",
       {{"-d", "100", "-i"}, worked}, 255, help,
       "profile2pattern: option requires an argument -- 'i'\n", std::nullopt},
      {"help asked for", {{"-?"}, worked}, 0, help, "", std::nullopt},
      {"help asked for beside a full command line",
       {{"-i", profile_name, "-d", "100", "-o", pattern_name, "-?"}, worked}, 0,
       help, "", std::nullopt},
  };
  for (const cli_case& c : cases) expect_case(c);
}

TEST(CliTest, OptionEdges) {
  const cli_case cases[] = {
      {"-L 0 reads nothing after the shift",
       {{"-i", profile_name, "-o", pattern_name, "-L", "0", "-d", "100"},
        worked},
       0, report(0, "0.000", "0.000", 0), "", ""},
      {"negative -L",
       {{"-i", profile_name, "-L", "-3", "-d", "100", "-f", "2"}, worked}, 0,
       report(0, "0.000", "0.000", 0), "", std::nullopt},
      {"a chosen delay replaces -d",
       {{"-i", profile_name, "-L", "10", "-l", "5", "-d", "80"}, worked}, 0,
       "selected 120ms to stay below 5.000000 late loss\n" +
           report(10, "10.000", "0.000", 1),
       "", std::nullopt},
      {"-d stays when nothing is chosen",
       {{"-i", profile_name, "-L", "10", "-l", "95", "-d", "80"}, worked}, 0,
       report(10, "10.000", "20.000", 3), "", std::nullopt},
      {"a rate nothing qualifies for, without -d",
       {{"-i", profile_name, "-o", pattern_name, "-L", "10", "-l", "100"},
        worked},
       0, "", "", ""},
      {"a selected delay of 0 writes no pattern",
       {{"-i", profile_name, "-o", pattern_name, "-L", "4", "-l", "50"},
        "0\n0\n-1\n0\n"},
       0, "selected 0ms to stay below 50.000000 late loss\n", "", ""},
      {"a negative target takes the highest delay",
       {{"-i", profile_name, "-L", "10", "-l", "-1"}, worked}, 0,
       "selected 1999ms to stay below -1.000000 late loss\n" +
           report(10, "10.000", "0.000", 1),
       "", std::nullopt},
      {"a negative delay makes nothing late",
       {{"-i", profile_name, "-o", pattern_name, "-L", "10", "-d", "-5"},
        worked},
       0, report(10, "10.000", "0.000", 1), "", "0000010000"},
      {"a value equal to the delay is on time",
       {{"-i", profile_name, "-o", pattern_name, "-L", "3", "-d", "120"},
        "120\n121\n119\n"},
       0, report(3, "0.000", "33.333", 1), "", "010"},
      {"a stray word between options is passed over",
       {{"-i", profile_name, "stray", "-L", "10", "-d", "100"}, worked}, 0,
       worked_report, "", std::nullopt},
      {"with POSIXLY_CORRECT a stray word ends the options",
       {{"-i", profile_name, "stray", "-L", "10", "-d", "100"},
        worked,
        "",
        std::nullopt,
        false,
        true},
       255, help, "", std::nullopt},
      {"a later option overrides an earlier one",
       {{"-i", "nowhere", "-i", profile_name, "-L", "3", "-L", "10", "-d",
         "7", "-d", "100"},
        worked},
       0, worked_report, "", std::nullopt},
      {"numbers read as atoi reads them",
       {{"-i", profile_name, "-o", pattern_name, "-L", " 10frames", "-s", "x",
         "-d", "+100ms"},
        worked},
       0, worked_report, "", "0000010100"},
      {"shift, and the pass wraps past it",
       {{"-i", profile_name, "-o", pattern_name, "-L", "12", "-s", "5", "-d",
         "100"},
        worked},
       0, report(12, "16.667", "8.333", 3), "", "101000000010"},
      {"a shift of the whole file",
       {{"-i", profile_name, "-o", pattern_name, "-L", "3", "-s", "10", "-d",
         "100"},
        worked},
       0, report(3, "0.000", "0.000", 0), "", "000"},
  };
  for (const cli_case& c : cases) expect_case(c);
}

TEST(CliTest, ProfilesOfEveryShape) {
  const cli_case cases[] = {
      {"carriage returns and trailing text",
       {{"-i", profile_name, "-o", pattern_name, "-L", "5", "-d", "35"},
        "35 ms\r\n  -1\r\n+7\r\n\r\nabc\r\n"},
       0, report(5, "20.000", "0.000", 1), "", "01000"},
      {"a line of 70 characters is two entries",
       {{"-i", profile_name, "-o", pattern_name, "-L", "3", "-d", "100"},
        "1" + std::string(61, ' ') + "     500\n"},
       0, report(3, "0.000", "33.333", 1), "", "010"},
      {"a last line without a line feed",
       {{"-i", profile_name, "-o", pattern_name, "-L", "4", "-d", "10"},
        "5\n50"},
       0, report(4, "0.000", "50.000", 2), "", "0101"},
      {"only NUL bytes",
       {{"-i", profile_name, "-o", pattern_name, "-L", "3", "-d", "10"},
        std::string(200, '\0')},
       0, report(3, "0.000", "0.000", 0), "", "000"},
  };
  for (const cli_case& c : cases) expect_case(c);
}

TEST(CliTest, RunsThatFail) {
  const cli_case cases[] = {
      {"input that does not exist",
       {{"-i", "missing.txt", "-o", pattern_name, "-d", "100"}, std::nullopt},
       254, "", "unable to open missing.txt\n", std::nullopt},
      {"input that is a folder",
       {{"-i", ".", "-o", pattern_name, "-d", "100"}, worked}, 254, "",
       "unable to open .\n", std::nullopt},
      {"output in a folder that does not exist",
       {{"-i", profile_name, "-o", "nowhere/pattern", "-d", "100"}, worked},
       254, "", "unable to open nowhere/pattern\n", std::nullopt},
      {"output in a folder that cannot be written",
       {{"-i", profile_name, "-o", "/proc/pattern", "-d", "100"}, worked}, 254,
       "", "unable to open /proc/pattern\n", std::nullopt},
      {"output is the input",
       {{"-i", profile_name, "-o", profile_name, "-d", "100"}, worked}, 254, "",
       "output file profile.txt is the input file\n", std::nullopt},
      {"output is a symbolic link to the input",
       {{"-i", profile_name, "-o", "link", "-d", "100"},
        worked,
        "ln -s profile.txt link"},
       254, "", "output file link is the input file\n", std::nullopt},
      {"output is a hard link to the input",
       {{"-i", profile_name, "-o", "same", "-d", "100"},
        worked,
        "ln profile.txt same"},
       254, "", "output file same is the input file\n", std::nullopt},
      {"input from a pipe",
       {{"-i", "/dev/stdin", "-o", pattern_name, "-d", "100"},
        std::nullopt,
        "",
        worked},
       254, "", "unable to rewind /dev/stdin\n", std::nullopt},
      {"input from a FIFO with a writer",
       {{"-i", "fifo", "-o", pattern_name, "-d", "100"},
        worked,
        "mkfifo fifo && (sleep 2 <>fifo >/dev/null 2>&1 &)"},
       254, "", "unable to rewind fifo\n", std::nullopt},
      {"input from a FIFO without a writer returns at once",
       {{"-i", "fifo", "-o", pattern_name, "-d", "100"}, worked, "mkfifo fifo"},
       254, "", "unable to rewind fifo\n", std::nullopt},
      {"shift out of range",
       {{"-i", profile_name, "-o", pattern_name, "-s", "11", "-d", "100"},
        worked},
       253, "", "shift out of range\n", ""},
      {"empty profile",
       {{"-i", profile_name, "-o", pattern_name, "-d", "100"}, ""}, 253, "",
       "unable to rewind and read file\n", ""},
      {"empty profile and a shift",
       {{"-i", profile_name, "-o", pattern_name, "-s", "1", "-d", "100"}, ""},
       253, "", "shift out of range\n", ""},
      {"empty profile, nothing to take",
       {{"-i", profile_name, "-o", pattern_name, "-L", "0", "-d", "100"}, ""},
       0, report(0, "0.000", "0.000", 0), "", ""},
      {"a value above the range",
       {{"-i", profile_name, "-o", pattern_name, "-l", "5"},
        "1\n2\n3\n4\n2000\n"},
       1, "", "value in line 5 out of range - aborting\n", ""},
      {"a value below the range",
       {{"-i", profile_name, "-o", pattern_name, "-d", "5"},
        "1\n2\n3\n4\n-2\n"},
       1, "", "value in line 5 out of range - aborting\n", ""},
      {"a value that would wrap into the range",
       {{"-i", profile_name, "-d", "5"}, "1\n4294967297\n"}, 1, "",
       "value in line 2 out of range - aborting\n", std::nullopt},
      {"a value of hundreds of digits",
       {{"-i", profile_name, "-d", "5"}, std::string(300, '1') + "\n"}, 1, "",
       "value in line 1 out of range - aborting\n", std::nullopt},
      {"the bad line counts from the shift and across wraps",
       {{"-i", profile_name, "-s", "3", "-d", "5"},
        "1\n2000\n3\n4\n5\n6\n7\n8\n9\n10\n"},
       1, "", "value in line 9 out of range - aborting\n", std::nullopt},
      {"pattern to a full disk",
       {{"-i", profile_name, "-o", "/dev/full", "-L", "10", "-d", "100"},
        worked},
       252, "", "unable to write /dev/full\n", std::nullopt},
      {"report to a full disk",
       {{"-i", profile_name, "-L", "10", "-d", "100"},
        worked,
        "",
        std::nullopt,
        true},
       252, "", "unable to write standard output\n", std::nullopt},
      {"help to a full disk",
       {{"-?"}, worked, "", std::nullopt, true}, 252, "",
       "unable to write standard output\n", std::nullopt},
      {"the first failure stands over a full standard output",
       {{"-i", profile_name, "-o", "/dev/full", "-l", "15"},
        worked,
        "",
        std::nullopt,
        true},
       252, "", "unable to write /dev/full\n", std::nullopt},
      {"a failed command line stays a failed command line",
       {{}, worked, "", std::nullopt, true}, 255, "", "", std::nullopt},
  };
  for (const cli_case& c : cases) expect_case(c);
}

}  // namespace
