// rtp2profile: turns the RTP stream of a pcap or pcapng capture into the
// delay and error profile that profile2pattern reads.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/tool_output.h"
#include "command_line.h"
#include "extraction/capture_report.h"
#include "extraction/extraction.h"
#include "messages.h"
#include "platform/exit_status.h"

namespace profile2pattern {
namespace {

// Prints what a done run found: the summary, or the list, to out.
int report(const capture_options& options, const extraction_outcome& outcome,
           FILE* out) {
  if (options.request.all) {
    const std::vector<std::string> texts = result_texts(outcome);
    print_result_messages(stderr, outcome, texts);
    write_all_summaries(out, outcome, texts, options.json);
    return exit_status_of_results(outcome);
  }
  if (options.request.list) {
    write_stream_list(out, outcome.streams, outcome.counts, options.json);
  } else {
    write_summary(out, outcome.report, options.json);
  }
  return exit_success;
}

// The files go under their names only once standard output is known to
// hold what it was given, so that a failed one leaves them as they were.
int run(const capture_options& options) {
  extraction_outcome outcome = run_extraction(options.request);
  print_run_messages(stderr, outcome);
  int status = exit_status_of(outcome.failure);
  if (!failed(outcome.failure)) {
    // Standard output that holds a file holds it alone.
    status = report(options, outcome,
                    writes_standard_output(options.request) ? stderr : stdout);
  }
  if (!settle_outputs(flush_standard_output(), outcome)) {
    print_tool_message(stderr, capture_tool_name, failure_text(outcome));
    return exit_status_of(outcome.failure);
  }
  return status;
}

// Answers a command line that asks for no run.  With JSON asked for, the
// help text of a bad command line goes to standard error, so that standard
// output holds JSON or nothing.
int answer(capture_action action, const std::string& error, bool json) {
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
  print_tool_message(stderr, capture_tool_name, error);
  print_capture_help(json ? stderr : stdout);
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
  const int status =
      action == capture_action::run
          ? run(options)
          : answer(action, error, asks_for_capture_json(argc, argv));
  return close_standard_output(
      status, "rtp2profile: unable to write standard output\n");
}
