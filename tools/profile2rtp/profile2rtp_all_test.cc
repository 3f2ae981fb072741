// profile2rtp --all as a process: every stream of a capture played onto,
// with one profile or a folder's stream-N.txt, given back stream by stream
// by rtp2profile --all, read by tshark, and its refusals.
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

// A profile of count lines whose delays jump by up to 250 ms, so that
// packets overtake each other, with single losses and a run of ten; its
// first line 0, so that the streams keep the order of their first packets,
// which number them.
std::vector<int> made_profile(int count, uint32_t seed) {
  std::vector<int> lines;
  uint32_t state = seed;
  for (int k = 0; k < count; ++k) {
    state = state * 1103515245u + 12345u;
    const int draw = static_cast<int>((state >> 8) % 1000);
    const bool lost = k > 0 && (draw < 40 || (k >= 60 && k < 70));
    lines.push_back(k == 0 ? 0 : lost ? -1 : draw % 250);
  }
  return lines;
}

// The ends of a stream: the call's two directions share their ports.
struct stream_case {
  bool reverse;
  uint32_t ssrc;
  uint16_t first_sequence;
  int count;
  int64_t offset_ns;  // after the first stream's start
};

// A call both ways across the sequence wrap and a second call's one
// direction that starts late, interleaved with the call's SIP signalling,
// all under link_type, both address families by family.
struct capture_case {
  const char* name;
  int link_type;  // a DLT, or for pcapng a LINKTYPE
  int family;
  bool pcapng;
};

const stream_case call_streams[] = {
    {false, 0x11223344, 65400, 300, 0},
    {true, 0x55667788, 12, 260, 7 * ns_per_ms},
    {false, 0x0badcafe, 40000, 120, 2000 * ns_per_ms + 3 * ns_per_ms},
};

udp_flow flow_of(const capture_case& c, const stream_case& s, size_t index) {
  udp_flow flow;
  flow.family = c.family;
  if (c.family == 6) {
    flow.source = "2001:db8::1";
    flow.destination = "2001:db8::2";
  }
  if (index == 2) flow.destination_port = 5002;
  if (s.reverse) {
    std::swap(flow.source, flow.destination);
    std::swap(flow.source_port, flow.destination_port);
  }
  return flow;
}

// Every frame of the capture in time order, ties in the streams' order.
std::vector<test_frame> call_frames(const capture_case& c) {
  const int dlt = c.link_type == linktype_raw ? DLT_RAW : c.link_type;
  std::vector<test_frame> frames;
  for (size_t k = 0; k < std::size(call_streams); ++k) {
    const stream_case& s = call_streams[k];
    rtp_fields fields;
    fields.ssrc = s.ssrc;
    const std::vector<test_frame> more = stream_frames(
        regular_stream(s.first_sequence, 0, s.count, start_ns + s.offset_ns),
        fields, flow_of(c, s, k), dlt);
    frames.insert(frames.end(), more.begin(), more.end());
  }
  udp_flow signalling = flow_of(c, call_streams[0], 0);
  for (test_frame frame : call_signalling(signalling, start_ns - ns_per_ms)) {
    if (dlt != DLT_EN10MB) continue;
    frames.push_back(std::move(frame));
  }
  std::stable_sort(frames.begin(), frames.end(),
                   [](const test_frame& left, const test_frame& right) {
                     return left.time_ns < right.time_ns;
                   });
  return frames;
}

const capture_case capture_cases[] = {
    {"ethernet", DLT_EN10MB, 4, false},
    {"linux_cooked2_v6", DLT_LINUX_SLL2, 6, false},
    {"pcapng_raw", linktype_raw, 4, true},
};

class Profile2rtpAll : public replay_test {
 protected:
  void write_clean(const capture_case& c) {
    const std::vector<test_frame> frames = call_frames(c);
    if (!c.pcapng) {
      ASSERT_TRUE(write_capture(path("clean"), c.link_type, frames));
      return;
    }
    std::vector<pcapng_frame> blocks;
    for (const test_frame& frame : frames) blocks.push_back({0, frame});
    ASSERT_TRUE(write_pcapng(path("clean"), {c.link_type}, blocks));
  }
};

