// Compound RTCP packets as the tests' writer lays them out byte by byte.
#include "capture/rtcp_packet.h"

#include <gtest/gtest.h>

#include <vector>

#include "capture_support/capture_writer.h"

namespace profile2pattern {
namespace {

// Feeds read_rtcp packets built by rtcp_compound and checks both the result and the reports handed
// on. The sink pairs this function with a vector as its context; each report is copied into that
// vector, because the one passed in is a local of read_rtcp's loop and ends with its packet. One
// test follows the fields through, the other checks which reports survive a malformed packet.
void keep(void* context, const rtcp_report& report) {
  static_cast<std::vector<rtcp_report>*>(context)->push_back(report);
}

TEST(RtcpPacket, ReadsTheReportsOfACompoundPacket) {
  rtcp_fields sender;
  sender.sender_report = true;
  sender.ssrc = 0xaabbccdd;
  sender.ntp_timestamp = 0x0123456789abcdefu;
  report_fields block;
  block.fraction_lost = 64;
  // In 24 bits -3 is 0xfffffd; block_at moves it up to 0xfffffd00, which is -768 as a signed
  // number, and dividing by 256 gives -3 again.
  block.cumulative_lost = -3;
  block.highest_sequence = 70000;
  block.jitter = 77;
  block.last_sr = 0x456789ab;
  block.delay_since_last_sr = 65536;
  sender.blocks = {block};
  rtcp_fields receiver;
  receiver.ssrc = 5;
  receiver.blocks = {block, block};
  receiver.blocks[1].ssrc = 9;
  const bytes packet = rtcp_compound({sender, receiver});
  std::vector<rtcp_report> reports;
  EXPECT_EQ(read_rtcp(packet.data(), packet.size(), {keep, &reports}),
            rtcp_result::read);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_TRUE(reports[0].sender_report);
  EXPECT_EQ(reports[0].ssrc, 0xaabbccddu);
  EXPECT_EQ(reports[0].ntp_timestamp, 0x0123456789abcdefu);
  // Shifting right by 16 leaves 0x0123456789ab, whose low 32 bits are 0x456789ab, the same value
  // the block carries as last_sr.
  EXPECT_EQ(ntp_middle(reports[0].ntp_timestamp), 0x456789abu);
  ASSERT_EQ(reports[0].block_count, 1);
  const rtcp_report_block& read = reports[0].blocks[0];
  EXPECT_EQ(read.ssrc, 0x11223344u);
  EXPECT_EQ(read.fraction_lost, 64);
  EXPECT_EQ(read.cumulative_lost, -3);
  EXPECT_EQ(read.highest_sequence, 70000u);
  EXPECT_EQ(read.jitter, 77u);
  EXPECT_EQ(read.last_sr, 0x456789abu);
  EXPECT_EQ(read.delay_since_last_sr, 65536u);
  EXPECT_FALSE(reports[1].sender_report);
  EXPECT_EQ(reports[1].ssrc, 5u);
  ASSERT_EQ(reports[1].block_count, 2);
  EXPECT_EQ(reports[1].blocks[1].ssrc, 9u);
}

TEST(RtcpPacket, StopsAtAPacketLongerThanWhatIsLeft) {
  rtcp_fields receiver;
  receiver.blocks = {report_fields{}};
  bytes packet = rtcp_compound({receiver, receiver});
  std::vector<rtcp_report> reports;
  packet.resize(packet.size() - 4);  // into the SDES packet
  EXPECT_EQ(read_rtcp(packet.data(), packet.size(), {keep, &reports}),
            rtcp_result::malformed);
  EXPECT_EQ(reports.size(), 2u);
  bytes short_block = rtcp_compound({receiver});
  // (2 + 1) * 4 gives 12 bytes, while a report with one block needs 8 + 24 = 32, so read_report
  // refuses it before the sink is called.
  short_block[3] = 2;  // a length too short for its one block
  reports.clear();
  EXPECT_EQ(read_rtcp(short_block.data(), short_block.size(), {keep, &reports}),
            rtcp_result::malformed);
  EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace profile2pattern
