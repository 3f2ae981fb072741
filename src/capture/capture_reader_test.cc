// Captures as libpcap writes them: micro- and nanosecond pcap, pcapng made
// by editcap, a capture killed inside a packet, a link type not read, and
// a file that is no capture.
#include "capture/capture_reader.h"

#include <gtest/gtest.h>
#include <pcap/pcap.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture_support/capture_writer.h"
#include "support/process_runner.h"
#include "support/temp_file.h"

namespace profile2pattern {
namespace {

constexpr int64_t start_ns = 1700000000123456789;

// What a sink saw.
struct seen_packets {
  std::vector<uint16_t> sequences;
  std::vector<int64_t> arrivals;
};

void see(void* context, const captured_rtp& packet) {
  auto& seen = *static_cast<seen_packets*>(context);
  seen.sequences.push_back(packet.header.sequence);
  seen.arrivals.push_back(packet.arrival_ns);
}

capture_outcome read_file(const std::string& path, seen_packets& seen) {
  owned_file file(std::fopen(path.c_str(), "rb"));
  if (file == nullptr) return {capture_status::read_failed, {}, "no file"};
  return read_capture(std::move(file), {see, &seen});
}

class CaptureReader : public testing::Test {
 protected:
  void SetUp() override { folder_ = make_temporary_folder(); }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string path(const char* name) const { return (folder_ / name).string(); }

