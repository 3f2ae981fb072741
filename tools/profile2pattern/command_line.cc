// The converter's command line: its options, both help texts, and what a
// run is asked to do.
#include "command_line.h"

#include <getopt.h>

#include <cstring>
#include <limits>

#include "cli/option_scan.h"
#include "text/leading_integer.h"
#include "text/leading_real.h"

namespace profile2pattern {

namespace {

// Values of the long options: above every character getopt can answer.
enum long_option_value : int {
  // The rest count on from here, json_option being 257 and whole_option 269. As no value equals a
  // short option's letter, one switch can hold both kinds.
  stats_option = 256,
  json_option,
  plot_option,
  help_option,
  version_option,
  quiet_option,
  quality_option,
  best_quality_option,
  codec_option,
  ie_option,
  bpl_option,
  delay_class_option,
  extra_delay_option,
  whole_option,
};

// With a null third field getopt_long returns the fourth, which is the value the switches below
// test. It also accepts a shortened name while that is unique: --qui is --quiet, but --q fits
// --quality too and is refused, so a new name can break a shortening that worked. The entry of
// zeros ends the table.
const option long_options[] = {
    {"stats", no_argument, nullptr, stats_option},
    {"json", no_argument, nullptr, json_option},
    {"plot", required_argument, nullptr, plot_option},
    {"help", no_argument, nullptr, help_option},
    {"version", no_argument, nullptr, version_option},
    {"quiet", no_argument, nullptr, quiet_option},
    {"quality", no_argument, nullptr, quality_option},
    {"best-quality", no_argument, nullptr, best_quality_option},
    {"codec", required_argument, nullptr, codec_option},
    {"ie", required_argument, nullptr, ie_option},
    {"bpl", required_argument, nullptr, bpl_option},
    {"delay-class", required_argument, nullptr, delay_class_option},
    {"extra-delay", required_argument, nullptr, extra_delay_option},
    {"whole", no_argument, nullptr, whole_option},
    {nullptr, 0, nullptr, 0},
};

// A colon marks a letter that needs an argument; these letters must be the ones takes_argument
// lists. The ? is an option of its own here, though getopt also answers '?' for a mistake.
constexpr const char* short_options = "i:o:l:d:L:s:f:bwc?";

// Reads a whole-number option; says why when it does not fit.
bool take_number(int letter, const char* argument, int32_t& value,
                 run_options& options) {
  // Only the start of the argument has to be a number: 20abc gives 20, while 2147483648, one above
  // the largest int32_t, is refused.
  if (read_leading_integer(argument, value)) return true;
  options.usage_fault = std::string("-") + static_cast<char>(letter) + " " +
                        argument + " does not fit 32 bits";
  return false;
}

// The bounds of the model's numbers: Ie, Bpl (which must be above 0) and
// the delay added to the JBM delay, in ms.
constexpr double max_ie = 95.0;
// The smallest double above 0. take_real includes its lower bound, so this value is what keeps 0
// itself out.
constexpr double min_bpl = std::numeric_limits<double>::denorm_min();
constexpr double max_bpl = 100.0;
constexpr double max_extra_delay = 1000.0;

// Reads a whole argument as a real number from low to high; says why not.
bool take_real(const char* name, const char* argument, double low, double high,
               const char* bounds, double& value, run_options& options) {
  const char* end = read_leading_real(argument, value);
  // No number was read when end is still at the start, and text was left over when it is not at
  // the terminator, as in 5x. Not-a-number fails both comparisons and is refused as well. By then
  // value may already be overwritten, so a caller must stop on false.
  if (end != argument && *end == '\0' && value >= low && value <= high) {
    return true;
  }
  options.usage_fault =
      std::string(name) + " " + argument + " is not a number " + bounds;
  return false;
}

// The names a lookup knows, for the reason a name is refused.
template <typename entry, size_t count>
std::string names_of(const entry (&entries)[count]) {
  std::string names;
  for (size_t k = 0; k < count; ++k) {
    // Three entries read "a, b or c", two "a or b", and a single one stands alone, because k == 0
    // is tested before the last place.
    names += (k == 0 ? "" : k + 1 == count ? " or " : ", ");
    names += entries[k].name;
  }
  return names;
}

// Takes an option of the quality model.  Returns false, saying why, when
// its argument is refused.
bool take_model_option(int letter, const char* argument, run_options& options) {
  quality_settings& model = options.quality_model;
  options.quality_model_given = true;
  bool taken = true;
  switch (letter) {
    case codec_option:
      options.codec_argument = argument;
      taken = find_codec(argument, model.codec);
      if (!taken) {
        options.usage_fault = std::string("--codec ") + argument + " is not " +
                              names_of(known_codecs);
      }
      break;
    case ie_option:
      options.ie_argument = argument;
      taken = take_real("--ie", argument, 0.0, max_ie, "from 0 to 95",
                        model.codec.ie, options);
      break;
    case bpl_option:
      options.bpl_argument = argument;
      taken = take_real("--bpl", argument, min_bpl, max_bpl,
                        "above 0 up to 100", model.codec.bpl, options);
      break;
    case delay_class_option:
      taken = find_delay_class(argument, model.sensitivity);
      if (!taken) {
        options.usage_fault = std::string("--delay-class ") + argument +
                              " is not default, low or very-low";
      }
      break;
    case extra_delay_option:
      options.extra_delay_given = true;
      taken = take_real("--extra-delay", argument, 0.0, max_extra_delay,
                        "from 0 to 1000", model.extra_delay_ms, options);
      break;
  }
  options.quality_fault = !taken;
  return taken;
}

// Takes an option with its argument into options.  Returns false when a
// number does not fit its 32 bits or a model's argument is refused.
bool take_option(int letter, const char* argument, run_options& options) {
  switch (letter) {
    case 'i':
      options.input_path = argument;
      return true;
    case 'o':
      options.output_path = argument;
      return true;
    // Unlike the whole numbers, a rate is not refused here; makes_a_run looks at it later, and
    // only for 0.
    case 'l': {
      double rate;
      read_leading_real(argument, rate);
      options.late_loss_rate = static_cast<float>(rate);
      options.late_loss_argument = argument;
      return true;
    }
    case 'd':
      options.jbm_delay_argument = argument;
      return take_number(letter, argument, options.jbm_delay, options);
    case 'L':
      options.entry_count_argument = argument;
      return take_number(letter, argument, options.entry_count, options);
    case 's':
      return take_number(letter, argument, options.shift, options);
    case 'f':
      return take_number(letter, argument, options.frames_per_packet, options);
    case plot_option:
      options.plot_path = argument;
      return true;
    case codec_option:
    case ie_option:
    case bpl_option:
    case delay_class_option:
    case extra_delay_option:
      return take_model_option(letter, argument, options);
  }
  // Reached only by a letter that takes_argument lists and the switch above lacks; such an option
  // would be passed over without a word, so add new ones in both places.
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
      // The word format sets the byte flag too, so -w alone and -b -w leave the same flags for
      // choose_pattern_format.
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
    case quiet_option:
      options.quiet = true;
      return true;
    case quality_option:
      options.quality = true;
      return true;
    case best_quality_option:
      options.best_quality = true;
      return true;
    case whole_option:
      options.whole = true;
      return true;
  }
  // parse_command_line turns this into command_action::unexpected, so a new flag needs its case
  // here as well as its entry in the option tables.
  return false;
}

// Sends a letter to take_option or take_flag, and must agree with the colons in short_options and
// with required_argument in long_options. A letter listed here without either would reach
// take_option with no argument of its own.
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
    case codec_option:
    case ie_option:
    case bpl_option:
    case delay_class_option:
    case extra_delay_option:
      return true;
  }
  return false;
}

