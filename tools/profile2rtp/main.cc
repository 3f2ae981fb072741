// profile2rtp: plays a delay and loss profile onto the RTP stream of a
// clean capture and writes the capture its receiver would have made, or
// onto a live UDP stream as a relay.
#include <cstdio>
#include <string>

#include "cli/tool_output.h"
#include "command_line.h"
#include "messages.h"
#include "platform/exit_status.h"
#include "platform/udp_socket.h"
#include "replay/impairment.h"
#include "replay/live_relay.h"

namespace profile2pattern {
namespace {

int relay(const replay_options& options) {
  catch_stop_signals();
  const relay_outcome outcome = run_relay(options.relay);
  print_relay_messages(stderr, outcome);
  if (outcome.status != relay_status::done) return exit_status_of(outcome);
  write_relay_summary(stdout, outcome.report, options.json);
  return exit_success;
}

int run(const replay_options& options) {
  if (options.live) return relay(options);
  const impairment_outcome outcome = run_impairment(options.request);
  print_run_messages(stderr, outcome);
  if (outcome.status != impairment_status::done) {
    return exit_status_of(outcome.status);
  }
  write_summary(stdout, outcome, options.json);
  return exit_success;
}

// Answers a command line that asks for no run.  With JSON asked for, the
// help text of a bad command line goes to standard error, so that standard
// output holds JSON or nothing.
int answer(replay_action action, const std::string& error, bool json) {
  switch (action) {
    case replay_action::show_help:
      print_replay_help(stdout);
      return exit_success;
    case replay_action::show_version:
      print_replay_version(stdout);
      return exit_success;
    case replay_action::run:
    case replay_action::usage_error:
      break;
  }
  print_tool_message(stderr, replay_tool_name, error);
  print_replay_help(json ? stderr : stdout);
  return exit_usage;
}

}  // namespace
}  // namespace profile2pattern

int main(int argc, char** argv) {
  using namespace profile2pattern;
  replay_options options;
  std::string error;
  const replay_action action =
      parse_replay_command_line(argc, argv, options, error);
  const int status =
      action == replay_action::run
          ? run(options)
          : answer(action, error, asks_for_replay_json(argc, argv));
  return close_standard_output(
      status, "profile2rtp: unable to write standard output\n");
}
