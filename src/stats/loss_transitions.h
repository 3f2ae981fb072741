// Counts the pairs of consecutive packets that change between arrived and
// lost, for every JBM delay at once, in one pass over the values.
#ifndef PROFILE2PATTERN_STATS_LOSS_TRANSITIONS_H_
#define PROFILE2PATTERN_STATS_LOSS_TRANSITIONS_H_

#include <cstddef>
#include <cstdint>

#include "stats/delay_domain.h"

namespace profile2pattern {

// A packet's loss key: it is lost at the JBM delays below its key.  A delay
// is its own key; a lost packet's is above every delay: the low 11 bits of
// -1, which leave every delay as it is, so that a key costs one and.
constexpr uint32_t lost_key = 2047;
static_assert(lost_key > max_delay && (lost_key & (lost_key + 1)) == 0,
              "the lost key is a mask above every delay");
inline uint32_t loss_key(int32_t value) {
  return static_cast<uint32_t>(value) & lost_key;
}

// The pairs are counted into this many tables in turn, so that pairs of
// equal delays need not wait on each other's counts.
constexpr size_t transition_tables = 4;

// A key above lost_key, whose counts mean nothing: a reader may count into
// it where that spares it a branch.
constexpr uint32_t spare_key = lost_key + 1;
constexpr size_t transition_slots = spare_key + 1;

// A pair of keys a and b changes state at the JBM delays from the lower
// key to below the higher: counting the lower key of every pair, beside the
// histogram of the keys, tells how many pairs change at each delay.  Each
// value is counted with the one before it, the first with lost_key.  Keep
// it in static storage.
struct loss_transitions {
  uint32_t lower_keys[transition_tables][transition_slots];
  uint64_t values;     // taken so far
  uint32_t first_key;  // of the first value, when values is not 0
  uint32_t last_key;   // of the last value, when values is not 0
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
