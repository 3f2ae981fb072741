// What the converter prints of a run: its outcome on standard output, and
// for a run that fails, the line on standard error and the exit status.
#include "messages.h"

#include <cstdio>
#include <cstring>

#include "cli/tool_output.h"
#include "conversion/held_profile.h"
#include "platform/exit_status.h"
#include "report/json_report.h"
#include "report/text_report.h"

namespace profile2pattern {

// Turns a run's results into text and exit statuses: results go to standard output, failures to
// standard error along with a status. Both failure reporters print nothing and return exit_success
// when nothing failed, so a caller need not test first. In the outcome printer the delay line
// comes before the status check, so a run that chose a delay and then failed still shows it; with
// JSON, an incomplete run prints nothing here.
void print_outcome(const conversion_outcome& outcome,
                   const run_options& options, const warning_list& warnings) {
  const run_outcome& run = outcome.run;
  if (!options.json && run.jbm_delay_selected) {
    if (run.best_quality) {
      print_best_quality_line(stdout, run.jbm_delay);
    } else {
      print_selection_line(stdout, run.jbm_delay, run.target_late_loss_rate);
    }
  }
  if (outcome.status != conversion_status::complete) return;
  if (options.json) {
    print_json_report(stdout, run, warnings);
    return;
  }
  // A complete run may have made no pattern, as when the chosen delay is 0; the statistics and the
  // quality below are tested on their own.
  if (run.pattern_made) print_report(stdout, run);
  if (options.stats) print_statistics(stdout, run);
  if (run.quality != nullptr) print_quality(stdout, run);
}

namespace {

// The profile as a reason names it.
std::string profile_name(const run_options& options) {
  return std::strcmp(options.input_path, standard_input_path) == 0
             ? "standard input"
             : options.input_path;
}

// "NAME: the system's reason", or nothing without an error number.
std::string system_reason(const std::string& name, int system_error) {
  if (system_error == 0) return "";
  return name + ": " + std::strerror(system_error);
}

std::string line_of(const char* before, const char* path, const char* after) {
  return std::string(before) + path + after;
}

std::string entries(int64_t count) {
  return std::to_string(count) + (count == 1 ? " entry" : " entries");
}

// The reason a profile could not be read: an error, or nothing in it.
std::string read_reason(const conversion_outcome& outcome,
                        const run_options& options) {
  if (outcome.system_error != 0) {
    return "unable to read " +
           system_reason(profile_name(options), outcome.system_error);
  }
  return profile_name(options) + " is empty";
}

std::string shift_reason(const conversion_outcome& outcome,
                         const run_options& options) {
  const std::string shift = std::to_string(options.shift);
  if (outcome.shift_entries < 0) {
    return profile_name(options) + " holds fewer entries than the shift of " +
           shift;
  }
  return profile_name(options) + " holds " + entries(outcome.shift_entries) +
         ", fewer than the shift of " + shift;
}

}  // namespace

run_failure open_failure(const open_outcome& opened,
                         const run_options& options) {
  const char* path = opened.path;
  const std::string reason = system_reason(
      path == options.input_path ? profile_name(options) : std::string(path),
      opened.system_error);
  switch (opened.status) {
    case open_status::opened:
      return {"", "", exit_success};
    case open_status::cannot_open:
      return {line_of("unable to open ", path, "\n"), reason, exit_open};
    case open_status::cannot_read:
      return {line_of("unable to read ", path, "\n"), reason, exit_read};
    case open_status::cannot_hold:
      return {line_of("unable to hold ", path, " for the second pass\n"),
              "past " + std::to_string(held_memory_limit >> 20) +
                  " MiB, a profile read from a pipe needs a temporary "
                  "file: " +
                  std::strerror(opened.system_error),
              exit_open};
    case open_status::is_capture:
      return {"",
              profile_name(options) +
                  " is a packet capture, not a profile: make its profile "
                  "with rtp2profile -i " +
                  path + " -o PROFILE",
              exit_read};
    case open_status::pattern_is_input:
      return {line_of("output file ", path, " is the input file\n"), "",
              exit_open};
    case open_status::plot_is_input:
      return {line_of("plot file ", path, " is the input file\n"), "",
              exit_open};
    case open_status::plot_is_pattern:
      return {line_of("plot file ", path, " is the output file\n"), "",
              exit_open};
  }
  return {"", "", exit_open};
}

run_failure conversion_failure(const conversion_outcome& outcome,
                               const run_options& options) {
  switch (outcome.status) {
    case conversion_status::complete:
      return {"", "", exit_success};
    case conversion_status::shift_out_of_range:
      return {"shift out of range\n", shift_reason(outcome, options),
              exit_read};
    case conversion_status::read_failed:
      return {"unable to rewind and read file\n", read_reason(outcome, options),
              exit_read};
    case conversion_status::value_out_of_range: {
      const std::string line = "value in line " +
                               std::to_string(outcome.bad_entry) +
                               " out of range - aborting\n";
      const std::string reason =
          outcome.bad_value.empty()
              ? ""
              : "the value read is " + outcome.bad_value +
                    "; a profile's values lie in -1 to 1999";
      return {line, reason, exit_failure};
    }
    case conversion_status::pattern_write_failed:
      return {line_of("unable to write ", options.output_path, "\n"),
              system_reason(options.output_path, outcome.system_error),
              exit_write};
    case conversion_status::plot_write_failed:
      return {line_of("unable to write ", options.plot_path, "\n"),
              system_reason(options.plot_path, outcome.system_error),
              exit_write};
    case conversion_status::whole_too_long:
      return {
          "the profile holds more than 2147483647 entries after the "
          "shift: --whole cannot take it once\n",
          "", exit_failure};
  }
  return {"", "", exit_failure};
}

int print_failure(const run_failure& failure, const run_options& options,
                  const warning_list& warnings) {
  if (failure.status == exit_success) return exit_success;
  std::fputs(failure.line.c_str(), stderr);
  if (!failure.reason.empty()) {
    print_tool_message(stderr, tool_name, failure.reason);
  }
  if (options.json) {
    std::string error = failure.reason;
    if (error.empty()) error = failure.line.substr(0, failure.line.size() - 1);
    print_json_failure(stdout, error, warnings);
  }
  return failure.status;
}

}  // namespace profile2pattern
