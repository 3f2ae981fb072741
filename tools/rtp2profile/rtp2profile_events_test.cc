// rtp2profile on a call whose DTMF key is held 2.5 s: telephone events
// (RFC 4733) told apart by the call's SDP or by --events, and the same
// events and arrival figures as tshark reads them.
#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
constexpr int64_t start_ns = 1700000000000000000;
constexpr int64_t ms = 1000000;
constexpr uint8_t event_type = 101;
constexpr int audio_before = 50;
constexpr int event_packets = 125;  // 2.5 s of 20 ms updates
constexpr int end_copies = 3;       // RFC 4733 2.5.1.4: the end sent thrice
constexpr int audio_after = 50;

// The SDP of one end of a PCMU call with telephone events.
std::string pcmu_sdp(const std::string& address, uint16_t port,
                     bool names_events) {
  std::string sdp = "v=0\r\no=- 1 1 IN IP4 " + address +
                    "\r\ns=-\r\nc=IN IP4 " + address + "\r\nt=0 0\r\nm=audio " +
                    std::to_string(port) + " RTP/AVP 0 101\r\n" +
                    "a=rtpmap:0 PCMU/8000\r\n";
  if (names_events) sdp += "a=rtpmap:101 telephone-event/8000\r\n";
  return sdp;
}

// The call: its SIP offer and answer, where wanted, then 50 audio packets,
// a key held 2.5 s as event packets that keep the event's start as their
// timestamp, the last three its end, and 50 audio packets more; each
// packet 20 ms after the one before in sequence, arriving 0 to 4 ms late.
std::vector<test_frame> held_key_call(bool with_sdp, bool names_events,
                                      bool with_events = true,
                                      int held = event_packets) {
  const udp_flow flow;
  std::vector<test_frame> frames;
  if (with_sdp) {
    udp_flow offer{4, flow.source, flow.destination, 5060, 5060};
    udp_flow answer{4, flow.destination, flow.source, 5060, 5060};
    frames.push_back(
        {start_ns - 200 * ms,
         link_frame(DLT_EN10MB,
                    ip_packet(offer, sip_message("INVITE sip:b@192.0.2.2 "
                                                 "SIP/2.0",
                                                 pcmu_sdp(flow.source, 4000,
                                                          names_events))))});
    frames.push_back(
        {start_ns - 100 * ms,
         link_frame(
             DLT_EN10MB,
             ip_packet(answer, sip_message("SIP/2.0 200 OK",
                                           pcmu_sdp(flow.destination, 5000,
                                                    names_events))))});
  }
  const int count = audio_before + held + audio_after;
  const uint32_t event_start = 160 * audio_before;
  for (int i = 0; i < count; ++i) {
    rtp_fields fields;
    fields.sequence = static_cast<uint16_t>(1000 + i);
    fields.timestamp = 160 * static_cast<uint32_t>(i);
    const int64_t arrival = start_ns + 20 * ms * i + (i * 7 % 5) * ms;
    bytes rtp;
    const int in_event = i - audio_before;
    if (in_event >= 0 && in_event < held) {
      if (!with_events) continue;
      fields.payload_type = event_type;
      fields.timestamp = event_start;
      fields.marker = in_event == 0;
      const bool end = in_event >= held - end_copies;
      const auto duration = static_cast<uint16_t>(
          end ? 160 * (held - end_copies) : 160 * (in_event + 1));
      rtp = telephone_event_packet(fields, 5, end, duration);
    } else {
      fields.payload_length = 160;
      rtp = rtp_packet(fields);
    }
    frames.push_back({arrival, link_frame(DLT_EN10MB, ip_packet(flow, rtp))});
  }
  return frames;
}

class Rtp2profileEvents : public testing::Test {
 protected:
  void SetUp() override { folder_ = make_temporary_folder(); }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string write(const char* name, const std::vector<test_frame>& frames) {
    const std::string path = (folder_ / name).string();
    EXPECT_TRUE(write_capture(path, DLT_EN10MB, frames));
    return path;
  }
  process_result run(const std::vector<std::string>& args) {
    return run_program(tool, {args, folder_});
  }
  std::string file(const char* name) {
    return file_bytes(folder_ / name).value_or("(missing)");
  }
  std::filesystem::path folder_;
};

// Each packet's lateness, its delay from the fastest: an event's too, as
// its sequence number places it 20 ms after the one before.
std::string call_profile() {
  std::string profile;
  const int count = audio_before + event_packets + audio_after;
  for (int i = 0; i < count; ++i) profile += std::to_string(i * 7 % 5) + "\n";
  return profile;
}

