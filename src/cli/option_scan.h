// What both tools' command lines share around getopt_long: starting it
// afresh, telling -? from a bad option, and finding a long option in the
// words before the options are read.
#ifndef PROFILE2PATTERN_CLI_OPTION_SCAN_H_
#define PROFILE2PATTERN_CLI_OPTION_SCAN_H_

#include <getopt.h>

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

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_CLI_OPTION_SCAN_H_
