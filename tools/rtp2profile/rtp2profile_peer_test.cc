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
#include "support/native_text.h"
#include "support/process_runner.h"
#include "support/temp_file.h"

namespace profile2pattern {
namespace {

const program tool = {
    RTP2PROFILE_TOOL, "rtp2profile", {RTP2PROFILE_TOOL_EMULATOR}};
constexpr int64_t start_ns = 1700000000123456789;
constexpr int64_t ms = 1000000;

// The six figures, min, mean and max of delta then of jitter, by SSRC in
// lower-case hexadecimal: "1.827 20.611 102.321 0.137 4.964 8.969".
using stream_figures = std::map<std::string, std::string>;

// Ours, from the list: its delta and jitter.
stream_figures our_figures(const std::filesystem::path& folder,
                           const std::string& capture) {
  const process_result list =
      run_program(tool, {{"-i", capture, "--list"}, folder});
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

TEST(JitterPeer, AgreesWithTsharkOnEveryLinkLayer) {
  if (!program_installed("tshark")) GTEST_SKIP() << "tshark is not installed";
  const std::filesystem::path folder = make_temporary_folder();
  for (int link_type : peer_link_types) {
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
  const std::filesystem::path folder = make_temporary_folder();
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
    if (program_installed("tshark")) {
      EXPECT_NE(ours, tshark_figures(path));
    }
  }
  std::filesystem::remove_all(folder);
}

// A call of 10 s each way on 4000 and 5000, with RTCP on 4001 and 5001:
// every second each end sends an SR with a block on the other's stream,
// answering the other's last SR, which it holds for 30 ms; with
// receiver_report, the second end sends an RR in place of its SR.
std::vector<test_frame> rtcp_fixture(bool receiver_report = false) {
  udp_flow there;
  udp_flow back;
  back.source = there.destination;
  back.destination = there.source;
  back.source_port = 5000;
  back.destination_port = 4000;
  rtp_fields back_fields;
  back_fields.ssrc = 0x0badcafe;
  std::vector<test_frame> frames =
      stream_frames(wandering_stream(1, 0, 500, 21), {}, there);
  const std::vector<test_frame> returned =
      stream_frames(wandering_stream(1, 0, 500, 22), back_fields, back);
  frames.insert(frames.end(), returned.begin(), returned.end());
  udp_flow control_there = there;
  control_there.source_port = 4001;
  control_there.destination_port = 5001;
  udp_flow control_back = back;
  control_back.source_port = 5001;
  control_back.destination_port = 4001;
  // The NTP times of the SRs, the sender's wall clock: its seconds, and
  // its fraction a 16th of a second per second on.
  uint64_t last_from[2] = {0, 0};
  int64_t last_time[2] = {0, 0};
  for (int k = 1; k < 10; ++k) {
    for (int side = 0; side < 2; ++side) {
      rtcp_fields report;
      report.sender_report = !receiver_report || side == 0;
      report.ssrc = side == 0 ? 0x11223344u : 0x0badcafeu;
      report.ntp_timestamp = uint64_t{3900000000u + k} << 32 |
                             uint64_t{static_cast<uint32_t>(k) << 28};
      report_fields block;
      block.ssrc = side == 0 ? 0x0badcafeu : 0x11223344u;
      block.fraction_lost = static_cast<uint8_t>(k * 3 + side);
      block.cumulative_lost = k * 2 + side;
      block.highest_sequence = static_cast<uint32_t>(50 * k);
      block.jitter = static_cast<uint32_t>(17 * k + 5 * side);
      const uint64_t answered = last_from[1 - side];
      const int64_t time = start_ns + k * 1000 * ms + side * 30 * ms + 7 * ms;
      // Held until 12 ms before this report: a round trip of 12 ms, less
      // the DLSR's rounding down to 1/65536 s.
      const int64_t held_ns = time - last_time[1 - side] - 12 * ms;
      block.last_sr = static_cast<uint32_t>(answered >> 16);
      block.delay_since_last_sr =
          answered == 0 ? 0
                        : static_cast<uint32_t>(held_ns * 65536 / 1000000000);
      report.blocks = {block};
      if (report.sender_report) {
        last_from[side] = report.ntp_timestamp;
        last_time[side] = time;
      }
      frames.push_back(
          {time, link_frame(DLT_EN10MB,
                            ip_packet(side == 0 ? control_there : control_back,
                                      rtcp_compound({report})))});
    }
  }
  std::stable_sort(frames.begin(), frames.end(),
                   [](const test_frame& left, const test_frame& right) {
                     return left.time_ns < right.time_ns;
                   });
  return frames;
}

// A stream's RTCP figures as the list words them: the reports, the last
// fraction lost and cumulative lost, the last and the largest jitter, by
// SSRC; and the round trip in ms apart, as tshark gives it in whole ms.
struct rtcp_peer_figures {
  std::map<std::string, std::string> words;
  std::map<std::string, double> round_trip_ms;
};

rtcp_peer_figures our_rtcp(const std::filesystem::path& folder,
                           const std::string& capture) {
  const process_result list =
      run_program(tool, {{"-i", capture, "--list"}, folder});
  rtcp_peer_figures figures;
  std::istringstream lines(list.output);
  for (std::string line; std::getline(lines, line);) {
    // Windows ends the lines in CR LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t ssrc = line.find("SSRC 0x") + 7;
    const size_t rtcp = line.find(", RTCP ");
    const size_t trip = line.find(", round trip ");
    if (rtcp == std::string::npos) continue;
    const std::string key = line.substr(ssrc, 8);
    if (trip == std::string::npos) {
      figures.words[key] = line.substr(rtcp + 7);
      continue;
    }
    figures.words[key] = line.substr(rtcp + 7, trip - rtcp - 7);
    figures.round_trip_ms[key] = std::stod(line.substr(trip + 13));
  }
  return figures;
}

// tshark's rtcp dissector, block by block, gathered as the list words its
// figures: at 8000 Hz, the fraction in 256ths.
rtcp_peer_figures tshark_rtcp(const std::string& path) {
  const std::string command =
      "tshark -r '" + path +
      "' -Y rtcp -o rtcp.heuristic_rtcp:TRUE -o "
      "rtcp.show_roundtrip_calculation:TRUE -T fields -E occurrence=f -e "
      "rtcp.ssrc.identifier -e rtcp.ssrc.fraction -e rtcp.ssrc.cum_nr -e "
      "rtcp.ssrc.jitter -e rtcp.roundtrip-delay 2>/dev/null";
  struct gathered {
    int reports = 0;
    int fraction = 0;
    int cumulative = 0;
    double jitter_last = 0;
    double jitter_max = 0;
  };
  std::map<std::string, gathered> by_ssrc;
  rtcp_peer_figures figures;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return figures;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::vector<std::string> field;
    std::istringstream fields(line);
    for (std::string f; std::getline(fields, f, '\t');) field.push_back(f);
    if (field.size() < 5 || field[0].size() != 10) continue;
    gathered& g = by_ssrc[field[0].substr(2)];
    ++g.reports;
    g.fraction = std::stoi(field[1]);
    g.cumulative = std::stoi(field[2]);
    g.jitter_last = std::stod(field[3]) / 8;
    g.jitter_max = std::max(g.jitter_max, g.jitter_last);
    if (field[4].size() > 1) {
      figures.round_trip_ms[field[0].substr(2)] = std::stod(field[4]);
    }
  }
  EXPECT_EQ(pclose(pipe), 0);
  for (const auto& [ssrc, g] : by_ssrc) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "%d reports, fraction lost %.3f, cumulative lost %d, jitter "
                  "last %.3f ms, max %.3f ms",
                  g.reports, g.fraction / 256.0, g.cumulative, g.jitter_last,
                  g.jitter_max);
    figures.words[ssrc] = text;
  }
  return figures;
}