  std::filesystem::path folder_;
};

TEST_F(CaptureReader, ReadsNanosecondsAndMicrosecondsAlike) {
  const auto frames = stream_frames(regular_stream(7, 0, 3, start_ns));
  for (bool nanoseconds : {true, false}) {
    SCOPED_TRACE(nanoseconds ? "ns" : "us");
    ASSERT_TRUE(write_capture(path("c.pcap"), DLT_EN10MB, frames, nanoseconds));
    seen_packets seen;
    const capture_outcome outcome = read_file(path("c.pcap"), seen);
    EXPECT_EQ(outcome.status, capture_status::complete);
    EXPECT_EQ(outcome.counts.rtp, 3u);
    EXPECT_EQ(seen.sequences, (std::vector<uint16_t>{7, 8, 9}));
    const int64_t first = nanoseconds ? start_ns : start_ns - 789;
    EXPECT_EQ(seen.arrivals, (std::vector<int64_t>{first, first + 20000000,
                                                   first + 40000000}));
  }
}

TEST_F(CaptureReader, ReadsACaptureKilledInsideAPacketUpToItsLastWholeOne) {
  ASSERT_TRUE(write_capture(path("c.pcap"), DLT_EN10MB,
                            stream_frames(regular_stream(7, 0, 3, start_ns))));
  std::filesystem::resize_file(path("c.pcap"),
                               std::filesystem::file_size(path("c.pcap")) - 5);
  seen_packets seen;
  const capture_outcome outcome = read_file(path("c.pcap"), seen);
  EXPECT_EQ(outcome.status, capture_status::ends_inside_packet);
  EXPECT_EQ(seen.sequences, (std::vector<uint16_t>{7, 8}));
}

TEST_F(CaptureReader, StopsAtAnInterfaceOfAnotherLinkType) {
  const bytes frame = link_frame(DLT_EN10MB, ip_packet({}, rtp_packet({})));
  ASSERT_TRUE(write_pcapng(path("c.pcapng"), {DLT_EN10MB, DLT_LINUX_SLL},
                           {{0, {start_ns, frame}}}));
  seen_packets seen;
  const capture_outcome outcome = read_file(path("c.pcapng"), seen);
  EXPECT_EQ(outcome.status, capture_status::interfaces_differ);
  EXPECT_EQ(outcome.message,
            "an interface has a type 113 different from the type of the "
            "first interface");
  EXPECT_EQ(outcome.counts.frames, 1u);
  EXPECT_EQ(seen.sequences, std::vector<uint16_t>{0});
}

TEST_F(CaptureReader, StopsAtADamagedRecordWhereverItIs) {
  // Two captures joined: the second's file header read as records.
  ASSERT_TRUE(write_capture(path("c.pcap"), DLT_EN10MB,
                            stream_frames(regular_stream(7, 0, 3, start_ns))));
  const std::string whole = file_bytes(path("c.pcap")).value_or("");
  std::ofstream(path("joined.pcap"), std::ios::binary) << whole << whole;
  seen_packets seen;
  const capture_outcome outcome = read_file(path("joined.pcap"), seen);
  EXPECT_EQ(outcome.status, capture_status::damaged);
  // The header's first 16 bytes make a frame of 0 bytes, then the rest and
  // the first record's time a capture length past the snapshot length.
  EXPECT_EQ(outcome.message,
            "invalid packet capture length 1700000000, bigger than snaplen "
            "of 65535");
  EXPECT_EQ(outcome.counts.frames, 4u);
  EXPECT_EQ(seen.sequences, (std::vector<uint16_t>{7, 8, 9}));
}

TEST_F(CaptureReader, NamesALinkTypeItDoesNotRead) {
  ASSERT_TRUE(write_capture(path("c.pcap"), DLT_IEEE802_11, {}));
  seen_packets seen;
  const capture_outcome outcome = read_file(path("c.pcap"), seen);
  EXPECT_EQ(outcome.status, capture_status::unsupported_link);
  EXPECT_EQ(outcome.message, "link type 105 (IEEE802_11)");
}

TEST_F(CaptureReader, RefusesAFileThatIsNoCapture) {
  for (const char* text : {"", "1\n2\n-1\n", "\xd4\xc3\xb2"}) {
    FILE* file = std::fopen(path("c.txt").c_str(), "wb");
    std::fputs(text, file);
    std::fclose(file);
    seen_packets seen;
    EXPECT_EQ(read_file(path("c.txt"), seen).status,
              capture_status::not_capture);
  }
}

TEST_F(CaptureReader, CountsEveryFrameItPassesOver) {
  std::vector<test_frame> frames =
      stream_frames(regular_stream(7, 0, 1, start_ns));
  bytes rtcp = rtp_packet({});
  rtcp[1] = 200;
  frames.push_back({start_ns, link_frame(DLT_EN10MB, ip_packet({}, rtcp))});
  frames.push_back({start_ns, link_frame(DLT_EN10MB, ip_packet({}, {1, 2}))});
  bytes fragment = ip_packet({}, rtp_packet({}));
  fragment[6] = 0x20;
  frames.push_back({start_ns, link_frame(DLT_EN10MB, fragment)});
  // Captured short by 4 bytes of payload, and by the last 4 of the header.
  const bytes whole = link_frame(DLT_EN10MB, ip_packet({}, rtp_packet({})));
  for (size_t cut : {size_t{4}, size_t{24}}) {
    frames.push_back({start_ns, bytes(whole.begin(), whole.end() - cut),
                      static_cast<uint32_t>(whole.size())});
  }
  ASSERT_TRUE(write_capture(path("c.pcap"), DLT_EN10MB, frames));
  seen_packets seen;
  const capture_outcome outcome = read_file(path("c.pcap"), seen);
  EXPECT_EQ(outcome.counts.frames, 6u);
  EXPECT_EQ(outcome.counts.rtp, 2u);
  EXPECT_EQ(outcome.counts.captured_short, 1u);
  EXPECT_EQ(outcome.counts.rtcp, 1u);
  EXPECT_EQ(outcome.counts.not_rtp, 1u);
  EXPECT_EQ(outcome.counts.fragments, 1u);
  EXPECT_EQ(outcome.counts.cut_short, 1u);
}

TEST_F(CaptureReader, CountsAFrameOfATimePastWhatNanosecondsHoldAsMalformed) {
#if defined(_WIN32)
  GTEST_SKIP() << "libpcap hands a frame's seconds over in a 32-bit long "
                  "on Windows, which wraps long before";
#endif
  const bytes frame = link_frame(DLT_EN10MB, ip_packet({}, rtp_packet({})));
  // -1 is written as 2^64 - 1 ns, in the year 2554.
  ASSERT_TRUE(write_pcapng(path("c.pcapng"), {DLT_EN10MB},
                           {{0, {start_ns, frame}}, {0, {-1, frame}}}));
  seen_packets seen;
  const capture_outcome outcome = read_file(path("c.pcapng"), seen);
  EXPECT_EQ(outcome.status, capture_status::complete);
  EXPECT_EQ(outcome.counts.frames, 2u);
  EXPECT_EQ(outcome.counts.rtp, 1u);
  EXPECT_EQ(outcome.counts.malformed, 1u);
  EXPECT_EQ(seen.arrivals, std::vector<int64_t>{start_ns});
}

TEST_F(CaptureReader, ReadsPcapngAsEditcapWritesIt) {
  if (!program_installed("editcap")) GTEST_SKIP() << "editcap is not installed";
  ASSERT_TRUE(write_capture(
      path("c.pcap"), DLT_LINUX_SLL2,
      {{start_ns, link_frame(DLT_LINUX_SLL2, ip_packet({}, rtp_packet({})))}}));
  const std::string command =
      "editcap -F pcapng " + path("c.pcap") + " " + path("c.pcapng");
  ASSERT_EQ(std::system(command.c_str()), 0);
  seen_packets seen;
  const capture_outcome outcome = read_file(path("c.pcapng"), seen);
  EXPECT_EQ(outcome.status, capture_status::complete);
  EXPECT_EQ(seen.arrivals, std::vector<int64_t>{start_ns});
}

// pcapng keeps 64-bit times: one past 2262 has no time in ns that fits 64
// bits, and its frame is malformed.
TEST_F(CaptureReader, CountsAFrameTooLateForItsTimeAsMalformed) {
  if (!program_installed("editcap")) GTEST_SKIP() << "editcap is not installed";
  ASSERT_TRUE(write_capture(
      path("c.pcap"), DLT_EN10MB,
      {{start_ns, link_frame(DLT_EN10MB, ip_packet({}, rtp_packet({})))}}));
  const std::string command = "editcap -F pcapng -t 9000000000 " +
                              path("c.pcap") + " " + path("late.pcapng");
  ASSERT_EQ(std::system(command.c_str()), 0);
  seen_packets seen;
  const capture_outcome outcome = read_file(path("late.pcapng"), seen);
  EXPECT_EQ(outcome.status, capture_status::complete);
  EXPECT_EQ(outcome.counts.malformed, 1u);
  EXPECT_TRUE(seen.arrivals.empty());
}

}  // namespace
}  // namespace profile2pattern
