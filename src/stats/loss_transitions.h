// Counts the pairs of consecutive packets that change between arrived and
// lost, for every JBM delay at once, in one pass over the values.
#ifndef PROFILE2PATTERN_STATS_LOSS_TRANSITIONS_H_
#define PROFILE2PATTERN_STATS_LOSS_TRANSITIONS_H_

#include <cstddef>
#include <cstdint>

#include "stats/delay_domain.h"

namespace profile2pattern {

// The pairs are counted into this many tables in turn, so that pairs of
// equal delays need not wait on each other's counts.
constexpr size_t transition_tables = 4;

// A pair (a, b) changes state at every JBM delay from the smaller of the
// two to below the larger, a lost packet counting as max_delay + 1: where
// such ranges start and where they end, by delay.  Keep it in static
// storage; fields are the counter's own.
struct loss_transitions {
  uint32_t starts[transition_tables][histogram_size + 1];
  uint32_t ends[transition_tables][histogram_size + 1];
  uint64_t values;  // taken so far
  int32_t first;    // the first value taken, when values is not 0
  int32_t last;     // the last value taken, when values is not 0
};

// Starts counting anew.
void clear_transitions(loss_transitions& transitions);

// Takes count more values (each -1 to max_delay) in the order the pattern
// pass takes them, pairing the first with the last of the call before.
void add_transition_values(loss_transitions& transitions, const int32_t* values,
                           size_t count);

// The pairs at one JBM delay: those from an arrived packet and those from a
// lost one, and of each those that go to the other state.
struct loss_pairs {
  uint64_t from_arrived;
  uint64_t arrived_to_lost;
  uint64_t from_lost;
  uint64_t lost_to_arrived;
};

// The pairs at every JBM delay d from 0 to max_delay, into pairs[d], from
// the transitions and the histogram of the same values.
void count_loss_pairs(const loss_transitions& transitions,
                      const delay_histogram& histogram,
                      loss_pairs (&pairs)[histogram_size]);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_STATS_LOSS_TRANSITIONS_H_
