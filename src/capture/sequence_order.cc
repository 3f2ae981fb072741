// Marks each sequence number seen in one bit over the stream's span, so
// that a copy is told from a reordered packet in a single pass.
#include "capture/sequence_order.h"

#include <algorithm>

namespace profile2pattern {

ordered_packets order_by_sequence(const std::vector<stream_packet>& arrivals) {
  ordered_packets ordered{{}, 0, 0};
  if (arrivals.empty()) return ordered;
  int32_t lowest = arrivals.front().sequence;
  for (const stream_packet& packet : arrivals) {
    lowest = std::min(lowest, packet.sequence);
  }
  std::vector<bool> seen;
  ordered.packets.reserve(arrivals.size());
  int32_t highest = lowest - 1;
  for (const stream_packet& packet : arrivals) {
    const auto slot = static_cast<size_t>(packet.sequence - lowest);
    if (slot >= seen.size()) seen.resize(slot + 1);
    if (seen[slot]) {
      ++ordered.duplicates;
      continue;
    }
    seen[slot] = true;
    if (packet.sequence < highest) ++ordered.reordered;
    highest = std::max(highest, packet.sequence);
    ordered.packets.push_back(packet);
  }
  std::sort(ordered.packets.begin(), ordered.packets.end(),
            [](const stream_packet& left, const stream_packet& right) {
              return left.sequence < right.sequence;
            });
  return ordered;
}

int64_t sequence_span(const ordered_packets& ordered) {
  if (ordered.packets.empty()) return 0;
  return int64_t{ordered.packets.back().sequence} -
         ordered.packets.front().sequence + 1;
}

}  // namespace profile2pattern
