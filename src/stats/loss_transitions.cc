// Counts the pairs of consecutive packets that change between arrived and
// lost, for every JBM delay at once, in one pass over the values.
#include "stats/loss_transitions.h"

#include <algorithm>
#include <cstring>

namespace profile2pattern {

namespace {

// Where a value stops arriving: a delay v is lost at JBM delays below v, a
// lost packet at all of them.  The unsigned minimum maps -1 above them.
constexpr uint32_t lost_key = histogram_size;

inline uint32_t key_of(int32_t value) {
  return std::min(static_cast<uint32_t>(value), lost_key);
}

// A packet of key k is lost at JBM delay d when k > d, as the pattern pass
// compares; true when the value is lost at d.
inline bool lost_at(int32_t value, int32_t delay) {
  return key_of(value) > static_cast<uint32_t>(delay);
}

}  // namespace

void clear_transitions(loss_transitions& transitions) {
  std::memset(transitions.starts, 0, sizeof transitions.starts);
  std::memset(transitions.ends, 0, sizeof transitions.ends);
  transitions.values = 0;
  transitions.first = 0;
  transitions.last = 0;
}

void add_transition_values(loss_transitions& transitions, const int32_t* values,
                           size_t count) {
  if (count == 0) return;
  if (transitions.values == 0) transitions.first = values[0];
  // The pair of a and b changes state at the JBM delays from the smaller key
  // to below the larger; equal keys make an empty range, whose start and
  // end cancel.
  uint32_t previous =
      key_of(transitions.values == 0 ? values[0] : transitions.last);
  size_t k = transitions.values == 0 ? 1 : 0;
  for (; k + transition_tables <= count; k += transition_tables) {
    for (size_t table = 0; table < transition_tables; ++table) {
      const uint32_t next = key_of(values[k + table]);
      ++transitions.starts[table][std::min(previous, next)];
      ++transitions.ends[table][std::max(previous, next)];
      previous = next;
    }
  }
  for (; k < count; ++k) {
    const uint32_t next = key_of(values[k]);
    ++transitions.starts[0][std::min(previous, next)];
    ++transitions.ends[0][std::max(previous, next)];
    previous = next;
  }
  transitions.values += count;
  transitions.last = values[count - 1];
}

void count_loss_pairs(const loss_transitions& transitions,
                      const delay_histogram& histogram,
                      loss_pairs (&pairs)[histogram_size]) {
  const uint64_t pair_count =
      transitions.values == 0 ? 0 : transitions.values - 1;
  uint64_t changes = 0;
  uint64_t arrived = 0;  // values of delay d or less
  for (int32_t delay = 0; delay < histogram_size; ++delay) {
    for (size_t table = 0; table < transition_tables; ++table) {
      changes += transitions.starts[table][delay];
      changes -= transitions.ends[table][delay];
    }
    arrived += histogram.counts[delay];
    // Every pair but the last starts from a value other than the last one;
    // the changes from arrived to lost and back differ only by where the
    // sequence starts and ends: by lost(last) - lost(first).
    const bool last_lost = lost_at(transitions.last, delay);
    const bool first_lost = lost_at(transitions.first, delay);
    loss_pairs& at = pairs[delay];
    at.from_arrived = pair_count == 0 ? 0 : arrived - !last_lost;
    at.from_lost = pair_count - at.from_arrived;
    at.arrived_to_lost = (changes + last_lost - first_lost) / 2;
    at.lost_to_arrived = changes - at.arrived_to_lost;
  }
}

}  // namespace profile2pattern
