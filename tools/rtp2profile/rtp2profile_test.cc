// rtp2profile run as a process: its standard output, standard error, exit
// status and profile, byte for byte.
#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "capture_support/capture_writer.h"
#include "support/native_text.h"
#include "support/process_runner.h"
#include "support/temp_file.h"

namespace profile2pattern {
namespace {

// The tool, and the emulator of a cross build with its options.
const program tool = {
    RTP2PROFILE_TOOL, "rtp2profile", {RTP2PROFILE_TOOL_EMULATOR}};
// A whole second, so an arrival in an expected string can be read straight off the delays: a
// packet 3 ms late in the first slot shows as 1700000000.003000000 or 22:13:20.003Z. Changing it
// breaks each expected text that holds a time.
constexpr int64_t start_ns = 1700000000000000000;

// A call of 8 packets from sequence 65533 across the wrap: the fourth is
// lost, the sixth comes twice, the seventh before the sixth.
std::vector<stream_step> call_steps() {
  // The last argument is each packet's delay in ms on top of its 20 ms slot. The timestamps wrap
  // as well as the sequence numbers: 4294967000 + 2 * 160 is 24 modulo 2^32, so the third packet
  // carries timestamp 24.
  std::vector<stream_step> steps = regular_stream(
      65533, 4294967000u, 8, start_ns, {3, 0, 5, 0, 12, 30, 0, 4});
  // Index 3 is sequence number 0, the first after the wrap, so the loss falls right on the wrap.
  // The erase must come before the swap, whose indices 4 and 5 count without it: they are sequence
  // numbers 2 and 3.
  steps.erase(steps.begin() + 3);
  // Puts the packets in order of arrival: 3 came at 120 ms, 2 at 130 ms because of its 30 ms
  // delay. After this, index 5 is packet 2, which the next line copies.
  std::swap(steps[4], steps[5]);
  steps.push_back(steps[5]);
  // The copy stands last in the capture but is stamped 131 ms, before packet 4's 144 ms. Time thus
  // runs backwards at the last frame, which gives the delta of -13 ms and a duration of 131 - 3 =
  // 128 ms in the expected texts.
  steps.back().arrival_ns += 1000000;
  return steps;
}

// The same call's packets as they left the sender, on the receiver's clock.
std::vector<stream_step> sent_steps() {
  // Holds all eight packets, with sequence number 0 that the receiver lacks, so a run against it
  // must still report that packet as lost.
  std::vector<stream_step> steps =
      regular_stream(65533, 4294967000u, 8, start_ns);
  // Sending 40 ms before the regular slots makes each true delay 40 ms more than the delay in
  // call_steps: the first packet, 3 ms late, took 43 ms.
  for (stream_step& step : steps) step.arrival_ns -= 40000000;
  return steps;
}

// Each test gets a fresh temporary folder holding call.pcap, and the tool runs inside it. The
// arguments can therefore be bare names, and the bare names come back in the messages the tests
// compare. Tests write further captures with write, start the tool with run, and read results
// through file, exists and names.
class Rtp2profile : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = make_temporary_folder();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a missing
    // call.pcap. TearDown still removes the folder.
    write("call.pcap", stream_frames(call_steps()));
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  void write(const char* name, const std::vector<test_frame>& frames,
             int link_type = DLT_EN10MB) {
    // ASSERT_TRUE returns from this function only, which is why it returns void. Called from a
    // test body, a failed write marks the test failed but the body goes on.
    ASSERT_TRUE(write_capture((folder_ / name).string(), link_type, frames));
  }
  process_result run(const std::vector<std::string>& args,
                     bool output_to_full = false) {
    program_run run{args, folder_};
    // Sends the tool's standard output to a device that is always full, for the test of a failed
    // write. Such a device exists on POSIX systems only, so callers must skip on Windows.
    run.output_to_full = output_to_full;
    return run_program(tool, run);
  }
  std::string file(const char* name) {
    // The placeholder for an absent file equals no expected profile or table, so a comparison
    // fails with a readable text instead of the test crashing on an empty result.
    return file_bytes(folder_ / name).value_or("(missing)");
  }
  bool exists(const char* name) {
    return std::filesystem::exists(folder_ / name);
  }
  // The names in the folder, so that a run is seen to leave no other file.
  std::vector<std::string> names() {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      found.push_back(entry.path().filename().string());
    }
    // A directory iterator gives the names in no set order. Sorting lets a test compare with a
    // fixed list, which must itself be in alphabetical order.
    std::sort(found.begin(), found.end());
    return found;
  }

  // The call's first two frames on an Ethernet interface, then a Linux
  // cooked one described.
  void write_two_interfaces(const char* name) {
    const std::vector<test_frame> call = stream_frames(call_steps());
    // Both frames belong to interface 0, and none to interface 1. The mere description of an
    // interface with another link type stops the reader, while it looks for a third frame, so the
    // message says frame 3.
    std::vector<pcapng_frame> frames = {{0, call[0]}, {0, call[1]}};
    ASSERT_TRUE(write_pcapng((folder_ / name).string(),
                             {DLT_EN10MB, DLT_LINUX_SLL}, frames));
  }
  // The call twice, as cat joins two captures: the second file header read
  // as records.
  void write_joined(const char* name) {
    const std::string call = file("call.pcap");
    // The first copy ends after 8 frames. The second's 24-byte file header then reads as a 16-byte
    // record header with length 0, which passes as frame 9. Its last 8 bytes and the next record's
    // time make up another header, whose length field holds the seconds 1700000000. That exceeds
    // the snaplen, so the read fails at frame 10.
    std::ofstream((folder_ / name).string(), std::ios::binary) << call << call;
  }

  // Relative names in a test's arguments are looked up here, so a test that opens a file itself
  // must join the name to this path.
  std::filesystem::path folder_;
};

constexpr const char* call_summary =
    "stream 1: 192.0.2.1:4000 -> 192.0.2.2:5000 SSRC 0x11223344 payload type "
    "0\n"
    "clock rate: 8000 Hz\n"
    "packets: 8 expected, 7 received, 1 lost, 1 duplicated, 1 reordered\n"
    "skipped: 0 frames (0 not IP, 0 not UDP, 0 IP fragments, 0 cut short, 0 "
    "malformed, 0 RTCP, 0 not RTP), 0 packets of no stream, 0 of other "
    "streams, 0 far out of sequence\n"
    "profile: 8 lines\n"
    "delay: min 0 ms, median 4 ms, p95 30 ms, p99 30 ms, max 30 ms, from the "
    "fastest packet\n"
    "skew: 0.0 ppm, not removed\n"
    "delta: min -13.000 ms, mean 18.286 ms, max 47.000 ms\n"
    "jitter: min 0.188 ms, mean 2.496 ms, max 6.168 ms\n"
    "duration: 0.128 s, packet interval 20.000 ms\n"
    "rtcp: no report on the stream\n";