constexpr const char* call_summary =
    "stream 1: 192.0.2.1:4000 -> 192.0.2.2:5000 SSRC 0x11223344 payload type "
    "0\n"
    "clock rate: 8000 Hz\n"
    "packets: 225 expected, 225 received, 0 lost, 0 duplicated, 0 reordered\n"
    "events: 125 packets of payload type 101 (telephone-event), each on the "
    "line of its sequence number, left out of delta and jitter\n"
    "skipped: 2 frames (0 not IP, 0 not UDP, 0 IP fragments, 0 cut short, 0 "
    "malformed, 0 RTCP, 2 not RTP), 0 packets of no stream, 0 of other "
    "streams, 0 far out of sequence\n"
    "profile: 225 lines\n"
    "delay: min 0 ms, median 2 ms, p95 4 ms, p99 4 ms, max 4 ms, from the "
    "fastest packet\n"
    "skew: 0.0 ppm, not removed\n"
    "delta: min 17.000 ms, mean 45.283 ms, max 2517.000 ms\n"
    "jitter: min 0.125 ms, mean 2.033 ms, max 2.421 ms\n"
    "duration: 4.483 s, packet interval 20.000 ms\n"
    "rtcp: no report on the stream\n";

// Named by the call's SDP, or given with --events where the SDP names
// none: the same profile and summary either way.
TEST_F(Rtp2profileEvents, PutsAHeldKeyOnTheLinesOfItsSequenceNumbers) {
  write("named.pcap", held_key_call(true, true));
  write("unnamed.pcap", held_key_call(true, false));
  const std::vector<std::string> runs[] = {
      {"-i", "named.pcap", "-o", "profile.txt"},
      {"-i", "unnamed.pcap", "--events", "101", "-o", "profile.txt"},
  };
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(args[1]);
    const process_result result = run(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.output,
              native_text(std::string(call_summary) +
                          "to a pattern: profile2pattern -i profile.txt "
                          "--whole -l 3 -o profile.pattern\n"));
    EXPECT_EQ(file("profile.txt"), call_profile());
  }
  const process_result all = run({"-i", "named.pcap", "--all", "-o", "all"});
  EXPECT_EQ(all.status, 0);
  EXPECT_EQ(file("all/stream-1.txt"), call_profile());
  const process_result json = run({"-i", "named.pcap", "--json"});
  EXPECT_EQ(json.status, 0);
  EXPECT_NE(json.output.find("\"reordered\":0,\"events\":125,\"skipped\""),
            std::string::npos)
      << json.output;
}

// Without the events told apart, their own timestamps, which stay at the
// event's start, put them ever later: the held key refuses the run, with
// the hint its packets give, shaped as events whose timestamp stays.
TEST_F(Rtp2profileEvents, RefusesAHeldKeyNotToldApartWithTheHint) {
  write("unnamed.pcap", held_key_call(true, false));
  write("bare.pcap", held_key_call(false, false));
  for (const char* name : {"unnamed.pcap", "bare.pcap"}) {
    SCOPED_TRACE(name);
    const process_result refused = run({"-i", name, "-o", "profile.txt"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.output, "");
    EXPECT_EQ(refused.error,
              native_text("rtp2profile: the packet of sequence number 1150 "
                          "(line 151 of the profile) has a delay of 2000 ms, "
                          "above 1999: a wrong clock rate, clock skew "
                          "(--deskew) or a sender restart? Payload type 101 "
                          "looks like DTMF telephone events (RFC 4733): give "
                          "--events 101\n"));
    EXPECT_EQ(file("profile.txt"), "(missing)");
  }
}

// A short press gives a profile, its false delays named in the summary.
TEST_F(Rtp2profileEvents, NamesAShortPressNotToldApart) {
  write("bare.pcap", held_key_call(false, false, true, 20));
  const process_result result = run({"-i", "bare.pcap"});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.output.find(native_text(
                "packets: 120 expected, 120 received, 0 lost, 0 duplicated, "
                "0 reordered\nprobably DTMF: payload type 101 looks like "
                "telephone events (RFC 4733) that no SDP names: give --events "
                "101\nskipped:")),
            std::string::npos)
      << result.output;
  const process_result told = run({"-i", "bare.pcap", "--events", "101"});
  EXPECT_NE(told.output.find("events: 20 packets of payload type 101"),
            std::string::npos)
      << told.output;
  EXPECT_EQ(told.output.find("probably DTMF"), std::string::npos);
}

