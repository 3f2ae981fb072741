// Counts the pairs of consecutive packets that change between arrived and
// lost, for every JBM delay at once, in one pass over the values.
#include "stats/loss_transitions.h"

#include <algorithm>
#include <cstring>

namespace profile2pattern {

void clear_transitions(loss_transitions& transitions) {
  std::memset(transitions.lower_keys, 0, sizeof transitions.lower_keys);
  transitions.values = 0;
  transitions.first_key = lost_key;
  transitions.last_key = lost_key;
}

void add_transition_values(loss_transitions& transitions, const int32_t* values,
                           size_t count) {
  if (count == 0) return;
  if (transitions.values == 0) transitions.first_key = loss_key(values[0]);
  uint32_t previous = transitions.last_key;
  size_t k = 0;
  for (; k + transition_tables <= count; k += transition_tables) {
    for (size_t table = 0; table < transition_tables; ++table) {
      const uint32_t key = loss_key(values[k + table]);
      ++transitions.lower_keys[table][std::min(previous, key)];
      previous = key;
    }
  }
  for (; k < count; ++k) {
    const uint32_t key = loss_key(values[k]);
    ++transitions.lower_keys[0][std::min(previous, key)];
    previous = key;
  }
  transitions.values += count;
  transitions.last_key = previous;
}

void count_loss_pairs(const loss_transitions& transitions,
                      const delay_histogram& histogram,
                      loss_pairs (&pairs)[histogram_size]) {
  const uint64_t pair_count =
      transitions.values == 0 ? 0 : transitions.values - 1;
  // The first value's count with lost_key is no pair of the sequence.
  const uint32_t unpaired =
      transitions.values == 0 ? lost_key : transitions.first_key;
  uint64_t lower = 0;    // pairs whose lower key is d or less
  uint64_t arrived = 0;  // values of delay d or less
  for (uint32_t delay = 0; delay < histogram_size; ++delay) {
    for (size_t table = 0; table < transition_tables; ++table) {
      lower += transitions.lower_keys[table][delay];
    }
    lower -= delay == unpaired;
    arrived += histogram.counts[delay];
    const bool first_lost = transitions.first_key > delay;
    const bool last_lost = transitions.last_key > delay;
    // A pair changes at d when its lower key is d or less and its higher one
    // is not; the keys of d or less in pairs are every such value twice,
    // but the first and the last once.
    const uint64_t keys_in_pairs =
        pair_count == 0 ? 0 : 2 * arrived - !first_lost - !last_lost;
    const uint64_t changes = 2 * lower - keys_in_pairs;
    // The changes from arrived to lost and back alternate, so they differ
    // by where the sequence starts and ends.
    loss_pairs& at = pairs[delay];
    at.arrived_to_lost = (changes + last_lost - first_lost) / 2;
    at.lost_to_arrived = changes - at.arrived_to_lost;
    at.from_arrived = pair_count == 0 ? 0 : arrived - !last_lost;
    at.from_lost = pair_count - at.from_arrived;
  }
}

}  // namespace profile2pattern
