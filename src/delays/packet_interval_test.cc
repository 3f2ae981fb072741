// The packet interval from the steps between neighbours in sequence order.
#include "delays/packet_interval.h"

#include <gtest/gtest.h>

#include <vector>

namespace profile2pattern {
namespace {

struct numbered {
  int32_t sequence;
  uint32_t timestamp;
};

struct interval_case {
  const char* name;
  std::vector<numbered> packets;  // in sequence order
  int32_t clock_rate;
  bool has_interval;
  double interval_ms;
};

TEST(IntervalMeter, CountsOnlyStepsBetweenNeighbours) {
  const interval_case cases[] = {
      {"regular", {{1, 0}, {2, 160}, {3, 320}, {4, 480}}, 8000, true, 20},
      // Two losses make 320-steps between received packets: not steps.
      {"losses", {{1, 0}, {3, 320}, {5, 640}, {6, 800}}, 8000, true, 20},
      {"wrap", {{7, 4294967136u}, {8, 0}, {9, 160}}, 8000, true, 20},
      // A step back or none (a held event, a frame in several packets).
      {"no step forward", {{1, 160}, {2, 0}, {3, 0}}, 8000, false, 0},
      // The smaller on a tie.
      {"tie", {{1, 0}, {2, 320}, {3, 480}}, 16000, true, 10},
      {"no rate", {{1, 0}, {2, 160}}, 0, false, 0},
      {"one packet", {{1, 0}}, 8000, false, 0},
  };
  for (const interval_case& test : cases) {
    interval_meter meter;
    for (const numbered& packet : test.packets) {
      meter.add(packet.sequence, packet.timestamp);
    }
    arrival_figures figures;
    meter.put_interval(test.clock_rate, figures);
    EXPECT_EQ(figures.has_interval, test.has_interval) << test.name;
    EXPECT_DOUBLE_EQ(figures.packet_interval_ms, test.interval_ms) << test.name;
  }
}

// An event's send time from the audio before it: 160 ticks per sequence
// step from the last audio packet, across the 32-bit wrap; its own
// timestamp while no audio or no interval is known.
TEST(SequenceClock, PlacesAnEventByItsSequenceNumber) {
  sequence_clock clock;
  EXPECT_EQ(clock.timestamp_at(5, 777u), 777u);
  clock.add_audio(10, 4294967040u);
  EXPECT_EQ(clock.timestamp_at(11, 777u), 777u);
  clock.add_audio(11, 4294967200u);
  EXPECT_EQ(clock.timestamp_at(12, 777u), 64u);
  EXPECT_EQ(clock.timestamp_at(136, 777u), 64u + 160u * 124);
  // A loss before the event: the step is still the audio's most common.
  clock.add_audio(14, 4294967200u + 480);
  EXPECT_EQ(clock.timestamp_at(15, 777u), 4294967200u + 640);
}

}  // namespace
}  // namespace profile2pattern
