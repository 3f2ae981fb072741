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
#include "replay_test_support.h"
#include "support/native_text.h"
#include "support/process_runner.h"
#include "support/temp_file.h"

namespace profile2pattern {
namespace {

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

class Profile2rtp : public replay_test {
 protected:
  std::vector<std::string> names() {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }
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
    EXPECT_EQ(file("back.txt"), profile_text(lines, c.base_delay));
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

// A restart of the sender: a second stream of the same key from a far
// sequence number; the first is played onto, the second keeps its times.
// rtp2profile --sent cannot tell the two apart in the clean capture, so the
// round trip is the one from the fastest packet: on a clean capture of no
// jitter, the profile less its smallest delay.
TEST_F(Profile2rtp, RoundTripHoldsAcrossARestartOfTheSender) {
  std::vector<stream_step> steps = regular_stream(100, 1000, 200, start_ns);
  const std::vector<stream_step> restarted =
      regular_stream(40000, 9000, 200, start_ns + 200 * 20 * ns_per_ms);
  steps.insert(steps.end(), restarted.begin(), restarted.end());
  ASSERT_TRUE(write_capture(path("clean"), DLT_EN10MB, stream_frames(steps)));
  std::vector<int> lines = made_profile(200, 5);
  for (int& line : lines) line = line < 0 ? line : line % 30;
  put("profile.txt", profile_text(lines));
  const process_result played =
      replay({"-i", "profile.txt", "--capture", "clean", "-o", "impaired",
              "--stream", "1"});
  ASSERT_EQ(played.status, 0) << played.error;
  ASSERT_EQ(
      extract({"-i", "impaired", "--stream", "1", "-o", "back.txt"}).status, 0);
  int smallest = lines.front();
  for (int line : lines) {
    if (line >= 0) smallest = std::min(smallest, line);
  }
  EXPECT_EQ(file("back.txt"), profile_text(lines, -smallest));
  ASSERT_EQ(
      extract({"-i", "clean", "--stream", "2", "-o", "second.txt"}).status, 0);
  ASSERT_EQ(
      extract({"-i", "impaired", "--stream", "2", "-o", "second_after.txt"})
          .status,
      0);
  EXPECT_EQ(file("second_after.txt"), file("second.txt"));
}

TEST_F(Profile2rtp, ShippedProfileOntoTheShippedCallComesBack) {
  const std::string examples = PROFILE2PATTERN_EXAMPLES;
  const process_result played =
      replay({"-i", examples + "/call.txt", "--capture",
              examples + "/call.pcapng", "-o", "impaired.pcapng"});
  ASSERT_EQ(played.status, 0) << played.error;
  EXPECT_EQ(played.output,
            native_text("stream 1: 127.0.0.1:4004 -> 127.0.0.1:5004 SSRC "
                        "0x5eed1999\n"
                        "packets: 488 in, 487 delayed, 0 dropped, 26 "
                        "reordered\n"
                        "delays applied: 0 to 91 ms\n"
                        "profile lines: 500\n"
                        "written: impaired.pcapng, 488 frames\n"));
  ASSERT_EQ(extract({"-i", "impaired.pcapng", "--sent",
                     examples + "/call.pcapng", "-o", "back.txt"})
                .status,
            0);
  EXPECT_EQ(file("back.txt"), file_bytes(examples + "/call.txt"));
}

// The frames of a capture as libpcap reads them back, and its header.
struct read_back {
  int link_type = -1;
  int snapshot_length = -1;
  std::vector<int64_t> times_ns;
  std::vector<uint32_t> wire_lengths;
};

read_back read_capture_back(const std::string& path) {
  read_back found;
  char error[PCAP_ERRBUF_SIZE];
  pcap_t* capture = pcap_open_offline_with_tstamp_precision(
      path.c_str(), PCAP_TSTAMP_PRECISION_NANO, error);
  if (capture == nullptr) return found;
  found.link_type = pcap_datalink(capture);
  found.snapshot_length = pcap_snapshot(capture);
  pcap_pkthdr* header;
  const u_char* bytes;
  while (pcap_next_ex(capture, &header, &bytes) == 1) {
    found.times_ns.push_back(int64_t{header->ts.tv_sec} * 1000000000 +
                             header->ts.tv_usec);
    found.wire_lengths.push_back(header->len);
  }
  pcap_close(capture);
  return found;
}

// A stream of five under a snapshot length, and what a profile makes of
// it: the dropped second packet gone, the first after the third, the rest
// in order of their new times, the wire lengths kept.
TEST_F(Profile2rtp, KeepsTheFormatAndOrdersByNewTime) {
  const std::vector<test_frame> frames = snapped(
      stream_frames(regular_stream(10, 0, 5, start_ns), {}, {}, DLT_LINUX_SLL),
      60);
  for (bool nanoseconds : {true, false}) {
    SCOPED_TRACE(nanoseconds);
    ASSERT_TRUE(
        write_capture(path("clean.pcap"), DLT_LINUX_SLL, frames, nanoseconds));
    put("profile.txt", "45\n-1\n0\n3\n1999\n");
    const process_result played =
        replay({"-i", "profile.txt", "--capture", "clean.pcap", "-o",
                "impaired.pcap", "--json"});
    ASSERT_EQ(played.status, 0) << played.error;
    EXPECT_EQ(played.output,
              native_text("{\"stream\":1,\"source\":\"192.0.2.1:4000\","
                          "\"destination\":\"192.0.2.2:5000\",\"ssrc\":"
                          "287454020,\"packets\":5,\"delayed\":3,"
                          "\"dropped\":1,\"reordered\":1,\"profile_lines\":5,"
                          "\"min_delay_ms\":0,\"max_delay_ms\":1999,"
                          "\"frames\":4,\"most_held\":2,\"output\":"
                          "\"impaired.pcap\"}\n"));
    const read_back clean = read_capture_back(path("clean.pcap"));
    const read_back impaired = read_capture_back(path("impaired.pcap"));
    EXPECT_EQ(impaired.link_type, DLT_LINUX_SLL);
    EXPECT_EQ(impaired.snapshot_length, clean.snapshot_length);
    const int64_t ms = ns_per_ms;
    EXPECT_EQ(impaired.times_ns,
              (std::vector<int64_t>{start_ns + 40 * ms, start_ns + 45 * ms,
                                    start_ns + 63 * ms,
                                    start_ns + 80 * ms + 1999 * ms}));
    EXPECT_EQ(impaired.wire_lengths,
              std::vector<uint32_t>(4, clean.wire_lengths.front()));
    // The header's magic tells the precision, as the clean one's does.
    EXPECT_EQ(file("impaired.pcap").substr(0, 4),
              file("clean.pcap").substr(0, 4));
  }
}

// tshark's own fields of the stream's frames in a capture, one line per
// frame, and its words on standard error.
process_result tshark_fields(const std::string& folder,
                             const std::string& capture) {
  const program shell = {"/bin/sh", "sh", {}};
  return run_program(
      shell, {{"-c", "tshark -r '" + capture +
                         "' -o rtp.heuristic_rtp:TRUE -Y udp.dstport==5000 "
                         "-T fields -e rtp.seq "
                         "-e frame.time_epoch"},
              folder});
}

TEST_F(Profile2rtp, TsharkReadsTheDropsAndTheNewTimes) {
  if (!program_installed("tshark")) GTEST_SKIP() << "tshark is not installed";
  const std::vector<int> lines = {10, -1, 0, 250, -1, 5, 30, 0};
  put("profile.txt", profile_text(lines));
  const std::vector<stream_step> steps = regular_stream(65533, 0, 8, start_ns);
  for (bool pcapng : {false, true}) {
    SCOPED_TRACE(pcapng);
    const trip_case c = {"tshark", DLT_EN10MB, 4, 65533, 8, 0, true, pcapng};
    write_clean(path("clean"), c, steps);
    ASSERT_EQ(replay({"-i", "profile.txt", "--capture", "clean", "-o",
                      "impaired", "--port", "5000"})
                  .status,
              0);
    // The expected frames of the stream: each kept packet at its new time,
    // in the order of the new times.
    std::vector<std::pair<int64_t, int>> kept;
    for (size_t k = 0; k < steps.size(); ++k) {
      if (lines[k] < 0) continue;
      kept.push_back(
          {steps[k].arrival_ns + lines[k] * ns_per_ms, steps[k].sequence});
    }
    std::stable_sort(
        kept.begin(), kept.end(),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string expected;
    for (const auto& [time_ns, sequence] : kept) {
      char line[64];
      std::snprintf(line, sizeof line, "%d\t%" PRId64 ".%09" PRId64 "\n",
                    sequence, time_ns / 1000000000, time_ns % 1000000000);
      expected += line;
    }
    const process_result read = tshark_fields(folder_.string(), "impaired");
    EXPECT_EQ(read.status, 0);
    // tshark's word of a run as root is no warning of the file.
    std::string error = read.error;
    const std::string as_root = "Running as user \"root\"";
    if (error.rfind(as_root, 0) == 0) error.erase(0, error.find('\n') + 1);
    EXPECT_EQ(error, "");
    EXPECT_EQ(read.output, expected);
  }
}

TEST_F(Profile2rtp, RefusesBadInputAndLeavesNothingUnderTheOutputsName) {
  ASSERT_TRUE(write_capture(path("clean.pcap"), DLT_EN10MB,
                            stream_frames(regular_stream(1, 0, 10, start_ns))));
  std::vector<test_frame> two =
      stream_frames(regular_stream(1, 0, 10, start_ns));
  rtp_fields other;
  other.ssrc = 0xabcdef01;
  const std::vector<test_frame> second =
      stream_frames(regular_stream(500, 0, 10, start_ns + 1000), other);
  two.insert(two.end(), second.begin(), second.end());
  std::stable_sort(two.begin(), two.end(), [](const auto& a, const auto& b) {
    return a.time_ns < b.time_ns;
  });
  ASSERT_TRUE(write_capture(path("two.pcap"), DLT_EN10MB, two));
  // The same two and a third on another port, which --port leaves out.
  udp_flow elsewhere;
  elsewhere.destination_port = 5002;
  rtp_fields third;
  third.ssrc = 0x0badcafe;
  std::vector<test_frame> three = two;
  const std::vector<test_frame> on_5002 = stream_frames(
      regular_stream(900, 0, 10, start_ns + 2000), third, elsewhere);
  three.insert(three.end(), on_5002.begin(), on_5002.end());
  std::stable_sort(
      three.begin(), three.end(),
      [](const auto& a, const auto& b) { return a.time_ns < b.time_ns; });
  ASSERT_TRUE(write_capture(path("three.pcap"), DLT_EN10MB, three));
  ASSERT_TRUE(write_capture(path("none.pcap"), DLT_EN10MB, {}));
  put("ten.txt", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n");
  put("short.txt", "1\n2\n3\n");
  put("high.txt", "1\n2ms\n2000\n");
  put("notes.txt", "1\n2ms\n3\n4\n5\n6\n7\n8\n9\n10\n");
  struct refusal {
    std::vector<std::string> args;
    int status;
    const char* error;
  };
  const refusal cases[] = {
      {{"-i", "missing.txt", "--capture", "clean.pcap"},
       254,
       "profile2rtp: unable to open missing.txt: No such file or directory\n"},
      {{"-i", "high.txt", "--capture", "clean.pcap"},
       1,
       "profile2rtp: warning: 1 entry is not a plain whole number and was "
       "read as its leading number or as 0; the first, line 2 \"2ms\", was "
       "read as 2\n"
       "profile2rtp: value in line 3 of high.txt (2000) out of range: a delay "
       "is -1 or 0 to 1999 ms\n"},
      {{"-i", "short.txt", "--capture", "clean.pcap"},
       1,
       "profile2rtp: the profile short.txt holds 3 lines after the shift, but "
       "the stream spans 10 sequence numbers: give a longer profile, or "
       "--repeat to take it again\n"},
      {{"-i", "ten.txt", "--capture", "clean.pcap", "-s", "1"},
       1,
       "profile2rtp: the profile ten.txt holds 9 lines after the shift, but "
       "the stream spans 10 sequence numbers: give a longer profile, or "
       "--repeat to take it again\n"},
      {{"-i", "ten.txt", "--capture", "clean.pcap", "-s", "10"},
       253,
       "profile2rtp: shift out of range: the profile ten.txt holds 10 "
       "lines\n"},
      {{"-i", "ten.txt", "--capture", "none.pcap"},
       1,
       "profile2rtp: no RTP stream in none.pcap\n"},
      {{"-i", "ten.txt", "--capture", "clean.pcap", "--ssrc", "7"},
       1,
       "profile2rtp: no stream of SSRC 0x00000007 in clean.pcap\n"
       "  stream 1: 192.0.2.1:4000 -> 192.0.2.2:5000 SSRC 0x11223344, 10 "
       "packets\n"},
      {{"-i", "ten.txt", "--capture", "two.pcap"},
       1,
       "profile2rtp: two.pcap has 2 RTP streams: choose one with --ssrc or "
       "--stream\n"
       "  stream 1: 192.0.2.1:4000 -> 192.0.2.2:5000 SSRC 0x11223344, 10 "
       "packets\n"
       "  stream 2: 192.0.2.1:4000 -> 192.0.2.2:5000 SSRC 0xabcdef01, 10 "
       "packets\n"},
      {{"-i", "ten.txt", "--capture", "three.pcap", "--port", "5000"},
       1,
       "profile2rtp: three.pcap has 2 RTP streams of that choice: choose one "
       "with --ssrc or --stream\n"
       "  stream 1: 192.0.2.1:4000 -> 192.0.2.2:5000 SSRC 0x11223344, 10 "
       "packets\n"
       "  stream 2: 192.0.2.1:4000 -> 192.0.2.2:5000 SSRC 0xabcdef01, 10 "
       "packets\n"},
      {{"-i", "ten.txt", "--capture", "three.pcap"},
       1,
       "profile2rtp: three.pcap has 3 RTP streams: choose one with --ssrc, "
       "--stream or --port\n"
       "  stream 1: 192.0.2.1:4000 -> 192.0.2.2:5000 SSRC 0x11223344, 10 "
       "packets\n"
       "  stream 2: 192.0.2.1:4000 -> 192.0.2.2:5000 SSRC 0xabcdef01, 10 "
       "packets\n"
       "  stream 3: 192.0.2.1:4000 -> 192.0.2.2:5002 SSRC 0x0badcafe, 10 "
       "packets\n"},
      {{"-i", "ten.txt", "--capture", "ten.txt"},
       253,
       "profile2rtp: ten.txt is no pcap or pcapng capture (unknown file "
       "format)\n"},
      {{"-i", "ten.txt", "--capture", "missing.pcap"},
       254,
       "profile2rtp: unable to open missing.pcap: give a capture file\n"},
  };
  for (const refusal& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", "out.pcap"});
    const process_result run = replay(args);
    EXPECT_EQ(run.status, c.status) << c.error;
    EXPECT_EQ(run.error, native_text(c.error));
    EXPECT_EQ(run.output, "");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "out.pcap")) << c.error;
  }
  const process_result into_input =
      replay({"-i", "ten.txt", "--capture", "clean.pcap", "-o", "clean.pcap"});
  EXPECT_EQ(into_input.status, 254);
  EXPECT_EQ(into_input.error,
            native_text("profile2rtp: output file clean.pcap is a file it "
                        "reads\n"));
  const process_result no_folder = replay(
      {"-i", "ten.txt", "--capture", "clean.pcap", "-o", "gone/out.pcap"});
  EXPECT_EQ(no_folder.status, 254);
  EXPECT_EQ(
      no_folder.error.rfind("profile2rtp: unable to open gone/out.pcap", 0), 0u)
      << no_folder.error;
  EXPECT_EQ(names(), (std::vector<std::string>{
                         "clean.pcap", "high.txt", "none.pcap", "notes.txt",
                         "short.txt", "ten.txt", "three.pcap", "two.pcap"}));
  // A line that is no plain number: the converter's warning, and the run.
  const process_result noted =
      replay({"-i", "notes.txt", "--capture", "clean.pcap", "-o", "out.pcap"});
  EXPECT_EQ(noted.status, 0);
  EXPECT_EQ(noted.error,
            native_text("profile2rtp: warning: 1 entry is not a plain whole "
                        "number and was read as its leading number or as 0; "
                        "the first, line 2 \"2ms\", was read as 2\n"));
  // --repeat takes a short profile again from its first line.
  const process_result repeated =
      replay({"-i", "short.txt", "--capture", "clean.pcap", "-o", "out.pcap",
              "--repeat"});
  EXPECT_EQ(repeated.status, 0) << repeated.error;
  ASSERT_EQ(
      extract({"-i", "out.pcap", "--sent", "clean.pcap", "-o", "back.txt"})
          .status,
      0);
  EXPECT_EQ(file("back.txt"), "1\n2\n3\n1\n2\n3\n1\n2\n3\n1\n");
}

// A clean capture whose stream has its own disorder: a pair swapped and a
// packet twice.  Each packet takes the line of its sequence number, the
// copy too, so the first arrivals come back as the profile says.
TEST_F(Profile2rtp, TakesTheLineOfTheSequenceNumberWhateverTheOrder) {
  std::vector<stream_step> steps = regular_stream(65530, 0, 12, start_ns);
  std::swap(steps[3].arrival_ns, steps[4].arrival_ns);
  std::swap(steps[3], steps[4]);
  stream_step copy = steps[7];
  copy.arrival_ns += 5 * ns_per_ms;
  steps.insert(steps.begin() + 8, copy);
  ASSERT_TRUE(write_capture(path("clean"), DLT_EN10MB, stream_frames(steps)));
  const std::vector<int> lines = {3, 8, 0, 44, 2, -1, 9, 61, 5, 0, 17, 4};
  put("profile.txt", profile_text(lines));
  const process_result played =
      replay({"-i", "profile.txt", "--capture", "clean", "-o", "impaired"});
  ASSERT_EQ(played.status, 0) << played.error;
  EXPECT_EQ(played.output,
            native_text("stream 1: 192.0.2.1:4000 -> 192.0.2.2:5000 SSRC "
                        "0x11223344\n"
                        "packets: 13 in, 10 delayed, 1 dropped, 3 reordered\n"
                        "delays applied: 0 to 61 ms\n"
                        "profile lines: 12\n"
                        "written: impaired, 12 frames\n"));
  ASSERT_EQ(
      extract({"-i", "impaired", "--sent", "clean", "-o", "back.txt"}).status,
      0);
  EXPECT_EQ(file("back.txt"), profile_text(lines));
}

// The live relay as a process, on loopback only: it ends after its
// duration or on SIGTERM with its summary, and refuses what it cannot bind
// before it receives anything.  Its timing is proved in live_relay_test.
TEST_F(Profile2rtp, RelayEndsOnItsDurationOrSigtermAndRefusesBadAddresses) {
  if (!program_installed("sh")) GTEST_SKIP() << "the live relay is POSIX's";
  put("profile.txt", "10\n-1\n20\n");
  const std::string quiet =
      "stream: none seen\n"
      "datagrams: 0 received, 0 forwarded, 0 dropped, 0 returned, 0 unsent\n"
      "held at most: 0\n"
      "scheduling misses: 0 (later than 1 ms), largest lateness 0.000 ms\n";
  const process_result timed =
      replay({"-i", "profile.txt", "--listen", "127.0.0.1:0", "--to",
              "127.0.0.1:9", "--duration", "1"});
  EXPECT_EQ(timed.status, 0);
  EXPECT_EQ(timed.output, quiet);
  EXPECT_EQ(timed.error, "");
  // Through the emulator of a cross build, as the runner starts it.
  std::string command;
  for (const std::string& word : replay_tool.emulator) {
    command += "'" + word + "' ";
  }
  command += "'" + replay_tool.path +
             "' -i profile.txt --listen 127.0.0.1:0 --to 127.0.0.1:9 --rtcp "
             "& sleep 0.3; kill -TERM $!; wait $!";
  const program shell = {"/bin/sh", "sh", {}};
  const process_result stopped = run_program(shell, {{"-c", command}, folder_});
  EXPECT_EQ(stopped.status, 0);
  EXPECT_EQ(stopped.output, quiet);
  struct refusal {
    std::vector<std::string> args;
    int status;
    std::string error;
  };
  const refusal cases[] = {
      {{"--listen", "localhost:5004", "--to", "127.0.0.1:9"},
       255,
       "profile2rtp: bad address for --listen: localhost:5004 (give "
       "ADDR:PORT, the address as numbers, IPv6 in brackets)\n"},
      {{"--listen", "127.0.0.1:0", "--to", "[::1]"},
       255,
       "profile2rtp: bad address for --to: [::1] (give ADDR:PORT, the "
       "address as numbers, IPv6 in brackets)\n"},
      {{"--listen", "192.0.2.1:5004", "--to", "127.0.0.1:9"},
       254,
       "profile2rtp: unable to bind 192.0.2.1:5004: Cannot assign requested "
       "address\n"},
      {{"--listen", "127.0.0.1:65535", "--to", "127.0.0.1:9", "--rtcp"},
       1,
       "profile2rtp: --rtcp relays the port after 127.0.0.1:65535's, and "
       "65535 has none\n"},
  };
  for (const refusal& c : cases) {
    std::vector<std::string> args = {"-i", "profile.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const process_result run = replay(args);
    EXPECT_EQ(run.status, c.status) << c.error;
    EXPECT_EQ(run.error, c.error);
    EXPECT_EQ(run.output, "");
  }
  const process_result missing = replay(
      {"-i", "missing.txt", "--listen", "127.0.0.1:0", "--to", "127.0.0.1:9"});
  EXPECT_EQ(missing.status, 254);
  EXPECT_EQ(missing.error,
            "profile2rtp: unable to open missing.txt: No such file or "
            "directory\n");
}

TEST_F(Profile2rtp, RelaySaysWhereItIsNotAvailable) {
#if !defined(_WIN32)
  GTEST_SKIP() << "the live relay is available here";
#endif
  put("profile.txt", "10\n");
  const process_result run = replay({"-i", "profile.txt", "--listen",
                                     "127.0.0.1:5004", "--to", "127.0.0.1:9"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.error,
            native_text("profile2rtp: the live relay is not available on "
                        "Windows: capture to capture is\n"));
  EXPECT_EQ(run.output, "");
}

// Packets 10 ms apart: a delay of 1999 ms puts a packet 200 sequence
// numbers behind, and a run of 30 losses follows; both come back.
TEST_F(Profile2rtp, RoundTripHoldsAReorderDeeperThanAHundredAndLongLosses) {
  std::vector<stream_step> steps;
  for (int k = 0; k < 400; ++k) {
    steps.push_back({static_cast<uint16_t>(65300 + k),
                     static_cast<uint32_t>(80 * k),
                     start_ns + k * 10 * ns_per_ms});
  }
  ASSERT_TRUE(write_capture(path("clean"), DLT_EN10MB, stream_frames(steps)));
  std::vector<int> lines(400, 0);
  lines[50] = 1999;
  for (int k = 100; k < 130; ++k) lines[k] = -1;
  put("profile.txt", profile_text(lines));
  const process_result played =
      replay({"-i", "profile.txt", "--capture", "clean", "-o", "impaired"});
  ASSERT_EQ(played.status, 0) << played.error;
  EXPECT_NE(played.output.find("packets: 400 in, 1 delayed, 30 dropped, 1 "
                               "reordered"),
            std::string::npos)
      << played.output;
  ASSERT_EQ(
      extract({"-i", "impaired", "--sent", "clean", "-o", "back.txt"}).status,
      0);
  EXPECT_EQ(file("back.txt"), profile_text(lines));
}

// A summary that cannot be written fails the run, though the capture was:
// the status says the output is not all there.
TEST_F(Profile2rtp, ReportsAFailedWriteOfStandardOutput) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no full device";
#else
  ASSERT_TRUE(write_capture(path("clean.pcap"), DLT_EN10MB,
                            stream_frames(regular_stream(1, 0, 10, start_ns))));
  put("profile.txt", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n");
  program_run run{
      {"-i", "profile.txt", "--capture", "clean.pcap", "-o", "out.pcap"},
      folder_};
  run.output_to_full = true;
  const process_result full = run_program(replay_tool, run);
  EXPECT_EQ(full.status, 252);
  EXPECT_EQ(full.error, "profile2rtp: unable to write standard output\n");
#endif
}

}  // namespace
}  // namespace profile2pattern
