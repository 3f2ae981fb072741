// What the panels' tests share: a gathered run, and the bytes written.
#ifndef PROFILE2PATTERN_PLOT_PANEL_TEST_SUPPORT_H_
#define PROFILE2PATTERN_PLOT_PANEL_TEST_SUPPORT_H_

#include <cstdio>
#include <string>
#include <vector>

#include "plot/plot_layout.h"
#include "support/temp_file.h"

namespace profile2pattern {

// A run of the given entries at JBM delay jbm_delay, given with -d.
struct panel_run {
  run_outcome summary{};
  delay_envelope envelope;
  delay_histogram histogram{};
  run_facts facts;
};

// Fills run (large: keep it static) with values, as a run counts them.
inline void gather(panel_run& run, const std::vector<int32_t>& values,
                   int32_t jbm_delay) {
  const auto count = static_cast<int32_t>(values.size());
  start_envelope(run.envelope, count);
  add_to_envelope(run.envelope, values.data(), values.size());
  run.histogram = delay_histogram{};
  run.summary = run_outcome{};
  run.summary.processed_count = count;
  run.summary.pattern_made = true;
  run.summary.frames_per_packet = 1;
  run.summary.jbm_delay = jbm_delay;
  for (const int32_t value : values) {
    if (value == lost_value) {
      ++run.summary.losses.network_lost;
      continue;
    }
    ++run.histogram.counts[value];
    if (value > jbm_delay) ++run.summary.losses.late_lost;
  }
  run.facts = facts_of(run.summary, run.envelope, run.histogram);
}

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_PLOT_PANEL_TEST_SUPPORT_H_
