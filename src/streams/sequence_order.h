// Puts a stream's packets in sequence order, each sequence number once, and
// counts the duplicates and the reordered packets on the way.
#ifndef PROFILE2PATTERN_STREAMS_SEQUENCE_ORDER_H_
#define PROFILE2PATTERN_STREAMS_SEQUENCE_ORDER_H_

#include <cstdint>
#include <vector>

#include "streams/rtp_stream.h"

namespace profile2pattern {

// Counts arrivals, which are in the order of the capture.
sequence_counts count_sequences(const std::vector<stream_packet>& arrivals);

// A stream's packets by sequence number: the first arrival of each.
struct ordered_packets {
  std::vector<stream_packet> packets;
  uint64_t duplicates;
  uint64_t reordered;
};

// Orders arrivals, which are in the order of the capture, in place: pass
// them with std::move where they are not needed after.
ordered_packets order_by_sequence(std::vector<stream_packet> arrivals);

// The number of sequence numbers from the first of packets to its last,
// both counted; 0 for no packets.
int64_t sequence_span(const ordered_packets& ordered);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_STREAMS_SEQUENCE_ORDER_H_
