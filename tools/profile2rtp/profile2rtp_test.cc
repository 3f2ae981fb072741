// profile2rtp run as a process: its outputs byte for byte, the round trip
// through rtp2profile on generated captures, tshark's reading of what it
// writes, and its refusals.
#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture_support/capture_writer.h"
#include "support/native_text.h"
#include "support/process_runner.h"
#include "support/temp_file.h"

namespace profile2pattern {
namespace {

const program replay_tool = {
    PROFILE2RTP_TOOL, "profile2rtp", {PROFILE2RTP_TOOL_EMULATOR}};
const program capture_tool = {
    RTP2PROFILE_TOOL, "rtp2profile", {RTP2PROFILE_TOOL_EMULATOR}};
constexpr int64_t start_ns = 1700000000000000000;
constexpr int64_t ns_per_ms = 1000000;
// The LINKTYPE of raw IP in a file, where DLT_RAW may differ.
constexpr int linktype_raw = 101;

// A profile of count lines: delays that jump up and down by up to 300 ms,
// so that packets overtake each other, with single losses and one run of
// twelve; never a loss on the first line, which the round trip starts at.
std::vector<int> made_profile(int count, uint32_t seed) {
  std::vector<int> lines;
  uint32_t state = seed;
  for (int k = 0; k < count; ++k) {
    state = state * 1103515245u + 12345u;
    const int draw = static_cast<int>((state >> 8) % 1000);
    const bool lost = k > 0 && (draw < 40 || (k >= 40 && k < 52));
    lines.push_back(lost ? -1 : draw % 300);
  }
  return lines;
}

std::string profile_text(const std::vector<int>& lines) {
  std::string text;
  for (int line : lines) text += std::to_string(line) + "\n";
  return text;
}

// The profile as the round trip gives it back: the base delay added to
// every delay.
std::string shifted_text(const std::vector<int>& lines, int base_delay) {
  std::string text;
  for (int line : lines) {
    text += std::to_string(line < 0 ? line : line + base_delay) + "\n";
  }
  return text;
}

class Profile2rtp : public testing::Test {
 protected:
  void SetUp() override { folder_ = make_temporary_folder(); }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string path(const char* name) { return (folder_ / name).string(); }
  void put(const char* name, const std::string& text) {
    std::ofstream(folder_ / name, std::ios::binary) << text;
  }
  process_result replay(const std::vector<std::string>& args) {
    return run_program(replay_tool, {args, folder_});
  }
  process_result extract(const std::vector<std::string>& args) {
    return run_program(capture_tool, {args, folder_});
  }
  std::string file(const char* name) {
    return file_bytes(folder_ / name).value_or("(missing)");
  }
  std::vector<std::string> names() {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  std::filesystem::path folder_;
};

TEST_F(Profile2rtp, AnswersHelpAndVersion) {
  const process_result version = replay({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, native_text(std::string("profile2rtp ") +
                                        PROFILE2RTP_VERSION + "\n"));
  const process_result help = replay({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("Usage: profile2rtp -i PROFILE --capture CLEAN "
                             "-o IMPAIRED [options]"),
            std::string::npos);
  EXPECT_EQ(help.error, "");
  const process_result bad = replay({"-i", "p", "-o", "o"});
  EXPECT_EQ(bad.status, 255);
  EXPECT_EQ(bad.error,
            native_text("profile2rtp: no capture: give the clean one with "
                        "--capture\n"));
  EXPECT_EQ(bad.output, help.output);
}

// A capture for the round trip: its stream, and what frames it is under.
struct trip_case {
  const char* name;
  int link_type;  // a DLT, or for pcapng a LINKTYPE
  int family;
  uint16_t first_sequence;
  int count;
  int base_delay;
  bool nanoseconds = true;
  bool pcapng = false;
};

// Writes the clean capture of the case: the stream to port 5000, and a
// second stream to port 6000 a millisecond after each of its packets.
void write_clean(const std::string& path, const trip_case& c,
                 const std::vector<stream_step>& steps) {
  udp_flow flow;
  flow.family = c.family;
  if (c.family == 6) {
    flow.source = "2001:db8::1";
    flow.destination = "2001:db8::2";
  }
  udp_flow other = flow;
  other.destination_port = 6000;
  rtp_fields other_fields;
  other_fields.ssrc = 0x99887766;
  std::vector<stream_step> other_steps = steps;
  for (stream_step& step : other_steps) step.arrival_ns += ns_per_ms;
  const int dlt = c.link_type == linktype_raw ? DLT_RAW : c.link_type;
  const std::vector<test_frame> mine = stream_frames(steps, {}, flow, dlt);
  const std::vector<test_frame> theirs =
      stream_frames(other_steps, other_fields, other, dlt);
  std::vector<test_frame> frames;
  for (size_t k = 0; k < mine.size(); ++k) {
    frames.push_back(mine[k]);
    frames.push_back(theirs[k]);
  }
  if (!c.pcapng) {
    ASSERT_TRUE(write_capture(path, c.link_type, frames, c.nanoseconds));
    return;
  }
  std::vector<pcapng_frame> blocks;
  for (const test_frame& frame : frames) blocks.push_back({0, frame});
  ASSERT_TRUE(write_pcapng(path, {c.link_type}, blocks));
}

const trip_case trip_cases[] = {
    {"ethernet_wrap", DLT_EN10MB, 4, 65000, 1200, 0},
    {"ethernet_v6_base", DLT_EN10MB, 6, 100, 600, 40},
    {"microseconds", DLT_EN10MB, 4, 65500, 400, 7, false},
    {"linux_cooked", DLT_LINUX_SLL, 4, 0, 300, 0},
    {"linux_cooked2_v6", DLT_LINUX_SLL2, 6, 30000, 300, 0},
    {"raw", DLT_RAW, 4, 1, 300, 0},
    {"null_v6", DLT_NULL, 6, 65535, 300, 0},
    {"loop", DLT_LOOP, 4, 12, 300, 0},
    {"pcapng_ethernet", DLT_EN10MB, 4, 65400, 500, 20, true, true},
    {"pcapng_raw_v6", linktype_raw, 6, 7, 300, 0, true, true},
};

TEST_F(Profile2rtp, RoundTripGivesTheProfileBackLineForLine) {
  for (const trip_case& c : trip_cases) {
    SCOPED_TRACE(c.name);
    const std::vector<int> lines =
        made_profile(c.count, static_cast<uint32_t>(c.count + c.link_type));
    put("profile.txt", profile_text(lines));
    const std::vector<stream_step> steps =
        regular_stream(c.first_sequence, 1000, c.count, start_ns);
    write_clean(path("clean"), c, steps);
    const process_result played = replay(
        {"-i", "profile.txt", "--capture", "clean", "-o", "impaired", "--port",
         "5000", "--base-delay", std::to_string(c.base_delay)});
    ASSERT_EQ(played.status, 0) << played.error;
    const process_result back = extract({"-i", "impaired", "--sent", "clean",
                                         "--port", "5000", "-o", "back.txt"});
    ASSERT_EQ(back.status, 0) << back.error;
    EXPECT_EQ(file("back.txt"), shifted_text(lines, c.base_delay));
    // The other stream keeps every packet and its time.
    ASSERT_EQ(
        extract({"-i", "clean", "--port", "6000", "-o", "other.txt"}).status,
        0);
    ASSERT_EQ(
        extract({"-i", "impaired", "--port", "6000", "-o", "other_after.txt"})
            .status,
        0);
    EXPECT_EQ(file("other_after.txt"), file("other.txt"));
  }
}

}  // namespace
}  // namespace profile2pattern
