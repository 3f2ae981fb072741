// rtp2profile on captures made to exhaust it, each run under a limit on its
// address space far below what a few KiB per key or per stream would take:
// a call among a datagram per key, among headers-only ones, and among
// thousands of short streams gives the profile it gives alone.
#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "capture_support/capture_writer.h"
#include "support/native_text.h"
#include "support/process_runner.h"
#include "support/temp_file.h"

namespace profile2pattern {
namespace {

#if !defined(_WIN32)
const program tool = {
    RTP2PROFILE_TOOL, "rtp2profile", {RTP2PROFILE_TOOL_EMULATOR}};
const program shell = {"/bin/sh", "sh", {}};
// 128 MiB: the tool's libraries, threads and buffers, and the bounded
// table; 100,000 keys at the 8.9 KB a key once cost take seven times that.
constexpr const char* address_space_kib = "131072";
constexpr int64_t start_ns = 1700000000000000000;
constexpr int64_t ms = 1000000;
constexpr int call_packets = 50;
// A frame cut here keeps Ethernet, IPv4, UDP and the RTP fixed header.
constexpr size_t headers_only_length = 54;

// The tool is built as the tests are: under a sanitizer, which reserves
// far more address space than any limit here.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

// The call: 50 packets of one stream, its delays varied.
std::vector<test_frame> call_frames() {
  std::vector<int> delays;
  for (int i = 0; i < call_packets; ++i) delays.push_back(i * 7 % 40);
  return stream_frames(regular_stream(1000, 0, call_packets, start_ns, delays));
}

test_frame frame_of(const rtp_fields& fields, const udp_flow& flow,
                    int64_t time_ns) {
  return {time_ns, link_frame(DLT_EN10MB, ip_packet(flow, rtp_packet(fields)))};
}

// A datagram of a key of its own, as UDP traffic that only looks like RTP.
test_frame key_datagram(size_t index, int64_t time_ns) {
  rtp_fields fields;
  fields.ssrc = 0x40000000u + static_cast<uint32_t>(index);
  fields.sequence = static_cast<uint16_t>(index);
  udp_flow flow;
  flow.source_port = static_cast<uint16_t>(20000 + index % 20000);
  flow.destination_port = 6000;
  return frame_of(fields, flow, time_ns);
}

// The fourth of a short stream's packets, each short stream its own SSRC.
test_frame short_stream_packet(size_t index, int64_t time_ns) {
  rtp_fields fields;
  fields.ssrc = 0x50000000u + static_cast<uint32_t>(index / 4);
  fields.sequence = static_cast<uint16_t>(index % 4);
  fields.timestamp = 160u * fields.sequence;
  udp_flow flow;
  flow.source_port = 7000;
  flow.destination_port = 7002;
  return frame_of(fields, flow, time_ns);
}

struct hostile_case {
  const char* name;
  test_frame (*other)(size_t index, int64_t time_ns);
  size_t others;
  bool headers_only;  // every frame cut after its RTP header
  std::vector<std::string> options;
  // What the run's standard output says unlike the call's alone.
  std::vector<std::pair<std::string, std::string>> changes;
};

const hostile_case hostile_cases[] = {
    {"a datagram per key",
     key_datagram,
     100000,
     false,
     {"-o", "profile.txt"},
     {{"0 packets of no stream,",
       "100000 packets of no stream (34464 candidates dropped),"}}},
    {"a datagram per key, as JSON",
     key_datagram,
     100000,
     false,
     {"-o", "profile.txt", "--json"},
     {{"\"no_stream\":0,",
       "\"no_stream\":100000,\"candidates_dropped\":34464,"}}},
    {"a datagram per key, listed", key_datagram, 100000, false, {"--list"}, {}},
    {"headers only",
     key_datagram,
     200000,
     true,
     {"-o", "profile.txt"},
     {{"0 packets of no stream,",
       "200000 packets of no stream (134464 candidates dropped),"},
      {"captured short: 50 frames", "captured short: 200050 frames"}}},
    {"thousands of short streams",
     short_stream_packet,
     80000,
     false,
     {"--stream", "1", "-o", "profile.txt"},
     {{"0 of other streams", "80000 of other streams"}}},
};

// Writes the call to path with count frames of other between its first
// packet and its last, in the order of their times.
void write_capture_of(const std::string& path, const hostile_case& c,
                      size_t count) {
  std::vector<test_frame> call = call_frames();
  capture_file_writer writer;
  ASSERT_TRUE(writer.open(path, DLT_EN10MB));
  const auto put = [&writer, &c](test_frame frame) {
    if (c.headers_only) frame = snapped({frame}, headers_only_length).front();
    writer.write(frame);
  };
  size_t next_call = 0;
  const int64_t span_ns = int64_t{call_packets - 1} * 20 * ms;
  for (size_t i = 0; i < count; ++i) {
    const int64_t time_ns =
        start_ns + ms + static_cast<int64_t>(i) * span_ns / int64_t(count);
    while (next_call < call.size() && call[next_call].time_ns <= time_ns) {
      put(call[next_call++]);
    }
    put(c.other(i, time_ns));
  }
  while (next_call < call.size()) put(call[next_call++]);
  writer.close();
}

// Runs the tool in folder under the limit on its address space.  glibc
// reserves 64 MiB of address space for each arena of its allocator that
// threads contending for it make, as many as the machine's load gives:
// with one, the limit is on the memory the tool takes.
process_result run_limited(const std::filesystem::path& folder,
                           const std::vector<std::string>& args) {
  std::vector<std::string> words = {
      "-c",
      std::string("ulimit -v ") + address_space_kib +
          " && MALLOC_ARENA_MAX=1 && export MALLOC_ARENA_MAX && exec \"$@\"",
      "sh", RTP2PROFILE_TOOL};
  words.insert(words.end(), args.begin(), args.end());
  return run_program(shell, {words, folder});
}
#endif

TEST(Rtp2profileMemory, GivesTheCallsProfileAmongTrafficMadeToExhaustIt) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no limit a shell sets on a process's memory";
#else
  if (!tool.emulator.empty() || sanitized) {
    GTEST_SKIP() << "an emulator or a sanitizer reserves memory of its own";
  }
  const std::filesystem::path folder = make_temporary_folder();
  for (const hostile_case& c : hostile_cases) {
    SCOPED_TRACE(c.name);
    write_capture_of((folder / "call.pcap").string(), c, 0);
    write_capture_of((folder / "hostile.pcap").string(), c, c.others);
    std::vector<std::string> alone = {"-i", "call.pcap"};
    alone.insert(alone.end(), c.options.begin(), c.options.end());
    const process_result expected = run_program(tool, {alone, folder});
    ASSERT_EQ(expected.status, 0) << expected.error;
    const std::string profile =
        file_bytes(folder / "profile.txt").value_or("(none)");
    std::filesystem::remove(folder / "profile.txt");
    std::string output = expected.output;
    for (const auto& change : c.changes) {
      const size_t at = output.find(native_text(change.first));
      ASSERT_NE(at, std::string::npos) << change.first;
      output.replace(at, native_text(change.first).size(),
                     native_text(change.second));
    }
    std::vector<std::string> hostile = {"-i", "hostile.pcap"};
    hostile.insert(hostile.end(), c.options.begin(), c.options.end());
    const process_result result = run_limited(folder, hostile);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.output, output);
    EXPECT_EQ(file_bytes(folder / "profile.txt").value_or("(none)"), profile);
    std::filesystem::remove(folder / "profile.txt");
  }
  std::filesystem::remove_all(folder);
#endif
}

}  // namespace
}  // namespace profile2pattern
