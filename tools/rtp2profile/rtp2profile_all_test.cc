// rtp2profile --all as a process: every stream's profile in one run, each
// the one a run of its own gives, and the streams that give none named.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "capture_support/capture_writer.h"
#include "support/native_text.h"
#include "support/process_runner.h"
#include "support/temp_file.h"

namespace profile2pattern {
namespace {

// The tests start the tool as a program and judge it by its exit status, its two output streams
// and the files it leaves.
const program tool = {
    RTP2PROFILE_TOOL, "rtp2profile", {RTP2PROFILE_TOOL_EMULATOR}};
// 1.7 billion seconds in nanoseconds, which needs 64 bits. The streams start a few microseconds
// apart from here, and a negative shift still leaves a valid time.
constexpr int64_t start_ns = 1700000000000000000;

// Only the source port differs between flows, so --port with that number picks one stream. The
// expected texts show the ends the other fields default to, such as destination port 5000.
udp_flow flow_from(uint16_t port) {
  udp_flow flow;
  flow.source_port = port;
  return flow;
}

// Sets the two fields the tests tell streams apart by; the payload type also decides whether the
// tool knows the clock rate.
rtp_fields fields_of(uint32_t ssrc, uint8_t payload_type) {
  rtp_fields fields;
  fields.ssrc = ssrc;
  fields.payload_type = payload_type;
  return fields;
}

// Three streams and noise between them, numbered by their first packets:
// PCMA with a skew of 500 ppm, a dynamic payload type no SDP describes, and
// PCMU across the sequence wrap with a loss and a late packet; then a UDP
// datagram that is no RTP.
std::vector<test_frame> three_streams(int64_t shift_ns = 0) {
  // The sequence numbers start at 65530 and pass 65535 after six packets; the timestamp starts 296
  // below 2^32. The first packet is delayed by 3 ms, so this flow is seen last of the three and
  // becomes stream 3, though it is built first.
  std::vector<stream_step> first = regular_stream(
      65530, 4294967000u, 30, start_ns + shift_ns,
      {3, 0, 5, 0, 12, 30, 0, 4, 1, 0, 2, 9, 0, 0, 1, 3, 0, 0, 2, 0});
  // Takes out the packet of sequence number 65533, which makes the loss.
  first.erase(first.begin() + 3);
  std::swap(first[6], first[7]);
  std::vector<stream_step> second =
      regular_stream(100, 0, 40, start_ns + shift_ns + 1000, {0, 2, 1, 4});
  for (size_t i = 0; i < second.size(); ++i) {
    // Packet i arrives i * 10 microseconds later than planned, so the last, i = 39, is 390
    // microseconds late. Over packets 20 ms apart that is the skew of 500 ppm.
    second[i].arrival_ns += static_cast<int64_t>(i) * 10000;
  }
  std::vector<test_frame> frames =
      stream_frames(first, fields_of(0x11223344, 0), flow_from(4000));
  // Their start offsets of 1000 and 2000 ns decide the numbers: the flow from port 6000 is stream
  // 1, the one from port 7000 stream 2.
  for (const auto& more :
       {stream_frames(second, fields_of(0xcafe, 8), flow_from(6000)),
        stream_frames(regular_stream(7, 0, 20, start_ns + shift_ns + 2000),
                      fields_of(0xd1, 96), flow_from(7000))}) {
    frames.insert(frames.end(), more.begin(), more.end());
  }
  // The top two bits of 0xff give version 3, while RTP has version 2, so twelve bytes are long
  // enough for an RTP header yet are not one.
  frames.push_back(
      {start_ns + shift_ns + 5000,
       link_frame(DLT_EN10MB, ip_packet(flow_from(9999), bytes(12, 0xff)))});
  // The flows were added one after another; sorting by time mixes them as on a wire, and the first
  // packets then set the stream numbers. The stable sort keeps the result fixed where times are
  // equal.
  std::stable_sort(frames.begin(), frames.end(),
                   [](const test_frame& left, const test_frame& right) {
                     return left.time_ns < right.time_ns;
                   });
  return frames;
}

// Gives each test a folder of its own with three.pcap in it. The tool is run with that folder, so
// the tests can use short relative paths that also appear in its messages.
class Rtp2profileAll : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = make_temporary_folder();
    ASSERT_TRUE(write_capture((folder_ / "three.pcap").string(), DLT_EN10MB,
                              three_streams()));
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  process_result run(const std::vector<std::string>& args) {
    return run_program(tool, {args, folder_});
  }
  // A file that cannot be read gives a text no profile has, so a comparison fails with a clear
  // message.
  std::string file(const std::string& name) {
    return file_bytes(folder_ / name).value_or("(missing)");
  }
  // Sorted because a directory is listed in no set order. The order is that of text, so stream-10
  // would come before stream-2. The folder has to exist, or the iterator throws.
  std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry :
         std::filesystem::directory_iterator(folder_ / folder)) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }
  // A run of one stream into the profile --all gives it, with options.
  process_result run_one(int stream, const std::vector<std::string>& options,
                         const std::string& profile) {
    std::vector<std::string> args = {
        "-i", "three.pcap", "--stream", std::to_string(stream), "-o", profile};
    args.insert(args.end(), options.begin(), options.end());
    return run(args);
  }

  std::filesystem::path folder_;
};