// The answer captured after the call's first packets: the events are told
// apart all the same, the stream measured again once its SDP is known.
TEST_F(Rtp2profileEvents, TellsTheEventsApartWhenTheSdpComesLate) {
  std::vector<test_frame> frames = held_key_call(true, true);
  frames[0].time_ns = start_ns + 300 * ms;
  frames[1].time_ns = start_ns + 301 * ms;
  std::stable_sort(frames.begin(), frames.end(),
                   [](const test_frame& left, const test_frame& right) {
                     return left.time_ns < right.time_ns;
                   });
  write("late.pcap", frames);
  const process_result result = run({"-i", "late.pcap", "-o", "profile.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.output.find("events: 125 packets of payload type 101"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(file("profile.txt"), call_profile());
}

TEST_F(Rtp2profileEvents, MarksTheEventsInThePacketTable) {
  write("named.pcap", held_key_call(true, true));
  const process_result result =
      run({"-i", "named.pcap", "--packets", "packets.tsv"});
  EXPECT_EQ(result.status, 0);
  const std::string table = file("packets.tsv");
  EXPECT_NE(table.find("1049\t7840\t1700000000.983000000\t22.000\t2.285\t3."
                       "000000\t3\tok\n1050\t8000\t1700000001.000000000\t\t\t0."
                       "000000\t0\tevent\n1051\t8000\t1700000001.022000000\t\t"
                       "\t2.000000\t2\tevent\n"),
            std::string::npos)
      << table;
  EXPECT_NE(table.find("1174\t8000\t1700000003.483000000\t\t\t3.000000\t3\t"
                       "event\n1175\t28000\t1700000003.500000000\t2517.000\t2."
                       "330\t0.000000\t0\tok\n"),
            std::string::npos)
      << table;
}

// tshark's lines of one stream's figures: "min mean max" of delta, then
// of jitter, from -z rtp,streams.
std::string tshark_stream_figures(const std::string& path) {
  const std::string command = "tshark -r '" + path +
                              "' -q -o rtp.heuristic_rtp:TRUE -z rtp,streams "
                              "2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  std::string figures;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::vector<std::string> words;
    std::string word;
    for (const char* c = line; *c != '\0'; ++c) {
      if (*c == ' ' || *c == '\n') {
        if (!word.empty()) words.push_back(word);
        word.clear();
      } else {
        word += *c;
      }
    }
    if (words.size() < 14 || words[6].rfind("0x", 0) != 0) continue;
    if (words.back() == "X") words.pop_back();
    for (size_t k = words.size() - 6; k < words.size(); ++k) {
      figures += (figures.empty() ? "" : " ") + words[k];
    }
  }
  EXPECT_EQ(pclose(pipe), 0);
  return figures;
}

// tshark's rtpevent reads the events rtp2profile counts; tshark's RTP
// streams take the events into delta and jitter with their own timestamps,
// and give the figures rtp2profile gives only for the audio alone.
TEST_F(Rtp2profileEvents, ReadsTheEventsTsharkReads) {
  if (!program_installed("tshark")) GTEST_SKIP() << "tshark is not installed";
  const std::string named = write("named.pcap", held_key_call(true, true));
  const std::string audio =
      write("audio.pcap", held_key_call(true, true, false));
  const std::string command =
      "tshark -r '" + named +
      "' -Y rtpevent -T fields -e rtp.seq -e rtpevent.event_id -e "
      "rtpevent.end_of_event -e rtpevent.duration 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> events;
  char line[256];
  while (std::fgets(line, sizeof line, pipe) != nullptr) events.push_back(line);
  EXPECT_EQ(pclose(pipe), 0);
  ASSERT_EQ(events.size(), static_cast<size_t>(event_packets));
  EXPECT_EQ(events.front(), "1050\t5\t0\t160\n");
  EXPECT_EQ(events[121], "1171\t5\t0\t19520\n");
  EXPECT_EQ(events.back(), "1174\t5\t1\t19520\n");
  const process_result ours = run({"-i", "named.pcap"});
  EXPECT_NE(ours.output.find("events: 125 packets"), std::string::npos);
  EXPECT_EQ(tshark_stream_figures(audio),
            "17.000 45.283 2517.000 0.125 2.033 2.421");
  EXPECT_EQ(tshark_stream_figures(named),
            "17.000 20.027 22.000 0.125 12.558 158.580");
}

}  // namespace
}  // namespace profile2pattern
