// What the converter prints of a run: its outcome on standard output, and
// for a run that fails, the line on standard error and the exit status.
#include "messages.h"

#include <cstdio>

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

int report_open_failure(const open_outcome& opened) {
  switch (opened.status) {
    case open_status::opened:
      return exit_success;
    case open_status::cannot_open:
      std::fprintf(stderr, "unable to open %s\n", opened.path);
      break;
    case open_status::cannot_rewind:
      std::fprintf(stderr, "unable to rewind %s\n", opened.path);
      break;
    case open_status::pattern_is_input:
      std::fprintf(stderr, "output file %s is the input file\n", opened.path);
      break;
    case open_status::plot_is_input:
      std::fprintf(stderr, "plot file %s is the input file\n", opened.path);
      break;
    case open_status::plot_is_pattern:
      std::fprintf(stderr, "plot file %s is the output file\n", opened.path);
      break;
  }
  // Each failure to open shares this status; only the message tells them apart.
  return exit_open;
}

// The two write failures print a path from options, so that path must not be null when its status
// is set.
int report_conversion_failure(const conversion_outcome& outcome,
                              const run_options& options) {
  switch (outcome.status) {
    case conversion_status::complete:
      return exit_success;
    case conversion_status::shift_out_of_range:
      std::fputs("shift out of range\n", stderr);
      return exit_read;
    case conversion_status::read_failed:
      std::fputs("unable to rewind and read file\n", stderr);
      return exit_read;
    case conversion_status::value_out_of_range:
      std::fprintf(stderr, "value in line %i out of range - aborting\n",
                   outcome.bad_entry);
      return exit_failure;
    case conversion_status::pattern_write_failed:
      std::fprintf(stderr, "unable to write %s\n", options.output_path);
      return exit_write;
    case conversion_status::plot_write_failed:
      std::fprintf(stderr, "unable to write %s\n", options.plot_path);
      return exit_write;
    case conversion_status::whole_too_long:
      std::fputs(
          "the profile holds more than 2147483647 entries after the shift: "
          "--whole cannot take it once\n",
          stderr);
      return exit_failure;
  }
  // Reached by a status that matches no case, which still counts as a failure.
  return exit_failure;
}

}  // namespace profile2pattern
