// Chooses the JBM delay that keeps the late-loss rate at or below a target.
#ifndef PROFILE2PATTERN_DELAY_SELECTION_H_
#define PROFILE2PATTERN_DELAY_SELECTION_H_

#include <cstdint>
#include <cstdio>

#include "profile_reader.h"

// Walks the histogram down from max_delay and chooses the first delay d at
// which the entries of delay d or more exceed late_loss_rate percent of
// processed_count; prints the selection line to report, unless it is null,
// when it chooses.
// Returns false, printing nothing, when no delay qualifies.
bool select_delay(const delay_histogram& histogram, int32_t processed_count,
                  float late_loss_rate, FILE* report, int32_t& delay);

#endif  // PROFILE2PATTERN_DELAY_SELECTION_H_
