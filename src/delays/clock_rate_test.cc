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

// A stream whose first and last packets, by sequence number, are those of
// number 0 and of number last of a stream of 960 ticks every 20 ms, with
// some jitter, and a 32-bit wrap on the way.
rtp_stream stream_to(int32_t last) {
  const auto packet = [](int32_t i) {
    return stream_packet{int64_t{20000000} * i + (i % 3) * 1000000,
                         0xfffff000u + 960u * static_cast<uint32_t>(i), i};
  };
  rtp_stream stream{};
  stream.packet_count = static_cast<uint64_t>(last) + 1;
  stream.lowest_packet = packet(0);
  stream.highest_packet = packet(last);
  return stream;
}

TEST(ClockRate, SuggestsTheUsualRateNearestToTheTimestamps) {
  EXPECT_EQ(suggested_clock_rate(stream_to(49)), 48000);
  EXPECT_EQ(suggested_clock_rate(stream_to(1)), 0);
  EXPECT_EQ(suggested_clock_rate(rtp_stream{}), 0);
}

}  // namespace
}  // namespace profile2pattern
