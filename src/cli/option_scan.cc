// glibc and MinGW-w64 both keep state behind getopt; these helpers are the
// one place that knows it.
#include "cli/option_scan.h"

#include <cstring>

namespace profile2pattern {
namespace {

// Whether word is name or a start of it, as "--" and at least one letter.
bool starts_name(const char* word, const char* name) {
  const size_t length = std::strlen(word);
  return length >= 3 && word[0] == '-' && word[1] == '-' &&
         std::strncmp(word + 2, name, length - 2) == 0;
}

// Whether word, a start of name, is a start of another option's name too.
bool shared_start(const char* word, const option* long_options,
                  const char* name) {
  for (const option* entry = long_options; entry->name != nullptr; ++entry) {
    if (std::strcmp(entry->name, name) == 0) continue;
    if (starts_name(word, entry->name)) return true;
  }
  return false;
}

}  // namespace

void restart_getopt(const char* short_options, const option* long_options) {
  // glibc keeps the last bad option in its own state and copies it into
  // optopt at every call, so that a -? after a bad option would read as
  // bad: an unknown long option, read in silence, is the one answer that
  // sets it to 0.
  char name[] = "restart";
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

bool asks_for_option(int argc, char** argv, const option* long_options,
                     const char* name) {
  for (int k = 1; k < argc; ++k) {
    const char* word = argv[k];
    if (std::strcmp(word, "--") == 0) return false;
    // getopt_long takes any unambiguous start of a long option's name.
    if (starts_name(word, name) && (std::strcmp(word + 2, name) == 0 ||
                                    !shared_start(word, long_options, name))) {
      return true;
    }
  }
  return false;
}

command_scan scan_options(
    int argc, char** argv, const char* short_options,
    const option* long_options, int help_option, int version_option,
    function_ref<bool(int letter, const char* argument)> take,
    std::string& error) {
  restart_getopt(short_options, long_options);
  opterr = 0;
  for (;;) {
    optopt = 0;
    const int index_before = optind == 0 ? 1 : optind;
    const int letter =
        getopt_long(argc, argv, short_options, long_options, nullptr);
    if (letter == -1) break;
    if (letter == help_option) return command_scan::show_help;
    if (letter == version_option) return command_scan::show_version;
    if (letter == '?') {
      if (help_asked(optopt, index_before, optind, argv)) {
        return command_scan::show_help;
      }
      const int word = optind > index_before ? optind - 1 : index_before;
      error =
          std::string("bad option, or one without its value: ") + argv[word];
      return command_scan::usage_error;
    }
    if (!take(letter, optarg)) return command_scan::usage_error;
  }
  if (optind < argc) {
    error = std::string("unexpected argument: ") + argv[optind];
    return command_scan::usage_error;
  }
  return command_scan::run;
}

}  // namespace profile2pattern