// Whether the model's options go together; says why not.
void check_quality_model(run_options& options) {
  const bool ie = options.ie_argument != nullptr;
  const bool bpl = options.bpl_argument != nullptr;
  if (options.quality_model_given && !options.quality &&
      !options.best_quality) {
    options.usage_fault =
        "--codec, --ie, --bpl, --delay-class and --extra-delay need "
        "--quality or --best-quality";
  } else if (ie != bpl) {
    options.usage_fault = "--ie and --bpl must be given together";
  } else if (ie && options.codec_argument != nullptr) {
    options.usage_fault = "--codec cannot be given with --ie and --bpl";
  }
  options.quality_fault = !options.usage_fault.empty();
}

// Whether the options read make a run: an input, a delay or a target, and
// one or two frames per packet.  Says why not.
bool makes_a_run(run_options& options) {
  // As unsigned, a negative count becomes a large one: -1 turns into 4294967295 and fails the test
  // for above 2.
  const auto frames = static_cast<uint32_t>(options.frames_per_packet);
  if (options.input_path == nullptr) {
    options.usage_fault = "-i is required";
  } else if (options.late_loss_rate == 0.0f && options.jbm_delay == 0 &&
             !options.best_quality) {
    options.usage_fault = "-l or -d must be given and not 0";
  } else if (frames == 0 || frames > 2) {
    options.usage_fault = "-f must be 1 or 2";
  } else {
    check_quality_model(options);
  }
  // The fault doubles as the result, so it must be empty on entry. It is, because
  // parse_command_line returns as soon as an option is refused.
  return options.usage_fault.empty();
}

}  // namespace

