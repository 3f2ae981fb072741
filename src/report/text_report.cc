// Prints a run's outcome for a person to read: the line of the chosen
// delay, the four report lines and the statistics.
#include "report/text_report.h"

#include <cinttypes>

namespace profile2pattern {

namespace {

// Labels are padded so that values start where the report's do.
constexpr int label_width = 20;

// Room for the longest label: "  of 2147483647 packets:".
constexpr size_t label_capacity = 32;

// Writes parts of a run's outcome as text lines, most of them a label padded to a fixed column and
// then a value. Each public function prints its own part straight to the stream and keeps no
// state, so the order of the calls sets the order of the output. print_statistics and
// print_quality follow the pointers to the delays, the rating and the quality model without a
// test, so the caller must have set them; the burst pointers may be null, and their lines are then
// left out. Loss rates and frame counts come from the run_outcome helpers.
void print_label(FILE* out, const char* label) {
  // The width is a minimum: a longer label is printed whole and pushes its value to the right, as
  // "  of 1000000 packets:" does with its 21 characters.
  std::fprintf(out, "%-*s ", label_width, label);
}

// Names of summary_percentiles in the lines.
static_assert(summary_percentiles[0] == 50 && summary_percentiles[1] == 90 &&
                  summary_percentiles[2] == 95 && summary_percentiles[3] == 99,
              "the names below follow the percentiles");
// print_delays uses one index for this table and for delays.percentile, so the two must keep the
// same order.
const char* const percentile_labels[summary_percentile_count] = {
    "  delay median:", "  delay p90:", "  delay p95:", "  delay p99:"};

void print_delays(FILE* out, const delay_summary& delays) {
  print_label(out, "arrived packets:");
  std::fprintf(out, "%" PRIu64 "\n", delays.count);
  // Without arrivals there is no minimum, mean or percentile to show, so the count of 0 stands
  // alone.
  if (delays.count == 0) return;
  print_label(out, "  delay min:");
  std::fprintf(out, "%" PRId32 " ms\n", delays.min);
  print_label(out, "  delay mean:");
  std::fprintf(out, "%.3f ms\n", delays.mean);
  for (int k = 0; k < summary_percentile_count; ++k) {
    print_label(out, percentile_labels[k]);
    std::fprintf(out, "%" PRId32 " ms\n", delays.percentile[k]);
  }
  print_label(out, "  delay max:");
  std::fprintf(out, "%" PRId32 " ms\n", delays.max);
}

void print_bursts(FILE* out, const char* title, const burst_counter& bursts) {
  print_label(out, title);
  std::fprintf(out, "%" PRIu64 "\n", bursts.bursts);
  // Also keeps the mean below from dividing by zero.
  if (bursts.bursts == 0) return;
  print_label(out, "  longest:");
  std::fprintf(out, "%" PRIu32 " packet%s\n", bursts.longest,
               bursts.longest == 1 ? "" : "s");
  print_label(out, "  mean length:");
  std::fprintf(out, "%.3f packets\n",
               static_cast<double>(bursts.total_length) /
                   static_cast<double>(bursts.bursts));
  // next is both the position and the result: the length found last goes in, and the next one
  // comes back with its count. Length 0 starts the walk before the shortest possible burst, 1.
  burst_length_count next{0, 0};
  while (next_burst_length(bursts, next.length, next)) {
    char label[label_capacity];
    // The largest 32-bit length has 10 digits, which makes a label of 24 characters and its
    // terminator, within label_capacity.
    std::snprintf(label, sizeof label,
                  "  of %" PRIu32 " packet%s:", next.length,
                  next.length == 1 ? "" : "s");
    print_label(out, label);
    std::fprintf(out, "%" PRIu32 "\n", next.count);
  }
}

// Bursts and gaps have separate flags, so a run without bursts can still show its gap lines. The
// densities are printed as stored, with a percent sign, so they must already be in percent.
void print_burst_gaps(FILE* out, const burst_gap_metrics& metrics) {
  print_label(out, "RFC 3611 bursts:");
  std::fprintf(out, "%" PRIu64 "\n", metrics.bursts);
  if (metrics.has_bursts) {
    print_label(out, "  burst density:");
    std::fprintf(out, "%.3f%%\n", metrics.burst_density);
    print_label(out, "  burst mean length:");
    std::fprintf(out, "%.3f packets\n", metrics.burst_mean_packets);
  }
  if (metrics.has_gaps) {
    print_label(out, "  gap density:");
    std::fprintf(out, "%.3f%%\n", metrics.gap_density);
    print_label(out, "  gap mean length:");
    std::fprintf(out, "%.3f packets\n", metrics.gap_mean_packets);
  }
}

}  // namespace

void print_best_quality_line(FILE* out, int32_t jbm_delay) {
  std::fprintf(out, "selected %ims for the best predicted quality\n",
               jbm_delay);
}

// The target is printed with six decimals and no percent sign: 2.5 reads 2.500000.
void print_selection_line(FILE* out, int32_t jbm_delay,
                          float target_late_loss_rate) {
  std::fprintf(out, "selected %ims to stay below %f late loss\n", jbm_delay,
               static_cast<double>(target_late_loss_rate));
}

// Does not test pattern_made. For a run that stopped after the scan, late_lost is not known, and
// the late loss and frame lines would mean nothing.
void print_report(FILE* out, const run_outcome& outcome) {
  const run_statistics& losses = outcome.losses;
  std::fprintf(out, "#processed delay and error values: %i\n",
               outcome.processed_count);
  std::fprintf(
      out, "network loss rate:   %.3f%%\n",
      percent_of_processed(losses.network_lost, outcome.processed_count));
  std::fprintf(out, "late loss rate:      %.3f%%\n",
               percent_of_processed(losses.late_lost, outcome.processed_count));
  std::fprintf(out, "distorted frames:    %" PRIu64 "\n",
               distorted_frames(outcome));
}

void print_statistics(FILE* out, const run_outcome& outcome) {
  print_delays(out, *outcome.delays);
  // Each counter is tested by itself; when no pattern was made both are null and the delays are
  // all that is printed.
  if (outcome.distorted_bursts != nullptr) {
    print_bursts(out, "distorted bursts:", *outcome.distorted_bursts);
  }
  if (outcome.network_loss_bursts != nullptr) {
    print_bursts(out, "network loss bursts:", *outcome.network_loss_bursts);
  }
}

// outcome.quality_model must be set as well as outcome.quality, since the delay class is read from
// it first.
void print_quality(FILE* out, const run_outcome& outcome) {
  const quality_rating& rating = *outcome.quality;
  const delay_class sensitivity = outcome.quality_model->sensitivity;
  // G.107 asks that a class other than the default be stated with results.
  if (sensitivity != delay_class::standard) {
    print_label(out, "delay class:");
    std::fprintf(out, "%s\n", delay_class_name(sensitivity));
  }
  print_label(out, "mouth-to-ear delay:");
  std::fprintf(out, "%.3f ms\n", rating.mouth_to_ear_ms);
  print_label(out, "Ppl:");
  std::fprintf(out, "%.3f%%\n", rating.ppl);
  print_label(out, "BurstR:");
  std::fprintf(out, "%.3f\n", rating.burst_ratio);
  print_label(out, "Id:");
  std::fprintf(out, "%.3f\n", rating.id);
  print_label(out, "Ie,eff:");
  std::fprintf(out, "%.3f\n", rating.ie_eff);
  print_label(out, "R:");
  std::fprintf(out, "%.3f\n", rating.r);
  print_label(out, "MOS:");
  std::fprintf(out, "%.3f\n", rating.mos);
  // The burst and gap metrics need the statistics as well as the quality, so they may be null here
  // although the rating is there.
  if (outcome.burst_gaps != nullptr) print_burst_gaps(out, *outcome.burst_gaps);
}

}  // namespace profile2pattern
