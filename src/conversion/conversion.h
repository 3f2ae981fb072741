// Converts a profile into its error pattern over open files: the scan, the
// chosen delay, the pattern pass and the picture, as one re-entrant run.
#ifndef PROFILE2PATTERN_CONVERSION_CONVERSION_H_
#define PROFILE2PATTERN_CONVERSION_CONVERSION_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pattern/pattern_writer.h"
#include "profile/profile_reader.h"
#include "report/run_outcome.h"
#include "stats/burst_counter.h"
#include "stats/burst_gap_counter.h"
#include "stats/delay_domain.h"
#include "stats/delay_envelope.h"
#include "stats/delay_summary.h"
#include "stats/e_model.h"
#include "stats/loss_transitions.h"
#include "stats/quality_curve.h"

namespace profile2pattern {

// What a conversion is asked to do.
struct conversion_request {
  const char* profile_name;  // the profile's path as given, for the picture
  int32_t entry_count;       // -L
  int32_t shift;             // -s; 0 or less skips none
  int32_t frames_per_packet;
  float late_loss_rate;  // the target in percent; 0 chooses no delay
  int32_t jbm_delay;     // -d; the delay when none is chosen
  pattern_format format;
  bool statistics;  // the delays and bursts for the report
  // Whether entry_count was asked for: a default one that is not the
  // profile's length is worth a word, which costs counting the profile.
  bool entry_count_given;
  bool quality;  // the predicted quality for the report
  // The JBM delay of the best predicted quality, over late_loss_rate and
  // jbm_delay; it needs quality.
  bool best_quality;
  quality_settings quality_model;  // what the quality is predicted with
  // Takes the entries from the shift to the profile's end, once: the
  // profile is counted first, and entry_count is left out.
  bool whole;
};

// The open files of a conversion: the profile, which must be at its start
// and readable again from there; the pattern and the picture, or null.
// A profile held in memory has no input stream: held_in_memory says so;
// one held in a scratch file (from a pipe) has that file as its input.
struct conversion_files {
  FILE* input;
  FILE* pattern;
  FILE* plot;
  bool held_in_memory = false;
  bool held_in_scratch = false;
  std::vector<char> held;
};

// The large buffers of a run, kept out of the stack and reused: every run
// resets what it reads, so a workspace in static storage costs no memory
// beyond what runs use.
struct conversion_workspace {
  profile_reader reader;
  delay_histogram histogram;
  delay_envelope envelope;
  burst_counter distorted_bursts;
  burst_counter network_loss_bursts;
  pattern_space pattern;
  delay_summary delays;
  entry_notes notes;
  loss_transitions transitions;
  quality_settings quality_model;
  quality_curve quality_trace;
  quality_rating quality;
  burst_gap_counter burst_gaps;
  burst_gap_metrics burst_gap_figures;
};

enum class conversion_status {
  complete,
  shift_out_of_range,  // the profile ends before the shift
  read_failed,
  value_out_of_range,  // at bad_entry
  pattern_write_failed,
  plot_write_failed,
  whole_too_long,  // with whole: more entries than an entry count holds
};

// What a run noticed in the profile that may make its result mislead.
struct profile_notes {
  bool scanned;         // the scan was complete: the rest is known
  entry_notes entries;  // of the scan
  // The lines in the file of the first entry that is no plain number and
  // of the first split line, when there are any; otherwise 0.
  int64_t not_plain_line;
  int64_t split_line;
  // The profile's entries, counted when entry_count was not given; else -1.
  int64_t profile_entries;
};

// How a conversion ended and what it found.  run holds what was found
// before a failure too: run.jbm_delay_selected says a delay was chosen,
// which a report announces even when the run failed afterwards.
struct conversion_outcome {
  conversion_status status;
  int32_t bad_entry;      // the 1-based entry out of range
  std::string bad_value;  // and the number its read holds, as written
  // With shift_out_of_range, the entries the profile holds.
  int64_t shift_entries;
  // The system's error number of a read or write that failed; 0 for a
  // read that failed only because the profile holds no entry.
  int system_error;
  run_outcome run;      // its pointers lead into the workspace
  profile_notes notes;  // once the scan is complete
};

// Runs the whole conversion and says how it ended; prints nothing.  The
// outcome's statistics stay valid until the workspace's next run.
[[nodiscard]] conversion_outcome run_conversion(
    const conversion_request& request, const conversion_files& files,
    conversion_workspace& workspace);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_CONVERSION_CONVERSION_H_
