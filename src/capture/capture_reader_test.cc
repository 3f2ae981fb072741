// Captures as libpcap writes them: micro- and nanosecond pcap, pcapng made
// by editcap, a capture killed inside a packet, a link type not read, a
// file that is no capture, and captures many times the blocks libpcap
// reads ahead into, from a file and through a pipe.
#include "capture/capture_reader.h"

#include <gtest/gtest.h>
#include <pcap/pcap.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "capture_support/capture_writer.h"
#include "support/process_runner.h"
#include "support/temp_file.h"

namespace profile2pattern {
namespace {

// Writes small and long captures into a temporary folder, reads them back through read_capture,
// and checks the outcome against what was written. The sink, see, records the sequence number and
// arrival time of every packet handed on, so a lost, repeated or reordered packet shows as a
// difference between vectors. The short captures stay below the first megabyte and are read on the
// calling thread alone; the long ones go on to the read-ahead thread and must give the same
// results. The last three digits of start_ns, 789, are lost in a microsecond file, which tells the
// two precisions apart.
constexpr int64_t start_ns = 1700000000123456789;

// What a sink saw.
struct seen_packets {
  // The two vectors grow together: entry i of each belongs to the i-th packet handed on.
  std::vector<uint16_t> sequences;
  std::vector<int64_t> arrivals;
};

// A sink that notes what it is handed in seen.
struct see {
  seen_packets& seen;
  void operator()(const captured_rtp& packet) const {
    seen.sequences.push_back(packet.header.sequence);
    seen.arrivals.push_back(packet.arrival_ns);
  }
};

capture_outcome read_file(const std::string& path, seen_packets& seen) {
  owned_file file(std::fopen(path.c_str(), "rb"));
  if (file == nullptr) return {capture_status::read_failed, {}, "no file"};
  const see sink{seen};
  return read_capture(std::move(file), {sink});
}

// GoogleTest builds a new fixture for each test, so tests can use the same file names without
// meeting each other's files.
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
    // A microsecond file keeps 123456 of the 123456789 ns past the second, and reading it at
    // nanosecond precision gives 123456000, which is 789 less. The steps of 20 ms are whole
    // microseconds and stay exact.
    const int64_t first = nanoseconds ? start_ns : start_ns - 789;
    EXPECT_EQ(seen.arrivals, (std::vector<int64_t>{first, first + 20000000,
                                                   first + 40000000}));
  }
}

TEST_F(CaptureReader, ReadsACaptureKilledInsideAPacketUpToItsLastWholeOne) {
  ASSERT_TRUE(write_capture(path("c.pcap"), DLT_EN10MB,
                            stream_frames(regular_stream(7, 0, 3, start_ns))));
  // The 5 bytes come off the last frame's data, so its record header is still whole and promises
  // more than the file holds. libpcap's read then comes short and sets the stream's end-of-file
  // flag, by which error_status tells this ending from damage.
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
  // error_status finds this case by searching the message for part of these words. Checking the
  // whole text makes a libpcap that words it differently fail here too.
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
  // Three real frames and the one of 0 bytes, which is counted as a frame but holds no packet to
  // hand on.
  EXPECT_EQ(outcome.counts.frames, 4u);
  EXPECT_EQ(seen.sequences, (std::vector<uint16_t>{7, 8, 9}));
}

TEST_F(CaptureReader, NamesALinkTypeItDoesNotRead) {
  // No frames are needed: the link type is in the file header and is refused before the first
  // frame is read.
  ASSERT_TRUE(write_capture(path("c.pcap"), DLT_IEEE802_11, {}));
  seen_packets seen;
  const capture_outcome outcome = read_file(path("c.pcap"), seen);
  EXPECT_EQ(outcome.status, capture_status::unsupported_link);
  EXPECT_EQ(outcome.message, "link type 105 (IEEE802_11)");
}

