// What both tools' command lines share around getopt_long: starting it
// afresh, telling -? from a bad option, and finding a long option in the
// words before the options are read.
#ifndef PROFILE2PATTERN_CLI_OPTION_SCAN_H_
#define PROFILE2PATTERN_CLI_OPTION_SCAN_H_

#include <getopt.h>

#include <string>

#include "platform/function_ref.h"

namespace profile2pattern {

// Sets getopt back to its start, so that a command line can be read more
// than once in a process; the options are the tool's own.
void restart_getopt(const char* short_options, const option* long_options);

// Tells -? from a bad option, both answered with '?' by getopt: from the
// option getopt left in bad_option (optopt), the index before the option
// was read, the index after it (optind) and the words read.
bool help_asked(int bad_option, int index_before, int index_after, char** argv);

// Whether the words name the long option called name, by its whole name or
// by a start of it that no other of long_options shares, before a word
// "--".  A usage error that stops the reading of options needs this to
// know how the tool's answer is asked for.
bool asks_for_option(int argc, char** argv, const option* long_options,
                     const char* name);

// What a command line asks for, once its options are read.
enum class command_scan {
  run,           // a run with the options
  show_help,     // --help or -?: the help text, status 0
  show_version,  // --version
  usage_error,   // error says what is wrong; the help text, status 255
};

// Reads every option of argv with getopt_long, started afresh, handing each
// with its argument to take, which may refuse it with the reason in error;
// help_option and version_option are the letters getopt gives --help and
// --version.  usage_error, with error, for a bad option, one without its
// value or a word after the options.
command_scan scan_options(
    int argc, char** argv, const char* short_options,
    const option* long_options, int help_option, int version_option,
    function_ref<bool(int letter, const char* argument)> take,
    std::string& error);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_CLI_OPTION_SCAN_H_
