// Marks each sequence number seen in one bit over the stream's span, so
// that a copy is told from a reordered packet in a single pass.
#include "streams/sequence_order.h"

#include <algorithm>

namespace profile2pattern {
namespace {

// Walks arrivals, calling take(packet, first_arrival) for each.
template <typename take_packet>
sequence_counts walk_arrivals(const std::vector<stream_packet>& arrivals,
                              take_packet take) {
  sequence_counts counts{0, 0, 0, 0};
  if (arrivals.empty()) return counts;
  int32_t lowest = arrivals.front().sequence;
  int32_t highest = lowest;
  for (const stream_packet& packet : arrivals) {
    lowest = std::min(lowest, packet.sequence);
    highest = std::max(highest, packet.sequence);
  }
  counts.span = int64_t{highest} - lowest + 1;
  std::vector<bool> seen(static_cast<size_t>(counts.span));
  int32_t highest_so_far = lowest - 1;
  for (const stream_packet& packet : arrivals) {
    const auto slot = static_cast<size_t>(packet.sequence - lowest);
    const bool first_arrival = !seen[slot];
    if (first_arrival) {
      seen[slot] = true;
      ++counts.received;
      if (packet.sequence < highest_so_far) ++counts.reordered;
      highest_so_far = std::max(highest_so_far, packet.sequence);
    } else {
      ++counts.duplicates;
    }
    take(packet, first_arrival);
  }
  return counts;
}

}  // namespace

sequence_counts count_sequences(const std::vector<stream_packet>& arrivals) {
  return walk_arrivals(arrivals, [](const stream_packet&, bool) {});
}

ordered_packets order_by_sequence(std::vector<stream_packet> arrivals) {
  size_t kept = 0;
  const sequence_counts counts = walk_arrivals(
      arrivals, [&arrivals, &kept](const stream_packet& packet, bool first) {
        // Writes only over packets already read.
        if (first) arrivals[kept++] = packet;
      });
  arrivals.resize(kept);
  const auto by_sequence = [](const stream_packet& left,
                              const stream_packet& right) {
    return left.sequence < right.sequence;
  };
  if (!std::is_sorted(arrivals.begin(), arrivals.end(), by_sequence)) {
    std::sort(arrivals.begin(), arrivals.end(), by_sequence);
  }
  return {std::move(arrivals), counts.duplicates, counts.reordered};
}

int64_t sequence_span(const ordered_packets& ordered) {
  if (ordered.packets.empty()) return 0;
  return int64_t{ordered.packets.back().sequence} -
         ordered.packets.front().sequence + 1;
}

}  // namespace profile2pattern