TEST_F(CaptureReader, RefusesAFileThatIsNoCapture) {
  // Opening with "wb" empties the file on each pass. A file that merely ends too soon sets no
  // error flag on the stream, so the refusal is not_capture and not read_failed.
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
  // The second byte of an RTP header holds the marker and payload type; in RTCP it is the packet
  // type, and 200 is a sender report.
  rtcp[1] = 200;
  frames.push_back({start_ns, link_frame(DLT_EN10MB, ip_packet({}, rtcp))});
  frames.push_back({start_ns, link_frame(DLT_EN10MB, ip_packet({}, {1, 2}))});
  bytes fragment = ip_packet({}, rtp_packet({}));
  // Sets the more-fragments flag of the IPv4 header, so even a first fragment with a whole RTP
  // header in it is passed over.
  fragment[6] = 0x20;
  frames.push_back({start_ns, link_frame(DLT_EN10MB, fragment)});
  // Captured short by 4 bytes of payload, and by the last 4 of the header.
  const bytes whole = link_frame(DLT_EN10MB, ip_packet({}, rtp_packet({})));
  // The third field gives the frame's length on the wire, so the capture length is smaller than
  // it. Without 4 bytes the RTP header is still whole and the packet counts as rtp and
  // captured_short; without 24 it counts as cut_short alone.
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

// libpcap gives a pcapng Simple Packet Block the time 0: it is counted and
// handed on as nothing, while a pcap record of the time 0 is a frame.
TEST_F(CaptureReader, LeavesOutTheFramesOfPcapngThatHaveNoTime) {
  const std::vector<test_frame> frames =
      stream_frames(regular_stream(7, 0, 5, start_ns));
  std::vector<pcapng_frame> blocks;
  for (size_t i = 0; i < frames.size(); ++i) {
    blocks.push_back({0, frames[i], i == 1 || i == 3});
  }
  ASSERT_TRUE(write_pcapng(path("c.pcapng"), {DLT_EN10MB}, blocks));
  seen_packets seen;
  capture_outcome outcome = read_file(path("c.pcapng"), seen);
  EXPECT_EQ(outcome.status, capture_status::complete);
  EXPECT_EQ(outcome.counts.frames, 5u);
  EXPECT_EQ(outcome.counts.no_time_stamp, 2u);
  EXPECT_EQ(outcome.counts.rtp, 3u);
  EXPECT_EQ(seen.sequences, (std::vector<uint16_t>{7, 9, 11}));
  std::vector<test_frame> at_zero = frames;
  at_zero[1].time_ns = 0;
  ASSERT_TRUE(write_capture(path("c.pcap"), DLT_EN10MB, at_zero));
  seen = {};
  outcome = read_file(path("c.pcap"), seen);
  EXPECT_EQ(outcome.counts.no_time_stamp, 0u);
  EXPECT_EQ(outcome.counts.rtp, 5u);
  EXPECT_EQ(seen.arrivals[1], 0);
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
  // The shift gives 1700000000 + 9000000000 = 10700000000 s, past the 9223372035 s that arrival_of
  // accepts.
  const std::string command = "editcap -F pcapng -t 9000000000 " +
                              path("c.pcap") + " " + path("late.pcapng");
  ASSERT_EQ(std::system(command.c_str()), 0);
  seen_packets seen;
  const capture_outcome outcome = read_file(path("late.pcapng"), seen);
  EXPECT_EQ(outcome.status, capture_status::complete);
  EXPECT_EQ(outcome.counts.malformed, 1u);
  EXPECT_TRUE(seen.arrivals.empty());
}

// A capture of twice the blocks libpcap reads ahead into: 120,000 frames
// of 254 bytes, 32 MB.
constexpr int long_packets = 120000;
// With 14 bytes of Ethernet, 20 of IPv4, 8 of UDP and 12 of RTP header this makes the 254 bytes
// that the truncation messages below name. The first 4,129 such frames reach the megabyte read on
// the calling thread; the other 115,871 are read ahead.
constexpr size_t long_payload = 200;

// Builds the frames 1,000 at a time, so that they are never all in memory. Sequence numbers wrap
// at 65536, so the chunk from 66000 starts at 464. The time offset is worked out in 64 bits, as
// 20000000 times first outgrows 32 bits from the first chunk on.
void write_long_capture(const std::string& path) {
  capture_file_writer writer;
  ASSERT_TRUE(writer.open(path, DLT_EN10MB));
  rtp_fields fields;
  fields.payload_length = long_payload;
  constexpr int chunk = 1000;
  for (int first = 0; first < long_packets; first += chunk) {
    const auto steps = regular_stream(static_cast<uint16_t>(first), 0, chunk,
                                      start_ns + int64_t{20000000} * first);
    for (const test_frame& frame : stream_frames(steps, fields)) {
      writer.write(frame);
    }
  }
  writer.close();
}

// The capture's bytes through a pipe, written by a thread of their own.
class piped_bytes {
 public:
  explicit piped_bytes(std::string bytes) : bytes_(std::move(bytes)) {}
  // A std::thread destroyed while joinable ends the program. The join returns once the writer has
  // put its last byte into the pipe or failed to, so the stream must be read or closed before this
  // runs.
  ~piped_bytes() {
    if (writer_.joinable()) writer_.join();
  }
  FILE* open() {
#if defined(_WIN32)
    return nullptr;
#else
    int ends[2];
    if (pipe(ends) != 0) return nullptr;
    // A pipe holds far less than these captures, so writing them on the thread that reads would
    // block for good. The thread uses bytes_ through this, so the object must stay in place until
    // the join.
    writer_ = std::thread([this, end = ends[1]] {
      for (size_t done = 0; done < bytes_.size();) {
        const ssize_t wrote =
            write(end, bytes_.data() + done, bytes_.size() - done);
        // A write may take only part of the bytes, and the loop goes on from where it stopped.
        // Closing the end afterwards gives the reader its end of file, without which it would wait
        // for more.
        if (wrote <= 0) break;
        done += static_cast<size_t>(wrote);
      }
      ::close(end);
    });
    return fdopen(ends[0], "rb");
#endif
  }

 private:
  std::string bytes_;
  std::thread writer_;
};

// One file, the way it is read, and the outcome expected; rtp is also how many of the written
// packets must have been handed on.
struct long_case {
  const char* name;
  const char* file;
  bool piped;
  capture_status status;
  uint64_t frames;
  uint64_t rtp;
  const char* message;
};

TEST_F(CaptureReader, ReadsCapturesOfManyBlocksAsAFrameAtATime) {
  write_long_capture(path("long.pcap"));
  const std::string whole = file_bytes(path("long.pcap")).value_or("");
  std::ofstream(path("cut.pcap"), std::ios::binary)
      << whole.substr(0, whole.size() - 5);
  // A second file header after the last frame: its first 16 bytes make a
  // frame of 0 bytes, then the rest and the first frame's time a capture
  // length past the snapshot length.
  std::ofstream(path("joined.pcap"), std::ios::binary)
      << whole << whole.substr(0, 40);
  const uint64_t all = long_packets;
  const long_case cases[] = {
      {"whole", "long.pcap", false, capture_status::complete, all, all, ""},
      {"whole, piped", "long.pcap", true, capture_status::complete, all, all,
       ""},
      {"cut inside its last frame", "cut.pcap", false,
       capture_status::ends_inside_packet, all - 1, all - 1,
       "truncated dump file; tried to read 254 captured bytes, only got 249"},
      {"cut, piped", "cut.pcap", true, capture_status::ends_inside_packet,
       all - 1, all - 1,
       "truncated dump file; tried to read 254 captured bytes, only got 249"},
      {"damaged after its last frame", "joined.pcap", false,
       capture_status::damaged, all + 1, all,
       "invalid packet capture length 1700000000, bigger than snaplen of "
       "65535"},
  };
  std::vector<uint16_t> sequences;
  std::vector<int64_t> arrivals;
  for (int i = 0; i < long_packets; ++i) {
    sequences.push_back(static_cast<uint16_t>(i));
    arrivals.push_back(start_ns + int64_t{20000000} * i);
  }
  // Read ahead past the first megabyte, from the first frame through
  // blocks of a few frames, and on the calling thread alone: the same
  // frames and the same end.
  const reading_plan plans[] = {
      {}, {0, 16384}, {SIZE_MAX, read_ahead_block_bytes}};
  for (const reading_plan& plan : plans) {
    for (const long_case& test : cases) {
      SCOPED_TRACE(std::string(test.name) + ", " +
                   std::to_string(plan.alone_bytes) + " alone");
#if defined(_WIN32)
      if (test.piped) continue;  // no pipe is opened here on Windows
#endif
      piped_bytes pipe(file_bytes(path(test.file)).value_or(""));
      owned_file file(test.piped ? pipe.open()
                                 : std::fopen(path(test.file).c_str(), "rb"));
      ASSERT_NE(file, nullptr);
      seen_packets seen;
      const see sink{seen};
      const capture_outcome outcome =
          read_capture(std::move(file), {sink}, plan);
      EXPECT_EQ(outcome.status, test.status);
      EXPECT_EQ(outcome.message, test.message);
      EXPECT_EQ(outcome.counts.frames, test.frames);
      EXPECT_EQ(outcome.counts.rtp, test.rtp);
      EXPECT_TRUE(seen.sequences ==
                  std::vector<uint16_t>(sequences.begin(),
                                        sequences.begin() + test.rtp));
      EXPECT_TRUE(
          seen.arrivals ==
          std::vector<int64_t>(arrivals.begin(), arrivals.begin() + test.rtp));
    }
  }
}

}  // namespace
}  // namespace profile2pattern
