// Counts RFC 3611's bursts and gaps (its 4.7.2, with Gmin 16) in a stream
// of loss bits that arrives in pieces.
#include "stats/burst_gap_counter.h"

#include <algorithm>

#include "platform/bits.h"

namespace profile2pattern {

namespace {

// A cluster of two losses or more is a burst; a lone loss is a gap loss.
void close_cluster(burst_gap_counter& counter) {
  if (!counter.cluster_open) return;
  counter.cluster_open = false;
  // A lone loss is in losses but not in burst_losses, so metrics_of gets the gap losses by
  // subtraction.
  if (counter.cluster_losses < 2) return;
  if (counter.bursts == 0) counter.first_burst_start = counter.cluster_first;
  ++counter.bursts;
  // Both ends belong to the burst: losses at 20 and 36 make 17 packets.
  counter.burst_packets += counter.cluster_last - counter.cluster_first + 1;
  counter.burst_losses += counter.cluster_losses;
  counter.last_burst_end = counter.cluster_last;
}

// Losses must come in rising order, or the unsigned distance wraps. Those at 20 and 36 have 15
// packets between them and join; those at 20 and 37 have 16, so the old cluster closes and a new
// one opens.
void add_loss(burst_gap_counter& counter, uint64_t at) {
  ++counter.losses;
  if (counter.cluster_open &&
      at - counter.cluster_last - 1 < min_gap_received) {
    counter.cluster_last = at;
    ++counter.cluster_losses;
    return;
  }
  close_cluster(counter);
  counter.cluster_open = true;
  counter.cluster_first = at;
  counter.cluster_last = at;
  counter.cluster_losses = 1;
}

// whole must not be 0, which metrics_of ensures by testing has_bursts or has_gaps first.
double share(uint64_t part, uint64_t whole, double times) {
  return static_cast<double>(part) * times / static_cast<double>(whole);
}

}  // namespace

void clear_burst_gaps(burst_gap_counter& counter) { counter = {}; }

void add_burst_gap_bits(burst_gap_counter& counter, const uint64_t* bits,
                        size_t count) {
  for (size_t first = 0; first < count; first += 64) {
    const size_t width = std::min<size_t>(64, count - first);
    uint64_t word = bits[first / 64];
    // Bits past count may hold anything and are cleared; a full word needs no mask, and a shift by
    // 64 would be undefined.
    if (width < 64) word &= (uint64_t{1} << width) - 1;
    while (word != 0) {
      // packets is raised only after the loop, so positions count from the session's start and a
      // cluster can go on across calls.
      add_loss(counter, counter.packets + first +
                            static_cast<uint64_t>(lowest_bit(word)));
      word &= word - 1;
    }
  }
  counter.packets += count;
}

void end_burst_gaps(burst_gap_counter& counter) { close_cluster(counter); }

burst_gap_metrics metrics_of(const burst_gap_counter& counter) {
  burst_gap_metrics metrics{};
  metrics.bursts = counter.bursts;
  // With 48 packets and bursts at 0 to 3 and 45 to 47, 41 packets lie in gaps, and gaps below is 2
  // - 1 + 0 + 0 = 1.
  const uint64_t gap_packets = counter.packets - counter.burst_packets;
  if (counter.bursts == 0) {
    // Without a burst the whole session is one gap, lone losses included.
    metrics.gaps = counter.packets == 0 ? 0 : 1;
  } else {
    // Two bursts are never next to each other: a gap lies between each.
    metrics.gaps = counter.bursts - 1 + (counter.first_burst_start > 0) +
                   (counter.last_burst_end + 1 < counter.packets);
  }
  metrics.has_bursts = counter.bursts != 0;
  metrics.has_gaps = metrics.gaps != 0;
  if (metrics.has_bursts) {
    metrics.burst_density =
        share(counter.burst_losses, counter.burst_packets, 100.0);
    metrics.burst_mean_packets =
        share(counter.burst_packets, counter.bursts, 1.0);
  }
  if (metrics.has_gaps) {
    metrics.gap_density =
        share(counter.losses - counter.burst_losses, gap_packets, 100.0);
    metrics.gap_mean_packets = share(gap_packets, metrics.gaps, 1.0);
  }
  return metrics;
}

}  // namespace profile2pattern
