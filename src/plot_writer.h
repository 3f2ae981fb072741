// Draws the picture of a run: the delay trace with its losses and JBM delay,
// the late-loss curve, and a legend, as a self-contained SVG 1.1 file.
#ifndef PROFILE2PATTERN_PLOT_WRITER_H_
#define PROFILE2PATTERN_PLOT_WRITER_H_

#include <cstdint>
#include <cstdio>

#include "delay_envelope.h"
#include "profile_reader.h"

// What the legend says about a run.
struct plot_summary {
  const char* profile_name;  // the profile's path as given; any bytes
  int32_t processed_count;   // packets taken
  bool pattern_made;         // false when the run ended at a JBM delay of 0
  uint32_t network_lost, late_lost;  // from the pattern pass
  uint64_t distorted_frames;
  int32_t frames_per_packet;
  int32_t jbm_delay;
  bool jbm_delay_selected;  // chosen from the target, not given
  bool target_given;
  float target_late_loss_rate;  // in percent
  int64_t entries_per_file;     // 0 when the pass never went back to the first
  int32_t shift;                // entries skipped (0 or less: none)
};

// Writes the picture of the run that summary, envelope and histogram (the
// delays of the entries taken) describe.  Returns false when a write to svg
// fails.
bool write_plot(FILE* svg, const plot_summary& summary,
                const delay_envelope& envelope,
                const delay_histogram& histogram);

#endif  // PROFILE2PATTERN_PLOT_WRITER_H_