TEST(RtcpPeer, AgreesWithTsharkOnTheReports) {
  const std::filesystem::path folder = make_temporary_folder();
  const std::string path = (folder / "rtcp.pcap").string();
  ASSERT_TRUE(write_capture(path, DLT_EN10MB, rtcp_fixture()));
  const rtcp_peer_figures ours = our_rtcp(folder, "rtcp.pcap");
  EXPECT_EQ(ours.words,
            (std::map<std::string, std::string>{
                {"0badcafe",
                 "9 reports, fraction lost 0.105, cumulative lost 18, jitter "
                 "last 19.125 ms, max 19.125 ms"},
                {"11223344",
                 "9 reports, fraction lost 0.109, cumulative lost 19, jitter "
                 "last 19.750 ms, max 19.750 ms"}}));
  // 12 ms each way round, and the 1/65536 s the DLSR was taken down by.
  EXPECT_NEAR(ours.round_trip_ms.at("0badcafe"), 12.007, 0.0005);
  EXPECT_NEAR(ours.round_trip_ms.at("11223344"), 12.010, 0.0005);
  const process_result json = run_program(
      tool, {{"-i", "rtcp.pcap", "--list", "--json", "--ssrc", "0x11223344"},
             folder});
  EXPECT_EQ(json.output.substr(json.output.find("\"rtcp\":")),
            native_text("\"rtcp\":{\"reports\":9,\"fraction_lost\":0.109375,"
                        "\"cumulative_lost\":19,\"jitter_ms_last\":19.75,"
                        "\"jitter_ms_max\":19.75,\"round_trip_ms\":12.01}}\n"));
  const process_result summary =
      run_program(tool, {{"-i", "rtcp.pcap", "--ssrc", "0x11223344"}, folder});
  EXPECT_NE(summary.output.find(
                native_text("\nrtcp: 9 reports, fraction lost 0.109, "
                            "cumulative lost 19, jitter last 19.750 ms, "
                            "max 19.750 ms, round trip 12.010 ms\n")),
            std::string::npos);
  if (program_installed("tshark")) {
    const rtcp_peer_figures theirs = tshark_rtcp(path);
    EXPECT_EQ(ours.words, theirs.words);
    // tshark takes the DLSR down to whole ms before it subtracts it.
    ASSERT_EQ(theirs.round_trip_ms.size(), 2u);
    for (const auto& [ssrc, trip] : theirs.round_trip_ms) {
      EXPECT_LT(std::fabs(trip - ours.round_trip_ms.at(ssrc)), 1) << ssrc;
    }
  }
  std::filesystem::remove_all(folder);
}

