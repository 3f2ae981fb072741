// rtp2profile: turns the RTP stream of a pcap or pcapng capture into the
// delay and error profile that profile2pattern reads.
#include <cstdio>
#include <string>

#include "capture/capture_report.h"
#include "capture/capture_run.h"
#include "command_line.h"
#include "platform/exit_status.h"

namespace profile2pattern {
namespace {

int exit_status_of(run_status status) {
  switch (status) {
    case run_status::done:
      return exit_success;
    case run_status::open_failed:
      return exit_open;
    case run_status::read_failed:
      return exit_read;
    case run_status::write_failed:
      return exit_write;
    case run_status::refused:
      break;
  }
  return exit_failure;
}

int run(const capture_options& options) {
  const capture_run_outcome outcome = run_capture(options.request);
  for (const std::string& warning : outcome.warnings) {
    std::fprintf(stderr, "warning: %s\n", warning.c_str());
  }
  if (outcome.status != run_status::done) {
    std::fprintf(stderr, "%s\n", outcome.message.c_str());
    if (outcome.list_streams) {
      write_stream_list(stderr, outcome.streams, false);
    }
    return exit_status_of(outcome.status);
  }
  if (options.request.list) {
    write_stream_list(stdout, outcome.streams, options.json);
  } else {
    write_summary(stdout, outcome.report, options.json);
  }
  return exit_success;
}

int answer(capture_action action, const std::string& error) {
  switch (action) {
    case capture_action::show_help:
      print_capture_help(stdout);
      return exit_success;
    case capture_action::show_version:
      print_capture_version(stdout);
      return exit_success;
    case capture_action::run:
    case capture_action::usage_error:
      break;
  }
  std::fprintf(stderr, "%s\n", error.c_str());
  print_capture_help(stdout);
  return exit_usage;
}

}  // namespace
}  // namespace profile2pattern

int main(int argc, char** argv) {
  using namespace profile2pattern;
  capture_options options;
  std::string error;
  const capture_action action =
      parse_capture_command_line(argc, argv, options, error);
  int status =
      action == capture_action::run ? run(options) : answer(action, error);
  // Standard output is checked last, so that an earlier failure stands.
  const bool output_failed = std::ferror(stdout) != 0;
  if ((std::fclose(stdout) != 0 || output_failed) && status == exit_success) {
    std::fputs("unable to write standard output\n", stderr);
    status = exit_write;
  }
  return status;
}
