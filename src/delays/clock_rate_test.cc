// RFC 3551's static rates, and the rate a dynamic stream's timestamps
// suggest.
#include "delays/clock_rate.h"

#include <gtest/gtest.h>

namespace profile2pattern {
namespace {

TEST(ClockRate, GivesTheStaticPayloadTypesTheirRates) {
  const int32_t expected[][2] = {
      {0, 8000},   {8, 8000}, {9, 8000}, {18, 8000}, {10, 44100}, {6, 16000},
      {34, 90000}, {2, 0},    {19, 0},   {35, 0},    {96, 0},     {127, 0}};
  for (const auto& pair : expected) {
    EXPECT_EQ(static_clock_rate(pair[0]), pair[1]) << pair[0];
  }
}

TEST(ClockRate, SuggestsTheUsualRateNearestToTheTimestamps) {
  rtp_stream stream{};
  // 960 ticks every 20 ms, with some jitter, and a 32-bit wrap on the way.
  for (int32_t i = 0; i < 50; ++i) {
    stream.packets.push_back({int64_t{20000000} * i + (i % 3) * 1000000,
                              0xfffff000u + 960u * static_cast<uint32_t>(i),
                              i});
  }
  EXPECT_EQ(suggested_clock_rate(stream), 48000);
  stream.packets.resize(2);
  EXPECT_EQ(suggested_clock_rate(stream), 0);
}

}  // namespace
}  // namespace profile2pattern
