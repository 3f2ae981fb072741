// Compound RTCP packets as the tests' writer lays them out byte by byte.
#include "capture/rtcp_packet.h"

#include <gtest/gtest.h>

#include <vector>

#include "capture_support/capture_writer.h"

namespace profile2pattern {
namespace {

// A sink that gathers the reports it is handed.
struct gather {
  std::vector<rtcp_report>& reports;
  void operator()(const rtcp_report& report) const {
    reports.push_back(report);
  }
};

TEST(RtcpPacket, ReadsTheReportsOfACompoundPacket) {
  rtcp_fields sender;
  sender.sender_report = true;
  sender.ssrc = 0xaabbccdd;
  sender.ntp_timestamp = 0x0123456789abcdefu;
  report_fields block;
  block.fraction_lost = 64;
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
  EXPECT_EQ(
      read_rtcp(packet.data(), packet.size(), packet.size(), gather{reports})
          .result,
      rtcp_result::read);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_TRUE(reports[0].sender_report);
  EXPECT_EQ(reports[0].ssrc, 0xaabbccddu);
  EXPECT_EQ(reports[0].ntp_timestamp, 0x0123456789abcdefu);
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
  EXPECT_EQ(
      read_rtcp(packet.data(), packet.size(), packet.size(), gather{reports})
          .result,
      rtcp_result::malformed);
  EXPECT_EQ(reports.size(), 2u);
  bytes short_block = rtcp_compound({receiver});
  short_block[3] = 2;  // a length too short for its one block
  reports.clear();
  EXPECT_EQ(read_rtcp(short_block.data(), short_block.size(),
                      short_block.size(), gather{reports})
                .result,
            rtcp_result::malformed);
  EXPECT_TRUE(reports.empty());
}

// An SR of one block (bytes 0 to 51: its NTP time 8 to 15, its block from
// 28), an RR of one block (52 to 83: its SSRC 56 to 59, its block from 60)
// and an SDES (84 to 99), captured up to each place that changes what is
// read: what was captured is handed on, and no byte past it is looked at.
TEST(RtcpPacket, ReadsOnlyTheBytesCaptured) {
  rtcp_fields sender;
  sender.sender_report = true;
  sender.ntp_timestamp = 0x0123456789abcdefu;
  sender.blocks = {report_fields{}};
  rtcp_fields receiver;
  receiver.ssrc = 5;
  receiver.blocks = {report_fields{}};
  receiver.blocks[0].jitter = 77;
  const bytes packet = rtcp_compound({sender, receiver});
  ASSERT_EQ(packet.size(), 100u);
  struct cut_case {
    size_t captured;
    std::vector<int> blocks_handed;  // of each report handed on
    int blocks_cut;
    rtcp_result result;
  };
  const cut_case cases[] = {
      {0, {}, 0, rtcp_result::cut_short},
      {3, {}, 0, rtcp_result::cut_short},
      {12, {}, 1, rtcp_result::cut_short},   // editcap -s 54 over IPv4
      {15, {}, 1, rtcp_result::cut_short},   // the NTP time cut
      {16, {0}, 1, rtcp_result::cut_short},  // the SR kept, its block not
      {38, {0}, 1, rtcp_result::cut_short},  // editcap -s 80 over IPv4
      {51, {0}, 1, rtcp_result::cut_short},
      {52, {1}, 0, rtcp_result::cut_short},
      {55, {1}, 0, rtcp_result::cut_short},
      {59, {1}, 1, rtcp_result::cut_short},  // the RR's SSRC cut
      {60, {1, 0}, 1, rtcp_result::cut_short},
      {83, {1, 0}, 1, rtcp_result::cut_short},
      {84, {1, 1}, 0, rtcp_result::cut_short},
      {99, {1, 1}, 0, rtcp_result::cut_short},
      {100, {1, 1}, 0, rtcp_result::read},
  };
  for (const cut_case& c : cases) {
    // The bytes past those captured are poison, as libpcap's buffer holds
    // whatever came before.
    bytes seen(packet.begin(), packet.begin() + c.captured);
    seen.resize(packet.size(), 0xff);
    std::vector<rtcp_report> reports;
    const rtcp_reading reading =
        read_rtcp(seen.data(), seen.size(), c.captured, gather{reports});
    EXPECT_EQ(reading.result, c.result) << c.captured;
    EXPECT_EQ(reading.blocks_cut, c.blocks_cut) << c.captured;
    EXPECT_EQ(count_cut_blocks(seen.data(), seen.size(), c.captured),
              c.blocks_cut)
        << c.captured;
    std::vector<int> handed;
    for (const rtcp_report& report : reports) {
      handed.push_back(report.block_count);
      if (report.sender_report) {
        EXPECT_EQ(report.ntp_timestamp, 0x0123456789abcdefu) << c.captured;
      } else {
        EXPECT_EQ(report.ssrc, 5u) << c.captured;
      }
      for (int i = 0; i < report.block_count; ++i) {
        EXPECT_EQ(report.blocks[i].ssrc, 0x11223344u) << c.captured;
        EXPECT_EQ(report.blocks[i].jitter, report.sender_report ? 0u : 77u)
            << c.captured;
      }
    }
    EXPECT_EQ(handed, c.blocks_handed) << c.captured;
  }
}

}  // namespace
}  // namespace profile2pattern