// Also checks the line on making a pattern, which names the profile just written. The folder
// listing at the end shows that the run left nothing but the profile.
TEST_F(Rtp2profile, WritesTheProfileAndPrintsTheSummary) {
  const process_result result = run({"-i", "call.pcap", "-o", "profile.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(result.output,
            native_text(
                std::string(call_summary) +
                "to a pattern: profile2pattern -i profile.txt --whole -l 3 -o "
                "profile.pattern\n"));
  // One line per sequence number from 65533 to 4, in sequence order across the wrap, not in order
  // of arrival: the lost packet 0 is -1, and packet 2 keeps its own line with 30 although 3 came
  // first. The text is compared without native_text, so the profile has bare newlines on each
  // platform.
  EXPECT_EQ(file("profile.txt"), "3\n0\n5\n-1\n12\n30\n0\n4\n");
  EXPECT_EQ(names(), (std::vector<std::string>{"call.pcap", "profile.txt"}));
}

// The summary must not depend on a profile being written, and it ends without the line on
// profile2pattern, as there is no file to name.
TEST_F(Rtp2profile, WritesNoProfileWithoutOutputFile) {
  const process_result result = run({"-i", "call.pcap"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, native_text(call_summary));
  EXPECT_EQ(names(), std::vector<std::string>{"call.pcap"});
}

TEST_F(Rtp2profile, PrintsTheSummaryAsOneJsonObject) {
  const process_result result = run({"-i", "call.pcap", "--json"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(
      result.output,
      native_text(
          "{\"stream\":1,\"source\":\"192.0.2.1:4000\",\"destination\":\"192.0."
          "2.2:5000\",\"ssrc\":287454020,\"payload_type\":0,\"clock_rate\":"
          "8000,\"profile_lines\":8,\"packets_received\":7,\"packets_lost\":1,"
          "\"duplicates\":1,\"reordered\":1,\"skipped\":{\"frames\":0,\"not_"
          "ip\":0,\"not_udp\":0,\"ip_fragments\":0,\"cut_short\":0,"
          "\"malformed\":0,\"rtcp\":0,\"not_rtp\":0,\"no_stream\":0,\"other_"
          "streams\":0,\"out_of_sequence\":0},\"frames_captured_short\":0,"
          "\"skew_ppm\":0,\"skew_drift_ms\":0,\"deskewed\":false,\"delay_"
          "reference\":\"fastest "
          "packet\",\"delay_ms\":{\"min\":0,\"median\":4,\"p95\":30,\"p99\":30,"
          "\"max\":30},\"delta_ms\":{\"min\":-13,\"mean\":18.286,\"max\":47},"
          "\"jitter_ms\":{\"min\":0.188,\"mean\":2.496,\"max\":6.168},"
          "\"duration_s\":0.128,\"packet_interval_ms\":20,\"rtcp\":null}\n"));
}

TEST_F(Rtp2profile, WritesThePacketTable) {
  const process_result result =
      run({"-i", "call.pcap", "-o", "profile.txt", "--packets", "packets.tsv",
           "--min-delay", "20"});
  EXPECT_EQ(result.status, 0);
  // The minimum delay is added to the delays of the received packets, 3 to 23 and 30 to 50, while
  // the lost packet stays -1. The table below must show the same shift in delay_ms but not in
  // transit_ms.
  EXPECT_EQ(file("profile.txt"), "23\n20\n25\n-1\n32\n50\n20\n24\n");
  // Every ok or reordered row's delay is its line's; the copy of 2 is
  // taken on its own arrival.
  EXPECT_EQ(file("packets.tsv"),
            "seq\ttimestamp\tarrival\tdelta_ms\tjitter_ms\ttransit_ms\t"
            "delay_ms\tstatus\n"
            "65533\t4294967000\t1700000000.003000000\t\t\t3.000000\t23\tok\n"
            "65534\t4294967160\t1700000000.020000000\t17.000\t0.188\t0.000000\t"
            "20\tok\n"
            "65535\t24\t1700000000.045000000\t25.000\t0.488\t5.000000\t25\tok\n"
            "1\t344\t1700000000.092000000\t47.000\t0.895\t12.000000\t32\tok\n"
            "3\t664\t1700000000.120000000\t28.000\t1.589\t0.000000\t20\tok\n"
            "2\t504\t1700000000.130000000\t10.000\t3.365\t30.000000\t50\t"
            "reordered\n"
            "4\t824\t1700000000.144000000\t14.000\t4.780\t4.000000\t24\tok\n"
            "2\t504\t1700000000.131000000\t-13.000\t6.168\t31.000000\t51\t"
            "duplicate\n");
  EXPECT_EQ(names(), (std::vector<std::string>{"call.pcap", "packets.tsv",
                                               "profile.txt"}));
}

// The shipped call, and the same call against its sender's capture: each
// row's delay is its profile line's, the table's last column its status.
TEST_F(Rtp2profile, GivesEachArrivedPacketItsProfileLine) {
  write("sent.pcap", stream_frames(sent_steps()));
  const std::string examples = PROFILE2PATTERN_EXAMPLES;
  // The three references a delay can have: the fastest packet, the fastest packet after skew
  // removal, and the sent capture. The table and the profile must agree under each of them.
  const std::vector<std::string> runs[] = {
      {"-i", examples + "/call.pcapng"},
      {"-i", examples + "/call.pcapng", "--deskew"},
      {"-i", "call.pcap", "--sent", "sent.pcap"},
  };
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(args.back());
    std::vector<std::string> writing = args;
    writing.insert(writing.end(),
                   {"-o", "profile.txt", "--packets", "packets.tsv"});
    // Asserted, not expected: after a failed run the files of the previous round could still be
    // there, and the comparison below would be about them.
    ASSERT_EQ(run(writing).status, 0);
    std::vector<std::string> profile;
    std::istringstream lines(file("profile.txt"));
    for (std::string line; std::getline(lines, line);) profile.push_back(line);
    std::istringstream rows(file("packets.tsv"));
    std::string row;
    // Drops the header row, whose first field is no number and would make std::stol throw.
    std::getline(rows, row);
    uint64_t checked = 0;
    long first = -1;
    while (std::getline(rows, row)) {
      std::vector<std::string> field;
      std::istringstream fields(row);
      for (std::string f; std::getline(fields, f, '\t');) field.push_back(f);
      // The empty delta and jitter of the first row still count as fields, as they lie between
      // tabs. Only an empty last field would be lost by getline, and the status is not empty.
      ASSERT_EQ(field.size(), 8u) << row;
      const long sequence = std::stol(field[0]);
      if (first < 0) first = sequence;
      // A duplicate has a row and a delay of its own but no line in the profile, so comparing it
      // would set 51 against the 50 of the packet it copies.
      if (field[7] != "ok" && field[7] != "reordered") continue;
      // Distance from the first packet modulo 2^16, to follow the wrap: in call.pcap sequence
      // number 1 gives (1 - 65533 + 65536) % 65536 = 4, the fifth line. Adding 65536 keeps the
      // left side of % from being negative. It suits streams shorter than 65536 packets.
      const size_t line =
          static_cast<size_t>((sequence - first + 65536) % 65536);
      ASSERT_LT(line, profile.size());
      EXPECT_EQ(field[6], profile[line]) << row;
      ++checked;
    }
    // The other direction of the check: as many rows were compared as there are lines with a
    // delay, so no line has a delay without a packet in the table.
    EXPECT_EQ(checked, std::count_if(profile.begin(), profile.end(),
                                     [](const std::string& line) {
                                       return line != "-1";
                                     }));
  }
}

TEST_F(Rtp2profile, AddsTheMinimumDelay) {
  const process_result result =
      run({"-i", "call.pcap", "-o", "profile.txt", "--min-delay", "20"});
  EXPECT_EQ(result.status, 0);
  // Each received packet's delay grows by 20 ms and the fastest ones land on 20; -1 marks a loss
  // and is not a delay, so nothing is added to it.
  EXPECT_EQ(file("profile.txt"), "23\n20\n25\n-1\n32\n50\n20\n24\n");
}

// A second stream, of SSRC 0xcafe and payload type 8, from port 6000.
std::vector<test_frame> second_stream() {
  rtp_fields fields;
  fields.ssrc = 0xcafe;
  fields.payload_type = 8;
  udp_flow flow;
  flow.source_port = 6000;
  // Starts 1 microsecond after start_ns, thus 3 ms before the call's own first packet arrives, and
  // with no delays: an even 20 ms spacing whose delta is 20 and jitter 0 throughout.
  return stream_frames(regular_stream(100, 0, 4, start_ns + 1000, {}), fields,
                       flow);
}

std::vector<test_frame> two_streams() {
  std::vector<test_frame> frames = stream_frames(call_steps());
  const std::vector<test_frame> second = second_stream();
  // Inserted after the call's first frame, though its packets are stamped earlier. The call is
  // still listed as stream 1, so streams are numbered by their first frame in the capture, not by
  // the earliest time.
  frames.insert(frames.begin() + 1, second.begin(), second.end());
  return frames;
}

// The short form of the list, which goes to standard error below a refusal. It stops after the
// clock rate; the list of --list goes on with duration, packet interval, delta and jitter.
constexpr const char* two_stream_list =
    "1 192.0.2.1:4000 -> 192.0.2.2:5000 SSRC 0x11223344 payload type 0: 7 "
    "packets, 1 lost, 1 duplicates, first 2023-11-14T22:13:20.003Z, last "
    "2023-11-14T22:13:20.131Z, PCMU 8000 Hz (RFC 3551)\n2 192.0.2.1:6000 -> "
    "192.0.2.2:5000 SSRC 0x0000cafe payload type 8: 4 packets, 0 lost, 0 "
    "duplicates, first 2023-11-14T22:13:20.000Z, last "
    "2023-11-14T22:13:20.060Z, PCMA 8000 Hz (RFC 3551)\n";

TEST_F(Rtp2profile, ListsTheStreams) {
  write("two.pcap", two_streams());
  const process_result result = run({"-i", "two.pcap", "--list"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(
      result.output,
      native_text(
          "1 192.0.2.1:4000 -> 192.0.2.2:5000 SSRC 0x11223344 payload type 0: "
          "7 packets, 1 lost, 1 duplicates, first 2023-11-14T22:13:20.003Z, "
          "last 2023-11-14T22:13:20.131Z, PCMU 8000 Hz (RFC 3551), duration "
          "0.128 s, packet interval 20.000 ms, delta min/mean/max "
          "-13.000/18.286/47.000 ms, jitter min/mean/max 0.188/2.496/6.168 "
          "ms\n2 192.0.2.1:6000 -> 192.0.2.2:5000 SSRC 0x0000cafe payload type "
          "8: 4 packets, 0 lost, 0 duplicates, first 2023-11-14T22:13:20.000Z, "
          "last 2023-11-14T22:13:20.060Z, PCMA 8000 Hz (RFC 3551), duration "
          "0.060 s, packet interval 20.000 ms, delta min/mean/max "
          "20.000/20.000/20.000 ms, jitter min/mean/max 0.000/0.000/0.000 "
          "ms\n"));
}

TEST_F(Rtp2profile, ListsTheStreamsAsJsonLines) {
  write("two.pcap", two_streams());
  const process_result result = run({"-i", "two.pcap", "--list", "--json"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(
      result.output,
      native_text(
          "{\"stream\":1,\"source\":\"192.0.2.1:4000\",\"destination\":\"192.0."
          "2.2:5000\",\"ssrc\":287454020,\"payload_type\":0,\"packets\":7,"
          "\"lost\":1,\"duplicates\":1,\"first_arrival_ns\":"
          "1700000000003000000,\"last_arrival_ns\":1700000000131000000,\"first_"
          "arrival\":\"2023-11-14T22:13:20.003Z\",\"last_arrival\":\"2023-11-"
          "14T22:13:20.131Z\",\"restart_of\":null,\"encoding\":\"PCMU\","
          "\"clock_rate\":8000,\"clock_rate_source\":\"RFC "
          "3551\",\"frames_captured_short\":0,\"frames_cut_short\":0,\"reverse_"
          "stream\":null,\"delta_ms\":{\"min\":-13,\"mean\":18.286,\"max\":47},"
          "\"jitter_ms\":{\"min\":0.188,\"mean\":2.496,\"max\":6.168},"
          "\"duration_s\":0.128,\"packet_interval_ms\":20,\"rtcp\":null}\n{"
          "\"stream\":2,\"source\":\"192.0.2.1:6000\",\"destination\":\"192.0."
          "2.2:5000\",\"ssrc\":51966,\"payload_type\":8,\"packets\":4,\"lost\":"
          "0,\"duplicates\":0,\"first_arrival_ns\":1700000000000001000,\"last_"
          "arrival_ns\":1700000000060001000,\"first_arrival\":\"2023-11-14T22:"
          "13:20.000Z\",\"last_arrival\":\"2023-11-14T22:13:20.060Z\","
          "\"restart_of\":null,\"encoding\":\"PCMA\",\"clock_rate\":8000,"
          "\"clock_rate_source\":\"RFC "
          "3551\",\"frames_captured_short\":0,\"frames_cut_short\":0,\"reverse_"
          "stream\":null,\"delta_ms\":{\"min\":20,\"mean\":20,\"max\":20},"
          "\"jitter_ms\":{\"min\":0,\"mean\":0,\"max\":0},\"duration_s\":0.06,"
          "\"packet_interval_ms\":20,\"rtcp\":null}\n"));
}

// Both directions of a call, and a third stream: each names its reverse,
// and --port or --ssrc narrows the list, each stream keeping its number.
TEST_F(Rtp2profile, PairsTheDirectionsAndNarrowsTheList) {
  udp_flow back;
  back.source = "192.0.2.2";
  back.destination = "192.0.2.1";
  back.source_port = 5000;
  back.destination_port = 4000;
  rtp_fields back_fields;
  back_fields.ssrc = 0xbac;
  std::vector<test_frame> frames = two_streams();
  const std::vector<test_frame> returned = stream_frames(
      regular_stream(7, 0, 4, start_ns + 2000), back_fields, back);
  frames.insert(frames.end(), returned.begin(), returned.end());
  write("call3.pcap", frames);
  const auto numbers_and_reverse = [this](std::vector<std::string> args) {
    args.insert(args.begin(), {"-i", "call3.pcap", "--list"});
    std::string found;
    std::istringstream lines(run(args).output);
    for (std::string line; std::getline(lines, line);) {
      const size_t reverse = line.find(", reverse stream ");
      found += line.substr(0, 1) +
               (reverse == std::string::npos ? std::string("-")
                                             : line.substr(reverse + 17, 1)) +
               " ";
    }
    return found;
  };
  EXPECT_EQ(numbers_and_reverse({}), "13 2- 31 ");
  EXPECT_EQ(numbers_and_reverse({"--port", "6000"}), "2- ");
  EXPECT_EQ(numbers_and_reverse({"--port", "4000"}), "13 31 ");
  EXPECT_EQ(numbers_and_reverse({"--ssrc", "0xbac"}), "31 ");
  const process_result json =
      run({"-i", "call3.pcap", "--list", "--json", "--port", "6000"});
  EXPECT_NE(json.output.find("\"stream\":2,"), std::string::npos);
  EXPECT_NE(json.output.find("\"reverse_stream\":null"), std::string::npos);
  // A choice of two lists those two, not the stream it rules out, and
  // suggests what tells the two directions of one call apart.
  const process_result chosen =
      run({"-i", "call3.pcap", "--port", "4000", "-o", "profile.txt"});
  EXPECT_EQ(chosen.status, 1);
  EXPECT_EQ(
      chosen.error,
      native_text(
          "rtp2profile: call3.pcap has 2 RTP streams of that choice: choose "
          "one with --ssrc or --stream\n1 192.0.2.1:4000 -> "
          "192.0.2.2:5000 SSRC 0x11223344 payload type 0: 7 packets, 1 lost, "
          "1 duplicates, first 2023-11-14T22:13:20.003Z, last "
          "2023-11-14T22:13:20.131Z, PCMU 8000 Hz (RFC 3551), reverse stream "
          "3\n3 192.0.2.2:5000 -> 192.0.2.1:4000 SSRC 0x00000bac payload "
          "type 0: 4 packets, 0 lost, 0 duplicates, first "
          "2023-11-14T22:13:20.000Z, last 2023-11-14T22:13:20.060Z, PCMU "
          "8000 Hz (RFC 3551), reverse stream 1\n"));
}

// Two calls on the same ports, one after the other: each stream is paired
// with its own call's reverse, not with the first on those ports.
TEST_F(Rtp2profile, PairsEachStreamWithItsOwnCallsReverse) {
  udp_flow back;
  back.source = "192.0.2.2";
  back.destination = "192.0.2.1";
  back.source_port = 5000;
  back.destination_port = 4000;
  std::vector<test_frame> frames;
  const uint32_t ssrcs[] = {0xa1, 0xb1, 0xa2, 0xb2};
  for (int call = 0; call < 2; ++call) {
    const int64_t begin = start_ns + int64_t{10000000000} * call;
    for (int way = 0; way < 2; ++way) {
      rtp_fields fields;
      fields.ssrc = ssrcs[2 * call + way];
      const std::vector<test_frame> stream =
          stream_frames(regular_stream(100, 0, 5, begin + way * 1000), fields,
                        way == 0 ? udp_flow{} : back);
      frames.insert(frames.end(), stream.begin(), stream.end());
    }
  }
  std::stable_sort(frames.begin(), frames.end(),
                   [](const test_frame& left, const test_frame& right) {
                     return left.time_ns < right.time_ns;
                   });
  write("calls.pcap", frames);
  const process_result list = run({"-i", "calls.pcap", "--list"});
  EXPECT_EQ(list.status, 0);
  std::string pairs;
  std::istringstream lines(list.output);
  for (std::string line; std::getline(lines, line);) {
    const size_t reverse = line.find(", reverse stream ");
    pairs += line.substr(0, 1) + line.substr(reverse + 17, 1) + " ";
  }
  EXPECT_EQ(pairs, "12 21 34 43 ");
}

// With no choice made, the tool must not take the first or the longest stream. It fails with
// status 1, prints the streams to choose from on standard error, and leaves standard output and
// the folder untouched.
TEST_F(Rtp2profile, RefusesToGuessAmongSeveralStreams) {
  write("two.pcap", two_streams());
  const process_result result = run({"-i", "two.pcap", "-o", "profile.txt"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(
      result.error,
      native_text(std::string("rtp2profile: two.pcap has 2 RTP streams: "
                              "choose one with --ssrc, --stream or --port\n") +
                  two_stream_list));
  EXPECT_FALSE(exists("profile.txt"));
}

TEST_F(Rtp2profile, TakesTheStreamChosen) {
  write("two.pcap", two_streams());
  // Four ways to the same stream: an SSRC in hexadecimal, with upper-case digits too, or in
  // decimal, 0xCAFE being 51966, then the stream's number in the list and its port.
  const std::vector<std::string> choices[] = {{"--ssrc", "0xCAFE"},
                                              {"--ssrc", "51966"},
                                              {"--stream", "2"},
                                              {"--port", "6000"}};
  for (const std::vector<std::string>& choice : choices) {
    SCOPED_TRACE(choice[0] + " " + choice[1]);
    std::vector<std::string> args = {"-i", "two.pcap", "-o", "profile.txt"};
    args.insert(args.end(), choice.begin(), choice.end());
    const process_result result = run(args);
    EXPECT_EQ(result.status, 0);
    const std::string first_line = native_text(
        "stream 2: 192.0.2.1:6000 -> 192.0.2.2:5000 SSRC 0x0000cafe payload "
        "type 8\n");
    EXPECT_EQ(result.output.substr(0, first_line.size()), first_line);
    // The stream is evenly spaced, so each of its packets is as fast as the fastest. The call's
    // profile would have eight lines, so four zeros also show that the right stream was taken.
    EXPECT_EQ(file("profile.txt"), "0\n0\n0\n0\n");
  }
}

TEST_F(Rtp2profile, ListsARestartOfTheSenderAsAStreamOfItsOwn) {
  std::vector<stream_step> steps = regular_stream(10, 0, 5, start_ns);
  // Same addresses, ports and SSRC, and a first packet just 20 ms after the last one of the old
  // run. Only the jump in sequence number, from 14 to 40000, and in timestamp tells the restart.
  const std::vector<stream_step> after =
      regular_stream(40000, 900000, 4, start_ns + 100000000);
  steps.insert(steps.end(), after.begin(), after.end());
  write("restart.pcap", stream_frames(steps));
  const process_result list = run({"-i", "restart.pcap", "--list"});
  EXPECT_EQ(
      list.output,
      native_text(
          "1 192.0.2.1:4000 -> 192.0.2.2:5000 SSRC 0x11223344 payload type 0: "
          "5 "
          "packets, 0 lost, 0 duplicates, first 2023-11-14T22:13:20.000Z, last "
          "2023-11-14T22:13:20.080Z, PCMU 8000 Hz (RFC 3551), duration 0.080 "
          "s, "
          "packet interval 20.000 ms, delta min/mean/max 20.000/20.000/20.000 "
          "ms, "
          "jitter min/mean/max 0.000/0.000/0.000 ms\n2 192.0.2.1:4000 -> "
          "192.0.2.2:5000 SSRC 0x11223344 payload type 0: 4 packets, 0 lost, 0 "
          "duplicates, first 2023-11-14T22:13:20.100Z, last "
          "2023-11-14T22:13:20.160Z, PCMU 8000 Hz (RFC 3551), restarts stream "
          "1, "
          "duration 0.060 s, packet interval 20.000 ms, delta min/mean/max "
          "20.000/20.000/20.000 ms, jitter min/mean/max 0.000/0.000/0.000 "
          "ms\n"));
  // Taking one part of a restarted sender is allowed, so the status is 0, but a warning says that
  // the stream goes on elsewhere. The profile has the five lines of the first part: the jump does
  // not turn into thousands of lost packets.
  const process_result taken =
      run({"-i", "restart.pcap", "--stream", "1", "-o", "profile.txt"});
  EXPECT_EQ(taken.status, 0);
  EXPECT_EQ(
      taken.error,
      native_text(
          "rtp2profile: warning: stream 2 restarts stream 1: its sequence "
          "numbers "
          "jumped\n"));
  EXPECT_EQ(file("profile.txt"), "0\n0\n0\n0\n0\n");
}

// A 20 ms stream of 300 packets, each pair after the first five swapped on
// its way, and one packet 60 numbers late: in the order of the capture it
// steps 40, 60 and back 20 ms, while between consecutive sequence numbers
// it steps 20.
std::vector<stream_step> reordered_steps() {
  std::vector<stream_step> steps = regular_stream(100, 0, 300, start_ns);
  for (size_t i = 5; i + 1 < steps.size(); i += 2) {
    std::swap(steps[i].sequence, steps[i + 1].sequence);
    std::swap(steps[i].timestamp, steps[i + 1].timestamp);
  }
  stream_step late = steps[20];
  steps.erase(steps.begin() + 20);
  late.arrival_ns = steps[79].arrival_ns + 10000000;
  steps.insert(steps.begin() + 80, late);
  return steps;
}

TEST_F(Rtp2profile, CountsThePacketIntervalInSequenceOrder) {
  write("reordered.pcap", stream_frames(reordered_steps()));
  const process_result summary = run({"-i", "reordered.pcap"});
  EXPECT_EQ(summary.status, 0);
  EXPECT_EQ(summary.error, "");
  EXPECT_EQ(
      summary.output,
      native_text(
          "stream 1: 192.0.2.1:4000 -> 192.0.2.2:5000 SSRC 0x11223344 payload "
          "type 0\nclock rate: 8000 Hz\npackets: 300 expected, 300 received, "
          "0 lost, 0 duplicated, 147 reordered\nskipped: 0 frames (0 not IP, "
          "0 not UDP, 0 IP fragments, 0 cut short, 0 malformed, 0 RTCP, 0 not "
          "RTP), 0 packets of no stream, 0 of other streams, 0 far out of "
          "sequence\nprofile: 300 lines\ndelay: min 0 ms, median 20 ms, p95 "
          "40 ms, p99 40 ms, max 1250 ms, from the fastest packet\nskew: 0.0 "
          "ppm, not removed\ndelta: min 10.000 ms, mean 20.000 ms, max 40.000 "
          "ms\njitter: min 0.000 ms, mean 45.213 ms, max 183.844 "
          "ms\nduration: 5.980 s, packet interval 20.000 ms\nrtcp: no report "
          "on the stream\n"));
  const process_result json = run({"-i", "reordered.pcap", "--json"});
  EXPECT_EQ(json.status, 0);
  EXPECT_NE(json.output.find("\"packet_interval_ms\":20,"), std::string::npos)
      << json.output;
  const process_result list = run({"-i", "reordered.pcap", "--list"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(
      list.output,
      native_text(
          "1 192.0.2.1:4000 -> 192.0.2.2:5000 SSRC 0x11223344 payload type 0: "
          "300 packets, 0 lost, 0 duplicates, first 2023-11-14T22:13:20.000Z, "
          "last 2023-11-14T22:13:25.980Z, PCMU 8000 Hz (RFC 3551), duration "
          "5.980 s, packet interval 20.000 ms, delta min/mean/max "
          "10.000/20.000/40.000 ms, jitter min/mean/max 0.000/45.213/183.844 "
          "ms\n"));
  const process_result list_json =
      run({"-i", "reordered.pcap", "--list", "--json"});
  EXPECT_EQ(list_json.status, 0);
  EXPECT_NE(list_json.output.find("\"packet_interval_ms\":20,"),
            std::string::npos)
      << list_json.output;
}

// A sender that restarts on its SSRC, the first 10 packets of its new run
// held on the way and let go in a burst in reverse order, as the tenth is
// due.
std::vector<stream_step> reversed_restart_steps() {
  std::vector<stream_step> steps = regular_stream(10, 0, 5, start_ns);
  std::vector<stream_step> after =
      regular_stream(40000, 900000, 20, start_ns + 100000000);
  const int64_t burst_ns = after[9].arrival_ns;
  std::reverse(after.begin(), after.begin() + 10);
  for (size_t i = 0; i < 10; ++i) {
    after[i].arrival_ns = burst_ns + static_cast<int64_t>(i) * 100000;
  }
  steps.insert(steps.end(), after.begin(), after.end());
  return steps;
}

TEST_F(Rtp2profile, KeepsTheReorderedFirstPacketsOfARestart) {
  write("restart.pcap", stream_frames(reversed_restart_steps()));
  const process_result list = run({"-i", "restart.pcap", "--list"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(
      list.output,
      native_text(
          "1 192.0.2.1:4000 -> 192.0.2.2:5000 SSRC 0x11223344 payload type 0: "
          "5 packets, 0 lost, 0 duplicates, first 2023-11-14T22:13:20.000Z, "
          "last 2023-11-14T22:13:20.080Z, PCMU 8000 Hz (RFC 3551), duration "
          "0.080 s, packet interval 20.000 ms, delta min/mean/max "
          "20.000/20.000/20.000 ms, jitter min/mean/max 0.000/0.000/0.000 "
          "ms\n2 192.0.2.1:4000 -> 192.0.2.2:5000 SSRC 0x11223344 payload "
          "type 0: 20 packets, 0 lost, 0 duplicates, first "
          "2023-11-14T22:13:20.280Z, last 2023-11-14T22:13:20.480Z, PCMU 8000 "
          "Hz (RFC 3551), restarts stream 1, duration 0.200 s, packet "
          "interval 20.000 ms, delta min/mean/max 0.100/10.526/20.000 ms, "
          "jitter min/mean/max 1.256/10.382/19.608 ms\n"));
  const process_result taken =
      run({"-i", "restart.pcap", "--stream", "2", "-o", "profile.txt"});
  EXPECT_EQ(taken.status, 0);
  EXPECT_EQ(
      taken.output,
      native_text(
          "stream 2: 192.0.2.1:4000 -> 192.0.2.2:5000 SSRC 0x11223344 payload "
          "type 0\nclock rate: 8000 Hz\npackets: 20 expected, 20 received, 0 "
          "lost, 0 duplicated, 9 reordered\nskipped: 0 frames (0 not IP, 0 "
          "not UDP, 0 IP fragments, 0 cut short, 0 malformed, 0 RTCP, 0 not "
          "RTP), 0 packets of no stream, 5 of other streams, 0 far out of "
          "sequence\nprofile: 20 lines\ndelay: min 0 ms, median 0 ms, p95 "
          "161 ms, p99 181 ms, max 181 ms, from the fastest packet\nskew: 0.0 "
          "ppm, not removed\ndelta: min 0.100 ms, mean 10.526 ms, max 20.000 "
          "ms\njitter: min 1.256 ms, mean 10.382 ms, max 19.608 "
          "ms\nduration: 0.200 s, packet interval 20.000 ms\nrtcp: no report "
          "on the stream\nto a pattern: profile2pattern -i profile.txt "
          "--whole -l 3 -o profile.pattern\n"));
  EXPECT_EQ(taken.error,
            native_text("rtp2profile: warning: stream 2 restarts stream 1: "
                        "its sequence numbers jumped\n"));
  // Sequence numbers 40000 to 40019, the first ten held up to 181 ms.
  EXPECT_EQ(
      file("profile.txt"),
      "181\n161\n141\n121\n101\n81\n61\n41\n21\n0\n0\n0\n0\n0\n0\n0\n0\n0\n"
      "0\n0\n");
  // Stream 1 keeps its own: none of the restart's numbers is late in it.
  const process_result first = run({"-i", "restart.pcap", "--stream", "1"});
  EXPECT_EQ(first.status, 0);
  EXPECT_NE(first.output.find("packets: 5 expected, 5 received, 0 lost"),
            std::string::npos)
      << first.output;
  EXPECT_NE(first.output.find(native_text("0 far out of sequence\n")),
            std::string::npos)
      << first.output;
}

// What the tool says of the capture from write_two_interfaces, shared by the tests with and
// without --list. Type 113 is DLT_LINUX_SLL, the second interface's link type.
constexpr const char* two_interfaces_error =
    "rtp2profile: unable to read two.pcapng at frame 3: an interface has a "
    "type 113 different from the type of the first interface (libpcap reads "
    "one link type per capture: split it per interface, e.g. tshark -Y "
    "frame.interface_id==N -w, then editcap -F pcap -T TYPE)\n";

// Two good frames come before the failure, but a list made from them would pass for a complete
// one. So standard output stays empty and the status is that of an unreadable capture.
TEST_F(Rtp2profile, RefusesToListACaptureItCannotReadToTheEnd) {
  write_two_interfaces("two.pcapng");
  const process_result result = run({"-i", "two.pcapng", "--list"});
  EXPECT_EQ(result.status, 253);
  EXPECT_EQ(result.error, native_text(two_interfaces_error));
  EXPECT_EQ(result.output, "");
}

struct refusal_case {
  const char* name;
  std::vector<std::string> args;
  // The statuses the cases tell apart: 1 for a capture that was read but gives no profile, 253 for
  // one that cannot be read, 254 for a file that cannot be opened or an output that is also an
  // input, 255 for a bad command line.
  int status;
  std::string error;
};

TEST_F(Rtp2profile, RefusesWhatGivesNoProfileAndLeavesTheOldOneAlone) {
  rtp_fields dynamic;
  dynamic.payload_type = 96;
  write("dynamic.pcap",
        stream_frames(regular_stream(1, 0, 20, start_ns), dynamic));
  write("late.pcap",
        stream_frames(regular_stream(100, 0, 5, start_ns, {0, 0, 2000, 0, 0})));
  // G.722, whose RTP clock is 8000 Hz whatever its sampling rate: 3 s.
  rtp_fields g722;
  g722.payload_type = 9;
  write("g722.pcap", stream_frames(regular_stream(1, 0, 150, start_ns), g722));
  // Beside it an L16 stream, of RFC 3551's 44100 Hz.
  std::vector<test_frame> with_l16 =
      stream_frames(regular_stream(1, 0, 150, start_ns), g722);
  rtp_fields l16;
  l16.payload_type = 10;
  l16.ssrc = 0x1616;
  udp_flow l16_flow;
  l16_flow.source_port = 6000;
  const std::vector<test_frame> l16_frames =
      stream_frames(regular_stream(1, 0, 150, start_ns + 1000), l16, l16_flow);
  with_l16.insert(with_l16.end(), l16_frames.begin(), l16_frames.end());
  std::stable_sort(with_l16.begin(), with_l16.end(),
                   [](const test_frame& left, const test_frame& right) {
                     return left.time_ns < right.time_ns;
                   });
  write("with_l16.pcap", with_l16);
  write("wifi.pcap", {}, DLT_IEEE802_11);
  write("empty.pcap", {});
  write("two.pcap", two_streams());
  udp_flow other_port;
  other_port.source_port = 6000;
  std::vector<test_frame> twins = stream_frames(call_steps());
  const std::vector<test_frame> twin =
      stream_frames(regular_stream(100, 0, 4, start_ns + 1000), {}, other_port);
  twins.insert(twins.end(), twin.begin(), twin.end());
  write("twins.pcap", twins);
  const std::string twins_list =
      "1 192.0.2.1:4000 -> 192.0.2.2:5000 SSRC 0x11223344 payload type 0: 7 "
      "packets, 1 lost, 1 duplicates, first 2023-11-14T22:13:20.003Z, last "
      "2023-11-14T22:13:20.131Z, PCMU 8000 Hz (RFC 3551)\n2 192.0.2.1:6000 -> "
      "192.0.2.2:5000 SSRC 0x11223344 payload type 0: 4 packets, 0 lost, 0 "
      "duplicates, first 2023-11-14T22:13:20.000Z, last "
      "2023-11-14T22:13:20.060Z, PCMU 8000 Hz (RFC 3551)\n";
  std::vector<stream_step> gap = sent_steps();
  gap.erase(gap.begin() + 2);
  write("gap.pcap", stream_frames(gap));
  std::vector<stream_step> gaps = gap;
  gaps.erase(gaps.begin() + 3);
  write("gaps.pcap", stream_frames(gaps));
  write_two_interfaces("two.pcapng");
  write_joined("joined.pcap");
  std::FILE* notes = std::fopen((folder_ / "notes.txt").string().c_str(), "wb");
  std::fputs("12\n-1\n", notes);
  std::fclose(notes);
  const refusal_case cases[] = {
      {"dynamic payload type",
       {"-i", "dynamic.pcap"},
       1,
       "rtp2profile: payload type 96 has no fixed clock rate: the timestamps "
       "suggest 8000 "
       "Hz (give --clock-rate 8000)\n"},
      {"a delay above the range",
       {"-i", "late.pcap"},
       1,
       "rtp2profile: the packet of sequence number 102 (line 3 of the "
       "profile) has a delay of 2000 ms, above 1999: a wrong clock rate, "
       "clock skew (--deskew) or a sender restart?\n"},
      {"a clock rate the timestamps do not keep",
       {"-i", "g722.pcap", "--clock-rate", "16000"},
       1,
       "rtp2profile: the timestamps advance at 8000.0 Hz, 50.0 % below the "
       "clock rate of 16000 Hz, against the arrivals: they suggest 8000 Hz "
       "(give --clock-rate 8000)\n"},
      {"a clock rate that a plain one would break for another stream",
       {"-i", "with_l16.pcap", "--stream", "1", "--clock-rate", "16000"},
       1,
       "rtp2profile: the timestamps advance at 8000.0 Hz, 50.0 % below the "
       "clock rate of 16000 Hz, against the arrivals: they suggest 8000 Hz "
       "(give --clock-rate 9=8000)\n"},
      {"a clock rate far above",
       {"-i", "g722.pcap", "--clock-rate", "7000"},
       1,
       "rtp2profile: the timestamps advance at 8000.0 Hz, 14.3 % above the "
       "clock rate of 7000 Hz, against the arrivals: they suggest 8000 Hz "
       "(give --clock-rate 8000)\n"},
      {"no stream",
       {"-i", "empty.pcap"},
       1,
       "rtp2profile: no RTP stream in empty.pcap: read 0 frames, 0 UDP "
       "datagrams, none of them RTP-like\n"},
      {"no stream of the SSRC",
       {"-i", "call.pcap", "--ssrc", "7"},
       1,
       "rtp2profile: no stream of SSRC 0x00000007 in call.pcap\n1 "
       "192.0.2.1:4000 -> 192.0.2.2:5000 SSRC 0x11223344 payload type 0: 7 "
       "packets, 1 lost, 1 duplicates, first 2023-11-14T22:13:20.003Z, last "
       "2023-11-14T22:13:20.131Z, PCMU 8000 Hz (RFC 3551)\n"},
      {"no such stream",
       {"-i", "call.pcap", "--stream", "2"},
       1,
       "rtp2profile: no stream 2: call.pcap has 1\n1 192.0.2.1:4000 -> "
       "192.0.2.2:5000 SSRC 0x11223344 payload type 0: 7 packets, 1 lost, 1 "
       "duplicates, first 2023-11-14T22:13:20.003Z, last "
       "2023-11-14T22:13:20.131Z, PCMU 8000 Hz (RFC 3551)\n"},
      {"a stream number on another port",
       {"-i", "two.pcap", "--stream", "1", "--port", "6000"},
       1,
       std::string("rtp2profile: stream 1 is not on port 6000\n") +
           two_stream_list},
      {"a stream number past the streams, with a port",
       {"-i", "two.pcap", "--stream", "3", "--port", "6000"},
       1,
       std::string("rtp2profile: no stream 3: two.pcap has 2\n") +
           two_stream_list},
      {"an SSRC on another port",
       {"-i", "two.pcap", "--ssrc", "0x11223344", "--port", "6000"},
       1,
       std::string("rtp2profile: the stream of SSRC 0x11223344 is not on "
                   "port 6000\n") +
           two_stream_list},
      {"an SSRC of two streams on other ports",
       {"-i", "twins.pcap", "--ssrc", "0x11223344", "--port", "7000"},
       1,
       std::string("rtp2profile: the 2 streams of SSRC 0x11223344 are not "
                   "on port 7000\n") +
           twins_list},
      {"no stream on the port",
       {"-i", "two.pcap", "--port", "7000"},
       1,
       std::string("rtp2profile: no stream to or from port 7000 in "
                   "two.pcap\n") +
           two_stream_list},
      {"the sent capture lacks one packet",
       {"-i", "call.pcap", "--sent", "gap.pcap"},
       1,
       "rtp2profile: the sent capture gap.pcap lacks the packet of sequence "
       "number 65535, which was received\n"},
      {"the sent capture lacks two packets",
       {"-i", "call.pcap", "--sent", "gaps.pcap"},
       1,
       "rtp2profile: the sent capture gaps.pcap lacks 2 packets that were "
       "received, the first of sequence number 65535\n"},
      {"a link type not read",
       {"-i", "wifi.pcap"},
       1,
       "rtp2profile: wifi.pcap has link type 105 (IEEE802_11), which "
       "rtp2profile does not "
       "read\n"},
      {"two link types", {"-i", "two.pcapng"}, 253, two_interfaces_error},
      {"two captures joined",
       {"-i", "joined.pcap"},
       253,
       "rtp2profile: unable to read joined.pcap at frame 10: invalid packet "
       "capture length 1700000000, bigger than snaplen of 65535\n"},
      {"no capture",
       {"-i", "notes.txt"},
       253,
       "rtp2profile: notes.txt is no pcap or pcapng capture (unknown file "
       "format)\n"},
      {"no file",
       {"-i", "none.pcap"},
       254,
       "rtp2profile: unable to open none.pcap: No such file or directory\n"},
      {"a folder",
       {"-i", "."},
       254,
       "rtp2profile: unable to open .: Is a directory\n"},
      {"the profile is the capture",
       {"-i", "call.pcap", "-o", "call.pcap"},
       254,
       "rtp2profile: output file call.pcap is a capture it reads\n"},
      {"the profile is the sent capture",
       {"-i", "call.pcap", "--sent", "late.pcap", "-o", "late.pcap"},
       254,
       "rtp2profile: output file late.pcap is a capture it reads\n"},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::FILE* old =
        std::fopen((folder_ / "profile.txt").string().c_str(), "wb");
    std::fputs("old\n", old);
    std::fclose(old);
    std::vector<std::string> args = c.args;
    if (std::find(args.begin(), args.end(), "-o") == args.end()) {
      args.insert(args.end(), {"-o", "profile.txt"});
    }
    const process_result result = run(args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.error, native_text(c.error));
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(file("profile.txt"), "old\n");
  }
}

TEST_F(Rtp2profile, TakesTheClockRateGiven) {
  rtp_fields dynamic;
  dynamic.payload_type = 96;
  write(
      "dynamic.pcap",
      stream_frames(regular_stream(1, 0, 4, start_ns, {0, 1, 2, 3}), dynamic));
  // The capture's payload type has no rate of its own, so the given one is what turns 160 ticks
  // into 20 ms. With it the delays come out as they were put in, 0 to 3 ms.
  const process_result result =
      run({"-i", "dynamic.pcap", "-o", "profile.txt", "--clock-rate", "8000"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(file("profile.txt"), "0\n1\n2\n3\n");
}

TEST_F(Rtp2profile, WarnsOfTimestampsALittleOffTheClockRate) {
  // 20 s whose timestamps run 0.08 % fast against the arrivals: past the
  // 0.05 % a warning waits for, within the 0.1 % of a sender's clock.
  std::vector<stream_step> steps = regular_stream(1, 0, 1000, start_ns);
  for (stream_step& step : steps) {
    step.arrival_ns = start_ns + (step.arrival_ns - start_ns) / 10000 * 9992;
  }
  write("fast.pcap", stream_frames(steps));
  const process_result result = run({"-i", "fast.pcap", "-o", "profile.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(
      result.error,
      native_text(
          "rtp2profile: warning: the timestamps advance at 8006.4 Hz, 0.080 "
          "% above the clock rate of 8000 Hz, against the arrivals: clock "
          "skew (--deskew removes it), a queue filling up, or a wrong clock "
          "rate\n"));
  EXPECT_EQ(run({"-i", "fast.pcap", "--deskew"}).error, "");
  // Within 0.05 %, as the shipped call's 423 ppm: no word.
  for (stream_step& step : steps) {
    step.arrival_ns =
        start_ns + (step.arrival_ns - start_ns) / 9992 * 10000 / 10000 * 9996;
  }
  write("close.pcap", stream_frames(steps));
  EXPECT_EQ(run({"-i", "close.pcap"}).error, "");
}

// A clip of seconds of 20 ms packets at 8000 Hz, each 0 to 90 ms late
// in a fixed pattern: a mean jitter of about 30 ms.
std::vector<test_frame> jittery_clip(int seconds) {
  std::vector<int> delays;
  for (int k = 0; k < seconds * 50; ++k) delays.push_back(k * 37 % 91);
  return stream_frames(regular_stream(1, 0, seconds * 50, start_ns, delays));
}

// The clock rate given wrong by 0.05 %, 0.5 %, 2 % and 6 %, on clips of 4,
// 8, 20 and 60 s: the evidence of the clip, its length against its
// jitter, decides whether the rate's error is worth a word; past 0.1 % it
// is a wrong clock rate, never skew, and past 5 % it refuses the run.
TEST_F(Rtp2profile, JudgesTheClockRateByTheEvidenceOfTheStream) {
  for (const int seconds : {4, 8, 20, 60}) {
    write(("clip-" + std::to_string(seconds) + ".pcap").c_str(),
          jittery_clip(seconds));
  }
  struct rate_case {
    int seconds;
    const char* clock_rate;
    int status;
    std::string error;           // without --deskew
    std::string deskewed_error;  // with it
  };
  // The warning of timestamps at 8000 Hz against clock_rate, off as said,
  // with the skew --deskew took out.
  const auto wrong = [](const char* off, const char* clock_rate,
                        const char* skew_ppm) {
    const std::string start =
        std::string(
            "rtp2profile: warning: the timestamps advance at 8000.0 "
            "Hz, ") +
        off + " below the clock rate of " + clock_rate +
        " Hz, against the arrivals: a wrong clock rate, not clock skew, which "
        "stays within 0.1 %";
    const std::string end = ": they suggest 8000 Hz (give --clock-rate 8000)\n";
    return std::vector<std::string>{
        start + end, start + " (--deskew took it out as a skew of " + skew_ppm +
                         " ppm)" + end};
  };
  const std::vector<std::string> half = wrong("0.498 %", "8040", "5000.0");
  const std::vector<std::string> two = wrong("2.0 %", "8160", "20000.0");
  const std::string refused =
      "rtp2profile: the timestamps advance at 8000.0 Hz, 5.7 % below the "
      "clock rate of 8480 Hz, against the arrivals: they suggest 8000 Hz "
      "(give --clock-rate 8000)\n";
  const rate_case cases[] = {
      {4, "8004", 0, "", ""},
      {8, "8004", 0, "", ""},
      {20, "8004", 0, "", ""},
      {60, "8004", 0, "", ""},
      {4, "8040", 0, "", ""},
      {8, "8040", 0, "", ""},
      {20, "8040", 0, half[0], half[1]},
      {60, "8040", 0, half[0], half[1]},
      {4, "8160", 0, two[0], two[1]},
      {8, "8160", 0, two[0], two[1]},
      {20, "8160", 0, two[0], two[1]},
      {60, "8160", 0, two[0], two[1]},
      {4, "8480", 1, refused, refused},
      {8, "8480", 1, refused, refused},
      {20, "8480", 1, refused, refused},
      {60, "8480", 1, refused, refused},
  };
  for (const rate_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.seconds) + " s at " + c.clock_rate);
    const std::string clip = "clip-" + std::to_string(c.seconds) + ".pcap";
    const process_result result =
        run({"-i", clip, "--clock-rate", c.clock_rate});
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.error, native_text(c.error));
    const process_result deskewed =
        run({"-i", clip, "--clock-rate", c.clock_rate, "--deskew"});
    EXPECT_EQ(deskewed.status, c.status);
    EXPECT_EQ(deskewed.error, native_text(c.deskewed_error));
  }
  // The summary calls it no skew, and suggests no --deskew.
  const process_result summary =
      run({"-i", "clip-60.pcap", "--clock-rate", "8160"});
  const size_t skew = summary.output.find("skew:");
  EXPECT_EQ(
      summary.output.substr(skew, summary.output.find('\n', skew) + 1 - skew),
      native_text("skew: 20000.0 ppm, not removed: too much for clock "
                  "skew, the clock rate is wrong\n"));
}

// RTCP multiplexed on the RTP port (RFC 5761): a receiver report on the
// call, sent back on its own ports, is the call's.
TEST_F(Rtp2profile, SummarisesTheReportsOnTheRtpPort) {
  std::vector<test_frame> frames = stream_frames(call_steps());
  rtcp_fields receiver;
  report_fields block;
  // In the units of RTCP: the fraction is in 256ths, so 32 is 0.125, and the jitter in ticks of
  // the stream's clock, so 24 at 8000 Hz is 3 ms.
  block.fraction_lost = 32;
  block.cumulative_lost = 1;
  block.jitter = 24;
  // The block leaves its time of the last sender report unset, so no round trip can be worked out.
  // JSON says null, and the text line ends after the jitter.
  receiver.blocks = {block};
  udp_flow back;
  back.source = "192.0.2.2";
  back.destination = "192.0.2.1";
  back.source_port = 5000;
  back.destination_port = 4000;
  frames.push_back(
      {start_ns + 200000000,
       link_frame(DLT_EN10MB, ip_packet(back, rtcp_compound({receiver})))});
  write("muxed.pcap", frames);
  const process_result result = run({"-i", "muxed.pcap", "--json"});
  EXPECT_EQ(result.status, 0);
  // Searches from the end, since the counts of skipped frames hold an "rtcp" of their own earlier
  // in the object.
  EXPECT_EQ(
      result.output.substr(result.output.rfind("\"rtcp\":")),
      native_text(
          "\"rtcp\":{\"reports\":1,\"fraction_lost\":0.125,"
          "\"cumulative_lost\":1,\"jitter_ms_last\":3,\"jitter_ms_max\":3,"
          "\"round_trip_ms\":null}}\n"));
  const process_result text = run({"-i", "muxed.pcap"});
  EXPECT_NE(text.output.find(
                native_text("\nrtcp: 1 report, fraction lost 0.125, "
                            "cumulative lost 1, jitter last 3.000 ms, max "
                            "3.000 ms\n")),
            std::string::npos);
  // The report came on the RTP ports and was used, but it is no RTP packet, so it also counts
  // among the skipped frames as RTCP.
  EXPECT_NE(text.output.find("1 RTCP"), std::string::npos);
}

// What a run that finds no stream read, as it says it: a profile asked
// fails with status 1, a list that lists nothing says so with status 0.
TEST_F(Rtp2profile, SaysWhatItReadWhereItFindsNoStream) {
  std::vector<test_frame> few =
      stream_frames(regular_stream(1, 0, 2, start_ns));
  udp_flow other;
  other.destination_port = 9999;
  few.push_back({start_ns + 100000000,
                 link_frame(DLT_EN10MB, ip_packet(other, bytes(8, 0x41)))});
  // An IPv4 header of TCP, and nothing after it.
  const bytes tcp = {0x45, 0, 0,   20, 0, 0, 0,   0, 64, 6,
                     0,    0, 192, 0,  2, 1, 192, 0, 2,  2};
  few.push_back({start_ns + 200000000, link_frame(DLT_EN10MB, tcp)});
  write("few.pcap", few);
  write("empty.pcap", {});
  const std::string few_read =
      "no RTP stream in few.pcap: read 4 frames (1 not UDP), 3 UDP datagrams "
      "(1 not RTP), 2 of them RTP-like but in no stream: a stream needs "
      "three packets in sequence\n";
  const refusal_case cases[] = {
      {"a profile of two packets",
       {"-i", "few.pcap", "-o", "p.txt"},
       1,
       "rtp2profile: " + few_read},
      {"a summary of two packets",
       {"-i", "few.pcap", "--json"},
       1,
       "rtp2profile: " + few_read},
      {"every stream of two packets",
       {"-i", "few.pcap", "--all", "-o", "d"},
       1,
       "rtp2profile: " + few_read},
      {"the list of two packets",
       {"-i", "few.pcap", "--list"},
       0,
       "rtp2profile: " + few_read},
      {"the JSON list of two packets",
       {"-i", "few.pcap", "--list", "--json"},
       0,
       "rtp2profile: " + few_read},
      {"the list of an empty capture",
       {"-i", "empty.pcap", "--list"},
       0,
       "rtp2profile: no RTP stream in empty.pcap: read 0 frames, 0 UDP "
       "datagrams, none of them RTP-like\n"},
      {"the list of a port of none",
       {"-i", "call.pcap", "--list", "--port", "1"},
       0,
       "rtp2profile: no stream to or from port 1 in call.pcap\n"},
      {"the list of an SSRC of none",
       {"-i", "call.pcap", "--list", "--ssrc", "7"},
       0,
       "rtp2profile: no stream of SSRC 0x00000007 in call.pcap\n"},
      {"the list of an SSRC on another port",
       {"-i", "call.pcap", "--list", "--ssrc", "0x11223344", "--port", "9"},
       0,
       "rtp2profile: the stream of SSRC 0x11223344 is not on port 9\n"},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.name);
    const process_result result = run(c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.error, native_text(c.error));
    EXPECT_EQ(result.output, "");
  }
  EXPECT_FALSE(exists("p.txt"));
  EXPECT_FALSE(exists("d"));
}

// ffmpeg's RTCP: sender reports without a report block.
TEST_F(Rtp2profile, CountsTheSenderReportsWhereNoReceiverReportNamesTheStream) {
  std::vector<test_frame> frames = stream_frames(call_steps());
  udp_flow control;
  control.source_port = 4001;
  control.destination_port = 5001;
  rtcp_fields sender;
  sender.sender_report = true;
  sender.ssrc = 0x11223344;
  for (int k = 0; k < 3; ++k) {
    frames.push_back(
        {start_ns + 30000000 * (k + 1),
         link_frame(DLT_EN10MB, ip_packet(control, rtcp_compound({sender})))});
  }
  std::stable_sort(frames.begin(), frames.end(),
                   [](const test_frame& left, const test_frame& right) {
                     return left.time_ns < right.time_ns;
                   });
  write("sender.pcap", frames);
  const process_result result = run({"-i", "sender.pcap"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output.substr(result.output.rfind("rtcp:")),
            native_text("rtcp: 3 sender reports of the stream's source, no "
                        "receiver report named the stream\n"));
  // Sender reports of another source only.
  std::vector<test_frame> others = stream_frames(call_steps());
  sender.ssrc = 0x99;
  others.push_back(
      {start_ns + 200000000,
       link_frame(DLT_EN10MB, ip_packet(control, rtcp_compound({sender})))});
  write("other.pcap", others);
  const process_result other = run({"-i", "other.pcap"});
  EXPECT_EQ(other.output.substr(other.output.rfind("rtcp:")),
            native_text("rtcp: no report on the stream\n"));
}

TEST_F(Rtp2profile, ReadsACaptureKilledInsideAPacketWithAWarning) {
  const auto path = folder_ / "call.pcap";
  // Takes 3 bytes off the last record, as when the capturing program is stopped in mid-write. That
  // record is the copy of packet 2, which has no line in the profile, so the profile comes out the
  // same as from the whole file.
  std::filesystem::resize_file(path, std::filesystem::file_size(path) - 3);
  const process_result result = run({"-i", "call.pcap", "-o", "profile.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(
      result.error,
      native_text(
          "rtp2profile: warning: call.pcap ends inside a packet: read up to "
          "its last "
          "whole packet\n"));
  EXPECT_EQ(file("profile.txt"), "3\n0\n5\n-1\n12\n30\n0\n4\n");
}

// The call in a pcapng, with three Simple Packet Blocks among its
// Enhanced Packet Blocks: copies of its second and fifth packets and a
// packet of another stream.  They have no time, and are left out of every
// stream with a warning; the call's profile and figures are those of the
// call alone.
TEST_F(Rtp2profile, LeavesOutTheFramesThatHaveNoTimeStamp) {
  const std::vector<test_frame> call = stream_frames(call_steps());
  rtp_fields other;
  other.ssrc = 0x99;
  std::vector<pcapng_frame> blocks;
  for (size_t i = 0; i < call.size(); ++i) {
    blocks.push_back({0, call[i]});
    if (i == 1 || i == 4) blocks.push_back({0, call[i], true});
  }
  blocks.push_back(
      {0, stream_frames(regular_stream(1, 0, 1, 0), other)[0], true});
  ASSERT_TRUE(
      write_pcapng((folder_ / "call.pcapng").string(), {DLT_EN10MB}, blocks));
  const std::string warning =
      "rtp2profile: warning: call.pcapng has 3 frames without a time stamp "
      "(pcapng Simple Packet Blocks): left out of every stream\n";
  const process_result result = run({"-i", "call.pcapng", "-o", "profile.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.error, native_text(warning));
  std::string summary = call_summary;
  const std::string skipped =
      "0 frames (0 not IP, 0 not UDP, 0 IP fragments, "
      "0 cut short, 0 malformed, 0 RTCP, 0 not RTP)";
  summary.replace(summary.find(skipped), skipped.size(),
                  "3 frames (0 not IP, 0 not UDP, 0 IP fragments, 0 cut short, "
                  "0 malformed, 0 RTCP, 0 not RTP, 3 without a time stamp)");
  EXPECT_EQ(result.output,
            native_text(summary +
                        "to a pattern: profile2pattern -i profile.txt --whole "
                        "-l 3 -o profile.pattern\n"));
  EXPECT_EQ(file("profile.txt"), "3\n0\n5\n-1\n12\n30\n0\n4\n");
  const process_result json = run({"-i", "call.pcapng", "--json"});
  EXPECT_EQ(json.error, native_text(warning));
  EXPECT_NE(json.output.find("{\"frames\":3,\"not_ip\":0,\"not_udp\":0,"
                             "\"ip_fragments\":0,\"cut_short\":0,"
                             "\"malformed\":0,\"rtcp\":0,\"not_rtp\":0,"
                             "\"no_time_stamp\":3,\"no_stream\":0,"),
            std::string::npos);
  const process_result list = run({"-i", "call.pcapng", "--list"});
  EXPECT_EQ(list.error, native_text(warning));
  EXPECT_EQ(list.output, run({"-i", "call.pcap", "--list"}).output);
}

// The call's Ethernet, IPv4 and UDP headers, before its RTP header.
constexpr size_t call_headers = 14 + 20 + 8;
// The RTP header without contributing sources, as in the call. With the 42 bytes before it, 54
// bytes of a frame are just enough to be used and 53 are too few.
constexpr size_t rtp_fixed_header = 12;

TEST_F(Rtp2profile, ReadsAHeadersOnlyCopyAsTheWholeCapture) {
  write("snap.pcap",
        snapped(stream_frames(call_steps()), call_headers + rtp_fixed_header));
  const process_result result = run({"-i", "snap.pcap", "-o", "profile.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.error, "");
  std::string summary = call_summary;
  const std::string skipped_line_end = "far out of sequence\n";
  // The one difference from the summary of the whole capture is a line after the skipped frames.
  // It counts 8 frames, not 7 packets, as the copy was cut as well.
  summary.insert(summary.find(skipped_line_end) + skipped_line_end.size(),
                 "captured short: 8 frames read, 0 cut too short to use\n");
  summary +=
      "to a pattern: profile2pattern -i profile.txt --whole -l 3 -o "
      "profile.pattern\n";
  EXPECT_EQ(result.output, native_text(summary));
  EXPECT_EQ(file("profile.txt"), "3\n0\n5\n-1\n12\n30\n0\n4\n");
  const process_result json = run({"-i", "snap.pcap", "--json"});
  EXPECT_NE(json.output.find("},\"frames_captured_short\":8,\"skew_ppm\""),
            std::string::npos);
}

TEST_F(Rtp2profile, CountsFramesCutInsideTheirRtpHeader) {
  write("snap.pcap", snapped(stream_frames(call_steps()),
                             call_headers + rtp_fixed_header - 1));
  const process_result result = run({"-i", "snap.pcap", "-o", "profile.txt"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.error,
            native_text("rtp2profile: no RTP stream in snap.pcap: read 8 "
                        "frames (8 cut short), 0 UDP datagrams, none of them "
                        "RTP-like\n"));
  EXPECT_FALSE(exists("profile.txt"));
  const process_result list = run({"-i", "snap.pcap", "--list"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.output,
            native_text("captured short: 0 frames read, 8 cut too short to "
                        "use\n"));
}

TEST_F(Rtp2profile, ReadsEditcapsHeadersOnlyCopyOfTheShippedCapture) {
  if (!program_installed("editcap")) {
    GTEST_SKIP() << "editcap is not installed";
  }
  const std::string examples = PROFILE2PATTERN_EXAMPLES;
  // 96 bytes leave room to spare, 54 is the exact size of the headers up to the end of the RTP
  // header, and 53 is one too few. The three cover both sides of the limit with another program's
  // snapped files.
  for (const char* length : {"96", "54", "53"}) {
    SCOPED_TRACE(length);
    const std::string command = std::string("editcap -s ") + length + " " +
                                examples + "/call.pcapng " +
                                (folder_ / "snap.pcapng").string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    const process_result result =
        run({"-i", "snap.pcapng", "-o", "profile.txt"});
    // All 488 frames are too short at this length. The loop must go on from here, because
    // profile.txt is still the one written for 54 bytes and would pass the comparison below.
    if (std::string(length) == "53") {
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(
          run({"-i", "snap.pcapng", "--list"}).output,
          native_text(
              "captured short: 0 frames read, 488 cut too short to use\n"));
      continue;
    }
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(file("profile.txt"),
              file_bytes(examples + "/call.txt").value_or("(missing)"));
    EXPECT_NE(result.output.find(
                  native_text("captured short: 488 frames read, 0 cut too "
                              "short to use\n")),
              std::string::npos);
  }
}

TEST_F(Rtp2profile, TakesTrueDelaysAgainstTheSentCapture) {
  write("sent.pcap", stream_frames(sent_steps()));
  const process_result result = run({"-i", "call.pcap", "--sent", "sent.pcap",
                                     "-o", "profile.txt", "--json"});
  EXPECT_EQ(result.status, 0);
  // Each line is the arrival less the sending time, 3 + 40 = 43 for the first. The smallest delay
  // is now 40 and not 0, as no fastest packet is taken as the reference. Packet 0 is in the sent
  // capture alone and stays -1.
  EXPECT_EQ(file("profile.txt"), "43\n40\n45\n-1\n52\n70\n40\n44\n");
  EXPECT_NE(result.output.find("\"delay_reference\":\"sent capture\""),
            std::string::npos);
}

// The call with a sender report of its source at 10 ms, on the RTCP ports,
// and the receiver's answer to it, held 15.625 ms (1024 / 65536 s) before
// it left: a round trip of round_trip_ms.
std::vector<test_frame> call_with_round_trip(int64_t round_trip_ms) {
  constexpr int64_t ms = 1000000;
  constexpr uint64_t ntp = 0xe5a1b2c3d4e5f607u;
  std::vector<test_frame> frames = stream_frames(call_steps());
  udp_flow there;
  there.source_port = 4001;
  there.destination_port = 5001;
  udp_flow back;
  back.source = "192.0.2.2";
  back.destination = "192.0.2.1";
  back.source_port = 5001;
  back.destination_port = 4001;
  rtcp_fields sender;
  sender.sender_report = true;
  sender.ssrc = 0x11223344;
  sender.ntp_timestamp = ntp;
  rtcp_fields receiver;
  report_fields block;
  block.last_sr = static_cast<uint32_t>(ntp >> 16);
  block.delay_since_last_sr = 1024;
  receiver.blocks = {block};
  frames.push_back(
      {start_ns + 10 * ms,
       link_frame(DLT_EN10MB, ip_packet(there, rtcp_compound({sender})))});
  frames.push_back(
      {start_ns + (10 + round_trip_ms) * ms + 15625000,
       link_frame(DLT_EN10MB, ip_packet(back, rtcp_compound({receiver})))});
  std::stable_sort(frames.begin(), frames.end(),
                   [](const test_frame& left, const test_frame& right) {
                     return left.time_ns < right.time_ns;
                   });
  return frames;
}

// The summary's lines from the converter's on.
std::string from_converter_line(const std::string& output) {
  const size_t start = output.find("to a pattern:");
  return start == std::string::npos ? output : output.substr(start);
}

TEST_F(Rtp2profile, SuggestsTheNetworksOwnDelayToTheConverter) {
  write("sent.pcap", stream_frames(sent_steps()));
  write("near.pcap", call_with_round_trip(42));
  write("far.pcap", call_with_round_trip(2402));
  struct suggestion_case {
    const char* name;
    std::vector<std::string> args;
    std::string lines;
  };
  const suggestion_case cases[] = {
      {"no RTCP, no sent capture",
       {"-i", "call.pcap", "-o", "call.txt"},
       "to a pattern: profile2pattern -i call.txt --whole -l 3 -o "
       "call.pattern\n"},
      {"half the RTCP round trip",
       {"-i", "near.pcap", "-o", "call.txt"},
       "rtcp: 1 report, fraction lost 0.000, cumulative lost 0, jitter last "
       "0.000 ms, max 0.000 ms, round trip 42.000 ms\n"
       "to a pattern: profile2pattern -i call.txt --whole -l 3 --extra-delay "
       "21 -o call.pattern\n"
       "extra delay: 21 ms, half the RTCP round trip of 42.000 ms, which the "
       "delays from the fastest packet leave out\n"},
      {"half the RTCP round trip, the skew taken out",
       {"-i", "near.pcap", "--deskew", "-o", "call.txt"},
       "rtcp: 1 report, fraction lost 0.000, cumulative lost 0, jitter last "
       "0.000 ms, max 0.000 ms, round trip 42.000 ms\n"
       "to a pattern: profile2pattern -i call.txt --whole -l 3 --extra-delay "
       "21 -o call.pattern\n"
       "extra delay: 21 ms, half the RTCP round trip of 42.000 ms, which the "
       "delays from the skew line leave out\n"},
      {"a round trip past what the converter takes",
       {"-i", "far.pcap", "-o", "call.txt"},
       "rtcp: 1 report, fraction lost 0.000, cumulative lost 0, jitter last "
       "0.000 ms, max 0.000 ms, round trip 2402.000 ms\n"
       "to a pattern: profile2pattern -i call.txt --whole -l 3 -o "
       "call.pattern\n"
       "extra delay: none, half the RTCP round trip of 2402.000 ms is more "
       "than --extra-delay takes\n"},
      {"true delays, the round trip aside",
       {"-i", "near.pcap", "--sent", "sent.pcap", "-o", "call.txt"},
       "rtcp: 1 report, fraction lost 0.000, cumulative lost 0, jitter last "
       "0.000 ms, max 0.000 ms, round trip 42.000 ms\n"
       "to a pattern: profile2pattern -i call.txt --whole -l 3 -o "
       "call.pattern\n"
       "extra delay: none, the true delays hold the network's own (the "
       "least is 40 ms)\n"},
  };
  for (const suggestion_case& c : cases) {
    SCOPED_TRACE(c.name);
    const process_result result = run(c.args);
    EXPECT_EQ(result.status, 0) << result.error;
    const size_t rtcp_line = result.output.rfind("rtcp:");
    EXPECT_EQ(c.args[1] == "call.pcap" ? from_converter_line(result.output)
                                       : result.output.substr(rtcp_line),
              native_text(c.lines));
  }
}

// A queue filling up: each packet 1.2 ms later than the one before, so that
// the arrivals advance 5.7 % slower than the timestamps over 3 s.  The
// sender's capture, on time, says the rate is right.
TEST_F(Rtp2profile, ChecksTheRateAgainstTheSentCapturesTimes) {
  std::vector<int> growing;
  for (int i = 0; i < 150; ++i) growing.push_back(i * 6 / 5);
  write("queued.pcap",
        stream_frames(regular_stream(1, 0, 150, start_ns + 40000000, growing)));
  write("sent.pcap", stream_frames(regular_stream(1, 0, 150, start_ns)));
  const process_result alone = run({"-i", "queued.pcap"});
  EXPECT_EQ(alone.status, 1);
  EXPECT_EQ(alone.error,
            native_text("rtp2profile: the timestamps advance at 7547.2 Hz, "
                        "5.7 % below the clock rate of 8000 Hz, against the "
                        "arrivals: they suggest 8000 Hz (give --clock-rate "
                        "8000)\n"));
  const process_result sent =
      run({"-i", "queued.pcap", "--sent", "sent.pcap", "-o", "profile.txt"});
  EXPECT_EQ(sent.status, 0);
  EXPECT_EQ(sent.error, "");
  std::string expected;
  for (const int delay : growing) expected += std::to_string(40 + delay) + "\n";
  EXPECT_EQ(file("profile.txt"), expected);
}

// Both legs of a relay in one capture: the sender's to the relay's port
// 43112, and the relay's on to the receiver's port 43132, 40 ms on.
std::vector<test_frame> relay_legs() {
  udp_flow in;
  in.destination = "192.0.2.9";
  in.destination_port = 43112;
  udp_flow out;
  out.source = "192.0.2.9";
  out.source_port = 43000;
  out.destination_port = 43132;
  std::vector<stream_step> relayed =
      regular_stream(1, 0, 8, start_ns + 40000000, {0, 3, 0, 7, 1, 0, 0, 2});
  // The third packet is lost at the relay, so it is on the first leg and absent from the second:
  // the profile must show -1 for it.
  relayed.erase(relayed.begin() + 2);
  std::vector<test_frame> frames =
      stream_frames(regular_stream(1, 0, 8, start_ns), {}, in);
  const std::vector<test_frame> second = stream_frames(relayed, {}, out);
  frames.insert(frames.end(), second.begin(), second.end());
  // Interleaves the legs by time, as one capture at the relay would hold them. Times can tie, as
  // the first relayed packet leaves at 40 ms just when the third arrives; a stable sort then puts
  // the first leg's frame before the other, the same way in each run.
  std::stable_sort(frames.begin(), frames.end(),
                   [](const test_frame& left, const test_frame& right) {
                     return left.time_ns < right.time_ns;
                   });
  return frames;
}

TEST_F(Rtp2profile, TakesTheSentLegFromTheReceivedCaptureItself) {
  write("both.pcap", relay_legs());
  // Both legs carry the same SSRC and sequence numbers. In the first run the received stream
  // itself is ruled out as its own sent leg, which leaves one candidate, so --sent-port is not
  // needed; the second names that candidate and must give the same delays.
  const std::vector<std::string> runs[] = {
      {"-i", "both.pcap", "--port", "43132", "--sent", "both.pcap"},
      {"-i", "both.pcap", "--port", "43132", "--sent", "both.pcap",
       "--sent-port", "43112"},
  };
  for (const std::vector<std::string>& args : runs) {
    std::vector<std::string> with_profile = args;
    with_profile.insert(with_profile.end(), {"-o", "profile.txt"});
    const process_result result = run(with_profile);
    EXPECT_EQ(result.status, 0) << result.error;
    // The 40 ms between the legs plus each delay given in relay_legs: 40 + 3 = 43 for the second
    // packet, 40 + 7 = 47 for the fourth.
    EXPECT_EQ(file("profile.txt"), "40\n43\n-1\n47\n41\n40\n40\n42\n");
  }
  // A third stream of the same SSRC, in a file of its own. As the sent capture is now another file
  // than the received one, none of its streams is ruled out, and the message lists three, the
  // relayed leg among them.
  std::vector<test_frame> three = relay_legs();
  udp_flow again;
  again.destination_port = 43112;
  again.source_port = 4400;
  const std::vector<test_frame> third =
      stream_frames(regular_stream(1, 0, 8, start_ns), {}, again);
  three.insert(three.end(), third.begin(), third.end());
  write("three.pcap", three);
  const refusal_case cases[] = {
      {"several candidates",
       {"-i", "both.pcap", "--port", "43132", "--sent", "three.pcap"},
       1,
       "rtp2profile: the sent capture three.pcap holds 3 streams of SSRC "
       "0x11223344: choose one with --sent-port (192.0.2.1:4000 -> "
       "192.0.2.9:43112, 192.0.2.9:43000 -> 192.0.2.2:43132, 192.0.2.1:4400 "
       "-> 192.0.2.2:43112)\n"},
      {"no stream on the sent port",
       {"-i", "both.pcap", "--port", "43132", "--sent", "both.pcap",
        "--sent-port", "7"},
       1,
       "rtp2profile: the sent capture both.pcap holds no stream of SSRC "
       "0x11223344 on port 7\n"},
      {"no sent capture",
       {"-i", "both.pcap", "--port", "43132", "--sent-port", "7"},
       255,
       "rtp2profile: --sent-port chooses the stream of the sent capture: "
       "give --sent\n"},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.name);
    const process_result result = run(c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.error, native_text(c.error));
  }
}

TEST_F(Rtp2profile, RemovesTheSkewWhenAsked) {
  // The receiver's clock runs 100 ppm fast over 5000 packets, 100 s.
  std::vector<stream_step> steps = regular_stream(1, 0, 5000, start_ns);
  for (stream_step& step : steps) {
    // Adds a ten-thousandth of the time since the start, 100 ppm: nothing for the first packet and
    // 9.998 ms for the last, at 99.98 s. The summary rounds this drift to 10.0 ms.
    step.arrival_ns += (step.arrival_ns - start_ns) / 10000;
  }
  write("skewed.pcap", stream_frames(steps));
  // Cuts the skew line out with its line end, so the comparison with native_text covers the end of
  // the line too.
  const auto skew_line = [](const std::string& output) {
    const size_t start = output.rfind("skew:");
    return output.substr(start, output.find('\n', start) + 1 - start);
  };
  const process_result plain = run({"-i", "skewed.pcap"});
  EXPECT_EQ(
      skew_line(plain.output),
      native_text(
          "skew: 100.0 ppm, not removed (it drifts 10.0 ms over the stream: "
          "--deskew removes it)\n"));
  const process_result deskewed =
      run({"-i", "skewed.pcap", "--deskew", "-o", "profile.txt"});
  EXPECT_EQ(skew_line(deskewed.output),
            native_text("skew: 100.0 ppm, removed\n"));
  // The stream has no delay other than the drift. Once that is removed, each of the 5000 packets
  // must land on exactly 0, which a slope slightly off would not give towards the end.
  std::string flat;
  for (size_t i = 0; i < steps.size(); ++i) flat += "0\n";
  EXPECT_EQ(file("profile.txt"), flat);
}

// The summary names what the delays count from, in the text and the JSON.
TEST_F(Rtp2profile, NamesTheReferenceOfTheDelays) {
  write("sent.pcap", stream_frames(sent_steps()));
  const struct {
    std::vector<std::string> args;
    std::string text_end;
    std::string json_reference;
  } cases[] = {
      {{"-i", "call.pcap"}, "from the fastest packet\n", "fastest packet"},
      {{"-i", "call.pcap", "--min-delay", "3"},
       "from the fastest packet\n",
       "fastest packet"},
      {{"-i", "call.pcap", "--deskew"}, "from the skew line\n", "skew line"},
      {{"-i", "call.pcap", "--sent", "sent.pcap"},
       "from the sent capture\n",
       "sent capture"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json_reference);
    const process_result text = run(c.args);
    EXPECT_EQ(text.status, 0) << text.error;
    const size_t delay = text.output.find("delay: min");
    const size_t end = text.output.find('\n', delay) + 1;
    EXPECT_EQ(text.output.substr(end - native_text(c.text_end).size(),
                                 native_text(c.text_end).size()),
              native_text(c.text_end));
    std::vector<std::string> json_args = c.args;
    json_args.push_back("--json");
    const process_result json = run(json_args);
    EXPECT_NE(
        json.output.find("\"delay_reference\":\"" + c.json_reference + "\","),
        std::string::npos)
        << json.output;
  }
}

TEST_F(Rtp2profile, ReadsACaptureFromStandardInputAsFromAFile) {
#if defined(_WIN32)
  GTEST_SKIP() << "the tests start no Windows program on a pipe";
#else
  const std::string capture = file("call.pcap");
  const std::vector<std::vector<std::string> > runs = {
      {"-o", "profile.txt"}, {"--list"}, {"--json"}};
  for (const std::vector<std::string>& options : runs) {
    SCOPED_TRACE(options.front());
    std::vector<std::string> from_file = {"-i", "call.pcap"};
    from_file.insert(from_file.end(), options.begin(), options.end());
    const process_result file_run = run(from_file);
    const std::string file_profile = file("profile.txt");
    // Without this the piped run could leave the file's profile in place and still pass. For the
    // options without -o there is no file either time, and both reads give the placeholder.
    std::filesystem::remove(folder_ / "profile.txt");
    std::vector<std::string> from_pipe = {"-i", "-"};
    from_pipe.insert(from_pipe.end(), options.begin(), options.end());
    program_run piped{from_pipe, folder_};
    piped.piped_input = capture;
    const process_result pipe_run = run_program(tool, piped);
    EXPECT_EQ(pipe_run.status, file_run.status);
    EXPECT_EQ(pipe_run.output, file_run.output);
    EXPECT_EQ(pipe_run.error, file_run.error);
    EXPECT_EQ(file("profile.txt"), file_profile);
    // The next options may write no profile, and a leftover from this round would then be taken
    // for theirs.
    std::filesystem::remove(folder_ / "profile.txt");
  }
  program_run empty{{"-i", "-"}, folder_};
  empty.piped_input = "";
  const process_result nothing = run_program(tool, empty);
  // An empty pipe has not even a file header, so it is answered like a text file, with status 253,
  // and the message calls the input by name instead of "-". Only the first 48 characters are
  // compared, leaving out the reason that may follow.
  EXPECT_EQ(nothing.status, 253);
  EXPECT_EQ(nothing.error.substr(0, 48),
            "rtp2profile: standard input is no pcap or pcapng");
#endif
}

TEST_F(Rtp2profile, GivesTheShippedProfileOfTheShippedCapture) {
  const std::string examples = PROFILE2PATTERN_EXAMPLES;
  const process_result result =
      run({"-i", examples + "/call.pcapng", "-o", "call.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output,
            native_text(
                file_bytes(examples + "/call.summary").value_or("(missing)")));
  EXPECT_EQ(file("call.txt"),
            file_bytes(examples + "/call.txt").value_or("(missing)"));
}

// Has no status, unlike refusal_case, because a bad command line ends with 255 in each of these
// cases.
struct usage_case {
  const char* name;
  std::vector<std::string> args;
  const char* error;
};

TEST_F(Rtp2profile, AnswersABadCommandLineWithTheHelpText) {
  const process_result help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  const std::string help_start = native_text("\nTurn the RTP stream of a pcap");
  EXPECT_EQ(help.output.substr(0, help_start.size()), help_start);
  EXPECT_EQ(run({"-?"}).output, help.output);
  EXPECT_EQ(run({"--version"}).output, native_text(std::string("rtp2profile ") +
                                                   RTP2PROFILE_VERSION + "\n"));
  const usage_case cases[] = {
      {"no capture", {}, "rtp2profile: no capture: give it with -i\n"},
      {"a bad port",
       {"-i", "call.pcap", "--port", "65536"},
       "rtp2profile: bad value for --port: 65536\n"},
      {"a bad SSRC",
       {"-i", "call.pcap", "--ssrc", "0x"},
       "rtp2profile: bad value for --ssrc: 0x\n"},
      {"a minimum delay past the range",
       {"-i", "call.pcap", "--min-delay", "2000"},
       "rtp2profile: bad value for --min-delay: 2000\n"},
      {"a clock rate of 0",
       {"-i", "call.pcap", "--clock-rate", "0"},
       "rtp2profile: bad value for --clock-rate: 0\n"},
      {"a payload type past 127",
       {"-i", "call.pcap", "--clock-rate", "128=8000"},
       "rtp2profile: bad value for --clock-rate: 128=8000\n"},
      {"a payload type's rate of 0",
       {"-i", "call.pcap", "--clock-rate", "96=0"},
       "rtp2profile: bad value for --clock-rate: 96=0\n"},
      {"no payload type",
       {"-i", "call.pcap", "--clock-rate", "=8000"},
       "rtp2profile: bad value for --clock-rate: =8000\n"},
      {"two equals signs",
       {"-i", "call.pcap", "--clock-rate", "96=8000=1"},
       "rtp2profile: bad value for --clock-rate: 96=8000=1\n"},
      {"an unknown option",
       {"-i", "call.pcap", "--fast"},
       "rtp2profile: bad option, or one without its value: --fast\n"},
      {"no value",
       {"-i"},
       "rtp2profile: bad option, or one without its value: -i\n"},
      {"a word too many",
       {"-i", "call.pcap", "extra"},
       "rtp2profile: unexpected argument: extra\n"},
      {"list with a profile",
       {"-i", "call.pcap", "--list", "-o", "p"},
       "rtp2profile: --list writes no profile: leave out -o\n"},
      {"sent with deskew",
       {"-i", "call.pcap", "--sent", "s", "--deskew"},
       "rtp2profile: --sent and --deskew exclude each other: the sent capture "
       "is on the "
       "same clock\n"},
      {"list with a packet table",
       {"-i", "call.pcap", "--list", "--packets", "p"},
       "rtp2profile: --list writes no packet table: leave out --packets\n"},
      {"one file for the profile and the table",
       {"-i", "call.pcap", "-o", "p", "--packets", "p"},
       "rtp2profile: -o and --packets name one file: give each its own\n"},
      {"an SSRC and a stream",
       {"-i", "call.pcap", "--ssrc", "1", "--stream", "1"},
       "rtp2profile: --ssrc and --stream exclude each other: choose by one\n"},
      {"sent with a minimum delay",
       {"-i", "call.pcap", "--sent", "s", "--min-delay", "5"},
       "rtp2profile: --min-delay does not apply with --sent: its delays are "
       "true ones\n"},
      {"the sent capture on standard input",
       {"-i", "call.pcap", "--sent", "-"},
       "rtp2profile: --sent - would read standard input: give the sent "
       "capture as a file\n"},
      {"deskew with a minimum delay",
       {"-i", "call.pcap", "--deskew", "--min-delay", "3"},
       "rtp2profile: --deskew and --min-delay exclude each other: "
       "--min-delay adds to delays from the fastest packet, --deskew takes "
       "them from the skew line\n"},
      {"list with every stream and a folder",
       {"-i", "call.pcap", "--all", "--list", "-o", "x"},
       "rtp2profile: --list writes nothing but the list: leave out -o and "
       "--all\n"},
      {"list with a profile, a table and every stream",
       {"-i", "call.pcap", "--list", "--all", "--packets", "t", "-o", "p"},
       "rtp2profile: --list writes nothing but the list: leave out -o, "
       "--packets and --all\n"},
      {"every stream, one stream and its table, no folder",
       {"-i", "call.pcap", "--all", "--stream", "1", "--packets", "t"},
       "rtp2profile: --all writes a profile per stream: give their folder "
       "with -o; --all takes every stream: leave out --stream; --packets "
       "writes the table of one stream: leave out --all\n"},
      {"no capture, and a sent capture that cannot be",
       {"--sent", "-", "--deskew", "--ssrc", "1", "--stream", "2"},
       "rtp2profile: no capture: give it with -i; --ssrc and --stream "
       "exclude each other: choose by one; --sent and --deskew exclude each "
       "other: the sent capture is on the same clock; --sent - would read "
       "standard input: give the sent capture as a file\n"},
  };
  for (const usage_case& c : cases) {
    SCOPED_TRACE(c.name);
    const process_result result = run(c.args);
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.error, native_text(c.error));
    EXPECT_EQ(result.output, help.output);
    // Asked for JSON, standard output holds JSON or nothing.
    std::vector<std::string> json_args = c.args;
    json_args.insert(json_args.begin(), "--js");
    const process_result json = run(json_args);
    EXPECT_EQ(json.status, 255);
    EXPECT_EQ(json.error, native_text(c.error) + help.output);
    EXPECT_EQ(json.output, "");
  }
}

TEST_F(Rtp2profile, NamesALongPathWhole) {
  std::string path;
  // 400 characters, so a message put together in a small fixed buffer would come out cut. The path
  // is checked for an input and then for an output file.
  for (int k = 0; k < 40; ++k) path += "long-name/";
  const process_result result = run({"-i", path + "call.pcap"});
  EXPECT_EQ(result.status, 254);
  EXPECT_EQ(result.error,
            native_text("rtp2profile: unable to open " + path +
                        "call.pcap: No such file or directory\n"));
  const process_result folder = run({"-i", "call.pcap", "-o", path + "p"});
  EXPECT_EQ(folder.status, 254);
  EXPECT_EQ(folder.error, native_text("rtp2profile: unable to open " + path +
                                      "p: No such file or directory\n"));
}

TEST_F(Rtp2profile, ReportsAFailedWriteOfStandardOutput) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no full device";
#else
  const process_result full = run({"-i", "call.pcap"}, true);
  // The run itself succeeds up to the printing, so this status shows that the tool checks whether
  // its output was really written. A script would otherwise take a truncated summary for a good
  // one.
  EXPECT_EQ(full.status, 252);
  EXPECT_EQ(full.error,
            native_text("rtp2profile: unable to write standard output\n"));
#endif
}

TEST_F(Rtp2profile, ReportsAProfileItCannotMake) {
  const process_result no_folder =
      run({"-i", "call.pcap", "-o", "missing/profile.txt"});
  EXPECT_EQ(no_folder.status, 254);
  EXPECT_EQ(
      no_folder.error,
      native_text(
          "rtp2profile: unable to open missing/profile.txt: No such file or "
          "directory\n"));
  // The capture was read before or after the failure, but in either case no partly written file
  // may stay in the folder.
  EXPECT_EQ(names(), std::vector<std::string>{"call.pcap"});
  const process_result no_table_folder = run(
      {"-i", "call.pcap", "-o", "profile.txt", "--packets", "missing/p.tsv"});
  EXPECT_EQ(no_table_folder.status, 254);
  EXPECT_EQ(
      no_table_folder.error,
      native_text("rtp2profile: unable to open missing/p.tsv: No such file or "
                  "directory\n"));
  // The profile could have been written, but the table could not be opened, and the folder shows
  // no profile either: the two outputs come together or not at all.
  EXPECT_EQ(names(), std::vector<std::string>{"call.pcap"});
  // The packet table is held to the same rule as the profile: it may not overwrite a capture that
  // the run reads.
  const process_result table_on_capture =
      run({"-i", "call.pcap", "--packets", "call.pcap"});
  EXPECT_EQ(table_on_capture.status, 254);
  EXPECT_EQ(table_on_capture.error,
            native_text(
                "rtp2profile: output file call.pcap is a capture it reads\n"));
}

}  // namespace
}  // namespace profile2pattern