// One profile onto every stream: rtp2profile --all --sent gives each
// stream's lines back, the base delay added, numbered as the clean capture
// numbers them.
TEST_F(Profile2rtpAll, OneProfileOntoEveryStreamComesBackStreamByStream) {
  const std::vector<int> lines = made_profile(300, 3);
  put("profile.txt", profile_text(lines));
  for (const capture_case& c : capture_cases) {
    SCOPED_TRACE(c.name);
    write_clean(c);
    const process_result played =
        replay({"-i", "profile.txt", "--capture", "clean", "-o", "impaired",
                "--all", "--base-delay", "15"});
    ASSERT_EQ(played.status, 0) << played.error;
    EXPECT_EQ(played.error, "");
    std::filesystem::remove_all(folder_ / "back");
    const process_result back =
        extract({"-i", "impaired", "--sent", "clean", "--all", "-o", "back"});
    ASSERT_EQ(back.status, 0) << back.error;
    for (size_t k = 0; k < std::size(call_streams); ++k) {
      SCOPED_TRACE(k + 1);
      EXPECT_EQ(
          file("back/stream-" + std::to_string(k + 1) + ".txt"),
          profile_text(lines, 15, static_cast<size_t>(call_streams[k].count)));
    }
  }
}

// The summary of three streams of five packets, two of them with profiles
// in the folder and one without, which keeps its times.
TEST_F(Profile2rtpAll, FolderGivesEachStreamItsOwnAndSaysWhichKeptTheirTimes) {
  std::vector<test_frame> frames;
  for (uint32_t k = 0; k < 3; ++k) {
    rtp_fields fields;
    fields.ssrc = 0x100 + k;
    udp_flow flow;
    flow.destination_port = static_cast<uint16_t>(5000 + 2 * k);
    const std::vector<test_frame> more = stream_frames(
        regular_stream(10, 0, 5, start_ns + k * ns_per_ms), fields, flow);
    frames.insert(frames.end(), more.begin(), more.end());
  }
  std::stable_sort(frames.begin(), frames.end(),
                   [](const test_frame& left, const test_frame& right) {
                     return left.time_ns < right.time_ns;
                   });
  ASSERT_TRUE(write_capture(path("clean.pcap"), DLT_EN10MB, frames));
  std::filesystem::create_directory(folder_ / "net");
  put("net/stream-1.txt", "0\n45\n-1\n3\n1\n");
  put("net/stream-3.txt", "2\n2\n-1\n-1\n30ms\n");
  const process_result played = replay(
      {"-i", "net", "--capture", "clean.pcap", "-o", "impaired.pcap", "--all"});
  ASSERT_EQ(played.status, 0) << played.error;
  EXPECT_EQ(played.error,
            native_text("profile2rtp: warning: net/stream-3.txt: 1 entry is "
                        "not a plain whole number "
                        "and was read as its leading number or as 0; the "
                        "first, line 5 \"30ms\", was read as 30\n"));
  EXPECT_EQ(
      played.output,
      native_text(
          "stream 1: 192.0.2.1:4000 -> 192.0.2.2:5000 SSRC "
          "0x00000100\n"
          "packets: 5 in, 3 delayed, 1 dropped, 1 reordered\n"
          "delays applied: 0 to 45 ms\n"
          "profile lines: 5\n"
          "\n"
          "stream 2: 192.0.2.1:4000 -> 192.0.2.2:5002 SSRC "
          "0x00000101\n"
          "unimpaired: no net/stream-2.txt, its 5 packets kept their times\n"
          "\n"
          "stream 3: 192.0.2.1:4000 -> 192.0.2.2:5004 SSRC "
          "0x00000102\n"
          "packets: 5 in, 3 delayed, 2 dropped, 0 reordered\n"
          "delays applied: 2 to 30 ms\n"
          "profile lines: 5\n"
          "\n"
          "total: 3 streams, 1 of them unimpaired\n"
          "packets: 15 in, 6 delayed, 3 dropped, 1 reordered\n"
          "delays applied: 0 to 45 ms\n"
          "written: impaired.pcap, 12 frames\n"));
  const process_result json =
      replay({"-i", "net", "--capture", "clean.pcap", "-o", "impaired.pcap",
              "--all", "--json", "-s", "1", "--repeat"});
  ASSERT_EQ(json.status, 0) << json.error;
  EXPECT_EQ(
      json.output,
      native_text(
          "{\"streams\":[{\"stream\":1,\"source\":\"192.0.2.1:4000\","
          "\"destination\":\"192.0.2.2:5000\",\"ssrc\":256,\"profile\":\"net/"
          "stream-1.txt\",\"impaired\":true,\"packets\":5,\"delayed\":3,"
          "\"dropped\":1,\"reordered\":1,\"profile_lines\":5,"
          "\"min_delay_ms\":0,\"max_delay_ms\":45},"
          "{\"stream\":2,\"source\":\"192.0.2.1:4000\",\"destination\":"
          "\"192.0.2.2:5002\",\"ssrc\":257,\"profile\":\"net/"
          "stream-2.txt\",\"impaired\":false,\"packets\":5,\"delayed\":0,"
          "\"dropped\":0,\"reordered\":0,\"profile_lines\":0,"
          "\"min_delay_ms\":null,\"max_delay_ms\":null},"
          "{\"stream\":3,\"source\":\"192.0.2.1:4000\",\"destination\":"
          "\"192.0.2.2:5004\",\"ssrc\":258,\"profile\":\"net/"
          "stream-3.txt\",\"impaired\":true,\"packets\":5,\"delayed\":3,"
          "\"dropped\":2,\"reordered\":1,\"profile_lines\":5,"
          "\"min_delay_ms\":2,\"max_delay_ms\":30}],"
          "\"unimpaired\":1,\"packets\":15,\"delayed\":6,\"dropped\":3,"
          "\"reordered\":2,\"profile_lines\":10,\"min_delay_ms\":0,"
          "\"max_delay_ms\":45,\"frames\":12,\"most_held\":3,"
          "\"output\":\"impaired.pcap\"}\n"));
}

