// The outcome of a run that got through the scan: the one model that the
// report lines, the JSON object and the picture are written from.
#include "report/run_outcome.h"

namespace profile2pattern {

double percent_of_processed(uint64_t count, int32_t processed_count) {
  if (processed_count <= 0) return 0.0;
  return static_cast<double>(count) * 100.0 / processed_count;
}

uint64_t distorted_frames(const run_outcome& outcome) {
  return (uint64_t{outcome.losses.network_lost} + outcome.losses.late_lost) *
         static_cast<uint64_t>(outcome.frames_per_packet);
}

int64_t pattern_frames(const run_outcome& outcome) {
  if (!outcome.pattern_made || outcome.entry_count <= 0) return 0;
  return int64_t{outcome.entry_count} * outcome.frames_per_packet;
}

}  // namespace profile2pattern
