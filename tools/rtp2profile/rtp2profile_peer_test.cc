// Checks rtp2profile's delta and jitter against tshark's RTP streams on the
// same captures, to the 0.001 ms tshark prints, and shows where tshark
// departs from RFC 3550.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "capture_support/capture_writer.h"
#include "capture_support/tool_process.h"

namespace profile2pattern {
namespace {

const std::vector<std::string> launcher = {
    RTP2PROFILE_TOOL_EMULATOR RTP2PROFILE_TOOL};
constexpr int64_t start_ns = 1700000000123456789;
constexpr int64_t ms = 1000000;

bool tshark_installed() {
  return std::system("command -v tshark >/dev/null 2>&1") == 0;
}

// The six figures, min, mean and max of delta then of jitter, by SSRC in
// lower-case hexadecimal: "1.827 20.611 102.321 0.137 4.964 8.969".
using stream_figures = std::map<std::string, std::string>;

// Ours, from the list: its delta and jitter.
stream_figures our_figures(const std::filesystem::path& folder,
                           const std::string& capture) {
  const process_result list =
      run_process(launcher, {"-i", capture, "--list"}, folder);
  EXPECT_EQ(list.status, 0) << list.error;
  stream_figures figures;
  std::istringstream lines(list.output);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t ssrc = line.find("SSRC 0x") + 7;
    const size_t delta = line.find("delta min/mean/max ");
    const size_t jitter = line.find("jitter min/mean/max ");
    if (delta == std::string::npos || jitter == std::string::npos) continue;
    std::string text =
        line.substr(delta + 19, line.find(" ms", delta) - delta - 19) + "/" +
        line.substr(jitter + 20, line.find(" ms", jitter) - jitter - 20);
    for (char& c : text) c = c == '/' ? ' ' : c;
    figures[line.substr(ssrc, 8)] = text;
  }
  return figures;
}

// tshark's, from the last six numbers of each line of its RTP streams.
stream_figures tshark_figures(const std::string& path) {
  const std::string command = "tshark -r '" + path +
                              "' -q -o rtp.heuristic_rtp:TRUE -z rtp,streams "
                              "2>/dev/null";
  stream_figures figures;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return figures;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream words(line);
    std::vector<std::string> word;
    for (std::string w; words >> w;) word.push_back(w);
    if (word.size() < 14 || word[6].rfind("0x", 0) != 0) continue;
    if (word.back() == "X") word.pop_back();
    std::string text;
    for (size_t k = word.size() - 6; k < word.size(); ++k) {
      text += (text.empty() ? "" : " ") + word[k];
    }
    std::string ssrc = word[6].substr(2);
    for (char& c : ssrc) c = static_cast<char>(std::tolower(c));
    figures[ssrc] = text;
  }
  EXPECT_EQ(pclose(pipe), 0);
  return figures;
}

// A stream of count packets 20 ms apart, step ticks each, whose arrivals
// wander by up to 9 ms, the same wander for the same seed.
std::vector<stream_step> wandering_stream(uint16_t first, uint32_t timestamp,
                                          int count, uint32_t seed = 12345,
                                          uint32_t step = 160) {
  std::vector<stream_step> steps;
  uint32_t wander = seed;
  for (int i = 0; i < count; ++i) {
    wander = wander * 1103515245u + 12345u;
    // In ns, as real captures have them: with whole microseconds, a J of
    // D / 16 often falls on a tie at the printed 0.0005 ms, which tshark's
    // arithmetic and this one may round apart.
    const int64_t late_ns = (wander >> 4) % 9000000;
    steps.push_back({static_cast<uint16_t>(first + i),
                     timestamp + step * static_cast<uint32_t>(i),
                     start_ns + 20 * ms * i + late_ns});
  }
  return steps;
}

// The fixtures on which tshark knows the clock rate and keeps RFC 3550:
// a jittery stream each way of a call, a stream with packets overtaken, one
// with copies, and one across the timestamp's wrap.
std::vector<test_frame> peer_fixture(int link_type) {
  udp_flow there;
  udp_flow back;
  back.source = there.destination;
  back.destination = there.source;
  back.source_port = 5000;
  back.destination_port = 4000;
  rtp_fields forth_fields;
  rtp_fields back_fields;
  back_fields.ssrc = 0x0badcafe;
  back_fields.payload_type = 8;
  std::vector<stream_step> reordered = wandering_stream(200, 1000, 60, 4);
  std::swap(reordered[10].arrival_ns, reordered[11].arrival_ns);
  std::swap(reordered[30].arrival_ns, reordered[32].arrival_ns);
  std::vector<stream_step> copied = wandering_stream(900, 5000, 60, 5);
  copied.insert(copied.begin() + 21, copied[20]);
  copied[21].arrival_ns += 300000;
  const std::vector<stream_step> wrapping =
      wandering_stream(65500, 4294966000u, 60, 6);
  udp_flow other = there;
  std::vector<test_frame> frames;
  const auto add = [&](const std::vector<stream_step>& steps,
                       const rtp_fields& fields, const udp_flow& flow) {
    const std::vector<test_frame> made =
        stream_frames(steps, fields, flow, link_type);
    frames.insert(frames.end(), made.begin(), made.end());
  };
  add(wandering_stream(1, 0, 80), forth_fields, there);
  add(wandering_stream(7, 77, 80, 999), back_fields, back);
  rtp_fields reordered_fields;
  reordered_fields.ssrc = 0x00000a01;
  other.source_port = 4100;
  add(reordered, reordered_fields, other);
  rtp_fields copied_fields;
  copied_fields.ssrc = 0x00000a02;
  other.source_port = 4200;
  add(copied, copied_fields, other);
  rtp_fields wrapping_fields;
  wrapping_fields.ssrc = 0x00000a03;
  other.source_port = 4300;
  add(wrapping, wrapping_fields, other);
  std::stable_sort(frames.begin(), frames.end(),
                   [](const test_frame& left, const test_frame& right) {
                     return left.time_ns < right.time_ns;
                   });
  return frames;
}

