// Converts a profile into its error pattern over open files: the scan, the
// chosen delay, the pattern pass and the picture, as one re-entrant run.
#include "conversion/conversion.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <string>

#include "platform/buffered_file.h"
#include "plot/plot_writer.h"
#include "stats/delay_selection.h"

namespace profile2pattern {

namespace {

// The outcome's facts that follow from the request alone.
run_outcome outcome_of(const conversion_request& request) {
  run_outcome run{};
  run.profile_name = request.profile_name;
  run.entry_count = request.entry_count;
  run.shift = request.shift;
  run.frames_per_packet = request.frames_per_packet;
  run.format = request.format;
  run.jbm_delay = request.jbm_delay;
  // The best quality leaves the target out.
  run.target_given = request.late_loss_rate != 0.0f && !request.best_quality;
  run.target_late_loss_rate = request.late_loss_rate;
  run.best_quality = request.best_quality;
  return run;
}

// Only a delay chosen from a rate, the statistics, the quality and the
// picture need the delays counted; the picture also needs every value in
// order.
bool counts_delays(const conversion_request& request,
                   const conversion_files& files) {
  return request.late_loss_rate != 0.0f || request.statistics ||
         request.quality || files.plot != nullptr;
}

// Starts the reader on the profile, held in memory or in its stream.
void start_on_profile(profile_reader& reader, const conversion_files& files) {
  if (files.held_in_memory) {
    start_reader(reader, files.held.data(), files.held.size());
  } else {
    start_reader(reader, files.input);
  }
}

void add_to_picture(void* envelope, const int32_t* values, size_t count) {
  add_to_envelope(*static_cast<delay_envelope*>(envelope), values, count);
}

// The first pass: skips the shift and scans the entries, counting their
// delays and handing them to the picture where these are needed.
conversion_status scan(const conversion_request& request,
                       const conversion_files& files,
                       conversion_workspace& space,
                       conversion_outcome& outcome) {
  start_on_profile(space.reader, files);
  if (!skip_shift(space.reader, request.shift)) {
    return conversion_status::shift_out_of_range;
  }
  clear_notes(space.notes);
  space.reader.notes = &space.notes;
  space.histogram = delay_histogram{};
  const bool drawing = files.plot != nullptr;
  if (drawing) start_envelope(space.envelope, request.entry_count);
  const value_observer trace{add_to_picture, &space.envelope};
  if (request.quality) clear_transitions(space.transitions);
  // The picture counts the delays as it gathers them: the scan need not.
  const bool scan_counts = counts_delays(request, files) && !drawing;
  switch (scan_profile(space.reader, request.entry_count,
                       scan_counts ? &space.histogram : nullptr,
                       outcome.run.processed_count, outcome.bad_entry,
                       drawing ? &trace : nullptr,
                       request.quality ? &space.transitions : nullptr)) {
    case scan_status::complete:
      if (drawing) space.histogram = histogram_of(space.envelope);
      return conversion_status::complete;
    case scan_status::read_failed:
      return conversion_status::read_failed;
    case scan_status::out_of_range:
      return conversion_status::value_out_of_range;
  }
  return conversion_status::read_failed;
}

// Finds the lines of the first noted entries.  Returns false when the
// stream cannot be read.
bool find_noted_lines(conversion_workspace& space, profile_notes& notes) {
  notes.scanned = true;
  notes.entries = space.notes;
  const entry_notes& entries = space.notes;
  return (entries.not_plain == 0 ||
          line_at_offset(space.reader, entries.first_not_plain.offset,
                         notes.not_plain_line)) &&
         (entries.split_lines == 0 ||
          line_at_offset(space.reader, entries.first_split.offset,
                         notes.split_line));
}

// Counts the profile's entries where the picture shows where the pass went
// back to the first line, or where no entry count was given.  Returns false
// when the stream cannot be read.
bool measure_profile(const conversion_request& request,
                     const conversion_files& files, conversion_workspace& space,
                     conversion_outcome& outcome) {
  const bool for_picture = files.plot != nullptr && pass_wrapped(space.reader);
  if (!for_picture && request.entry_count_given) return true;
  int64_t entries = 0;
  if (!count_file_entries(space.reader, entries)) return false;
  if (for_picture) outcome.run.entries_per_file = entries;
  if (!request.entry_count_given) outcome.notes.profile_entries = entries;
  return true;
}

// The quality at every JBM delay, where it is asked for, and the delay of
// the best quality or of the target, where one is.
void choose_delay(const conversion_request& request,
                  conversion_workspace& space, run_outcome& run) {
  if (request.quality) {
    space.quality_model = request.quality_model;
    trace_quality(space.histogram, space.transitions, run.processed_count,
                  space.quality_model, space.quality_trace);
    run.quality_model = &space.quality_model;
    run.quality_trace = &space.quality_trace;
  }
  if (request.best_quality) {
    run.jbm_delay = space.quality_trace.best_delay;
    run.jbm_delay_selected = true;
  } else if (run.target_given) {
    run.jbm_delay_selected =
        select_delay(space.histogram, run.processed_count,
                     request.late_loss_rate, run.jbm_delay);
  }
}

// Between the passes: chooses the delay, looks at what the scan noted,
// measures the file where needed, and goes back to the shift.
conversion_status prepare_pattern_pass(const conversion_request& request,
                                       const conversion_files& files,
                                       conversion_workspace& space,
                                       conversion_outcome& outcome) {
  run_outcome& run = outcome.run;
  choose_delay(request, space, run);
  if (!find_noted_lines(space, outcome.notes) ||
      !measure_profile(request, files, space, outcome)) {
    return conversion_status::read_failed;
  }
  rewind_reader(space.reader);
  if (!skip_shift(space.reader, request.shift)) {
    return conversion_status::shift_out_of_range;
  }
  space.delays = counts_delays(request, files)
                     ? summarize_delays(space.histogram)
                     : delay_summary{};
  if (request.statistics) run.delays = &space.delays;
  return conversion_status::complete;
}

// The second pass: the pattern, its losses and, with the statistics, its
// bursts.
conversion_status pattern_pass(const conversion_request& request,
                               const conversion_files& files,
                               conversion_workspace& space, run_outcome& run) {
  const bool burst_gaps = request.statistics && request.quality;
  const pass_bursts bursts{&space.distorted_bursts, &space.network_loss_bursts,
                           burst_gaps ? &space.burst_gaps : nullptr};
  if (request.statistics) {
    clear_bursts(space.distorted_bursts);
    clear_bursts(space.network_loss_bursts);
  }
  if (burst_gaps) clear_burst_gaps(space.burst_gaps);
  switch (write_pattern(space.reader, space.pattern, files.pattern, run.format,
                        run.frames_per_packet, run.jbm_delay, run.entry_count,
                        run.losses, request.statistics ? &bursts : nullptr)) {
    case pattern_status::complete:
      break;
    case pattern_status::read_failed:
      return conversion_status::read_failed;
    case pattern_status::write_failed:
      return conversion_status::pattern_write_failed;
  }
  run.pattern_made = true;
  if (request.statistics) {
    run.distorted_bursts = &space.distorted_bursts;
    run.network_loss_bursts = &space.network_loss_bursts;
  }
  if (burst_gaps) {
    space.burst_gap_figures = metrics_of(space.burst_gaps);
    run.burst_gaps = &space.burst_gap_figures;
  }
  if (request.quality) {
    space.quality =
        rating_at(space.quality_trace, run.jbm_delay, request.quality_model);
    run.quality = &space.quality;
  }
  return conversion_status::complete;
}

conversion_status run_passes(const conversion_request& request,
                             const conversion_files& files,
                             conversion_workspace& space,
                             conversion_outcome& outcome) {
  conversion_status status = scan(request, files, space, outcome);
  if (status != conversion_status::complete) return status;
  run_outcome& run = outcome.run;
  status = prepare_pattern_pass(request, files, space, outcome);
  if (status != conversion_status::complete) return status;
  if (run.jbm_delay == 0) {
    // No pattern pass: of the losses only the network's are known, as the
    // entries the scan took that were not delays.  This end needs a rate,
    // so the delays were counted.
    run.losses.network_lost = static_cast<uint32_t>(
        static_cast<uint64_t>(run.processed_count) - space.delays.count);
  } else {
    status = pattern_pass(request, files, space, run);
    if (status != conversion_status::complete) return status;
  }
  if (files.plot != nullptr &&
      !write_plot(files.plot, run, space.envelope, space.histogram)) {
    return conversion_status::plot_write_failed;
  }
  return conversion_status::complete;
}

// The entry count that takes the profile from the shift to its end once,
// as a run given it as entry_count would.  The stream is left at its start.
conversion_status whole_entry_count(const conversion_request& request,
                                    const conversion_files& files,
                                    conversion_workspace& space,
                                    int32_t& entry_count) {
  start_on_profile(space.reader, files);
  int64_t entries = 0;
  if (!count_file_entries(space.reader, entries)) {
    return conversion_status::read_failed;
  }
  const int64_t count = entries - std::max(request.shift, 0);
  if (count > std::numeric_limits<int32_t>::max()) {
    return conversion_status::whole_too_long;
  }
  // A shift past the end is refused by the scan, as with any entry count.
  entry_count = static_cast<int32_t>(std::max<int64_t>(count, 0));
  return files.held_in_memory || std::fseek(files.input, 0, SEEK_SET) == 0
             ? conversion_status::complete
             : conversion_status::read_failed;
}

// The number at the start of a read, as atoi takes it: the blanks before
// it left out, its sign and its digits.
std::string leading_number_text(const std::string& text) {
  const size_t first =
      std::min(text.find_first_not_of(" \t\n\v\f\r"), text.size());
  size_t last = first;
  if (last < text.size() && (text[last] == '-' || text[last] == '+')) ++last;
  while (last < text.size() && text[last] >= '0' && text[last] <= '9') ++last;
  return text.substr(first, last - first);
}

// The number that the read of the 1-based entry holds, as written: what
// the scan found out of range.
std::string number_of_entry(const conversion_request& request,
                            conversion_workspace& space, int32_t entry) {
  profile_reader& reader = space.reader;
  rewind_reader(reader);
  if (!skip_shift(reader, request.shift)) return "";
  for (int32_t left = entry - 1; left > 0;) {
    const size_t batch =
        std::min<size_t>(static_cast<size_t>(left), observed_batch_size);
    if (read_entries(reader, reader.scan.values, batch) != batch) return "";
    left -= static_cast<int32_t>(batch);
  }
  int32_t value = 0;
  std::string text;
  if (!read_entry_text(reader, value, text)) return "";
  return leading_number_text(text);
}

// The facts a failure's reason gives, found after the run has failed.
void find_failure_facts(const conversion_request& request,
                        const conversion_files& files,
                        conversion_workspace& space,
                        conversion_outcome& outcome) {
  // The streams leave the error behind; an error number may not last.
  const int system_error = failed_call_error();
  switch (outcome.status) {
    case conversion_status::shift_out_of_range:
      if (!count_file_entries(space.reader, outcome.shift_entries)) {
        outcome.shift_entries = -1;
      }
      break;
    case conversion_status::value_out_of_range:
      outcome.bad_value = number_of_entry(request, space, outcome.bad_entry);
      break;
    case conversion_status::read_failed:
      if (!files.held_in_memory && std::ferror(files.input)) {
        outcome.system_error = system_error;
      }
      break;
    case conversion_status::pattern_write_failed:
    case conversion_status::plot_write_failed:
      outcome.system_error = system_error;
      break;
    case conversion_status::complete:
    case conversion_status::whole_too_long:
      break;
  }
}

}  // namespace

conversion_outcome run_conversion(const conversion_request& asked,
                                  const conversion_files& files,
                                  conversion_workspace& workspace) {
  conversion_outcome outcome{};
  conversion_request request = asked;
  outcome.notes.profile_entries = -1;
  if (asked.whole) {
    outcome.status =
        whole_entry_count(asked, files, workspace, request.entry_count);
    request.entry_count_given = true;
  }
  outcome.run = outcome_of(request);
  errno = 0;
  if (outcome.status == conversion_status::complete) {
    outcome.status = run_passes(request, files, workspace, outcome);
  }
  find_failure_facts(request, files, workspace, outcome);
  return outcome;
}

}  // namespace profile2pattern
