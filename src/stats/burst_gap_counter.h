// Counts RFC 3611's bursts and gaps (its 4.7.2, with Gmin 16) in a stream
// of loss bits that arrives in pieces.
#ifndef PROFILE2PATTERN_STATS_BURST_GAP_COUNTER_H_
#define PROFILE2PATTERN_STATS_BURST_GAP_COUNTER_H_

#include <cstddef>
#include <cstdint>

namespace profile2pattern {

// A run of this many received packets ends a burst; the session counts as
// preceded and followed by as many.
constexpr uint64_t min_gap_received = 16;

// The counter's state; fields are its own.
struct burst_gap_counter {
  uint64_t packets;  // taken so far
  uint64_t losses;   // of them lost or discarded
  // The losses closer than min_gap_received to each other, so far: where
  // the first and the last are, and how many.
  bool cluster_open;
  uint64_t cluster_first;
  uint64_t cluster_last;
  uint64_t cluster_losses;
  // The bursts that have ended: how many, their packets and losses, where
  // the first begins and the last ends.
  uint64_t bursts;
  uint64_t burst_packets;
  uint64_t burst_losses;
  uint64_t first_burst_start;
  uint64_t last_burst_end;
};

// Starts counting anew.
void clear_burst_gaps(burst_gap_counter& counter);

// Takes count more packets, bit k % 64 of bits[k / 64] for the k-th, set
// where the packet was lost or discarded.
void add_burst_gap_bits(burst_gap_counter& counter, const uint64_t* bits,
                        size_t count);

// Ends the session: the losses still open are a burst or a gap loss.
void end_burst_gaps(burst_gap_counter& counter);

// The metrics of an ended session.  Densities are losses in percent of the
// packets in bursts or in gaps; a figure of nothing (no burst, no gap) is
// absent.
struct burst_gap_metrics {
  uint64_t bursts;
  uint64_t gaps;  // the stretches before, between and after the bursts
  bool has_bursts;
  bool has_gaps;
  double burst_density;
  double gap_density;
  double burst_mean_packets;
  double gap_mean_packets;
};

// The metrics of counter, after end_burst_gaps.
burst_gap_metrics metrics_of(const burst_gap_counter& counter);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_STATS_BURST_GAP_COUNTER_H_
