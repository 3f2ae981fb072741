// Counts bursts: maximal runs of consecutive packets marked in a stream of
// bits that arrives in pieces, by length.
#ifndef PROFILE2PATTERN_STATS_BURST_COUNTER_H_
#define PROFILE2PATTERN_STATS_BURST_COUNTER_H_

#include <cstddef>
#include <cstdint>

namespace profile2pattern {

// Bursts shorter than this are counted in a table indexed by length.
constexpr uint32_t short_burst_limit = 1 << 16;

// A pass takes at most INT32_MAX packets, so fewer bursts than this can be
// short_burst_limit packets or longer.
constexpr uint32_t long_burst_capacity = INT32_MAX / short_burst_limit + 1;

struct burst_length_count {
  uint32_t length;
  uint32_t count;
};

// The bursts seen so far.  Large: keep it in static storage, where it starts
// as zeros.  Fields are the counter's own but for the totals.
struct burst_counter {
  uint64_t bursts;        // how many bursts have ended
  uint64_t total_length;  // their lengths summed
  uint32_t longest;       // the longest, or 0
  uint32_t open_length;   // the burst going on at the last bit, or 0
  uint32_t long_kinds;    // lengths held in long_counts
  uint32_t short_counts[short_burst_limit];             // by length
  burst_length_count long_counts[long_burst_capacity];  // by rising length
};

// Starts counting anew.  Clears only what earlier counting used, so that a
// counter in static storage costs no memory beyond the lengths that occur.
void clear_bursts(burst_counter& counter);

// Takes count more bits, bit k % 64 of bits[k / 64] for the k-th packet,
// set where the packet belongs to a burst; a burst open at the last bit
// goes on into the next call.  At most INT32_MAX bits in all.
void add_burst_bits(burst_counter& counter, const uint64_t* bits, size_t count);

// Ends the burst open at the last bit taken, if there is one.
void end_bursts(burst_counter& counter);

// Finds the shortest length above after that some ended burst has, and how
// many bursts have it.  Returns false when there is none.
bool next_burst_length(const burst_counter& counter, uint32_t after,
                       burst_length_count& next);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_STATS_BURST_COUNTER_H_