TEST(JitterPeer, AgreesWithTsharkOnTheShippedCapture) {
  if (!program_installed("tshark")) GTEST_SKIP() << "tshark is not installed";
  const std::string path = PROFILE2PATTERN_EXAMPLES "/call.pcapng";
  const std::filesystem::path folder = make_temporary_folder();
  const stream_figures ours = our_figures(folder, path);
  EXPECT_EQ(
      ours,
      (stream_figures{{"5eed1999", "1.827 20.611 102.321 0.137 4.964 8.969"}}));
  EXPECT_EQ(ours, tshark_figures(path));
  std::filesystem::remove_all(folder);
}

// The report blocks of the RTCP of a capture that tshark shows cut: those
// its reports count, less those whose fields it shows.
int tshark_blocks_cut(const std::string& path) {
  const std::string command =
      "tshark -r '" + path +
      "' -Y rtcp -o rtcp.heuristic_rtcp:TRUE -T fields -E occurrence=f -e "
      "rtcp.rc -e rtcp.ssrc.identifier 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  int cut = 0;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream fields(line);
    std::string count;
    std::string identifier;
    std::getline(fields, count, '\t');
    std::getline(fields, identifier);
    if (count.empty()) continue;
    cut += std::stoi(count) - (identifier.size() > 1 ? 1 : 0);
  }
  EXPECT_EQ(pclose(pipe), 0);
  return cut;
}