// The refusal of stream 2 when no rate is given for payload type 96. The same words must appear on
// standard error, in the summary and in the JSON.
const char* const no_rate =
    "payload type 96 has no fixed clock rate: the timestamps suggest 8000 Hz "
    "(give --clock-rate 8000)";

// Two profiles are written and the status is still 1, because one stream was refused. The single
// runs serve as the reference for both the files and the output.
TEST_F(Rtp2profileAll, WritesEachStreamsProfileAndNamesTheOneThatGivesNone) {
  const process_result all = run({"-i", "three.pcap", "--all", "-o", "out"});
  EXPECT_EQ(all.status, 1);
  EXPECT_EQ(all.error, native_text(std::string("rtp2profile: stream 2: ") +
                                   no_rate + "\n"));
  EXPECT_EQ(names_in("out"),
            (std::vector<std::string>{"stream-1.txt", "stream-3.txt"}));
  // Read before the single runs, which write to the same names. The names must match because the
  // summaries are compared too.
  const std::string written[] = {file("out/stream-1.txt"),
                                 file("out/stream-3.txt")};
  const auto one_of = [this, &written](int stream) {
    const std::string profile = "out/stream-" + std::to_string(stream) + ".txt";
    const process_result one = run_one(stream, {}, profile);
    EXPECT_EQ(one.status, 0) << one.error;
    // The index stream / 2 maps stream 1 to 0 and stream 3 to 1.
    EXPECT_EQ(file(profile), written[stream / 2]);
    return one.output;
  };
  // The calls of one_of may run in either order; each writes only its own file, so the text is the
  // same.
  const std::string expected =
      one_of(1) +
      native_text(
          "\nstream 2: 192.0.2.1:7000 -> 192.0.2.2:5000 SSRC 0x000000d1 "
          "payload type 96\nno profile: " +
          std::string(no_rate) + "\n\n") +
      one_of(3);
  EXPECT_EQ(all.output, expected);
}

// A successful stream's line is that of a single run with a "profile" member added at the end. The
// refused one has null there and an "error"; its ssrc 209 is 0xd1 in decimal.
TEST_F(Rtp2profileAll, GivesEachStreamAJsonLine) {
  const process_result all =
      run({"-i", "three.pcap", "--all", "-o", "out", "--json"});
  EXPECT_EQ(all.status, 1);
  const auto line_of = [this](int stream) {
    const std::string profile = "out/stream-" + std::to_string(stream) + ".txt";
    std::string line = run_one(stream, {"--json"}, profile).output;
    // Cuts the closing brace and the line end after it, so that the extra member can be added
    // before both are put back.
    line.erase(line.rfind('}'));
    return line + ",\"profile\":\"" + profile + "\"}" + native_text("\n");
  };
  const std::string expected =
      line_of(1) +
      native_text(
          "{\"stream\":2,\"source\":\"192.0.2.1:7000\",\"destination\":"
          "\"192.0.2.2:5000\",\"ssrc\":209,\"payload_type\":96,\"profile\":"
          "null,\"error\":\"" +
          std::string(no_rate) + "\"}\n") +
      line_of(3);
  EXPECT_EQ(all.output, expected);
}

// Each option of the delays applies to every stream as to one.
TEST_F(Rtp2profileAll, TakesEveryStreamAsARunOfItsOwnWouldWithTheOptions) {
  // All sets give payload type 96 its rate, so stream 2 succeeds as well and the status is 0. The
  // last word of a set is enough to tell the sets apart in a failure.
  const std::vector<std::string> option_sets[] = {
      {"--clock-rate", "96=8000"},
      {"--clock-rate", "96=8000", "--deskew"},
      {"--clock-rate", "96=8000", "--min-delay", "20"},
  };
  for (const std::vector<std::string>& options : option_sets) {
    SCOPED_TRACE(options.back());
    // Clears the profiles of the previous set, which could otherwise pass for new ones.
    std::filesystem::remove_all(folder_ / "out");
    std::vector<std::string> args = {"-i", "three.pcap", "--all", "-o", "out"};
    args.insert(args.end(), options.begin(), options.end());
    const process_result all = run(args);
    EXPECT_EQ(all.status, 0) << all.error;
    EXPECT_EQ(all.error, "");
    ASSERT_EQ(names_in("out").size(), 3u);
    for (int stream = 1; stream <= 3; ++stream) {
      const std::string name = "out/stream-" + std::to_string(stream) + ".txt";
      // The single run writes to one.txt, so the profile of the full run stays in place.
      const std::string written = file(name);
      ASSERT_EQ(run_one(stream, options, "one.txt").status, 0);
      EXPECT_EQ(written, file("one.txt")) << stream;
    }
  }
}

