// Checks the streams found, and each packet's sequence number, timestamp
// and arrival, against Wireshark's tshark on the same captures.
#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "capture/capture_reader.h"
#include "capture_support/capture_writer.h"
#include "streams/stream_table.h"
#include "support/process_runner.h"
#include "support/temp_file.h"

namespace profile2pattern {
namespace {

constexpr int64_t start_ns = 1700000000123456789;

// A packet as both readers give it: SSRC, sequence number, timestamp and
// arrival, as tshark prints them.
std::string packet_line(uint32_t ssrc, uint16_t sequence, uint32_t timestamp,
                        int64_t arrival_ns) {
  char line[128];
  std::snprintf(line, sizeof line,
                "0x%08" PRIx32 "\t%u\t%" PRIu32 "\t%" PRId64 ".%09" PRId64,
                ssrc, sequence, timestamp, arrival_ns / 1000000000,
                arrival_ns % 1000000000);
  return line;
}

// The packet lines of the spilled streams, by SSRC, in the order of the
// capture.
struct spilled_lines {
  std::map<uint32_t, uint32_t> ssrc_of_tag;
  std::map<uint32_t, std::vector<std::string>> streams;

  void operator()(const spilled_packet& spilled) {
    const auto found = ssrc_of_tag.find(spilled.tag);
    if (found == ssrc_of_tag.end()) return;
    const stream_packet& packet = spilled.packet;
    streams[found->second].push_back(
        packet_line(found->second, static_cast<uint16_t>(packet.sequence),
                    packet.timestamp, packet.arrival_ns));
  }
};

// The packets of the streams found, by SSRC, in the order of the capture.
std::map<uint32_t, std::vector<std::string>> our_streams(
    const std::string& path) {
  packet_spill spill{owned_file(temporary_file())};
  const spill_adder to_spill{spill};
  stream_table table(to_spill, every_key);
  const auto add_to = [&table](const captured_rtp& packet) {
    table.add(packet);
  };
  owned_file file(std::fopen(path.c_str(), "rb"));
  if (file == nullptr) return {};
  const capture_outcome outcome = read_capture(std::move(file), {add_to});
  EXPECT_EQ(outcome.status, capture_status::complete);
  uint64_t unrecognised = 0;
  spilled_lines lines;
  for (const rtp_stream& stream : table.finish(unrecognised)) {
    lines.ssrc_of_tag[stream.spill_tag] = stream.key.ssrc;
  }
  std::string reason;
  EXPECT_TRUE(spill.finish_writing(reason));
  EXPECT_TRUE(spill.replay(lines, reason));
  return lines.streams;
}

// tshark's RTP packets by SSRC, in the order of the capture.
std::map<uint32_t, std::vector<std::string>> tshark_streams(
    const std::string& path) {
  const std::string command =
      "tshark -r '" + path +
      "' -o rtp.heuristic_rtp:TRUE -Y rtp -T fields -e rtp.ssrc -e rtp.seq "
      "-e rtp.timestamp -e frame.time_epoch 2>/dev/null";
  std::map<uint32_t, std::vector<std::string>> streams;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return streams;
  char line[256];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    streams[static_cast<uint32_t>(std::strtoul(line, nullptr, 16))].push_back(
        text);
  }
  EXPECT_EQ(pclose(pipe), 0);
  return streams;
}

// Two calls, one each way, across the sequence wrap, with a copy and a
// swap, under the given link layer; IPv6 for the second call.
std::vector<test_frame> two_calls(int link_type) {
  std::vector<test_frame> frames;
  udp_flow there;
  udp_flow back;
  back.family = 6;
  back.source = "2001:db8::2";
  back.destination = "2001:db8::1";
  back.source_port = 5000;
  back.destination_port = 4000;
  rtp_fields first;
  rtp_fields second;
  second.ssrc = 0x0badcafe;
  second.payload_type = 8;
  for (int i = 0; i < 40; ++i) {
    const int j = i == 10 ? 11 : i == 11 ? 10 : i;
    first.sequence = static_cast<uint16_t>(65520 + j);
    first.timestamp = 4294960000u + 160u * static_cast<uint32_t>(j);
    second.sequence = static_cast<uint16_t>(300 + i);
    second.timestamp = 160u * static_cast<uint32_t>(i);
    const int64_t time = start_ns + int64_t{20000000} * i + 7919 * (i % 5);
    frames.push_back(
        {time, link_frame(link_type, ip_packet(there, rtp_packet(first)))});
    if (i == 20) frames.push_back(frames.back());
    frames.push_back(
        {time + 1000,
         link_frame(link_type, ip_packet(back, rtp_packet(second)))});
  }
  return frames;
}

TEST(CapturePeer, AgreesWithTsharkOnEveryLinkLayer) {
  if (!program_installed("tshark")) GTEST_SKIP() << "tshark is not installed";
  const std::filesystem::path folder = make_temporary_folder();
  for (int link_type : peer_link_types) {
    SCOPED_TRACE(link_type);
    const std::string path = (folder / "calls.pcap").string();
    ASSERT_TRUE(write_capture(path, link_type, two_calls(link_type)));
    const auto ours = our_streams(path);
    EXPECT_EQ(ours.size(), 2u);
    EXPECT_EQ(ours, tshark_streams(path));
  }
  std::filesystem::remove_all(folder);
}

// A headers-only copy of each link layer's calls, as editcap -s 96 makes
// it: the same packets as the whole capture, and as tshark reads the copy.
TEST(CapturePeer, AgreesWithTsharkOnHeadersOnlyCopies) {
  if (!program_installed("tshark")) GTEST_SKIP() << "tshark is not installed";
  if (!program_installed("editcap")) {
    GTEST_SKIP() << "editcap is not installed";
  }
  const std::filesystem::path folder = make_temporary_folder();
  const std::string whole = (folder / "calls.pcap").string();
  const std::string copy = (folder / "snap.pcap").string();
  for (int link_type : peer_link_types) {
    SCOPED_TRACE(link_type);
    ASSERT_TRUE(write_capture(whole, link_type, two_calls(link_type)));
    const std::string command = "editcap -s 96 " + whole + " " + copy;
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto ours = our_streams(copy);
    EXPECT_EQ(ours.size(), 2u);
    EXPECT_EQ(ours, our_streams(whole));
    EXPECT_EQ(ours, tshark_streams(copy));
  }
  std::filesystem::remove_all(folder);
}

// The link layers' header lengths, with IPv4's and UDP's after them.
struct link_headers {
  int link_type;
  size_t length;
};

// A copy cut one byte short of the RTP fixed header of the IPv4 call, and
// so of the IPv6 one: no stream, every frame counted as cut short.
TEST(CapturePeer, FindsNoStreamInACopyCutInsideTheRtpHeader) {
  const std::filesystem::path folder = make_temporary_folder();
  const std::string copy = (folder / "snap.pcap").string();
  for (const link_headers& link : {link_headers{DLT_EN10MB, 14},
                                   {DLT_LINUX_SLL, 16},
                                   {DLT_LINUX_SLL2, 20},
                                   {DLT_RAW, 0},
                                   {DLT_NULL, 4},
                                   {DLT_LOOP, 4}}) {
    SCOPED_TRACE(link.link_type);
    const std::vector<test_frame> frames = two_calls(link.link_type);
    ASSERT_TRUE(write_capture(copy, link.link_type,
                              snapped(frames, link.length + 20 + 8 + 11)));
    const auto ignore = [](const spilled_packet&, const rtp_stream&) {};
    stream_table table(ignore, no_key);
    const auto add_to = [&table](const captured_rtp& packet) {
      table.add(packet);
    };
    owned_file file(std::fopen(copy.c_str(), "rb"));
    const capture_outcome outcome = read_capture(std::move(file), {add_to});
    EXPECT_EQ(outcome.counts.cut_short, frames.size());
    uint64_t unrecognised = 0;
    EXPECT_TRUE(table.finish(unrecognised).empty());
  }
  std::filesystem::remove_all(folder);
}

TEST(CapturePeer, AgreesWithTsharkOnTheShippedCapture) {
  if (!program_installed("tshark")) GTEST_SKIP() << "tshark is not installed";
  const std::string path = PROFILE2PATTERN_EXAMPLES "/call.pcapng";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is missing";
  const auto ours = our_streams(path);
  EXPECT_EQ(ours.size(), 1u);
  EXPECT_EQ(ours, tshark_streams(path));
}

}  // namespace
}  // namespace profile2pattern