// The call of rtcp_fixture, answered by RRs, cut as editcap -s 54 and -s 80
// cut it, as pcap and as pcapng: over IPv4 on Ethernet, 12 bytes of each
// RTCP packet (an SR's NTP time cut, an RR's block cut after its SSRC),
// then 38 (an SR's sender information whole, its block cut, an RR whole).
// The figures are read from the bytes captured alone, the same from both
// files, and as tshark reads them: it shows a cut block empty.
TEST(RtcpPeer, ReadsTheReportsOnlyWhereCaptured) {
  const std::string forth =
      "9 reports, fraction lost 0.109, cumulative lost 19, jitter last "
      "19.750 ms, max 19.750 ms";
  const std::string back =
      "9 reports, fraction lost 0.105, cumulative lost 18, jitter last "
      "19.125 ms, max 19.125 ms";
  struct cut_case {
    size_t snapshot_length;  // 0: the whole frames
    std::map<std::string, std::string> words;
    int blocks_cut;
    std::string captured_short;  // the list's last line, where any
  };
  const cut_case cases[] = {
      {0, {{"0badcafe", back}, {"11223344", forth}}, 0, ""},
      {54,
       {},
       18,
       "captured short: 1000 frames read, 0 cut too short to use, 18 RTCP "
       "report blocks cut short\n"},
      {80,
       {{"11223344", forth}},
       9,
       "captured short: 0 frames read, 0 cut too short to use, 9 RTCP "
       "report blocks cut short\n"},
  };
  const std::filesystem::path folder = make_temporary_folder();
  const std::vector<test_frame> frames = rtcp_fixture(true);
  for (const cut_case& c : cases) {
    SCOPED_TRACE(c.snapshot_length);
    const std::vector<test_frame> kept =
        c.snapshot_length == 0 ? frames : snapped(frames, c.snapshot_length);
    std::vector<pcapng_frame> blocks;
    for (const test_frame& frame : kept) blocks.push_back({0, frame});
    ASSERT_TRUE(
        write_capture((folder / "cut.pcap").string(), DLT_EN10MB, kept));
    ASSERT_TRUE(
        write_pcapng((folder / "cut.pcapng").string(), {DLT_EN10MB}, blocks));
    std::string outputs[2];
    int index = 0;
    for (const char* name : {"cut.pcap", "cut.pcapng"}) {
      const rtcp_peer_figures ours = our_rtcp(folder, name);
      EXPECT_EQ(ours.words, c.words) << name;
      // The SRs whose NTP time was captured are answered: 12 ms, less the
      // DLSR's rounding.
      if (c.words.count("11223344") != 0) {
        EXPECT_NEAR(ours.round_trip_ms.at("11223344"), 12.010, 0.0005);
      }
      EXPECT_EQ(ours.round_trip_ms.count("0badcafe"), 0u);
      const process_result list =
          run_program(tool, {{"-i", name, "--list"}, folder});
      const size_t last = list.output.rfind('\n', list.output.size() - 2);
      EXPECT_EQ(list.output.substr(last + 1).rfind("captured short: ", 0) == 0
                    ? list.output.substr(last + 1)
                    : "",
                native_text(c.captured_short));
      const process_result summary =
          run_program(tool, {{"-i", name, "--ssrc", "0x11223344"}, folder});
      const process_result json = run_program(
          tool, {{"-i", name, "--ssrc", "0x11223344", "--json"}, folder});
      outputs[index++] = list.output + summary.output + json.output;
      const std::string cut_member =
          "\"rtcp_blocks_cut_short\":" + std::to_string(c.blocks_cut) + ",";
      EXPECT_EQ(json.output.find(cut_member) != std::string::npos,
                c.blocks_cut > 0);
      if (program_installed("tshark")) {
        const std::string path = (folder / name).string();
        EXPECT_EQ(tshark_rtcp(path).words, c.words) << name;
        EXPECT_EQ(tshark_blocks_cut(path), c.blocks_cut) << name;
      }
    }
    EXPECT_EQ(outputs[0], outputs[1]);
  }
  std::filesystem::remove_all(folder);
}

// A call each way on 4000 and 5000 with its SRs from 4001 to 5001, one a
// second, and the RRs that answer them, each after gap_us: answering the
// SR before the last where earlier, and from rr_port to 4001.  Each RR's
// DLSR is its gap less round_trip_us, taken down to 1/65536 s.
std::vector<test_frame> round_trip_fixture(const std::vector<int>& gaps_us,
                                           int64_t round_trip_us, bool earlier,
                                           uint16_t rr_port) {
  udp_flow there;
  udp_flow back;
  back.source = there.destination;
  back.destination = there.source;
  back.source_port = 5000;
  back.destination_port = 4000;
  rtp_fields back_fields;
  back_fields.ssrc = 0x0badcafe;
  std::vector<test_frame> frames =
      stream_frames(regular_stream(1, 0, 250, start_ns), {}, there);
  const std::vector<test_frame> returned = stream_frames(
      regular_stream(1, 0, 250, start_ns + 5 * ms), back_fields, back);
  frames.insert(frames.end(), returned.begin(), returned.end());
  udp_flow control_there = there;
  control_there.source_port = 4001;
  control_there.destination_port = 5001;
  udp_flow control_back = back;
  control_back.source_port = rr_port;
  control_back.destination_port = 4001;
  std::vector<std::pair<int64_t, uint64_t>> sent;  // time, NTP time
  for (size_t k = 0; k < gaps_us.size(); ++k) {
    rtcp_fields report;
    report.sender_report = true;
    report.ssrc = 0x11223344;
    report.ntp_timestamp = uint64_t{3900000001u + k} << 32 | uint64_t{k} << 28;
    const int64_t time = start_ns + static_cast<int64_t>(k + 1) * 1000 * ms;
    sent.push_back({time, report.ntp_timestamp});
    frames.push_back(
        {time, link_frame(DLT_EN10MB,
                          ip_packet(control_there, rtcp_compound({report})))});
    const auto& answered = earlier && k > 0 ? sent[k - 1] : sent[k];
    const int64_t arrival = time + int64_t{gaps_us[k]} * 1000;
    rtcp_fields answer;
    answer.ssrc = 0x0badcafe;
    report_fields block;
    block.last_sr = static_cast<uint32_t>(answered.second >> 16);
    block.delay_since_last_sr = static_cast<uint32_t>(
        (arrival - answered.first - round_trip_us * 1000) * 65536 / 1000000000);
    answer.blocks.push_back(block);
    frames.push_back(
        {arrival, link_frame(DLT_EN10MB, ip_packet(control_back,
                                                   rtcp_compound({answer})))});
  }
  std::stable_sort(frames.begin(), frames.end(),
                   [](const test_frame& left, const test_frame& right) {
                     return left.time_ns < right.time_ns;
                   });
  return frames;
}