TEST_F(Rtp2profileAll, KeepsTheNumbersOfTheStreamsItNarrowsTo) {
  const process_result port =
      run({"-i", "three.pcap", "--all", "-o", "out", "--port", "6000"});
  EXPECT_EQ(port.status, 0);
  EXPECT_EQ(names_in("out"), std::vector<std::string>{"stream-1.txt"});
  const process_result none =
      run({"-i", "three.pcap", "--all", "-o", "none", "--port", "1234"});
  EXPECT_EQ(none.status, 1);
  const std::string refusal = native_text(
      "rtp2profile: no stream to or from port 1234 in three.pcap\n");
  EXPECT_EQ(none.error.substr(0, refusal.size()), refusal);
  // The folder it made is removed again, as the run left it empty.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "none"));
}

// The sent capture holds the same packets 40 ms earlier, so every packet arrives 40 ms after it
// was sent. The SSRCs are the same in both, which lets each stream find its partner without
// further options.
TEST_F(Rtp2profileAll, MatchesEachStreamToItsSentStreamBySsrc) {
  ASSERT_TRUE(write_capture((folder_ / "sent.pcap").string(), DLT_EN10MB,
                            three_streams(-40000000)));
  const process_result all =
      run({"-i", "three.pcap", "--all", "-o", "out", "--sent", "sent.pcap",
           "--clock-rate", "96=8000"});
  EXPECT_EQ(all.status, 0) << all.error;
  for (int stream = 1; stream <= 3; ++stream) {
    const std::string name = "out/stream-" + std::to_string(stream) + ".txt";
    const std::string written = file(name);
    ASSERT_EQ(
        run_one(stream, {"--sent", "sent.pcap", "--clock-rate", "96=8000"},
                "one.txt")
            .status,
        0);
    EXPECT_EQ(written, file("one.txt")) << stream;
  }
}

// Each of the 260 streams has its own SSRC and source port, and payload type 0 needs no
// --clock-rate. The frames are not sorted here, so the streams are numbered in the order built: i
// becomes stream i + 1.
TEST_F(Rtp2profileAll, WritesMoreStreamsThanItHoldsFilesOpenAtOnce) {
  std::vector<test_frame> frames;
  constexpr int streams = 260;
  for (int i = 0; i < streams; ++i) {
    const std::vector<test_frame> more = stream_frames(
        regular_stream(1, 0, 5, start_ns + i * 1000, {i % 7, 0, 3, 1, 0}),
        fields_of(0x1000 + i, 0), flow_from(static_cast<uint16_t>(2000 + i)));
    frames.insert(frames.end(), more.begin(), more.end());
  }
  ASSERT_TRUE(
      write_capture((folder_ / "many.pcap").string(), DLT_EN10MB, frames));
  const process_result all = run({"-i", "many.pcap", "--all", "-o", "out"});
  EXPECT_EQ(all.status, 0) << all.error;
  ASSERT_EQ(names_in("out").size(), static_cast<size_t>(streams));
  EXPECT_EQ(file("out/stream-1.txt"), "0\n0\n3\n1\n0\n");
  // Stream 259 is i = 258, and 258 % 7 = 6 gives the first line. A profile mixed up with a
  // neighbour's would show another number there.
  EXPECT_EQ(file("out/stream-259.txt"), "6\n0\n3\n1\n0\n");
}

// Two ways for the folder to fail: its name is taken by a plain file, or its parent does not
// exist.
TEST_F(Rtp2profileAll, RefusesAFolderItCannotMake) {
  std::FILE* plain = std::fopen((folder_ / "plain").string().c_str(), "wb");
  std::fclose(plain);
  const struct {
    const char* folder;
    const char* error;
  } cases[] = {
      {"plain", "rtp2profile: unable to make the folder plain: File exists\n"},
      {"missing/out",
       "rtp2profile: unable to make the folder missing/out: No such file or "
       "directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const process_result result =
        run({"-i", "three.pcap", "--all", "-o", c.folder});
    // 254 is the status for a file or folder that cannot be opened or made, not the 1 of a refused
    // stream.
    EXPECT_EQ(result.status, 254);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.error, native_text(c.error));
  }
  // The tool must not make missing parents on the way to the folder it was asked for.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "missing"));
}

}  // namespace
}  // namespace profile2pattern
