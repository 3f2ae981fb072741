// The converter's command line: its options, both help texts, and what a
// run is asked to do.
#ifndef PROFILE2PATTERN_TOOLS_COMMAND_LINE_H_
#define PROFILE2PATTERN_TOOLS_COMMAND_LINE_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "conversion/conversion.h"

namespace profile2pattern {

// The name in front of the tool's own lines on standard error.
constexpr const char* tool_name = "profile2pattern";

// What the command line asks for.
struct run_options {
  const char* input_path = nullptr;
  const char* output_path = nullptr;
  int32_t entry_count = 7500;
  int32_t shift = 0;
  int32_t frames_per_packet = 1;
  float late_loss_rate = 0.0f;
  int32_t jbm_delay = 0;
  bool byte_flag = false;
  bool word_flag = false;
  bool line_feed_flag = false;
  bool stats = false;               // --stats
  bool json = false;                // --json
  const char* plot_path = nullptr;  // --plot
  bool quiet = false;               // --quiet: no warnings
  bool quality = false;             // --quality
  bool best_quality = false;        // --best-quality
  // --codec or --ie and --bpl, --delay-class and --extra-delay.
  quality_settings quality_model = {default_codec, delay_class::standard, 0.0};
  bool whole = false;  // --whole: the profile once, as -L
  // The arguments as given, for the warnings; null when not given.
  const char* entry_count_argument = nullptr;
  const char* late_loss_argument = nullptr;
  const char* jbm_delay_argument = nullptr;
  const char* codec_argument = nullptr;
  const char* ie_argument = nullptr;
  const char* bpl_argument = nullptr;
  bool quality_model_given = false;      // any of the model's options
  bool extra_delay_given = false;        // --extra-delay
  std::vector<const char*> stray_words;  // not options: passed over
  std::string usage_fault;               // why the command line makes no run
  // The fault is in the quality options, which the short help leaves out.
  bool quality_fault = false;
};

// What to do after reading the command line.
enum class command_action {
  run,           // convert with the options
  show_usage,    // -?: the short help text, status 0
  show_help,     // --help: the help text with the long options, status 0
  show_version,  // --version
  usage_error,   // the short help text, status 255
  unexpected,    // an answer getopt should never give: status 1
};

// Reads the options of argv into options and says what to do; on a usage
// error, options.usage_fault says why unless getopt has said it.  Starts
// getopt afresh, so that it can be called more than once in a process.
[[nodiscard]] command_action parse_command_line(int argc, char** argv,
                                                run_options& options);

// The conversion the options ask for.
conversion_request request_of(const run_options& options);

// The help text of a bad command line and of -?.
void print_usage(FILE* out);

// Every option, grouped, with its argument and default: the answer to
// --help.
void print_long_usage(FILE* out);

// Whether the words ask for JSON, --json or a long option getopt would
// take for it, before a word "--".  A usage error that stops the reading of
// options needs this to keep standard output for JSON alone.
bool asks_for_json(int argc, char** argv);

// The answer to --version.
void print_version(FILE* out);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_TOOLS_COMMAND_LINE_H_