// A recorded network, one profile a stream in a folder as rtp2profile
// --all writes them, played onto the call: each stream comes back as its
// own file says, and the stream of no file keeps its times, delay 0.
TEST_F(Profile2rtpAll, FolderOfProfilesRoundTripsAndTsharkReadsIt) {
  const capture_case c = capture_cases[0];
  write_clean(c);
  std::filesystem::create_directory(folder_ / "net");
  const std::vector<int> first = made_profile(300, 11);
  const std::vector<int> second = made_profile(260, 12);
  put("net/stream-1.txt", profile_text(first));
  put("net/stream-2.txt", profile_text(second));
  const process_result played = replay(
      {"-i", "net", "--capture", "clean", "-o", "impaired.pcap", "--all"});
  ASSERT_EQ(played.status, 0) << played.error;
  EXPECT_NE(played.output.find(
                native_text("total: 3 streams, 1 of them unimpaired\n")),
            std::string::npos)
      << played.output;
  const process_result back = extract(
      {"-i", "impaired.pcap", "--sent", "clean", "--all", "-o", "back"});
  ASSERT_EQ(back.status, 0) << back.error;
  EXPECT_EQ(file("back/stream-1.txt"), profile_text(first));
  EXPECT_EQ(file("back/stream-2.txt"), profile_text(second));
  EXPECT_EQ(file("back/stream-3.txt"),
            profile_text(std::vector<int>(
                static_cast<size_t>(call_streams[2].count), 0)));
  if (!program_installed("tshark")) GTEST_SKIP() << "tshark is not installed";
  // The RTP frames as tshark reads them: each kept packet at its new
  // time, in the order of the new times, ties in the clean capture's.
  struct expected_frame {
    int64_t time_ns;
    uint16_t port;
    int line;
    int sequence;
  };
  std::vector<expected_frame> expected;
  const std::vector<int>* profiles[] = {&first, &second, nullptr};
  for (size_t k = 0; k < std::size(call_streams); ++k) {
    const stream_case& s = call_streams[k];
    for (int index = 0; index < s.count; ++index) {
      expected.push_back(
          {start_ns + s.offset_ns + index * 20 * ns_per_ms,
           flow_of(c, s, k).destination_port,
           profiles[k] == nullptr ? 0 : (*profiles[k])[size_t(index)],
           static_cast<uint16_t>(s.first_sequence + index)});
    }
  }
  // In the clean capture's order, then in that of the new times.
  std::stable_sort(expected.begin(), expected.end(),
                   [](const expected_frame& a, const expected_frame& b) {
                     return a.time_ns < b.time_ns;
                   });
  expected.erase(std::remove_if(expected.begin(), expected.end(),
                                [](const expected_frame& frame) {
                                  return frame.line < 0;
                                }),
                 expected.end());
  for (expected_frame& frame : expected)
    frame.time_ns += frame.line * ns_per_ms;
  std::stable_sort(expected.begin(), expected.end(),
                   [](const expected_frame& a, const expected_frame& b) {
                     return a.time_ns < b.time_ns;
                   });
  std::string fields;
  for (const expected_frame& frame : expected) {
    char line[80];
    std::snprintf(line, sizeof line, "%u\t%d\t%" PRId64 ".%09" PRId64 "\n",
                  frame.port, frame.sequence, frame.time_ns / 1000000000,
                  frame.time_ns % 1000000000);
    fields += line;
  }
  const program shell = {"/bin/sh", "sh", {}};
  const process_result read = run_program(
      shell, {{"-c",
               "tshark -r impaired.pcap -o rtp.heuristic_rtp:TRUE -Y rtp "
               "-T fields -e udp.dstport -e rtp.seq -e frame.time_epoch"},
              folder_});
  EXPECT_EQ(read.status, 0);
  // tshark's word of a run as root is no warning of the file.
  std::string error = read.error;
  const std::string as_root = "Running as user \"root\"";
  if (error.rfind(as_root, 0) == 0) error.erase(0, error.find('\n') + 1);
  EXPECT_EQ(error, "");
  EXPECT_EQ(read.output, fields);
}