TEST(JitterPeer, AgreesWithTsharkOnBothLinkTypes) {
  if (!tshark_installed()) GTEST_SKIP() << "tshark is not installed";
  const std::filesystem::path folder = new_test_folder();
  for (int link_type : {DLT_EN10MB, DLT_LINUX_SLL}) {
    SCOPED_TRACE(link_type);
    const std::string path = (folder / "calls.pcap").string();
    ASSERT_TRUE(write_capture(path, link_type, peer_fixture(link_type)));
    const stream_figures ours = our_figures(folder, "calls.pcap");
    EXPECT_EQ(ours.size(), 5u);
    EXPECT_EQ(ours, tshark_figures(path));
  }
  std::filesystem::remove_all(folder);
}

// RFC 3550 A.8 over steps in arrival order, written as plainly as it reads.
std::string formula_figures(const std::vector<stream_step>& steps,
                            double clock_rate) {
  double jitter = 0;
  double delta[3] = {0, 0, 0};
  double jitters[3] = {0, 0, 0};
  for (size_t k = 1; k < steps.size(); ++k) {
    const double gap =
        static_cast<double>(steps[k].arrival_ns - steps[k - 1].arrival_ns) /
        1e6;
    const auto ticks =
        static_cast<int32_t>(steps[k].timestamp - steps[k - 1].timestamp);
    const double d = gap - ticks * 1000.0 / clock_rate;
    jitter += (std::fabs(d) - jitter) / 16;
    delta[0] = k == 1 ? gap : std::min(delta[0], gap);
    delta[1] += gap / static_cast<double>(steps.size() - 1);
    delta[2] = k == 1 ? gap : std::max(delta[2], gap);
    jitters[0] = k == 1 ? jitter : std::min(jitters[0], jitter);
    jitters[1] += jitter / static_cast<double>(steps.size() - 1);
    jitters[2] = k == 1 ? jitter : std::max(jitters[2], jitter);
  }
  char text[256];
  std::snprintf(text, sizeof text, "%.3f %.3f %.3f %.3f %.3f %.3f", delta[0],
                delta[1], delta[2], jitters[0], jitters[1], jitters[2]);
  return text;
}

// Where tshark departs from RFC 3550, rtp2profile keeps to it: tshark
// takes 44,100 Hz as 44 kHz, leaves out the packets whose timestamp comes
// before the first packet's, and leaves marker and comfort-noise packets
// out of the extremes and means.
TEST(JitterPeer, KeepsToRfc3550WhereTsharkDeparts) {
  struct departure {
    const char* name;
    std::vector<stream_step> steps;
    rtp_fields fields;
    double clock_rate;
    // From this packet on, for five packets, comfort noise (payload type
    // 13); -1 for none.
    int comfort_noise = -1;
  };
  std::vector<stream_step> first_late = wandering_stream(1, 0, 40, 7);
  std::swap(first_late[0].timestamp, first_late[1].timestamp);
  std::swap(first_late[0].sequence, first_late[1].sequence);
  std::vector<stream_step> marked = wandering_stream(1, 0, 40, 8);
  for (size_t k = 20; k < marked.size(); ++k) marked[k].arrival_ns += 60 * ms;
  marked[20].marker = true;
  rtp_fields l16;
  l16.payload_type = 11;
  const departure departures[] = {
      {"44,100 Hz", wandering_stream(1, 0, 40, 9, 882), l16, 44100},
      {"a timestamp before the first packet's", first_late, {}, 8000},
      {"a marker packet", marked, {}, 8000},
      {"comfort noise", wandering_stream(1, 0, 40, 10), {}, 8000, 20},
  };
  const std::filesystem::path folder = new_test_folder();
  const std::string path = (folder / "departure.pcap").string();
  for (const departure& d : departures) {
    SCOPED_TRACE(d.name);
    std::vector<test_frame> frames = stream_frames(d.steps, d.fields);
    if (d.comfort_noise >= 0) {
      rtp_fields noise = d.fields;
      noise.payload_type = 13;
      const std::vector<test_frame> noise_frames =
          stream_frames({d.steps.begin() + d.comfort_noise,
                         d.steps.begin() + d.comfort_noise + 5},
                        noise);
      std::copy(noise_frames.begin(), noise_frames.end(),
                frames.begin() + d.comfort_noise);
    }
    ASSERT_TRUE(write_capture(path, DLT_EN10MB, frames));
    const stream_figures ours = our_figures(folder, "departure.pcap");
    EXPECT_EQ(
        ours,
        (stream_figures{{"11223344", formula_figures(d.steps, d.clock_rate)}}));
    if (tshark_installed()) {
      EXPECT_NE(ours, tshark_figures(path));
    }
  }
  std::filesystem::remove_all(folder);
}

TEST(JitterPeer, AgreesWithTsharkOnTheShippedCapture) {
  if (!tshark_installed()) GTEST_SKIP() << "tshark is not installed";
  const std::string path = PROFILE2PATTERN_EXAMPLES "/call.pcapng";
  const std::filesystem::path folder = new_test_folder();
  const stream_figures ours = our_figures(folder, path);
  EXPECT_EQ(
      ours,
      (stream_figures{{"5eed1999", "1.827 20.611 102.321 0.137 4.964 8.969"}}));
  EXPECT_EQ(ours, tshark_figures(path));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace profile2pattern
