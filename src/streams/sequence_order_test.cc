// Duplicates and reordered packets, also where sequence numbers wrap.
#include "streams/sequence_order.h"

#include <gtest/gtest.h>

#include <vector>

namespace profile2pattern {
namespace {

struct order_case {
  const char* name;
  std::vector<int32_t> arrivals;  // extended sequence numbers
  std::vector<int32_t> ordered;
  uint64_t duplicates;
  uint64_t reordered;
};

const order_case order_cases[] = {
    {"in order", {5, 6, 7}, {5, 6, 7}, 0, 0},
    {"a copy counts once, at its first arrival",
     {5, 6, 6, 7, 5},
     {5, 6, 7},
     2,
     0},
    {"a late packet", {5, 7, 8, 6}, {5, 6, 7, 8}, 0, 1},
    {"first packets swapped", {6, 5, 7}, {5, 6, 7}, 0, 1},
    {"a late copy of a late packet", {5, 7, 6, 6}, {5, 6, 7}, 1, 1},
    {"a gap stays a gap", {5, 9}, {5, 9}, 0, 0},
};

TEST(SequenceOrder, CountsCopiesApartFromReorderedPackets) {
  for (const order_case& c : order_cases) {
    SCOPED_TRACE(c.name);
    std::vector<stream_packet> arrivals;
    for (int32_t sequence : c.arrivals) {
      arrivals.push_back({static_cast<int64_t>(arrivals.size()), 0, sequence});
    }
    const ordered_packets ordered = order_by_sequence(arrivals);
    std::vector<int32_t> sequences;
    for (const stream_packet& packet : ordered.packets) {
      sequences.push_back(packet.sequence);
    }
    EXPECT_EQ(sequences, c.ordered);
    EXPECT_EQ(ordered.duplicates, c.duplicates);
    EXPECT_EQ(ordered.reordered, c.reordered);
  }
}

TEST(SequenceOrder, KeepsTheFirstArrivalOfACopy) {
  const ordered_packets ordered =
      order_by_sequence({{100, 0, 5}, {200, 0, 6}, {300, 0, 5}});
  ASSERT_EQ(ordered.packets.size(), 2u);
  EXPECT_EQ(ordered.packets[0].arrival_ns, 100);
  EXPECT_EQ(sequence_span(ordered), 2);
}

}  // namespace
}  // namespace profile2pattern
