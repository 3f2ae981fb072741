// Prints what a run found beyond the four report lines: the statistics for a
// person to read, and the whole outcome as one JSON object for a script.
#ifndef PROFILE2PATTERN_RUN_REPORT_H_
#define PROFILE2PATTERN_RUN_REPORT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "burst_counter.h"
#include "delay_summary.h"
#include "pattern_writer.h"

// The outcome of a run that got through the scan.
struct run_report {
  int32_t processed_count;
  // False when the JBM delay ended up 0: the run stopped after the scan, and
  // of the losses only network_lost is known.
  bool pattern_made;
  run_statistics losses;
  int32_t frames_per_packet;
  int32_t entry_count;
  int32_t jbm_delay;
  bool jbm_delay_selected;  // by the late-loss target
  bool target_given;
  float late_loss_rate;  // the target, when given
  pattern_format format;
  // With the statistics asked for: the scan's delays and, when the pattern
  // was made, its bursts; otherwise null.
  const delay_summary* delays;
  const burst_counter* distorted_bursts;
  const burst_counter* network_loss_bursts;
};

// Room for the text of any finite double: a sign, up to 23 digits, a point
// and an exponent.
constexpr size_t shortest_text_capacity = 32;

// Writes the shortest decimal text that reads back as value, which must be
// finite, in fixed or scientific form, whichever is shorter (fixed on a
// tie), in the C locale: 10, 2.88, 57.77777777777778, 4.656612873077393e-08.
void shortest_text(double value, char (&text)[shortest_text_capacity]);

// Prints the statistics lines that follow the report: the delays of the
// arrived packets, then the bursts of distorted packets and of network
// losses when the pattern was made.  report.delays must not be null.
void print_statistics(FILE* out, const run_report& report);

// Prints the run as one JSON object on one line: the report's counts and
// full-precision rates, the settings, and the statistics when they are there.
// Values that do not exist, or are not finite, are null.
void print_json_report(FILE* out, const run_report& report);

#endif  // PROFILE2PATTERN_RUN_REPORT_H_