command_action parse_command_line(int argc, char** argv, run_options& options) {
  restart_getopt(short_options, long_options);
  for (;;) {
    // getopt stores a letter it refuses in optopt but does not touch it for a ? that it knows, so
    // a value left from an earlier round would make -? look like a mistake.
    optopt = 0;
    // An optind of 0 asks getopt to start over, and its first word is then argv[1].
    const int index_before = optind == 0 ? 1 : optind;
    const int letter =
        getopt_long(argc, argv, short_options, long_options, nullptr);
    if (letter == -1) break;
    // Help and version answer at once, before makes_a_run, so they need neither -i nor a delay. An
    // option refused earlier on the line still wins.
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
  // The words are not copied: like the paths and arguments, these pointers lead into argv, which
  // must outlive options.
  options.stray_words.assign(argv + optind, argv + argc);
  return makes_a_run(options) ? command_action::run
                              : command_action::usage_error;
}

bool asks_for_json(int argc, char** argv) {
  // Searches argv itself, because reading may have stopped at a fault before it came to --json.
  return asks_for_option(argc, argv, long_options, "json");
}

// The values go in by position, so their order must follow the fields of conversion_request.
// Whether -L was given is passed on its own, since an explicit -L 7500 equals the default.
// --best-quality turns the quality figures on by itself.
conversion_request request_of(const run_options& options) {
  return {options.input_path,
          options.entry_count,
          options.shift,
          options.frames_per_packet,
          options.late_loss_rate,
          options.jbm_delay,
          choose_pattern_format(options.byte_flag, options.word_flag,
                                options.line_feed_flag),
          options.stats,
          options.entry_count_argument != nullptr,
          options.quality || options.best_quality,
          options.best_quality,
          options.quality_model,

          options.whole};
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
  std::fputs(
      "Usage: profile2pattern -i PROFILE (-d DELAY | -l RATE | "
      "--best-quality)\n"
      "                       [OPTION...]\n"
      "Convert a delay and error profile to an error pattern.\n"
      "\n"
      "Input and output:\n"
      "  -i PROFILE           the profile to read; - reads standard input\n"
      "  -o PATTERN           the error pattern to write (default: none)\n"
      "  -L COUNT             profile entries (packets) to take (default "
      "7500),\n"
      "                       from its first line again when it is shorter\n"
      "  --whole              take the profile once, from the shift to its "
      "end\n"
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
      "  --ie N --bpl N       another codec: its Ie (0 to 95) and Bpl (above "
      "0,\n"
      "                       up to 100)\n"
      "  --delay-class CLASS  default, low or very-low (default: default)\n"
      "  --extra-delay MS     delay the profile does not hold, added to the "
      "JBM\n"
      "                       delay: 0 to 1000 (default 0)\n"
      "\n"
      "The picture:\n"
      "  --plot PICTURE       draw the run as an SVG picture (default: none)\n"
      "\n"
      "  -?                   print the traditional help text\n"
      "  --help               print this help text\n"
      "  --version            print the version\n"
      "\n"
      "Every option in full: man profile2pattern\n",
      out);
}

void print_version(FILE* out) {
  std::fprintf(out, "profile2pattern %s\n", PROFILE2PATTERN_VERSION);
}

}  // namespace profile2pattern
