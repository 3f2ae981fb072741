// The arrival figures worked out by hand from RFC 3550 A.8.
#include "delays/jitter_meter.h"

#include <gtest/gtest.h>

namespace profile2pattern {
namespace {

constexpr int64_t ms = 1000000;

TEST(JitterMeter, GivesARegularStreamNoJitter) {
  jitter_meter meter;
  for (int i = 0; i < 5; ++i) {
    meter.add(1000 * ms + 20 * ms * i, 160u * static_cast<uint32_t>(i), 8000);
  }
  const arrival_figures figures = meter.figures();
  EXPECT_EQ(figures.packets, 5u);
  EXPECT_DOUBLE_EQ(figures.delta_ms.min, 20);
  EXPECT_DOUBLE_EQ(figures.delta_ms.mean, 20);
  EXPECT_DOUBLE_EQ(figures.delta_ms.max, 20);
  EXPECT_TRUE(figures.has_jitter);
  EXPECT_DOUBLE_EQ(figures.jitter_ms.max, 0);
  EXPECT_DOUBLE_EQ(figures.duration_s, 0.08);
}

// A packet 16 ms late: D is 16, then -16; J is 1, then 1 + 15/16.
TEST(JitterMeter, MovesJASixteenthOfTheWayToD) {
  jitter_meter meter;
  meter.add(0, 0, 8000);
  meter.add(36 * ms, 160, 8000);
  EXPECT_DOUBLE_EQ(meter.last_delta_ms(), 36);
  EXPECT_DOUBLE_EQ(meter.jitter_ms(), 1);
  meter.add(40 * ms, 320, 8000);
  EXPECT_DOUBLE_EQ(meter.jitter_ms(), 1 + 15.0 / 16);
  const arrival_figures figures = meter.figures();
  EXPECT_DOUBLE_EQ(figures.delta_ms.min, 4);
  EXPECT_DOUBLE_EQ(figures.delta_ms.mean, 20);
  EXPECT_DOUBLE_EQ(figures.delta_ms.max, 36);
  EXPECT_DOUBLE_EQ(figures.jitter_ms.min, 1);
  EXPECT_DOUBLE_EQ(figures.jitter_ms.mean, (1 + 1 + 15.0 / 16) / 2);
  EXPECT_DOUBLE_EQ(figures.jitter_ms.max, 1 + 15.0 / 16);
}

// Across the 32-bit wrap, and with a packet overtaken: its step back is
// taken as it is, as RFC 3550 takes the transit of every packet.
TEST(JitterMeter, StepsAcrossTheTimestampWrapAndBack) {
  jitter_meter meter;
  meter.add(0, 4294967136u, 8000);
  meter.add(40 * ms, 160, 8000);  // two steps on, in time
  EXPECT_DOUBLE_EQ(meter.jitter_ms(), 0);
  meter.add(41 * ms, 0, 8000);  // the one overtaken: D = 1 + 20 ms
  EXPECT_DOUBLE_EQ(meter.jitter_ms(), 21.0 / 16);
}

TEST(JitterMeter, CountsADuplicateAsAPacket) {
  jitter_meter meter;
  meter.add(0, 0, 8000);
  meter.add(2 * ms, 0, 8000);
  EXPECT_DOUBLE_EQ(meter.jitter_ms(), 2.0 / 16);
  EXPECT_EQ(meter.figures().packets, 2u);
}

TEST(JitterMeter, KnowsNoJitterWithoutAClockRateNorFiguresOfOnePacket) {
  jitter_meter meter;
  meter.add(0, 0, 0);
  EXPECT_EQ(meter.figures().packets, 1u);
  EXPECT_DOUBLE_EQ(meter.figures().delta_ms.max, 0);
  meter.add(20 * ms, 160, 0);
  const arrival_figures figures = meter.figures();
  EXPECT_DOUBLE_EQ(figures.delta_ms.max, 20);
  EXPECT_FALSE(figures.has_jitter);
}

}  // namespace
}  // namespace profile2pattern