// tshark's round trip of each RR of a capture, empty where it shows none,
// reported from threshold_ms on.
std::vector<std::string> tshark_round_trips(const std::string& path,
                                            int threshold_ms) {
  const std::string command =
      "tshark -r '" + path +
      "' -Y rtcp.pt==201 -o rtcp.heuristic_rtcp:TRUE -o "
      "rtcp.show_roundtrip_calculation:TRUE -o "
      "rtcp.roundtrip_min_threshhold:" +
      std::to_string(threshold_ms) +
      " -T fields -e rtcp.roundtrip-delay 2>/dev/null";
  std::vector<std::string> trips;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return trips;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string trip = line;
    trip.erase(trip.find_last_not_of("\r\n") + 1);
    trips.push_back(trip);
  }
  EXPECT_EQ(pclose(pipe), 0);
  return trips;
}

// The round trip from the capture times and the DLSR to 1/65536 s, where
// tshark takes both down to whole ms, shows none under 10 ms unless told,
// and matches an RR only with the last SR of its own UDP conversation.
TEST(RtcpPeer, GivesTheRoundTripWhereTsharkCutsItOrShowsNone) {
  struct trip_case {
    const char* name;
    std::vector<int> gaps_us;
    int64_t round_trip_us;
    bool earlier;
    uint16_t rr_port;
    double ours_ms;                   // the last block's
    std::vector<std::string> theirs;  // tshark's from 0 ms on
  };
  const trip_case cases[] = {
      {"loopback",
       {30900, 31100, 5500},
       175,
       false,
       5001,
       0.190,
       {"0", "1", "0"}},
      {"whole ms",
       {30000, 30000, 30000},
       12000,
       false,
       5001,
       12.010,
       {"13", "13", "13"}},
      {"earlier SR",
       {30000, 30000, 30000},
       12000,
       true,
       5001,
       12.010,
       {"13", "", ""}},
      {"other port",
       {30000, 30000, 30000},
       12000,
       false,
       5003,
       12.010,
       {"", "", ""}},
  };
  const std::filesystem::path folder = make_temporary_folder();
  for (const trip_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (folder / "trip.pcap").string();
    ASSERT_TRUE(write_capture(
        path, DLT_EN10MB,
        round_trip_fixture(c.gaps_us, c.round_trip_us, c.earlier, c.rr_port)));
    const rtcp_peer_figures ours = our_rtcp(folder, "trip.pcap");
    ASSERT_EQ(ours.round_trip_ms.count("11223344"), 1u);
    EXPECT_NEAR(ours.round_trip_ms.at("11223344"), c.ours_ms, 0.0005);
    if (!program_installed("tshark")) continue;
    EXPECT_EQ(tshark_round_trips(path, 0), c.theirs);
    const bool below_threshold = c.round_trip_us < 10000;
    for (const std::string& trip : tshark_round_trips(path, 10)) {
      EXPECT_TRUE(trip.empty() || !below_threshold) << trip;
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace profile2pattern
