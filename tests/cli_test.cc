// End-to-end tests: the built tool on a table of command lines and profiles,
// pinning standard output, standard error, exit status and the pattern.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/tool_runner.h"

namespace profile2pattern {

namespace {

// What -? prints on standard output. A usage error prints it there too, with the reason on
// standard error, unless --json is given; then it follows the reason on standard error. The cases
// compare it byte for byte, so a change of wording or line breaks in the tool's help must be made
// here as well.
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

// The option parser's own messages, which are its C library's.
#if defined(_WIN32)
const char unknown_option_x[] = "profile2pattern: unknown option -- x\n";
// Expected when -i is the last word of the command line, so that the parser finds no word left to
// take as its argument.
const char missing_argument_i[] =
    "profile2pattern: option requires an argument -- i\n";
// The wording for a long option differs from that for a letter in what it names: here it is the
// whole word bogus, where the case above names only x.
const char unknown_option_bogus[] =
    "profile2pattern: unknown option -- bogus\n";
// Expected for --stats=yes. Only the = form can give a long option an argument it does not take; a
// separate word after --stats would be a stray word instead.
const char stats_with_argument[] =
    "profile2pattern: option doesn't take an argument -- stats\n";
// Expected when --plot ends the command line, the long-option counterpart of -i without its file.
const char plot_without_file[] =
    "profile2pattern: option requires an argument -- plot\n";
#else
// The texts of this branch are compared whole, quotes included, so a C library whose getopt_long
// words its messages differently fails these cases although the tool itself behaves the same.
const char unknown_option_x[] = "profile2pattern: invalid option -- 'x'\n";
const char missing_argument_i[] =
    "profile2pattern: option requires an argument -- 'i'\n";
const char unknown_option_bogus[] =
    "profile2pattern: unrecognized option '--bogus'\n";
// The parser names the option without the =yes that the case passes, so the text does not depend
// on the argument given.
const char stats_with_argument[] =
    "profile2pattern: option '--stats' doesn't allow an argument\n";
const char plot_without_file[] =
    "profile2pattern: option '--plot' requires an argument\n";
#endif

// What --version prints: the version the build was made with.
const std::string version_line =
    std::string("profile2pattern ") + PROFILE2PATTERN_VERSION + "\n";

// Ten delays in milliseconds, -1 standing for a packet the network lost. At a JBM delay of 100 the
// sixth entry is lost and the eighth, 120, is late, while the seventh, exactly 100, is on time:
// the pattern is 0000010100. The reports, statistics, JSON objects and quality figures below were
// worked out from these values, so changing one entry means working all of them out again.
const std::string worked = "20\n40\n40\n60\n80\n-1\n100\n120\n20\n40\n";

// The report as the tool lays it out. The two rates come in as text, not as numbers, so that each
// case spells out the rounding to three decimals it expects, such as 16.667 for 2 of 12, instead
// of repeating the tool's own arithmetic. The last count is of frames, not packets: with -f 2 it
// is twice the number of distorted packets.
std::string report(int processed, const char* network, const char* late,
                   unsigned long long frames) {
  return "#processed delay and error values: " + std::to_string(processed) +
         "\nnetwork loss rate:   " + network +
         "%\nlate loss rate:      " + late +
         "%\ndistorted frames:    " + std::to_string(frames) + "\n";
}

// The worked profile at 100 ms and one frame per packet: 1 of 10 entries lost, 1 of 10 late, both
// shares taken of all the entries processed and not only of those that arrived.
const std::string worked_report = report(10, "10.000", "10.000", 2);

// The system's words for two reasons a file cannot be opened.
const std::string no_such_file = std::strerror(ENOENT);
const std::string is_a_folder = std::strerror(EISDIR);

// The lines of a value out of range at the 1-based entry.
std::string out_of_range(int entry, const std::string& value) {
  return "value in line " + std::to_string(entry) +
         " out of range - aborting\nprofile2pattern: the value read is " +
         value + "; a profile's values lie in -1 to 1999\n";
}

// Joins times copies of unit, for patterns and profiles too long to write out. A count of 0 gives
// an empty string.
std::string repeated(const std::string& unit, int times) {
  std::string bytes;
  for (int i = 0; i < times; ++i) bytes += unit;
  return bytes;
}

// One run of the tool and all that it must leave behind. An empty pattern and nullopt are
// different results: "" says that the pattern file was made and holds nothing, nullopt that the
// file must not exist. A row may leave out its last field, which then is nullopt, so a row that
// does make a pattern has to name it.
struct cli_case {
  const char* name;
  tool_run run;
  int status;
  std::string output;
  std::string error;
  std::optional<std::string> pattern;  // nullopt: no pattern file is made
};

// Runs the case once and checks every trace of it. The checks are EXPECT and not ASSERT, so one
// mismatch neither hides the others of the same run nor stops the table the case comes from; the
// case's name tells the rows apart in the failure text. native_text is applied to the expected
// side only, the tool's results being compared as they were collected.
void expect_case(const cli_case& c) {
  const tool_result result = run_tool(c.run);
  EXPECT_EQ(result.status, c.status) << c.name;
  // Standard output is checked even where the case expects none, so a failing run that still
  // prints part of a report is caught by its empty expectation.
  EXPECT_EQ(result.output, native_text(c.output)) << c.name;
  EXPECT_EQ(result.error, native_text(c.error)) << c.name;
  // Only the text forms hold line feeds: no G.192 symbol has the byte 0x0A.
  EXPECT_EQ(result.pattern,
            c.pattern ? std::optional(native_text(*c.pattern)) : std::nullopt)
      << c.name;
  // Whatever happens, the profile is left as it was.
  EXPECT_EQ(result.profile, c.run.profile) << c.name;
}

// Successful runs on the worked profile, one for each way of giving the delay and for each form of
// the pattern. All but the wrapping run take the ten entries once, so the lost sixth and the late
// eighth packet can be found by eye in each pattern.
TEST(CliTest, WorkedExamples) {
  // With -l the tool reports the delay it chose: at 100 ms one packet in ten is late, at 99 ms two
  // would be, so both 15 and exactly 10 percent give 100. In byte form a good frame is 0x21, an
  // exclamation mark, and a lost one 0x20, a blank; the word form puts the low byte first, so a k
  // follows each. With -f 2 each packet gives two symbols. Without -L, 7500 entries are 750 passes
  // over ten lines, hence 1500 distorted frames. In -bwc the word form wins.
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
       "profile2pattern: warning: -L not given: 7500 entries were take"
       "n, but the profile holds 10; it was taken again from its first"
       " line, and -L 10 takes it once\n",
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

// Command lines refused before any file is made: status 255, the help on standard output and one
// line with the reason on standard error. The last two rows ask for the help with -?, which is a
// success with status 0, yet makes no pattern file even when -i, -d and -o are all there.
TEST(CliTest, CommandLinesThatCannotBeUsed) {
  // With nothing given, the missing -i is reported before the missing delay. The rate 1e-50 is not
  // 0 as text, but is below the smallest single-precision number and so becomes 0. The integers
  // sit just past the limits: 2147483648 is one above the largest 32-bit value, -2147483649 one
  // below the smallest, and 4294967297 is 2^32 + 1, which would pass as -f 1 if it were cut to 32
  // bits. After -- the words -d and 100 are no longer options, so no delay is given.
  const cli_case cases[] = {
      {"no arguments",
       {{}, worked},
       255,
       help,
       "profile2pattern: -i is required\n",
       std::nullopt},
      {"no delay and no rate",
       {{"-i", profile_name}, worked},
       255,
       help,
       "profile2pattern: -l or -d must be given and not 0\n",
       std::nullopt},
      {"no input",
       {{"-d", "100"}, worked},
       255,
       help,
       "profile2pattern: -i is required\n",
       std::nullopt},
      {"zero delay",
       {{"-i", profile_name, "-d", "0"}, worked},
       255,
       help,
       "profile2pattern: -l or -d must be given and not 0\n",
       std::nullopt},
      {"zero rate",
       {{"-i", profile_name, "-l", "0"}, worked},
       255,
       help,
       "profile2pattern: -l or -d must be given and not 0\n",
       std::nullopt},
      {"rate that is zero in single precision",
       {{"-i", profile_name, "-l", "1e-50"}, worked},
       255,
       help,
       "profile2pattern: -l or -d must be given and not 0\n",
       std::nullopt},
      {"-f 0",
       {{"-i", profile_name, "-d", "9", "-f", "0"}, worked},
       255,
       help,
       "profile2pattern: -f must be 1 or 2\n",
       std::nullopt},
      {"-f 3",
       {{"-i", profile_name, "-d", "9", "-f", "3"}, worked},
       255,
       help,
       "profile2pattern: -f must be 1 or 2\n",
       std::nullopt},
      {"-f -1",
       {{"-i", profile_name, "-d", "9", "-f", "-1"}, worked},
       255,
       help,
       "profile2pattern: -f must be 1 or 2\n",
       std::nullopt},
      {"-f that would wrap to 1",
       {{"-i", profile_name, "-d", "9", "-f", "4294967297"}, worked},
       255,
       help,
       "profile2pattern: -f 4294967297 does not fit 32 bits\n",
       std::nullopt},
      {"-L too large",
       {{"-i", profile_name, "-d", "9", "-L", "2147483648"}, worked},
       255,
       help,
       "profile2pattern: -L 2147483648 does not fit 32 bits\n",
       std::nullopt},
      {"-s too small",
       {{"-i", profile_name, "-d", "9", "-s", "-2147483649"}, worked},
       255,
       help,
       "profile2pattern: -s -2147483649 does not fit 32 bits\n",
       std::nullopt},
      {"-d with hundreds of digits",
       {{"-i", profile_name, "-d", std::string(300, '9')}, worked},
       255,
       help,
       "profile2pattern: -d " + std::string(300, '9') +
           " does not fit 32 bits\n",
       std::nullopt},
      {"the options end at --",
       {{"-i", profile_name, "--", "-d", "100"}, worked},
       255,
       help,
       "profile2pattern: -l or -d must be given and not 0\n",
       std::nullopt},
      {"unknown option",
       {{"-i", profile_name, "-d", "100", "-x"}, worked},
       255,
       help,
       unknown_option_x,
       std::nullopt},
      {"option without its argument",
       {{"-d", "100", "-i"}, worked},
       255,
       help,
       missing_argument_i,
       std::nullopt},
      {"help asked for", {{"-?"}, worked}, 0, help, "", std::nullopt},
      {"help asked for beside a full command line",
       {{"-i", profile_name, "-d", "100", "-o", pattern_name, "-?"}, worked},
       0,
       help,
       "",
       std::nullopt},
  };
  for (const cli_case& c : cases) expect_case(c);
}

// Option values at the borders of their meaning that still succeed, except where POSIXLY_CORRECT
// ends the options early. Most of them pin which option wins, how text is read as a number, and
// which warning goes with it.
TEST(CliTest, OptionEdges) {
  const cli_case cases[] = {
      {"-L 0 reads nothing after the shift",
       {{"-i", profile_name, "-o", pattern_name, "-L", "0", "-d", "100"},
        worked},
       0,
       report(0, "0.000", "0.000", 0),
       "",
       ""},
      {"negative -L",
       {{"-i", profile_name, "-L", "-3", "-d", "100", "-f", "2"}, worked},
       0,
       report(0, "0.000", "0.000", 0),
       "",
       std::nullopt},
      {"a chosen delay replaces -d",
       {{"-i", profile_name, "-L", "10", "-l", "5", "-d", "80"}, worked},
       0,
       "selected 120ms to stay below 5.000000 late loss\n" +
           report(10, "10.000", "0.000", 1),
       "profile2pattern: warning: -l and -d both given: -l chose 120 m"
       "s, which was used, and -d 80 was left out\n",
       std::nullopt},
      {"-d stays when nothing is chosen",
       {{"-i", profile_name, "-L", "10", "-l", "95", "-d", "80"}, worked},
       0,
       report(10, "10.000", "20.000", 3),
       "profile2pattern: warning: -l and -d both given: no JBM delay m"
       "eets -l 95, so -d 80 was used\n",
       std::nullopt},
      {"a rate nothing qualifies for, without -d",
       {{"-i", profile_name, "-o", pattern_name, "-L", "10", "-l", "100"},
        worked},
       0,
       "",
       "profile2pattern: warning: no pattern made: no JBM delay meets "
       "-l 100 and -d was not given; the pattern file pattern was left"
       " empty\n",
       ""},
      {"a selected delay of 0 writes no pattern",
       {{"-i", profile_name, "-o", pattern_name, "-L", "4", "-l", "50"},
        "0\n0\n-1\n0\n"},
       0,
       "selected 0ms to stay below 50.000000 late loss\n",
       "profile2pattern: warning: no pattern made: -l 50 chose a JBM d"
       "elay of 0 ms; the pattern file pattern was left empty\n",
       ""},
      {"a negative target takes the highest delay",
       {{"-i", profile_name, "-L", "10", "-l", "-1"}, worked},
       0,
       "selected 1999ms to stay below -1.000000 late loss\n" +
           report(10, "10.000", "0.000", 1),
       "profile2pattern: warning: -l -1 is outside 0 to 100 percent\n",
       std::nullopt},
      {"rates are read as atof reads them, hexadecimal too",
       {{"-i", profile_name, "-L", "10", "-l", "0x1.4p3"}, worked},
       0,
       "selected 100ms to stay below 10.000000 late loss\n" + worked_report,
       "",
       std::nullopt},
      {"a rate with blanks, a sign and an exponent",
       {{"-i", profile_name, "-L", "10", "-l", " \t+1.5e1%"}, worked},
       0,
       "selected 100ms to stay below 15.000000 late loss\n" + worked_report,
       "",
       std::nullopt},
      {"a rate of minus infinity takes the highest delay",
       {{"-i", profile_name, "-L", "10", "-l", "-Infinity"}, worked},
       0,
       "selected 1999ms to stay below -inf late loss\n" +
           report(10, "10.000", "0.000", 1),
       "profile2pattern: warning: -l -Infinity is outside 0 to 100 per"
       "cent\n",
       std::nullopt},
      {"a rate that is not a number qualifies no delay",
       {{"-i", profile_name, "-o", pattern_name, "-L", "10", "-l", "nan(1)"},
        worked},
       0,
       "",
       "profile2pattern: warning: no pattern made: no JBM delay meets "
       "-l nan(1) and -d was not given; the pattern file pattern was l"
       "eft empty\n"
       "profile2pattern: warning: -l nan(1) is not a number\n",
       ""},
      {"a negative delay makes nothing late",
       {{"-i", profile_name, "-o", pattern_name, "-L", "10", "-d", "-5"},
        worked},
       0,
       report(10, "10.000", "0.000", 1),
       "profile2pattern: warning: -d -5 is negative and read as 429496"
       "7291 ms: no packet is late\n",
       "0000010000"},
      {"a value equal to the delay is on time",
       {{"-i", profile_name, "-o", pattern_name, "-L", "3", "-d", "120"},
        "120\n121\n119\n"},
       0,
       report(3, "0.000", "33.333", 1),
       "",
       "010"},
      {"a stray word between options is passed over",
       {{"-i", profile_name, "stray", "-L", "10", "-d", "100"}, worked},
       0,
       worked_report,
       "profile2pattern: warning: stray is not an option and was passe"
       "d over\n",
       std::nullopt},
      {"with POSIXLY_CORRECT a stray word ends the options",
       {{"-i", profile_name, "stray", "-L", "10", "-d", "100"},
        worked,
        nullptr,
        std::nullopt,
        false,
        true},
       255,
       help,
       "profile2pattern: -l or -d must be given and not 0\n",
       std::nullopt},
      {"a later option overrides an earlier one",
       {{"-i", "nowhere", "-i", profile_name, "-L", "3", "-L", "10", "-d", "7",
         "-d", "100"},
        worked},
       0,
       worked_report,
       "",
       std::nullopt},
      {"numbers read as atoi reads them",
       {{"-i", profile_name, "-o", pattern_name, "-L", " 10frames", "-s", "x",
         "-d", "+100ms"},
        worked},
       0,
       worked_report,
       "",
       "0000010100"},
      {"shift, and the pass wraps past it",
       {{"-i", profile_name, "-o", pattern_name, "-L", "12", "-s", "5", "-d",
         "100"},
        worked},
       0,
       report(12, "16.667", "8.333", 3),
       "",
       "101000000010"},
      {"a shift of the whole file",
       {{"-i", profile_name, "-o", pattern_name, "-L", "3", "-s", "10", "-d",
         "100"},
        worked},
       0,
       report(3, "0.000", "0.000", 0),
       "",
       "000"},
  };
  for (const cli_case& c : cases) expect_case(c);
}

// Profiles that are not tidy lists of numbers. They are still read to a result with status 0, and
// what was not a plain number or did not fit one read is told in a warning. The patterns show how
// the text was cut into entries.
TEST(CliTest, ProfilesOfEveryShape) {
  // Entries are read at most 62 bytes at a time. The 70-character line thus gives 1 from its first
  // 62 characters and 500 from the rest; the third entry comes from reading the line again, so it
  // is late only at the second place, and the warning counts the one line twice. In the first
  // profile 35 is on time at 35 ms, while the blank line and abc both count as 0. A last line
  // without a line feed is an entry like the others: 5 and 50, taken twice, give 0101.
  const cli_case cases[] = {
      {"carriage returns and trailing text",
       {{"-i", profile_name, "-o", pattern_name, "-L", "5", "-d", "35"},
        "35 ms\r\n  -1\r\n+7\r\n\r\nabc\r\n"},
       0,
       report(5, "20.000", "0.000", 1),
       "profile2pattern: warning: 3 entries are not plain whole number"
       "s and were read as their leading number or as 0; the first, li"
       "ne 1 \"35 ms\", was read as 35\n",
       "01000"},
      {"a line of 70 characters is two entries",
       {{"-i", profile_name, "-o", pattern_name, "-L", "3", "-d", "100"},
        "1" + std::string(61, ' ') + "     500\n"},
       0,
       report(3, "0.000", "33.333", 1),
       "profile2pattern: warning: 2 lines are longer than 61 character"
       "s and were split into several entries; the first, line 1 \"1  "
       "                                     \"..., was read as 1\n",
       "010"},
      {"a last line without a line feed",
       {{"-i", profile_name, "-o", pattern_name, "-L", "4", "-d", "10"},
        "5\n50"},
       0,
       report(4, "0.000", "50.000", 2),
       "",
       "0101"},
      {"a 100 MB line with no line feed is read 62 bytes at a time",
       {{"-i", "huge.txt", "-o", pattern_name, "-L", "20000", "-d", "10"},
        std::nullopt,
        [](const std::filesystem::path& folder) {
          // The file goes under a name of its own, with no profile given for the run, because its
          // 100 MB would otherwise have to be held as a string by the case.
          std::ofstream huge(folder / "huge.txt", std::ios::binary);
          // One block of a million blanks, written a hundred times, makes the 100 MB with only 1
          // MB in memory. Nothing in it is a line feed, so the whole file is one line and each
          // piece of it reads as 0.
          const std::string block(1000000, ' ');
          // The 20000 entries asked for need 20000 times 62 bytes, about 1.24 MB, so the run ends
          // long before the file does. A tool that first read the whole line would have to take in
          // all 100 MB.
          for (int k = 0; k < 100; ++k) huge << block;
        }},
       0,
       report(20000, "0.000", "0.000", 0),
       "profile2pattern: warning: 1 line is longer than 61 characters "
       "and was split into several entries; the first, line 1 \"      "
       "                                  \"..., was read as 0\n",
       std::string(20000, '0')},
      {"only NUL bytes",
       {{"-i", profile_name, "-o", pattern_name, "-L", "3", "-d", "10"},
        std::string(200, '\0')},
       0,
       report(3, "0.000", "0.000", 0),
       "profile2pattern: warning: 1 line is longer than 61 characters "
       "and was split into several entries; the first, line 1 \"\\x00"
       "\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\"
       "x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x0"
       "0\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00"
       "\\x00\\x00\"..., was read as 0\n",
       "000"},
  };
  for (const cli_case& c : cases) expect_case(c);
}

TEST(CliTest, RunsThatFail) {
  const cli_case cases[] = {
      {"input that does not exist",
       {{"-i", "missing.txt", "-o", pattern_name, "-d", "100"}, std::nullopt},
       254,
       "",
       "unable to open missing.txt\nprofile2pattern: missing.txt: " +
           no_such_file + "\n",
       std::nullopt},
      {"input that is a folder",
       {{"-i", ".", "-o", pattern_name, "-d", "100"}, worked},
       254,
       "",
       "unable to open .\nprofile2pattern: .: " + is_a_folder + "\n",
       std::nullopt},
      {"output in a folder that does not exist",
       {{"-i", profile_name, "-o", "nowhere/pattern", "-d", "100"}, worked},
       254,
       "",
       "unable to open nowhere/pattern\nprofile2pattern: nowhere/pattern: " +
           no_such_file + "\n",
       std::nullopt},
      {"output is the input",
       {{"-i", profile_name, "-o", profile_name, "-d", "100"}, worked},
       254,
       "",
       "output file profile.txt is the input file\n",
       std::nullopt},
      {"output is a hard link to the input",
       {{"-i", profile_name, "-o", "same", "-d", "100"},
        worked,
        [](const std::filesystem::path& folder) {
          std::filesystem::create_hard_link(folder / profile_name,
                                            folder / "same");
        }},
       254,
       "",
       "output file same is the input file\n",
       std::nullopt},
      {"a device on both sides is no clash",
       {{"-i", null_device, "-o", null_device, "-L", "0", "-d", "100"}},
       0,
       report(0, "0.000", "0.000", 0),
       "",
       std::nullopt},
      {"shift out of range",
       {{"-i", profile_name, "-o", pattern_name, "-s", "11", "-d", "100"},
        worked},
       253,
       "",
       "shift out of range\nprofile2pattern: profile.txt holds 10 entries, "
       "fewer than the shift of 11\n",
       ""},
      {"empty profile",
       {{"-i", profile_name, "-o", pattern_name, "-d", "100"}, ""},
       253,
       "",
       "unable to rewind and read file\nprofile2pattern: profile.txt is "
       "empty\n",
       ""},
      {"empty profile and a shift",
       {{"-i", profile_name, "-o", pattern_name, "-s", "1", "-d", "100"}, ""},
       253,
       "",
       "shift out of range\nprofile2pattern: profile.txt holds 0 entries, "
       "fewer than the shift of 1\n",
       ""},
      {"empty profile, nothing to take",
       {{"-i", profile_name, "-o", pattern_name, "-L", "0", "-d", "100"}, ""},
       0,
       report(0, "0.000", "0.000", 0),
       "",
       ""},
      {"a value above the range",
       {{"-i", profile_name, "-o", pattern_name, "-l", "5"},
        "1\n2\n3\n4\n2000\n"},
       1,
       "",
       out_of_range(5, "2000"),
       ""},
      {"a value below the range",
       {{"-i", profile_name, "-o", pattern_name, "-d", "5"},
        "1\n2\n3\n4\n-2\n"},
       1,
       "",
       out_of_range(5, "-2"),
       ""},
      {"a value that would wrap into the range",
       {{"-i", profile_name, "-d", "5"}, "1\n4294967297\n"},
       1,
       "",
       out_of_range(2, "4294967297"),
       std::nullopt},
      {"a value of hundreds of digits",
       {{"-i", profile_name, "-d", "5"}, std::string(300, '1') + "\n"},
       1,
       "",
       out_of_range(1, std::string(62, '1')),
       std::nullopt},
      {"the bad line counts from the shift and across wraps",
       {{"-i", profile_name, "-s", "3", "-d", "5"},
        "1\n2000\n3\n4\n5\n6\n7\n8\n9\n10\n"},
       1,
       "",
       out_of_range(9, "2000"),
       std::nullopt},
  };
  for (const cli_case& c : cases) expect_case(c);
}

#if !defined(_WIN32)
void make_fifo(const std::filesystem::path& folder) {
  if (mkfifo((folder / "fifo").c_str(), 0644) != 0) std::abort();
}
#endif

// The first bytes of a capture of each kind, then whatever may follow.
std::string capture_start(const std::string& magic) {
  return magic + std::string("\x02\x00\x04\x00\n20\n40\n", 10);
}

TEST(CliTest, ACaptureIsNoProfile) {
  const std::string refusal =
      "profile2pattern: profile.txt is a packet capture, not a profile: make "
      "its profile with rtp2profile -i profile.txt -o PROFILE\n";
  const struct {
    const char* name;
    std::string bytes;
  } captures[] = {
      {"pcap, little-endian", std::string("\xd4\xc3\xb2\xa1", 4)},
      {"pcap, big-endian", std::string("\xa1\xb2\xc3\xd4", 4)},
      {"pcap of nanoseconds, little-endian",
       std::string("\x4d\x3c\xb2\xa1", 4)},
      {"pcap of nanoseconds, big-endian", std::string("\xa1\xb2\x3c\x4d", 4)},
      {"pcapng, little-endian",
       std::string("\x0a\x0d\x0d\x0a\x1c\x00\x00\x00\x4d\x3c\x2b\x1a", 12)},
      {"pcapng, big-endian",
       std::string("\x0a\x0d\x0d\x0a\x00\x00\x00\x1c\x1a\x2b\x3c\x4d", 12)},
  };
  for (const auto& capture : captures) {
    // Refused before the pattern and the picture are made.
    expect_case({capture.name,
                 {{"-i", profile_name, "-o", pattern_name, "-d", "60", "--plot",
                   plot_name},
                  capture_start(capture.bytes)},
                 253,
                 "",
                 refusal,
                 std::nullopt});
  }
  expect_case({"with --json",
               {{"-i", profile_name, "-d", "60", "--json"},
                capture_start(captures[0].bytes)},
               253,
               "{\"error\":\"profile.txt is a packet capture, not a profile: "
               "make its profile with rtp2profile -i profile.txt -o "
               "PROFILE\",\"warnings\":[]}\n",
               refusal,
               std::nullopt});
}

// A run on the profile as a file, and the same run on it from a pipe
// through -i -, give the same output, error, status and pattern.
void expect_same_from_a_pipe(const char* name, const std::string& profile,
                             std::vector<std::string> args) {
  std::vector<std::string> from_file = {"-i", profile_name};
  from_file.insert(from_file.end(), args.begin(), args.end());
  std::vector<std::string> from_pipe = {"-i", "-"};
  from_pipe.insert(from_pipe.end(), args.begin(), args.end());
  const tool_result file = run_tool({from_file, profile});
  const tool_result pipe =
      run_tool({from_pipe, std::nullopt, nullptr, profile});
  EXPECT_EQ(pipe.status, file.status) << name;
  EXPECT_EQ(pipe.output, file.output) << name;
  EXPECT_EQ(pipe.error, file.error) << name;
  EXPECT_EQ(pipe.pattern, file.pattern) << name;
  EXPECT_EQ(pipe.plot.has_value(), file.plot.has_value()) << name;
}

std::string shipped_example(const char* name) {
  return file_bytes(std::filesystem::path(PROFILE2PATTERN_EXAMPLES) / name)
      .value_or("");
}

TEST(CliTest, AProfileFromAPipe) {
#if defined(_WIN32)
  GTEST_SKIP() << "the process runner pipes standard input on POSIX only";
#else
  const std::string call = shipped_example("call.txt");
  ASSERT_FALSE(call.empty());
  // cat examples/call.txt | profile2pattern -i - --whole -l 3 -o call.pattern
  expect_same_from_a_pipe("the road from the capture tool", call,
                          {"--whole", "-l", "3", "-o", pattern_name});
  expect_same_from_a_pipe(
      "wrapping, with the statistics and the quality", worked,
      {"-l", "15", "-w", "--stats", "--quality", "-o", pattern_name});
  // Past the memory a pipe is held in, into a temporary file.
  expect_same_from_a_pipe("a profile of 6 MiB",
                          repeated("20\n40\n-1\n150\n", 600000),
                          {"--whole", "-l", "3", "-o", pattern_name});
  const cli_case cases[] = {
      {"the worked example",
       {{"-i", "-", "-o", pattern_name, "-L", "10", "-d", "100"},
        std::nullopt,
        nullptr,
        worked},
       0,
       worked_report,
       "",
       "0000010100"},
      {"an empty pipe",
       {{"-i", "-", "-o", pattern_name, "-d", "100"},
        std::nullopt,
        nullptr,
        ""},
       253,
       "",
       "unable to rewind and read file\nprofile2pattern: standard input is "
       "empty\n",
       ""},
      {"a pipe shorter than the shift",
       {{"-i", "-", "-s", "11", "-d", "100"}, std::nullopt, nullptr, worked},
       253,
       "",
       "shift out of range\nprofile2pattern: standard input holds 10 "
       "entries, fewer than the shift of 11\n",
       std::nullopt},
      {"a capture through a pipe",
       {{"-i", "-", "-o", pattern_name, "-d", "60"},
        std::nullopt,
        nullptr,
        capture_start(std::string("\xd4\xc3\xb2\xa1", 4))},
       253,
       "",
       "profile2pattern: standard input is a packet capture, not a profile: "
       "make its profile with rtp2profile -i - -o PROFILE\n",
       std::nullopt},
  };
  for (const cli_case& c : cases) expect_case(c);
#endif
}

TEST(CliTest, RunsThatFailOnPosixFilesAndDevices) {
  const std::string full_disk = std::string("profile2pattern: /dev/full: ") +
                                std::strerror(ENOSPC) + "\n";
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no /proc, /dev/full, /dev/stdin or FIFOs, and "
                  "its C++ library makes no symbolic links";
#else
  const cli_case cases[] = {
      {"output in a folder that cannot be written",
       {{"-i", profile_name, "-o", "/proc/pattern", "-d", "100"}, worked},
       254,
       "",
       "unable to open /proc/pattern\nprofile2pattern: /proc/pattern: " +
           no_such_file + "\n",
       std::nullopt},
      {"output is a symbolic link to the input",
       {{"-i", profile_name, "-o", "link", "-d", "100"},
        worked,
        [](const std::filesystem::path& folder) {
          std::filesystem::create_symlink(profile_name, folder / "link");
        }},
       254,
       "",
       "output file link is the input file\n",
       std::nullopt},
      {"input from a pipe named by path",
       {{"-i", "/dev/stdin", "-o", pattern_name, "-L", "10", "-d", "100"},
        std::nullopt,
        nullptr,
        worked},
       0,
       worked_report,
       "",
       "0000010100"},
      {"input from a FIFO with a writer",
       {{"-i", "fifo", "-o", pattern_name, "-L", "10", "-d", "100"},
        worked,
        [](const std::filesystem::path& folder) {
          make_fifo(folder);
          // A writer whose open waits for the tool's.
          const std::string writer = "(cat '" +
                                     (folder / profile_name).string() + "' >'" +
                                     (folder / "fifo").string() + "' &)";
          if (std::system(writer.c_str()) != 0) std::abort();
        }},
       0,
       worked_report,
       "",
       "0000010100"},
      {"pattern to a full disk",
       {{"-i", profile_name, "-o", "/dev/full", "-L", "10", "-d", "100"},
        worked},
       252,
       "",
       "unable to write /dev/full\n" + full_disk,
       std::nullopt},
      {"picture to a full disk: no report",
       {{"-i", profile_name, "-o", pattern_name, "-L", "10", "-d", "100",
         "--plot", "/dev/full"},
        worked},
       252,
       "",
       "unable to write /dev/full\n" + full_disk,
       "0000010100"},
      {"picture in a folder that cannot be written",
       {{"-i", profile_name, "-L", "10", "-d", "100", "--plot",
         "/proc/plot.svg"},
        worked},
       254,
       "",
       "unable to open /proc/plot.svg\nprofile2pattern: /proc/plot.svg: " +
           no_such_file + "\n",
       std::nullopt},
      {"report to a full disk",
       {{"-i", profile_name, "-L", "10", "-d", "100"},
        worked,
        nullptr,
        std::nullopt,
        true},
       252,
       "",
       "unable to write standard output\n",
       std::nullopt},
      {"help to a full disk",
       {{"-?"}, worked, nullptr, std::nullopt, true},
       252,
       "",
       "unable to write standard output\n",
       std::nullopt},
      {"the first failure stands over a full standard output",
       {{"-i", profile_name, "-o", "/dev/full", "-l", "15"},
        worked,
        nullptr,
        std::nullopt,
        true},
       252,
       "",
       "profile2pattern: warning: -L not given: 7500 entries were take"
       "n, but the profile holds 10; it was taken again from its first"
       " line, and -L 10 takes it once\n"
       "unable to write /dev/full\n" +
           full_disk,
       std::nullopt},
      {"JSON to a full disk",
       {{"-i", profile_name, "-L", "10", "-d", "100", "--json"},
        worked,
        nullptr,
        std::nullopt,
        true},
       252,
       "",
       "unable to write standard output\n",
       std::nullopt},
      {"a failed command line stays a failed command line",
       {{}, worked, nullptr, std::nullopt, true},
       255,
       "",
       "profile2pattern: -i is required\n",
       std::nullopt},
  };
  for (const cli_case& c : cases) expect_case(c);
#endif
}

// What --stats adds for the worked profile at 100 ms. The nine arrived delays add up to 520, so
// the mean is 57.778. In order they are 20 20 40 40 40 60 80 100 120: the fifth is the median, and
// the ninth serves for all three percentiles, 0.9 times 9 being rounded up to 9. The late packet
// is among them, as it did arrive. The lost sixth and the late eighth packet have a good one
// between them and so are two bursts of 1.
const std::string worked_statistics =
    "arrived packets:     9\n"
    "  delay min:         20 ms\n"
    "  delay mean:        57.778 ms\n"
    "  delay median:      40 ms\n"
    "  delay p90:         120 ms\n"
    "  delay p95:         120 ms\n"
    "  delay p99:         120 ms\n"
    "  delay max:         120 ms\n"
    "distorted bursts:    2\n"
    "  longest:           1 packet\n"
    "  mean length:       1.000 packets\n"
    "  of 1 packet:       2\n"
    "network loss bursts: 1\n"
    "  longest:           1 packet\n"
    "  mean length:       1.000 packets\n"
    "  of 1 packet:       1\n";

const std::string worked_json =
    "{\"processed_packets\":10,\"network_lost_packets\":1,\"late_packets\":1,"
    "\"network_loss_rate\":10,\"late_loss_rate\":10,\"distorted_frames\":2,"
    "\"frames_per_packet\":1,\"pattern_frames\":10,\"jbm_delay_ms\":100,"
    "\"jbm_delay_selected\":false,\"target_late_loss_rate\":null,"
    "\"pattern_format\":\"text\"}\n";

// Every option, grouped: the answer to --help.
const std::string long_help =
    "Usage: profile2pattern -i PROFILE (-d DELAY | -l RATE | --best-quality)\n"
    "                       [OPTION...]\n"
    "Convert a delay and error profile to an error pattern.\n"
    "\n"
    "Input and output:\n"
    "  -i PROFILE           the profile to read; - reads standard input\n"
    "  -o PATTERN           the error pattern to write (default: none)\n"
    "  -L COUNT             profile entries (packets) to take (default 7500),\n"
    "                       from its first line again when it is shorter\n"
    "  --whole              take the profile once, from the shift to its end\n"
    "                       (over -L)\n"
    "  -s SHIFT             entries (packets) to skip first (default 0)\n"
    "  -f 1|2               frames per packet (default 1)\n"
    "  -b                   G.192 byte form (0x21 good, 0x20 bad)\n"
    "  -w                   G.192 word form (0x6b21 good, 0x6b20 bad; over "
    "-b)\n"
    "  -c                   text form, one symbol per line (default: one "
    "line)\n"
    "\n"
    "The JBM delay (one of -d, -l and --best-quality is needed):\n"
    "  -d DELAY             the JBM delay in ms (default 0: not given)\n"
    "  -l RATE              choose the JBM delay for this late-loss rate in\n"
    "                       percent (default 0: not given); its choice wins "
    "over -d\n"
    "\n"
    "The report:\n"
    "  --stats              add the delays' percentiles and the bursts\n"
    "  --json               print one JSON object instead of the report\n"
    "  --quiet              leave the warnings out of standard error\n"
    "\n"
    "Predicted quality (the E-model of ITU-T G.107):\n"
    "  --quality            add R and MOS at the run's JBM delay\n"
    "  --best-quality       choose the JBM delay of the best predicted "
    "quality\n"
    "                       (over -l and -d)\n"
    "  --codec NAME         g711, g711-plc, g729a or g723.1 (default "
    "g711-plc)\n"
    "  --ie N --bpl N       another codec: its Ie (0 to 95) and Bpl (above 0,\n"
    "                       up to 100)\n"
    "  --delay-class CLASS  default, low or very-low (default: default)\n"
    "  --extra-delay MS     delay the profile does not hold, added to the JBM\n"
    "                       delay: 0 to 1000 (default 0)\n"
    "\n"
    "The picture:\n"
    "  --plot PICTURE       draw the run as an SVG picture (default: none)\n"
    "\n"
    "  -?                   print the traditional help text\n"
    "  --help               print this help text\n"
    "  --version            print the version\n"
    "\n"
    "Every option in full: man profile2pattern\n";

// Each trap a new user falls into: the output, the pattern and the status
// as they always were, and one warning line for each.
TEST(CliTest, WarnsOfEachTrapOnItsOwnLine) {
  // A thousand entries, 20 and 40 in turn. At a delay of 30 every second one is late, so any even
  // number taken has a late rate of exactly 50 percent, across wraps too. A shift of 10 leaves
  // 990.
  const std::string lines_1000 = repeated("20\n40\n", 500);
  // More entries than the 7500 taken without -L, so this profile is cut short where the shorter
  // one is taken again.
  const std::string lines_20000 = repeated("20\n40\n", 10000);
  // The headed profile shows the cost of a header: it is read as a delay of 0 and pushes the 60
  // out of the five entries. The literals of the byte-order mark and UTF-16 rows are split on
  // purpose, as a digit right after \0 or \xbf would become part of the escape, and the UTF-16
  // string needs its length of 12 because it holds NUL bytes. With 7502 entries and a shift of 2
  // exactly 7500 are left, so no warning is due. The row with several traps pins the order of the
  // warnings.
  const cli_case cases[] = {
      {"a header line",
       {{"-i", profile_name, "-o", pattern_name, "-L", "5", "-d", "100"},
        "# delay_ms\n20\n40\n-1\n150\n60\n"},
       0,
       report(5, "20.000", "20.000", 2),
       "profile2pattern: warning: 1 entry is not a plain whole number and "
       "was read as its leading number or as 0; the first, line 1 \"# "
       "delay_ms\", was read as 0\n",
       "00011"},
      {"markers and a blank line",
       {{"-i", profile_name, "-L", "5", "-d", "30"}, "20\nNA\nlost\n\n40\n"},
       0,
       report(5, "0.000", "20.000", 1),
       "profile2pattern: warning: 3 entries are not plain whole numbers and "
       "were read as their leading number or as 0; the first, line 2 "
       "\"NA\", was read as 0\n"},
      {"an index column",
       {{"-i", profile_name, "-L", "2", "-d", "30"}, "1,20\n2,40\n"},
       0,
       report(2, "0.000", "0.000", 0),
       "profile2pattern: warning: 2 entries are not plain whole numbers and "
       "were read as their leading number or as 0; the first, line 1 "
       "\"1,20\", was read as 1\n"},
      {"a byte-order mark",
       {{"-i", profile_name, "-L", "2", "-d", "30"},
        "\xef\xbb\xbf"
        "20\n40\n"},
       0,
       report(2, "0.000", "50.000", 1),
       "profile2pattern: warning: 1 entry is not a plain whole number and "
       "was read as its leading number or as 0; the first, line 1 "
       "\"\\xef\\xbb\\xbf20\", was read as 0\n"},
      {"UTF-16",
       {{"-i", profile_name, "-L", "2", "-d", "30"},
        std::string("2\0"
                    "0\0\n\0"
                    "4\0"
                    "0\0\n\0",
                    12)},
       0,
       report(2, "0.000", "0.000", 0),
       "profile2pattern: warning: 2 entries are not plain whole numbers and "
       "were read as their leading number or as 0; the first, line 1 "
       "\"2\\x000\\x00\", was read as 2\n"},
      {"a decimal point",
       {{"-i", profile_name, "-L", "2", "-d", "30"}, "20.5\n40\n"},
       0,
       report(2, "0.000", "50.000", 1),
       "profile2pattern: warning: 1 entry is not a plain whole number and "
       "was read as its leading number or as 0; the first, line 1 "
       "\"20.5\", was read as 20\n"},
      {"the default count cuts a long profile",
       {{"-i", profile_name, "-d", "30"}, lines_20000},
       0,
       report(7500, "0.000", "50.000", 3750),
       "profile2pattern: warning: -L not given: 7500 entries were taken, "
       "but the profile holds 20000; the rest were left out, and -L 20000 "
       "takes it once\n"},
      {"the default count takes a short profile again, after the shift",
       {{"-i", profile_name, "-d", "30", "-s", "10"}, lines_1000},
       0,
       report(7500, "0.000", "50.000", 3750),
       "profile2pattern: warning: -L not given: 7500 entries were taken, "
       "but the profile holds 1000 (990 after the shift); it was taken "
       "again from its first line, and -L 990 takes it once\n"},
      {"a profile of 7500 entries is taken whole",
       {{"-i", profile_name, "-d", "30", "-s", "2"},
        repeated("20\n40\n", 3751)},
       0,
       report(7500, "0.000", "50.000", 3750),
       ""},
      {"a stray word where -o was meant",
       {{"-i", profile_name, "-L", "10", "-d", "100", "out.pat"}, worked},
       0,
       worked_report,
       "profile2pattern: warning: out.pat is not an option and was passed "
       "over\n"},
      {"--quiet leaves the warnings out",
       {{"-i", profile_name, "-d", "100", "out.pat", "--quiet"}, worked},
       0,
       report(7500, "10.000", "10.000", 1500),
       ""},
      {"traps together, in their order",
       {{"-i", profile_name, "-l", "200", "-d", "-1", "x", "y"}, "lost\n20\n"},
       0,
       report(7500, "0.000", "0.000", 0),
       "profile2pattern: warning: 3750 entries are not plain whole numbers "
       "and were read as their leading number or as 0; the first, line 1 "
       "\"lost\", was read as 0\n"
       "profile2pattern: warning: -L not given: 7500 entries were taken, "
       "but the profile holds 2; it was taken again from its first line, "
       "and -L 2 takes it once\n"
       "profile2pattern: warning: -l 200 is outside 0 to 100 percent\n"
       "profile2pattern: warning: -d -1 is negative and read as 4294967295 "
       "ms: no packet is late\n"
       "profile2pattern: warning: -l and -d both given: no JBM delay meets "
       "-l 200, so -d -1 was used\n"
       "profile2pattern: warning: 2 words are not options and were passed "
       "over: x y\n"},
      {"a usage error with --json keeps standard output for JSON",
       {{"-i", profile_name, "-d", "100", "-f", "3", "--json"}, worked},
       255,
       "",
       "profile2pattern: -f must be 1 or 2\n" + help},
      {"a bad option with --json after it",
       {{"-x", "--json", "-i", profile_name, "-d", "100"}, worked},
       255,
       "",
       unknown_option_x + help},
  };
  for (const cli_case& c : cases) expect_case(c);
}

TEST(CliTest, LongOptions) {
  const cli_case cases[] = {
      {"statistics after the report",
       {{"-i", profile_name, "-o", pattern_name, "-L", "10", "-d", "100",
         "--stats"},
        worked},
       0,
       worked_report + worked_statistics,
       "",
       "0000010100"},
      {"statistics of a wrapping pass with a shift and two frames",
       {{"-i", profile_name, "-L", "12", "-s", "5", "-d", "100", "-f", "2",
         "--stats", "-l", "95"},
        worked},
       0,
       report(12, "16.667", "8.333", 6) + "arrived packets:     10\n"
                                          "  delay min:         20 ms\n"
                                          "  delay mean:        62.000 ms\n"
                                          "  delay median:      40 ms\n"
                                          "  delay p90:         100 ms\n"
                                          "  delay p95:         120 ms\n"
                                          "  delay p99:         120 ms\n"
                                          "  delay max:         120 ms\n"
                                          "distorted bursts:    3\n"
                                          "  longest:           1 packet\n"
                                          "  mean length:       1.000 packets\n"
                                          "  of 1 packet:       3\n"
                                          "network loss bursts: 2\n"
                                          "  longest:           1 packet\n"
                                          "  mean length:       1.000 packets\n"
                                          "  of 1 packet:       2\n",
       "profile2pattern: warning: -l and -d both given: no JBM delay m"
       "eets -l 95, so -d 100 was used\n",
       std::nullopt},
      {"statistics of nothing taken",
       {{"-i", profile_name, "-L", "0", "-d", "100", "--stats"}, worked},
       0,
       report(0, "0.000", "0.000", 0) + "arrived packets:     0\n"
                                        "distorted bursts:    0\n"
                                        "network loss bursts: 0\n",
       "",
       std::nullopt},
      {"statistics when the delay ends up 0: the delays alone",
       {{"-i", profile_name, "-o", pattern_name, "-L", "4", "-l", "50",
         "--stats"},
        "0\n0\n-1\n0\n"},
       0,
       "selected 0ms to stay below 50.000000 late loss\n"
       "arrived packets:     3\n"
       "  delay min:         0 ms\n"
       "  delay mean:        0.000 ms\n"
       "  delay median:      0 ms\n"
       "  delay p90:         0 ms\n"
       "  delay p95:         0 ms\n"
       "  delay p99:         0 ms\n"
       "  delay max:         0 ms\n",
       "profile2pattern: warning: no pattern made: -l 50 chose a JBM d"
       "elay of 0 ms; the pattern file pattern was left empty\n",
       ""},
      {"JSON instead of the report",
       {{"-i", profile_name, "-o", pattern_name, "-L", "10", "-d", "100",
         "--json"},
        worked},
       0,
       "{\"processed_packets\":10,\"network_lost_packets\":1,\"late_pa"
       "ckets\":1,\"network_loss_rate\":10,\"late_loss_rate\":10,\"dis"
       "torted_frames\":2,\"frames_per_packet\":1,\"pattern_frames\":1"
       "0,\"jbm_delay_ms\":100,\"jbm_delay_selected\":false,\"target_l"
       "ate_loss_rate\":null,\"pattern_format\":\"text\",\"warnings\":"
       "[]}\n",
       "",
       "0000010100"},
      {"JSON instead of the selection line",
       {{"-i", profile_name, "-L", "10", "-l", "15", "--json", "-w"}, worked},
       0,
       "{\"processed_packets\":10,\"network_lost_packets\":1,\"late_pa"
       "ckets\":1,\"network_loss_rate\":10,\"late_loss_rate\":10,\"dis"
       "torted_frames\":2,\"frames_per_packet\":1,\"pattern_frames\":1"
       "0,\"jbm_delay_ms\":100,\"jbm_delay_selected\":true,\"target_la"
       "te_loss_rate\":15,\"pattern_format\":\"g192_word\",\"warnings"
       "\":[]}\n",
       "",
       std::nullopt},
      {"JSON rates are not rounded",
       {{"-i", profile_name, "-L", "3", "-d", "120", "--json", "-c", "-f", "2"},
        "120\n121\n-1\n"},
       0,
       "{\"processed_packets\":3,\"network_lost_packets\":1,\"late_pac"
       "kets\":1,\"network_loss_rate\":33.333333333333336,\"late_loss_"
       "rate\":33.333333333333336,\"distorted_frames\":4,\"frames_per_"
       "packet\":2,\"pattern_frames\":6,\"jbm_delay_ms\":120,\"jbm_del"
       "ay_selected\":false,\"target_late_loss_rate\":null,\"pattern_f"
       "ormat\":\"text_lines\",\"warnings\":[]}\n",
       "",
       std::nullopt},
      {"JSON with statistics",
       {{"-i", profile_name, "-L", "10", "-d", "100", "--json", "--stats",
         "-b"},
        worked},
       0,
       "{\"processed_packets\":10,\"network_lost_packets\":1,\"late_pa"
       "ckets\":1,\"network_loss_rate\":10,\"late_loss_rate\":10,\"dis"
       "torted_frames\":2,\"frames_per_packet\":1,\"pattern_frames\":1"
       "0,\"jbm_delay_ms\":100,\"jbm_delay_selected\":false,\"target_l"
       "ate_loss_rate\":null,\"pattern_format\":\"g192_byte\",\"delay_"
       "ms\":{\"count\":9,\"min\":20,\"mean\":57.77777777777778,\"medi"
       "an\":40,\"p90\":120,\"p95\":120,\"p99\":120,\"max\":120},\"dis"
       "torted_bursts\":{\"count\":2,\"longest\":1,\"mean_length\":1,"
       "\"lengths\":{\"1\":2}},\"network_loss_bursts\":{\"count\":1,\""
       "longest\":1,\"mean_length\":1,\"lengths\":{\"1\":1}},\"warning"
       "s\":[]}\n",
       "",
       std::nullopt},
      {"JSON when the delay ends up 0",
       {{"-i", profile_name, "-o", pattern_name, "-L", "4", "-l", "50",
         "--json", "--stats"},
        "0\n0\n-1\n0\n"},
       0,
       "{\"processed_packets\":4,\"network_lost_packets\":1,\"late_pac"
       "kets\":null,\"network_loss_rate\":25,\"late_loss_rate\":null,"
       "\"distorted_frames\":null,\"frames_per_packet\":1,\"pattern_fr"
       "ames\":0,\"jbm_delay_ms\":0,\"jbm_delay_selected\":true,\"targ"
       "et_late_loss_rate\":50,\"pattern_format\":\"text\",\"delay_ms"
       "\":{\"count\":3,\"min\":0,\"mean\":0,\"median\":0,\"p90\":0,\""
       "p95\":0,\"p99\":0,\"max\":0},\"distorted_bursts\":null,\"netwo"
       "rk_loss_bursts\":null,\"warnings\":[{\"kind\":\"no_pattern\","
       "\"message\":\"no pattern made: -l 50 chose a JBM delay of 0 ms"
       "; the pattern file pattern was left empty\"}]}\n",
       "profile2pattern: warning: no pattern made: -l 50 chose a JBM d"
       "elay of 0 ms; the pattern file pattern was left empty\n",
       ""},
      {"JSON when nothing qualifies and no -d: the delay stays 0",
       {{"-i", profile_name, "-L", "10", "-l", "100", "--json"}, worked},
       0,
       "{\"processed_packets\":10,\"network_lost_packets\":1,\"late_pa"
       "ckets\":null,\"network_loss_rate\":10,\"late_loss_rate\":null,"
       "\"distorted_frames\":null,\"frames_per_packet\":1,\"pattern_fr"
       "ames\":0,\"jbm_delay_ms\":0,\"jbm_delay_selected\":false,\"tar"
       "get_late_loss_rate\":100,\"pattern_format\":\"text\",\"warning"
       "s\":[{\"kind\":\"no_pattern\",\"message\":\"no pattern made: n"
       "o JBM delay meets -l 100 and -d was not given\"}]}\n",
       "profile2pattern: warning: no pattern made: no JBM delay meets "
       "-l 100 and -d was not given\n",
       std::nullopt},
      {"the target as the tool holds it, in single precision",
       {{"-i", profile_name, "-L", "10", "-l", "0.7", "-d", "300", "--json"},
        worked},
       0,
       "{\"processed_packets\":10,\"network_lost_packets\":1,\"late_pa"
       "ckets\":0,\"network_loss_rate\":10,\"late_loss_rate\":0,\"dist"
       "orted_frames\":1,\"frames_per_packet\":1,\"pattern_frames\":10"
       ",\"jbm_delay_ms\":120,\"jbm_delay_selected\":true,\"target_lat"
       "e_loss_rate\":0.699999988079071,\"pattern_format\":\"text\",\""
       "warnings\":[{\"kind\":\"both_l_and_d\",\"message\":\"-l and -d"
       " both given: -l chose 120 ms, which was used, and -d 300 was l"
       "eft out\"}]}\n",
       "profile2pattern: warning: -l and -d both given: -l chose 120 m"
       "s, which was used, and -d 300 was left out\n",
       std::nullopt},
      {"a failed run prints its error as JSON",
       {{"-i", profile_name, "-o", pattern_name, "-s", "11", "-l", "5",
         "--json"},
        worked},
       253,
       "{\"error\":\"profile.txt holds 10 entries, fewer than the shift of "
       "11\",\"warnings\":[]}\n",
       "shift out of range\nprofile2pattern: profile.txt holds 10 entries, "
       "fewer than the shift of 11\n",
       ""},
      {"a bad value prints its error as JSON",
       {{"-i", profile_name, "-l", "5", "--json", "--stats"}, "1\n2000\n"},
       1,
       "{\"error\":\"the value read is 2000; a profile's values lie in -1 "
       "to 1999\",\"warnings\":[]}\n",
       out_of_range(2, "2000"),
       std::nullopt},
      {"a file that cannot be opened prints its error as JSON",
       {{"-i", "missing.txt", "-d", "100", "--json"}},
       254,
       "{\"error\":\"missing.txt: " + no_such_file + "\",\"warnings\":[]}\n",
       "unable to open missing.txt\nprofile2pattern: missing.txt: " +
           no_such_file + "\n",
       std::nullopt},
      {"a clash without a reason prints its line as JSON",
       {{"-i", profile_name, "-o", profile_name, "-d", "100", "--json"},
        worked},
       254,
       "{\"error\":\"output file profile.txt is the input file\","
       "\"warnings\":[]}\n",
       "output file profile.txt is the input file\n",
       std::nullopt},
      {"--help", {{"--help"}, worked}, 0, long_help, "", std::nullopt},
      {"--help beside a full command line",
       {{"-i", profile_name, "-d", "100", "--help", "-o", pattern_name},
        worked},
       0,
       long_help,
       "",
       std::nullopt},
      {"--version", {{"--version"}}, 0, version_line, "", std::nullopt},
      {"a long option may be shortened",
       {{"--vers"}},
       0,
       version_line,
       "",
       std::nullopt},
      {"-? after a long option, in a group",
       {{"--stats", "-?b"}, worked},
       0,
       help,
       "",
       std::nullopt},
      {"an unknown long option",
       {{"-i", profile_name, "-d", "100", "--bogus"}, worked},
       255,
       help,
       unknown_option_bogus,
       std::nullopt},
      {"an unknown long option before -?",
       {{"--bogus", "-?"}, worked},
       255,
       help,
       unknown_option_bogus,
       std::nullopt},
      {"an argument to a long option that takes none",
       {{"-i", profile_name, "-d", "100", "--stats=yes"}, worked},
       255,
       help,
       stats_with_argument,
       std::nullopt},
  };
  for (const cli_case& c : cases) expect_case(c);
}

// Whether bytes are a whole picture, as the plot writer ends one.
bool is_whole_picture(const std::optional<std::string>& plot) {
  // The closing tag is the last thing in a finished picture, so a file cut off at any earlier
  // point lacks it.
  const std::string end = "</svg>\n";
  // Searching backwards from position 0 can only match at the very start, so this is a test of the
  // prefix that does not scan the file. The length is compared before the subtraction, because the
  // sizes are unsigned and a file shorter than the ending would give a huge position, for which
  // compare throws. A picture that was not made gives false.
  return plot && plot->rfind("<?xml", 0) == 0 && plot->size() > end.size() &&
         plot->compare(plot->size() - end.size(), end.size(), end) == 0;
}

// --whole is -L of the entries from the shift to the end, byte for byte:
// the output, the warnings, the pattern and the picture.
TEST(CliTest, WholeIsTheEntryCountOfTheProfileAfterTheShift) {
  // A command line without any entry count, and the count that -L would need to take the same
  // entries. The test completes the line both ways and expects no difference.
  struct whole_case {
    tool_run run;  // without -L
    // Kept as text because it goes onto the command line as it is. It is worked out by hand, file
    // entries less the shift, so that the test does not take the tool's own count for granted.
    const char* entry_count;
  };
  // The 70 digits are longer than one read and split into 62 and 8, so with the 20 the profile has
  // three entries on two lines. A count of line feeds would give 2.
  const std::string long_line = std::string(70, '7') + "\n20\n";
  // Shift 3 leaves 7 of the ten worked entries, and shift 10 leaves none, which is a valid run
  // over nothing. Shift 11 and the profile with 2000 are failures, and the empty profile has
  // nothing to take: there too both ways must end alike, with the same status and message.
  const whole_case cases[] = {
      {{{"-i", profile_name, "-o", pattern_name, "-d", "100"}, worked}, "10"},
      {{{"-i", profile_name, "-o", pattern_name, "-l", "15", "-w", "--stats"},
        worked},
       "10"},
      {{{"-i", profile_name, "-s", "3", "-d", "30", "-f", "2", "--json",
         "--stats"},
        worked},
       "7"},
      {{{"-i", profile_name, "-o", pattern_name, "-d", "100", "--plot",
         plot_name},
        worked},
       "10"},
      {{{"-i", profile_name, "-o", pattern_name, "-d", "100"}, long_line}, "3"},
      {{{"-i", profile_name, "-d", "100", "-s", "10"}, worked}, "0"},
      {{{"-i", profile_name, "-d", "100", "-s", "11"}, worked}, "0"},
      {{{"-i", profile_name, "-o", pattern_name, "-d", "100"}, ""}, "0"},
      {{{"-i", profile_name, "-l", "5"}, "1\n2000\n"}, "2"},
  };
  for (const whole_case& c : cases) {
    tool_run whole = c.run;
    whole.args.push_back("--whole");
    tool_run counted = c.run;
    counted.args.insert(counted.args.end(), {"-L", c.entry_count});
    // Nothing is pinned here as text. The run with -L is the reference, and both results come from
    // the tool on the same platform, so they are compared without native_text.
    const tool_result expected = run_tool(counted);
    const tool_result result = run_tool(whole);
    // These cases have no names, so what the reference run printed tells them apart when a check
    // fails.
    const std::string name = expected.output + expected.error;
    EXPECT_EQ(result.status, expected.status) << name;
    EXPECT_EQ(result.output, expected.output) << name;
    EXPECT_EQ(result.error, expected.error) << name;
    EXPECT_EQ(result.pattern, expected.pattern) << name;
    EXPECT_EQ(result.plot, expected.plot) << name;
  }
}

// When both are given, --whole decides and -L is ignored, wherever they stand on the line. The
// full ten-symbol pattern shows that the 3 had no effect, and the warning tells how many entries
// were taken instead.
TEST(CliTest, WholeWinsOverTheEntryCountWithAWarning) {
  expect_case({"--whole and -L",
               {{"-i", profile_name, "-o", pattern_name, "-L", "3", "-d", "100",
                 "--whole"},
                worked},
               0,
               worked_report,
               "profile2pattern: warning: -L and --whole both given: --whole "
               "took 10 entries from the shift to the profile's end, and -L "
               "3 was left out\n",
               "0000010100"});
  // Shift 9 leaves only the last entry, 40, which is on time at 100 ms. The row pins the singular
  // in the warning, 1 entry and not 1 entries.
  expect_case(
      {"--whole and -L, one entry",
       {{"-i", profile_name, "-L", "3", "-d", "100", "--whole", "-s", "9"},
        worked},
       0,
       report(1, "0.000", "0.000", 0),
       "profile2pattern: warning: -L and --whole both given: --whole "
       "took 1 entry from the shift to the profile's end, and -L 3 "
       "was left out\n",
       std::nullopt});
}

// Runs each command line twice, without and with --plot, and expects the same status, output,
// warnings, pattern and profile. The expected text need not be written out, so a row can be added
// with nothing but its options.
TEST(CliTest, APictureChangesNothingElse) {
  // Besides plain runs the rows hold the awkward ones for a drawing: a pass that wraps past a
  // shift of the whole file, a chosen delay of 0 for which no pattern is made, no entries at all,
  // and a profile in which every packet is lost so that there is no delay to draw.
  const tool_run runs[] = {
      {{"-i", profile_name, "-o", pattern_name, "-L", "10", "-d", "100"},
       worked},
      {{"-i", profile_name, "-o", pattern_name, "-l", "15", "-w", "--stats"},
       worked},
      {{"-i", profile_name, "-L", "12", "-s", "10", "-d", "30", "-f", "2",
        "--json"},
       worked},
      {{"-i", profile_name, "-o", pattern_name, "-L", "4", "-l", "50"},
       "0\n0\n-1\n0\n"},
      {{"-i", profile_name, "-o", pattern_name, "-L", "0", "-d", "100"},
       worked},
      {{"-i", profile_name, "-o", pattern_name, "-L", "5", "-d", "100"},
       "-1\n-1\n-1\n"},
      {{"-i", profile_name, "-o", pattern_name, "-L", "10", "-d", "100",
        "--quality", "--stats"},
       worked},
      {{"-i", profile_name, "-L", "10", "--best-quality", "--json"}, worked},
      {{"-i", profile_name, "-L", "5", "--best-quality"}, "-1\n-1\n-1\n"},
      // Failures: the picture is made before the profile is read, and then
      // left empty.
      {{"-i", profile_name, "-o", pattern_name, "-l", "5"}, "1\n2000\n"},
      {{"-i", profile_name, "-o", pattern_name, "-s", "11", "-d", "5"}, worked},
  };
  for (const tool_run& run : runs) {
    const tool_result plain = run_tool(run);
    // The copy keeps the set-up and the profile of the first run. The two words go at the end,
    // where they cannot become the argument of another option, since each row's options are
    // complete.
    tool_run drawn = run;
    drawn.args.push_back("--plot");
    drawn.args.push_back(plot_name);
    const tool_result result = run_tool(drawn);
    // The rows carry no names, so the plain run's own output and messages label a failure.
    const std::string name = plain.output + plain.error;
    EXPECT_EQ(result.status, plain.status) << name;
    EXPECT_EQ(result.output, plain.output) << name;
    EXPECT_EQ(result.error, plain.error) << name;
    EXPECT_EQ(result.pattern, plain.pattern) << name;
    EXPECT_EQ(result.profile, run.profile) << name;
    // A run that succeeds must leave a finished picture even when it made no pattern. In a failing
    // row the file has to exist and be empty: nullopt does not equal an empty string, so a picture
    // that was never opened fails the check too.
    if (plain.status == 0) {
      EXPECT_TRUE(is_whole_picture(result.plot)) << name;
    } else {
      EXPECT_EQ(result.plot, "") << name;
    }
  }
}

TEST(CliTest, PicturesThatCannotBeDrawn) {
  struct plot_case {
    const char* name;
    tool_run run;
    int status;
    std::string error;
    std::optional<std::string> pattern;  // nullopt: no pattern file is made
    std::optional<std::string> plot;     // nullopt: no picture is made
  };
  const plot_case cases[] = {
      {"the picture is the input",
       {{"-i", profile_name, "-o", pattern_name, "-d", "100", "--plot",
         profile_name}},
       254,
       "plot file profile.txt is the input file\n",
       std::nullopt,
       worked},
      {"the picture is a hard link to the input",
       {{"-i", profile_name, "-o", pattern_name, "-d", "100", "--plot", "same"},
        worked,
        [](const std::filesystem::path& folder) {
          std::filesystem::create_hard_link(folder / profile_name,
                                            folder / "same");
        }},
       254,
       "plot file same is the input file\n",
       std::nullopt,
       std::nullopt},
      {"the picture is the pattern file, yet to be made",
       {{"-i", profile_name, "-o", pattern_name, "-d", "100", "--plot",
         pattern_name},
        worked},
       254,
       "plot file pattern is the output file\n",
       std::nullopt,
       std::nullopt},
      {"the picture is the pattern file by another name",
       {{"-i", profile_name, "-o", "sub/../pattern", "-d", "100", "--plot",
         "./pattern"},
        worked,
        [](const std::filesystem::path& folder) {
          std::filesystem::create_directory(folder / "sub");
        }},
       254,
       "plot file ./pattern is the output file\n",
       std::nullopt,
       std::nullopt},
      {"the picture is the pattern file, which stays as it was",
       {{"-i", profile_name, "-o", pattern_name, "-d", "100", "--plot",
         "again"},
        worked,
        [](const std::filesystem::path& folder) {
          std::ofstream(folder / pattern_name) << "kept";
          std::filesystem::create_hard_link(folder / pattern_name,
                                            folder / "again");
        }},
       254,
       "plot file again is the output file\n",
       "kept",
       std::nullopt},
      {"a picture in a folder that does not exist",
       {{"-i", profile_name, "-o", pattern_name, "-d", "100", "--plot",
         "nowhere/plot.svg"},
        worked},
       254,
       "unable to open nowhere/plot.svg\nprofile2pattern: nowhere/plot.svg: " +
           no_such_file + "\n",
       "",
       std::nullopt},
      {"a picture without a name",
       {{"-i", profile_name, "-d", "100", "--plot"}, worked},
       255,
       plot_without_file,
       std::nullopt,
       std::nullopt},
      {"a picture to the null device",
       {{"-i", profile_name, "-o", pattern_name, "-L", "10", "-d", "100",
         "--plot", null_device},
        worked},
       0,
       "",
       "0000010100",
       std::nullopt},
  };
  for (const plot_case& c : cases) {
    tool_run run = c.run;
    if (!run.profile) run.profile = worked;
    const tool_result result = run_tool(run);
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.error, native_text(c.error)) << c.name;
    EXPECT_EQ(result.pattern, c.pattern) << c.name;
    EXPECT_EQ(result.profile, worked) << c.name;
    if (c.run.args.back() != profile_name) {
      EXPECT_EQ(result.plot, c.plot) << c.name;
    }
  }
}

// The E-model's figures of the worked example at 100 ms: the sixth and the
// eighth packets lost, Ppl 20 %, p = 2/7 and q = 1, so BurstR 1.
const std::string worked_quality =
    "mouth-to-ear delay:  100.000 ms\n"
    "Ppl:                 20.000%\n"
    "BurstR:              1.000\n"
    "Id:                  2.692\n"
    "Ie,eff:              42.129\n"
    "R:                   48.535\n"
    "MOS:                 2.498\n";

// At 120 ms only the network's loss is left.
const std::string best_worked_quality =
    "mouth-to-ear delay:  120.000 ms\n"
    "Ppl:                 10.000%\n"
    "BurstR:              1.000\n"
    "Id:                  3.091\n"
    "Ie,eff:              27.066\n"
    "R:                   63.199\n"
    "MOS:                 3.264\n";

// Takes the place of the line that -l prints. It names no target, since the delay was picked by
// its predicted quality and not by a late loss rate.
const std::string best_worked_selection =
    "selected 120ms for the best predicted quality\n";

// The JSON members every run of the worked profile at 100 ms begins with, up to and including a
// comma. The object is left open so that each case can add the members its options bring, and then
// the warnings and the closing brace.
const std::string worked_json_head =
    "{\"processed_packets\":10,\"network_lost_packets\":1,\"late_packets\":1,"
    "\"network_loss_rate\":10,\"late_loss_rate\":10,\"distorted_frames\":2,"
    "\"frames_per_packet\":1,\"pattern_frames\":10,\"jbm_delay_ms\":100,"
    "\"jbm_delay_selected\":false,\"target_late_loss_rate\":null,"
    "\"pattern_format\":\"text\",";

// The figures of worked_quality before rounding, with the codec values they rest on. By the
// E-model's formula Ie,eff is Ie + (95 - Ie) * Ppl / (Ppl / BurstR + Bpl), here 95 * 20 / 45.1 =
// 42.1286. The text has no comma at either end, so a case has to add those it needs.
const std::string worked_quality_json =
    "\"quality\":{\"r\":48.5351272238,\"mos\":2.49826639271,"
    "\"mouth_to_ear_ms\":100,\"ppl\":20,\"burst_ratio\":1,"
    "\"id\":2.69152316999,\"ie_eff\":42.1286031042,\"ie\":0,"
    "\"bpl\":25.1,\"delay_class\":\"default\"}";

// The warning of predicted quality without --extra-delay, on standard
// error and in the JSON object.
const std::string jbm_delay_alone =
    "--extra-delay not given: the mouth-to-ear delay counts the JBM delay "
    "alone, without the delays the profile does not hold (packetisation, the "
    "codec, the network's own delay); --extra-delay MS adds them";
const std::string jbm_delay_alone_line =
    "profile2pattern: warning: " + jbm_delay_alone + "\n";
const std::string jbm_delay_alone_json =
    "\"warnings\":[{\"kind\":\"jbm_delay_alone\",\"message\":\"" +
    jbm_delay_alone + "\"}]}\n";

TEST(CliTest, PredictedQuality) {
  const cli_case cases[] = {
      {"the figures after the report",
       {{"-i", profile_name, "-o", pattern_name, "-L", "10", "-d", "100",
         "--quality"},
        worked},
       0,
       worked_report + worked_quality,
       jbm_delay_alone_line,
       "0000010100"},
      {"with the statistics, RFC 3611's bursts and gaps after them",
       {{"-i", profile_name, "-L", "10", "-d", "100", "--quality", "--stats"},
        worked},
       0,
       worked_report + worked_statistics + worked_quality +
           "RFC 3611 bursts:     1\n"
           "  burst density:     66.667%\n"
           "  burst mean length: 3.000 packets\n"
           "  gap density:       0.000%\n"
           "  gap mean length:   3.500 packets\n",
       jbm_delay_alone_line,
       std::nullopt},
      {"the best quality in place of a target",
       {{"-i", profile_name, "-o", pattern_name, "-L", "10", "--best-quality"},
        worked},
       0,
       best_worked_selection + report(10, "10.000", "0.000", 1) +
           best_worked_quality,
       jbm_delay_alone_line,
       "0000010000"},
      {"the best quality wins over -l",
       {{"-i", profile_name, "-L", "10", "-l", "15", "--best-quality"}, worked},
       0,
       best_worked_selection + report(10, "10.000", "0.000", 1) +
           best_worked_quality,
       "profile2pattern: warning: --best-quality and -l 15 given: "
       "--best-quality chose 120 ms, which was used, and -l 15 was left out\n" +
           jbm_delay_alone_line,
       std::nullopt},
      {"the best quality wins over -l and -d, a negative one too",
       {{"-i", profile_name, "-L", "10", "-d", "-3", "-l", "15",
         "--best-quality", "--quality"},
        worked},
       0,
       best_worked_selection + report(10, "10.000", "0.000", 1) +
           best_worked_quality,
       "profile2pattern: warning: --best-quality, -l 15 and -d -3 given: "
       "--best-quality chose 120 ms, which was used, and -l 15 and -d -3 "
       "were left out\n" +
           jbm_delay_alone_line,
       std::nullopt},
      {"a codec, a delay class and a delay the profile does not hold",
       {{"-i", profile_name, "-L", "10", "-d", "100", "--quality", "--codec",
         "g729a", "--delay-class", "very-low", "--extra-delay", "40"},
        worked},
       0,
       worked_report + "delay class:         very-low\n"
                       "mouth-to-ear delay:  140.000 ms\n"
                       "Ppl:                 20.000%\n"
                       "BurstR:              1.000\n"
                       "Id:                  3.469\n"
                       "Ie,eff:              54.077\n"
                       "R:                   35.809\n"
                       "MOS:                 1.864\n",
       "",
       std::nullopt},
      {"any other codec by its Ie and Bpl",
       {{"-i", profile_name, "-L", "10", "-d", "100", "--quality", "--ie", "11",
         "--bpl=19", "--delay-class", "very-low", "--extra-delay=40"},
        worked},
       0,
       worked_report + "delay class:         very-low\n"
                       "mouth-to-ear delay:  140.000 ms\n"
                       "Ppl:                 20.000%\n"
                       "BurstR:              1.000\n"
                       "Id:                  3.469\n"
                       "Ie,eff:              54.077\n"
                       "R:                   35.809\n"
                       "MOS:                 1.864\n",
       "",
       std::nullopt},
      {"no pattern, no figures",
       {{"-i", profile_name, "-L", "10", "-l", "100", "--quality"}, worked},
       0,
       "",
       "profile2pattern: warning: no pattern made: no JBM delay meets -l 100 "
       "and -d was not given\n",
       std::nullopt},
      {"the JSON object's quality",
       {{"-i", profile_name, "-L", "10", "-d", "100", "--quality", "--json"},
        worked},
       0,
       worked_json_head + worked_quality_json + "," + jbm_delay_alone_json,
       jbm_delay_alone_line,
       std::nullopt},
      {"the JSON object's RFC 3611 metrics with the statistics",
       {{"-i", profile_name, "-L", "10", "-d", "100", "--quality", "--json",
         "--stats"},
        worked},
       0,
       worked_json_head +
           "\"delay_ms\":{\"count\":9,\"min\":20,\"mean\":57.77777777777778,"
           "\"median\":40,\"p90\":120,\"p95\":120,\"p99\":120,\"max\":120},"
           "\"distorted_bursts\":{\"count\":2,\"longest\":1,\"mean_length\":1,"
           "\"lengths\":{\"1\":2}},\"network_loss_bursts\":{\"count\":1,"
           "\"longest\":1,\"mean_length\":1,\"lengths\":{\"1\":1}}," +
           worked_quality_json +
           ",\"rfc3611\":{\"burst_density\":66.66666666666667,"
           "\"gap_density\":0,\"bursts\":1,\"burst_mean_packets\":3,"
           "\"gap_mean_packets\":3.5}," +
           jbm_delay_alone_json,
       jbm_delay_alone_line,
       std::nullopt},
      {"the JSON object of the best quality",
       {{"-i", profile_name, "-L", "10", "--best-quality", "--json"}, worked},
       0,
       "{\"processed_packets\":10,\"network_lost_packets\":1,"
       "\"late_packets\":0,\"network_loss_rate\":10,\"late_loss_rate\":0,"
       "\"distorted_frames\":1,\"frames_per_packet\":1,\"pattern_frames\":10,"
       "\"jbm_delay_ms\":120,\"jbm_delay_selected\":true,"
       "\"target_late_loss_rate\":null,\"pattern_format\":\"text\","
       "\"quality\":{\"r\":63.1987277405,\"mos\":3.26403253415,"
       "\"mouth_to_ear_ms\":120,\"ppl\":10,\"burst_ratio\":1,"
       "\"id\":3.09099869203,\"ie_eff\":27.0655270655,\"ie\":0,"
       "\"bpl\":25.1,\"delay_class\":\"default\",\"best_quality\":true}," +
           jbm_delay_alone_json,
       jbm_delay_alone_line,
       std::nullopt},
  };
  for (const cli_case& c : cases) expect_case(c);
}

TEST(CliTest, QualityOptionsThatCannotBeUsed) {
  const struct {
    std::vector<std::string> args;
    const char* reason;
  } cases[] = {
      {{"--quality", "--codec", "g729"},
       "--codec g729 is not g711, g711-plc, g729a or g723.1"},
      {{"--quality", "--ie", "11"}, "--ie and --bpl must be given together"},
      {{"--quality", "--bpl", "19"}, "--ie and --bpl must be given together"},
      {{"--quality", "--ie", "96", "--bpl", "19"},
       "--ie 96 is not a number from 0 to 95"},
      {{"--quality", "--ie", "11", "--bpl", "0"},
       "--bpl 0 is not a number above 0 up to 100"},
      {{"--quality", "--ie", "11", "--bpl", "19x"},
       "--bpl 19x is not a number above 0 up to 100"},
      {{"--quality", "--codec", "g711", "--ie", "11", "--bpl", "19"},
       "--codec cannot be given with --ie and --bpl"},
      {{"--quality", "--delay-class", "lowest"},
       "--delay-class lowest is not default, low or very-low"},
      {{"--quality", "--extra-delay", "1000.5"},
       "--extra-delay 1000.5 is not a number from 0 to 1000"},
      {{"--quality", "--extra-delay", "-1"},
       "--extra-delay -1 is not a number from 0 to 1000"},
      {{"--quality", "--extra-delay", "nan"},
       "--extra-delay nan is not a number from 0 to 1000"},
      {{"--codec", "g711"},
       "--codec, --ie, --bpl, --delay-class and --extra-delay need --quality "
       "or --best-quality"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"-i", profile_name, "-d", "100"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    expect_case({c.reason,
                 {args, worked},
                 255,
                 help,
                 std::string("profile2pattern: ") + c.reason +
                     "\nprofile2pattern --help lists every option\n",
                 std::nullopt});
  }
  // Neither -l nor -d is needed with --best-quality, but an input is.
  expect_case({"no input",
               {{"--best-quality"}, worked},
               255,
               help,
               "profile2pattern: -i is required\n",
               std::nullopt});
}

}  // namespace

}  // namespace profile2pattern
