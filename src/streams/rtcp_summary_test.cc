// The reports on a source gathered from SRs and RRs, and the round trip
// from an SR in the capture to the RR that answers it.
#include "streams/rtcp_summary.h"

#include <gtest/gtest.h>

#include "capture_support/capture_writer.h"

namespace profile2pattern {
namespace {

constexpr int64_t ms = 1000000;

void add(rtcp_summary& summary, int64_t arrival_ns, const bytes& packet) {
  const endpoint end{};
  summary.add(
      {&end, &end, arrival_ns, packet.data(), packet.size(), packet.size()});
}

TEST(RtcpSummary, GathersTheBlocksOnEachSource) {
  rtcp_fields sender;
  sender.sender_report = true;
  sender.ssrc = 0x11223344;
  sender.ntp_timestamp = 0x0000123456780000u;
  rtcp_fields receiver;
  receiver.ssrc = 0x55667788;
  report_fields block;
  block.fraction_lost = 26;
  block.cumulative_lost = 12;
  block.jitter = 80;
  block.last_sr = 0x12345678;
  block.delay_since_last_sr = 65536 / 10;  // 100 ms, to 1/65536 s
  receiver.blocks = {block};
  rtcp_summary summary;
  add(summary, 1000 * ms, rtcp_compound({sender}));
  add(summary, 1150 * ms, rtcp_compound({receiver}));
  block.fraction_lost = 0;
  block.cumulative_lost = 13;
  block.jitter = 40;
  block.last_sr = 0;  // no SR received yet: no round trip
  receiver.blocks = {block};
  add(summary, 2000 * ms, rtcp_compound({receiver}));
  EXPECT_EQ(summary.find(0x55667788), nullptr);
  const rtcp_source_summary* source = summary.find(0x11223344);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->reports, 2u);
  EXPECT_EQ(source->fraction_lost, 0);
  EXPECT_EQ(source->cumulative_lost, 13);
  EXPECT_EQ(source->jitter_last, 40u);
  EXPECT_EQ(source->jitter_max, 80u);
  ASSERT_TRUE(source->has_round_trip);
  // 150 ms between the SR and the RR, of which the reporter held it
  // 6553/65536 s.
  EXPECT_NEAR(source->round_trip_ns, 150 * ms - 6553 * 1e9 / 65536, 1);
}

TEST(RtcpSummary, FindsNoRoundTripWithoutTheSenderReport) {
  rtcp_fields receiver;
  report_fields block;
  block.last_sr = 0x12345678;
  receiver.blocks = {block};
  rtcp_summary summary;
  add(summary, 0, rtcp_compound({receiver}));
  const rtcp_source_summary* source = summary.find(block.ssrc);
  ASSERT_NE(source, nullptr);
  EXPECT_FALSE(source->has_round_trip);
}

}  // namespace
}  // namespace profile2pattern
