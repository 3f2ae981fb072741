// The converter's command line: its options, both help texts, and what a
// run is asked to do.
#include "command_line.h"

#include <getopt.h>

#include "text/leading_integer.h"
#include "text/leading_real.h"

namespace profile2pattern {

namespace {

// Values of the long options: above every character getopt can answer.
enum long_option_value : int {
  stats_option = 256,
  json_option,
  plot_option,
  help_option,
  version_option,
};

const option long_options[] = {
    {"stats", no_argument, nullptr, stats_option},
    {"json", no_argument, nullptr, json_option},
    {"plot", required_argument, nullptr, plot_option},
    {"help", no_argument, nullptr, help_option},
    {"version", no_argument, nullptr, version_option},
    {nullptr, 0, nullptr, 0},
};

constexpr const char* short_options = "i:o:l:d:L:s:f:bwc?";

// Takes an option with its argument into options.  Returns false when a
// number does not fit its 32 bits.
bool take_option(int letter, const char* argument, run_options& options) {
  switch (letter) {
    case 'i':
      options.input_path = argument;
      return true;
    case 'o':
      options.output_path = argument;
      return true;
    case 'l': {
      double rate;
      read_leading_real(argument, rate);
      options.late_loss_rate = static_cast<float>(rate);
      return true;
    }
    case 'd':
      return read_leading_integer(argument, options.jbm_delay);
    case 'L':
      return read_leading_integer(argument, options.entry_count);
    case 's':
      return read_leading_integer(argument, options.shift);
    case 'f':
      return read_leading_integer(argument, options.frames_per_packet);
    case plot_option:
      options.plot_path = argument;
      return true;
  }
  return true;
}

// Takes an option without an argument.  Returns false for one it does not
// know.
bool take_flag(int letter, run_options& options) {
  switch (letter) {
    case 'b':
      options.byte_flag = true;
      return true;
    case 'w':
      options.word_flag = true;
      options.byte_flag = true;
      return true;
    case 'c':
      options.line_feed_flag = true;
      return true;
    case stats_option:
      options.stats = true;
      return true;
    case json_option:
      options.json = true;
      return true;
  }
  return false;
}

bool takes_argument(int letter) {
  switch (letter) {
    case 'i':
    case 'o':
    case 'l':
    case 'd':
    case 'L':
    case 's':
    case 'f':
    case plot_option:
      return true;
  }
  return false;
}

// Whether the options read make a run: an input, a delay or a target, and
// one or two frames per packet.
bool makes_a_run(const run_options& options) {
  const auto frames = static_cast<uint32_t>(options.frames_per_packet);
  return options.input_path != nullptr &&
         (options.late_loss_rate != 0.0f || options.jbm_delay != 0) &&
         frames != 0 && frames <= 2;
}

// Sets getopt back to its start.  glibc keeps the last bad option in its
// own state and copies it into optopt at every call, so that a -? after a
// bad option would read as bad: an unknown long option, read in silence,
// is the one answer that sets it to 0.
void restart_getopt() {
  char name[] = "profile2pattern";
  char unknown[] = "--\x7f";
  char* words[] = {name, unknown, nullptr};
  const int reporting = opterr;
  opterr = 0;
  optind = 0;
  optopt = 0;
  getopt_long(2, words, short_options, long_options, nullptr);
  opterr = reporting;
  optind = 0;  // glibc and MinGW start afresh, and read POSIXLY_CORRECT anew
}

}  // namespace

bool help_asked(int bad_option, int index_before, int index_after,
                char** argv) {
  // A bad short option, or a long one with a bad argument, leaves its letter
  // or value in optopt; -? leaves 0 there (or '?', in some runtimes), and so
  // does a long option that does not exist, but that one has used up its
  // whole word: the word before optind, which begins with two dashes.
  if (bad_option != 0 && bad_option != '?') return false;
  return index_after == index_before || argv[index_after - 1][0] != '-' ||
         argv[index_after - 1][1] != '-';
}

command_action parse_command_line(int argc, char** argv, run_options& options) {
  restart_getopt();
  for (;;) {
    optopt = 0;
    const int index_before = optind == 0 ? 1 : optind;
    const int letter =
        getopt_long(argc, argv, short_options, long_options, nullptr);
    if (letter == -1) break;
    if (letter == help_option) return command_action::show_help;
    if (letter == version_option) return command_action::show_version;
    if (letter == '?') {
      return help_asked(optopt, index_before, optind, argv)
                 ? command_action::show_usage
                 : command_action::usage_error;
    }
    if (takes_argument(letter)) {
      if (!take_option(letter, optarg, options)) {
        return command_action::usage_error;
      }
    } else if (!take_flag(letter, options)) {
      return command_action::unexpected;
    }
  }
  return makes_a_run(options) ? command_action::run
                              : command_action::usage_error;
}

void print_usage(FILE* out) {
  std::fputs(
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
      "-c use LF for text format to have one entry per line - was default "
      "in V1.0\n"
      "-d <constant JBM delay in milliseconds>\n"
      "  either -l or -d parameter must be supplied (not both!) and a valid "
      "inputfile\n",
      out);
}

void print_long_usage(FILE* out) {
  print_usage(out);
  std::fputs(
      "--stats add delay and burst statistics to the report\n"
      "--json print the results as one JSON object\n"
      "--plot <svgfile> draw the delays, the losses and the JBM delay as an "
      "SVG picture\n"
      "--help print this help text\n"
      "--version print the version\n",
      out);
}

void print_version(FILE* out) {
  std::fprintf(out, "profile2pattern %s\n", PROFILE2PATTERN_VERSION);
}

}  // namespace profile2pattern