TEST_F(Profile2rtpAll, RefusesWhatItCannotPlayOntoEveryStream) {
  write_clean(capture_cases[0]);
  std::filesystem::create_directory(folder_ / "empty");
  std::filesystem::create_directory(folder_ / "bad");
  put("bad/stream-2.txt", "1ms\n2000\n");
  put("short.txt", profile_text(std::vector<int>(280, 1)));
  const process_result help = replay({"--help"});
  const std::string streams =
      "  stream 1: 192.0.2.1:4000 -> 192.0.2.2:5000 SSRC 0x11223344, 300 "
      "packets\n"
      "  stream 2: 192.0.2.2:5000 -> 192.0.2.1:4000 SSRC 0x55667788, 260 "
      "packets\n"
      "  stream 3: 192.0.2.1:4000 -> 192.0.2.2:5002 SSRC 0x0badcafe, 120 "
      "packets\n";
  struct refusal {
    std::vector<std::string> args;
    int status;
    std::string error;
    bool usage;  // the help text follows on standard output
  };
  const refusal cases[] = {
      {{"-i", "short.txt", "--stream", "1"},
       255,
       "profile2rtp: --all takes every stream: leave out --stream, --ssrc "
       "and --port\n",
       true},
      {{"-i", "short.txt", "--ssrc", "0x11223344"},
       255,
       "profile2rtp: --all takes every stream: leave out --stream, --ssrc "
       "and --port\n",
       true},
      {{"-i", "short.txt", "--port", "5000"},
       255,
       "profile2rtp: --all takes every stream: leave out --stream, --ssrc "
       "and --port\n",
       true},
      {{"-i", "missing"},
       254,
       "profile2rtp: unable to open missing: No such file or directory\n",
       false},
      {{"-i", "empty"},
       254,
       "profile2rtp: empty holds no profile of the capture's 3 streams: give "
       "stream-1.txt to stream-3.txt, as rtp2profile --all writes them\n" +
           streams,
       false},
      {{"-i", "bad"},
       1,
       "profile2rtp: warning: bad/stream-2.txt: 1 entry is not a plain whole "
       "number and was read "
       "as its leading number or as 0; the first, line 1 \"1ms\", was "
       "read as 1\nprofile2rtp: value in line 2 of bad/stream-2.txt (2000) out "
       "of range: a delay is -1 or 0 to 1999 "
       "ms\n",
       false},
      {{"-i", "short.txt"},
       1,
       "profile2rtp: the profile short.txt holds 280 lines after the shift, "
       "but stream 1 spans 300 sequence numbers: give a longer profile, or "
       "--repeat to take it again\n",
       false},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.error);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--capture", "clean", "-o", "out.pcap", "--all"});
    const process_result run = replay(args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.error, native_text(c.error));
    EXPECT_EQ(run.output, c.usage ? help.output : "");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "out.pcap"));
  }
  // The output is no profile of the folder, nor a capture of no stream.
  std::filesystem::create_directory(folder_ / "net");
  put("net/stream-2.txt", profile_text(std::vector<int>(260, 3)));
  const process_result into_profile = replay(
      {"-i", "net", "--capture", "clean", "-o", "net/stream-2.txt", "--all"});
  EXPECT_EQ(into_profile.status, 254);
  EXPECT_EQ(into_profile.error,
            native_text("profile2rtp: output file net/stream-2.txt is a file "
                        "it reads\n"));
  ASSERT_TRUE(write_capture(path("none.pcap"), DLT_EN10MB, {}));
  const process_result none = replay(
      {"-i", "net", "--capture", "none.pcap", "-o", "out.pcap", "--all"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.error,
            native_text("profile2rtp: no RTP stream in none.pcap\n"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "out.pcap"));
  const process_result live =
      replay({"-i", "short.txt", "--listen", "127.0.0.1:0", "--to",
              "127.0.0.1:9", "--all"});
  EXPECT_EQ(live.status, 255);
  EXPECT_EQ(live.error,
            native_text("profile2rtp: --all plays onto every stream of a "
                        "capture: leave it out with --listen\n"));
}

}  // namespace
}  // namespace profile2pattern
