// The window into sequence order: late packets placed, gaps kept, jumps
// far past the window, and a window exactly as deep as the lateness.
#include "streams/sequence_order.h"

#include <gtest/gtest.h>

#include <vector>

namespace profile2pattern {
namespace {

struct order_case {
  const char* name;
  std::vector<int32_t> arrivals;  // first arrivals, extended
  int32_t max_lateness;
  std::vector<int32_t> ordered;
};

const order_case order_cases[] = {
    {"in order", {5, 6, 7}, 0, {5, 6, 7}},
    {"a late packet", {5, 7, 8, 6}, 2, {5, 6, 7, 8}},
    {"first packets swapped", {6, 5, 7}, 1, {5, 6, 7}},
    {"a gap stays a gap", {5, 9}, 0, {5, 9}},
    {"a jump far past the window",
     {5, 4, 3000, 2999, 9000},
     1,
     {4, 5, 2999, 3000, 9000}},
    {"as late as a deeper window holds",
     {10, 11, 12, 13, 14, 15, 16, 17, 18, 2},
     16,
     {2, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
    {"one packet", {7}, 0, {7}},
    {"none", {}, 0, {}},
};

// A sink that gathers what it is handed into ordered.
struct gather {
  std::vector<stream_packet>& ordered;
  void operator()(const stream_packet& packet) { ordered.push_back(packet); }
};

TEST(SequenceWindow, HandsOnFirstArrivalsInSequenceOrder) {
  for (const order_case& c : order_cases) {
    SCOPED_TRACE(c.name);
    std::vector<stream_packet> ordered;
    gather sink{ordered};
    sequence_window window(c.max_lateness, sink);
    for (int32_t sequence : c.arrivals) {
      window.add({static_cast<int64_t>(sequence) * 10, 0, sequence});
    }
    window.finish();
    std::vector<int32_t> sequences;
    for (const stream_packet& packet : ordered) {
      sequences.push_back(packet.sequence);
      EXPECT_EQ(packet.arrival_ns, int64_t{packet.sequence} * 10);
    }
    EXPECT_EQ(sequences, c.ordered);
  }
}

TEST(SequenceWindow, HoldsOnlyWhatALaterPacketMayPrecede) {
  std::vector<stream_packet> ordered;
  gather sink{ordered};
  sequence_window window(3, sink);
  for (int32_t sequence = 100; sequence < 110; ++sequence) {
    window.add({0, 0, sequence});
  }
  // A window of four: the last four are still held.
  ASSERT_EQ(ordered.size(), 6u);
  EXPECT_EQ(ordered.back().sequence, 105);
  window.finish();
  EXPECT_EQ(ordered.size(), 10u);
}

TEST(SequenceWindow, RefusesAPacketLaterThanItIsDeep) {
  std::vector<stream_packet> ordered;
  gather sink{ordered};
  sequence_window window(1, sink);
  EXPECT_TRUE(window.add({0, 0, 10}));
  EXPECT_TRUE(window.add({0, 0, 12}));
  EXPECT_TRUE(window.add({0, 0, 11}));
  // Two behind a window of two: 10 is handed on already.
  EXPECT_FALSE(window.add({0, 0, 9}));
  window.finish();
  std::vector<int32_t> sequences;
  for (const stream_packet& packet : ordered)
    sequences.push_back(packet.sequence);
  EXPECT_EQ(sequences, (std::vector<int32_t>{10, 11, 12}));
}

}  // namespace
}  // namespace profile2pattern
