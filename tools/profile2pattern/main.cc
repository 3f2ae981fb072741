// profile2pattern: converts a delay and error profile into an error pattern
// for a jitter buffer that plays every packet out after one fixed delay.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/tool_output.h"
#include "command_line.h"
#include "conversion/conversion.h"
#include "conversion/conversion_files.h"
#include "messages.h"
#include "platform/exit_status.h"
#include "warnings.h"

namespace profile2pattern {

namespace {

// Closes a written file; a failed close is a failed write unless the run
// failed first.
void close_written(FILE* file, const char* path, int& status) {
  errno = 0;
  if (file != nullptr && std::fclose(file) != 0 && status == exit_success) {
    std::fprintf(stderr, "unable to write %s\n", path);
    if (errno != 0) {
      print_tool_message(stderr, tool_name,
                         std::string(path) + ": " + std::strerror(errno));
    }
    status = exit_write;
  }
}

// Opens the files, converts, and closes the input, then the pattern, then
// the picture.
int run(const run_options& options) {
  // Static: the buffers' pages cost memory only as a run touches them.
  static conversion_workspace workspace;
  const conversion_request request = request_of(options);
  const bool binary = request.format == pattern_format::g192_byte ||
                      request.format == pattern_format::g192_word;
  conversion_files files;
  const open_outcome opened = open_files(
      {options.input_path, options.output_path, options.plot_path, binary},
      files);
  int status = exit_success;
  if (opened.status != open_status::opened) {
    const warning_list warnings = gather_warnings(options, nullptr);
    if (!options.quiet) print_warnings(stderr, warnings);
    status = print_failure(open_failure(opened, options), options, warnings);
  } else {
    const conversion_outcome outcome =
        run_conversion(request, files, workspace);
    const warning_list warnings = gather_warnings(options, &outcome);
    print_outcome(outcome, options, warnings);
    if (!options.quiet) print_warnings(stderr, warnings);
    status =
        print_failure(conversion_failure(outcome, options), options, warnings);
  }
  if (files.input != nullptr) std::fclose(files.input);
  close_written(files.pattern, options.output_path, status);
  close_written(files.plot, options.plot_path, status);
  return status;
}

// Answers a command line that asks for no run; returns the exit status.
// With JSON asked for, the help text of a bad command line goes to
// standard error, so that standard output holds JSON or nothing.
int answer(command_action action, const run_options& options, bool json) {
  switch (action) {
    case command_action::show_usage:
      print_usage(stdout);
      return exit_success;
    case command_action::show_help:
      print_long_usage(stdout);
      return exit_success;
    case command_action::show_version:
      print_version(stdout);
      return exit_success;
    case command_action::run:
    case command_action::usage_error:
      break;
    case command_action::unexpected:
      print_usage(json ? stderr : stdout);
      return exit_failure;
  }
  if (!options.usage_fault.empty()) {
    print_tool_message(stderr, tool_name, options.usage_fault);
    // The short help has no word of the quality options.
    if (options.quality_fault) {
      std::fputs("profile2pattern --help lists every option\n", stderr);
    }
  }
  print_usage(json ? stderr : stdout);
  return exit_usage;
}

}  // namespace

}  // namespace profile2pattern

int main(int argc, char** argv) {
  using namespace profile2pattern;
  run_options options;
  const command_action action = parse_command_line(argc, argv, options);
  const int status = action == command_action::run
                         ? run(options)
                         : answer(action, options, asks_for_json(argc, argv));
  return close_standard_output(status, "unable to write standard output\n");
}
