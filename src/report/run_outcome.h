// The outcome of a run that got through the scan: the one model that the
// report lines, the JSON object and the picture are written from.
#ifndef PROFILE2PATTERN_REPORT_RUN_OUTCOME_H_
#define PROFILE2PATTERN_REPORT_RUN_OUTCOME_H_

#include <cstdint>

#include "pattern/pattern_writer.h"
#include "stats/burst_counter.h"
#include "stats/burst_gap_counter.h"
#include "stats/delay_summary.h"
#include "stats/e_model.h"
#include "stats/quality_curve.h"

namespace profile2pattern {

struct run_outcome {
  const char* profile_name;  // the profile's path as given; any bytes
  int32_t processed_count;
  int32_t entry_count;  // -L
  int32_t shift;        // -s; 0 or less skips none
  int32_t frames_per_packet;
  pattern_format format;
  // False when the JBM delay ended up 0: the run stopped after the scan, and
  // of the losses only network_lost is known.
  bool pattern_made;
  run_statistics losses;
  int32_t jbm_delay;
  bool jbm_delay_selected;  // by the late-loss target or the best quality
  bool best_quality;        // chosen for the best predicted quality
  bool target_given;
  float target_late_loss_rate;  // in percent, when given
  // The entries of the whole profile, when the pass went back to its first
  // line and the picture needs it; otherwise 0.
  int64_t entries_per_file;
  // With the statistics asked for: the scan's delays and, when the pattern
  // was made, its bursts; otherwise null.
  const delay_summary* delays;
  const burst_counter* distorted_bursts;
  const burst_counter* network_loss_bursts;
  // With the predicted quality asked for: the model's settings and the
  // quality at every JBM delay, and when the pattern was made, the rating at
  // the run's; otherwise null.
  const quality_settings* quality_model;
  const quality_curve* quality_trace;
  const quality_rating* quality;
  // With the quality and the statistics, when the pattern was made: RFC
  // 3611's bursts and gaps of the distorted packets; otherwise null.
  const burst_gap_metrics* burst_gaps;
};

// count in percent of processed_count, or 0 when nothing was processed.
double percent_of_processed(uint64_t count, int32_t processed_count);

// The frames of the lost and late packets.
uint64_t distorted_frames(const run_outcome& outcome);

// The frames the pattern holds: entry_count times frames_per_packet, or 0
// when no pattern was made or entry_count is 0 or less.
int64_t pattern_frames(const run_outcome& outcome);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_REPORT_RUN_OUTCOME_H_
