// profile2pattern: converts a delay and error profile into an error pattern
// for a jitter buffer that plays every packet out after one fixed delay.
#include <cstdio>

#include "command_line.h"
#include "conversion/conversion.h"
#include "conversion/conversion_files.h"
#include "platform/exit_status.h"
#include "report/json_report.h"
#include "report/text_report.h"

namespace profile2pattern {

namespace {

// Prints why the files could not be opened; returns the exit status.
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
  return exit_open;
}

// Prints why the conversion failed; returns the exit status.
int report_failure(const conversion_outcome& outcome,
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
  }
  return exit_failure;
}

// Prints the outcome: the chosen delay as soon as it was chosen, then the
// report lines and the statistics, or the JSON object, of a whole run.
void print_outcome(const conversion_outcome& outcome,
                   const run_options& options) {
  const run_outcome& run = outcome.run;
  if (!options.json && run.jbm_delay_selected) {
    print_selection_line(stdout, run.jbm_delay, run.target_late_loss_rate);
  }
  if (outcome.status != conversion_status::complete) return;
  if (options.json) {
    print_json_report(stdout, run);
    return;
  }
  if (run.pattern_made) print_report(stdout, run);
  if (options.stats) print_statistics(stdout, run);
}

conversion_request request_of(const run_options& options) {
  return {options.input_path,
          options.entry_count,
          options.shift,
          options.frames_per_packet,
          options.late_loss_rate,
          options.jbm_delay,
          choose_pattern_format(options.byte_flag, options.word_flag,
                                options.line_feed_flag),
          options.stats};
}

// Closes a written file; a failed close is a failed write unless the run
// failed first.
void close_written(FILE* file, const char* path, int& status) {
  if (file != nullptr && std::fclose(file) != 0 && status == exit_success) {
    std::fprintf(stderr, "unable to write %s\n", path);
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
  int status = report_open_failure(open_files(
      {options.input_path, options.output_path, options.plot_path, binary},
      files));
  if (status == exit_success) {
    const conversion_outcome outcome =
        run_conversion(request, files, workspace);
    print_outcome(outcome, options);
    status = report_failure(outcome, options);
  }
  if (files.input != nullptr) std::fclose(files.input);
  close_written(files.pattern, options.output_path, status);
  close_written(files.plot, options.plot_path, status);
  return status;
}

// Answers a command line that asks for no run; returns the exit status.
int answer(command_action action) {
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
      print_usage(stdout);
      return exit_failure;
  }
  print_usage(stdout);
  return exit_usage;
}

}  // namespace

}  // namespace profile2pattern

int main(int argc, char** argv) {
  using namespace profile2pattern;
  run_options options;
  const command_action action = parse_command_line(argc, argv, options);
  int status = action == command_action::run ? run(options) : answer(action);
  // Standard output is checked last, so that an earlier failure stands.
  const bool output_failed = std::ferror(stdout) != 0;
  if ((std::fclose(stdout) != 0 || output_failed) && status == exit_success) {
    std::fputs("unable to write standard output\n", stderr);
    status = exit_write;
  }
  return status;
}
