// rtp2profile's outputs on generated captures, pinned by hash in testdata.
//
// Each case is a capture drawn from its own seed: streams with jitter,
// loss and long runs of it, reordering deeper than RFC 3550's 100 packets,
// copies, strays, wraps of the sequence number and of the timestamp,
// restarts of the sender, a skew of hundreds of ppm, a dynamic payload type,
// and beside them other streams, RTCP and SIP with SDP.  A table of command
// lines is run on each, and the exit status, standard output, standard
// error and every file the run leaves are pinned by their FNV-1a hash, so
// that a tool that reads captures otherwise shows it writes the same bytes.
// Standard output and error are hashed as text: on Windows each line end
// must be the CR LF its text streams write, and is hashed as LF, so that
// one testdata file holds for both platforms; files are hashed as written.
//
// After a deliberate change of the outputs, pin them anew: run every case
// in one process with RTP2PROFILE_PIN_OUTPUTS naming the file to write,
// from the top of the source tree as one command line:
//   RTP2PROFILE_PIN_OUTPUTS=tools/rtp2profile/testdata/streaming_equivalence.txt
//   build/tools/rtp2profile/rtp2profile_tests
//   --gtest_filter='Cases/StreamingEquivalence.*'
#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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
constexpr const char* pinned_path =
    PROFILE2PATTERN_TESTDATA "/streaming_equivalence.txt";
constexpr int case_count = 24;
constexpr int64_t start_ns = 1700000000000000000;
constexpr int64_t ms = 1000000;
// Seconds from the NTP epoch, 1900, to 1970.
constexpr uint64_t ntp_unix_offset_s = 2208988800u;

// splitmix64: its own arithmetic on every platform, where the standard
// library's distributions are each library's own.
class draw {
 public:
  explicit draw(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }
  // The bias of the remainder is far below anything a case could show.
  uint64_t below(uint64_t bound) { return next() % bound; }
  int between(int low, int high) {
    return low + static_cast<int>(below(static_cast<uint64_t>(high - low + 1)));
  }
  bool per_mille(int count) {
    return below(1000) < static_cast<uint64_t>(count);
  }

 private:
  uint64_t state_;
};

// What a case holds beyond its one main stream; each case has the one of
// its index modulo feature_count, and others by chance.
enum feature : unsigned {
  several_streams = 1u << 0,  // a call's other streams, RTCP, SIP and SDP
  long_loss = 1u << 1,        // hundreds of packets lost in a row
  deep_reorder = 1u << 2,     // packets late by up to 160 places
  copies = 1u << 3,
  wraps = 1u << 4,     // of the sequence number and the timestamp
  restart = 1u << 5,   // the sequence numbers jump, the SSRC kept
  new_ssrc = 1u << 6,  // the sender starts again under another SSRC
  skew = 1u << 7,      // 200 to 500 ppm over 75 s and more
  dynamic_type = 1u << 8,
  relay = 1u << 9,  // the sent leg in the same capture
};
constexpr int feature_count = 10;

// A UDP datagram of the capture: at the receiver, or at the sender.
struct datagram {
  int64_t time_ns;
  const udp_flow* flow;
  bytes payload;
};

// How one stream is drawn.
struct stream_plan {
  rtp_fields fields;
  const udp_flow* flow = nullptr;  // the case's, which outlive the plan
  int64_t ticks_per_ms = 8;
  int64_t interval_ms = 20;
  int count = 500;
  int64_t first_send_ns = start_ns;
  int64_t skew_ppm = 0;
  int max_jitter_ms = 10;
  int loss_per_mille = 0;
  int late_per_mille = 0;  // late by 50 to 600 ms
  int copy_per_mille = 0;
  int stray_per_mille = 0;
  int comfort_noise_per_mille = 0;  // payload type 13 between the voice
  bool dynamic_start = false;       // the first two of payload type 96
  int long_loss_from = -1;
  int long_loss_count = 0;
  std::vector<int> reorder_at;  // late by depth places
  std::vector<int> reorder_depth;
  int jump_at = -1;  // a restart, or a new SSRC with jump_to_ssrc
  uint32_t jump_to_ssrc = 0;
};

// A drawn stream: its packets as received and as sent, and the capture time
// of the first received packet of each stream it makes (two after a
// restart or a new SSRC).
struct drawn_stream {
  std::vector<datagram> received;
  std::vector<datagram> sent;
  std::vector<int64_t> first_arrivals;
};

drawn_stream draw_stream(draw& random, const stream_plan& plan) {
  drawn_stream stream;
  rtp_fields fields = plan.fields;
  uint32_t timestamp = fields.timestamp;
  const uint32_t ticks =
      static_cast<uint32_t>(plan.ticks_per_ms * plan.interval_ms);
  size_t segment_received = 0;
  for (int i = 0; i < plan.count; ++i) {
    if (i == plan.jump_at) {
      if (plan.jump_to_ssrc != 0) fields.ssrc = plan.jump_to_ssrc;
      fields.sequence =
          static_cast<uint16_t>(fields.sequence + 10000 + random.below(20000));
      timestamp += static_cast<uint32_t>(random.next());
      segment_received = stream.received.size();
    }
    rtp_fields packet = fields;
    packet.timestamp = timestamp;
    if (random.per_mille(plan.comfort_noise_per_mille)) {
      packet.payload_type = 13;
    }
    if (plan.dynamic_start && i < 2) packet.payload_type = 96;
    const bytes payload = rtp_packet(packet);
    // The sender's media clock against the capture clock both ends share.
    const int64_t elapsed = i * plan.interval_ms * ms;
    const int64_t send =
        plan.first_send_ns + elapsed + elapsed / 1000000 * plan.skew_ppm;
    stream.sent.push_back({send, plan.flow, payload});
    int64_t delay =
        20 * ms + static_cast<int64_t>(random.below(
                      static_cast<uint64_t>(plan.max_jitter_ms) * ms));
    int64_t late = 0;
    if (random.per_mille(plan.late_per_mille)) {
      late = static_cast<int64_t>(50 + random.below(551)) * ms;
    }
    // A packet held back many places is not held longer still, so that
    // its delay stays inside a profile's range.
    for (size_t r = 0; r < plan.reorder_at.size(); ++r) {
      if (plan.reorder_at[r] == i) {
        late = plan.reorder_depth[r] * plan.interval_ms * ms + ms;
      }
    }
    delay += late;
    const bool in_long_loss = i >= plan.long_loss_from &&
                              i < plan.long_loss_from + plan.long_loss_count;
    if (!in_long_loss && !random.per_mille(plan.loss_per_mille)) {
      stream.received.push_back({send + delay, plan.flow, payload});
      // Most copies soon after, some seconds on.
      if (random.per_mille(plan.copy_per_mille)) {
        const uint64_t within_ms = random.per_mille(100) ? 3000 : 400;
        stream.received.push_back(
            {send + delay + static_cast<int64_t>(random.below(within_ms)) * ms,
             plan.flow, payload});
      }
    }
    if (random.per_mille(plan.stray_per_mille)) {
      rtp_fields stray = packet;
      stray.sequence = static_cast<uint16_t>(packet.sequence + 20000);
      stream.received.push_back(
          {send + delay + ms, plan.flow, rtp_packet(stray)});
    }
    if (i + 1 == plan.count || i + 1 == plan.jump_at) {
      int64_t first = INT64_MAX;
      for (size_t k = segment_received; k < stream.received.size(); ++k) {
        first = std::min(first, stream.received[k].time_ns);
      }
      if (first != INT64_MAX) stream.first_arrivals.push_back(first);
    }
    ++fields.sequence;
    timestamp += ticks;
  }
  return stream;
}

// UDP that is no RTP: random bytes, some with RTP's version bits.
std::vector<datagram> noise(draw& random, const udp_flow* flow) {
  std::vector<datagram> datagrams;
  for (int i = 0; i < 30; ++i) {
    bytes payload(12 + random.below(40));
    for (uint8_t& byte : payload) {
      byte = static_cast<uint8_t>(random.below(256));
    }
    if (random.below(2) == 0) payload[0] = 0x80;
    datagrams.push_back(
        {start_ns + static_cast<int64_t>(random.below(20000)) * ms, flow,
         payload});
  }
  return datagrams;
}

// An NTP timestamp of a capture time: seconds since 1900, and the fraction.
uint64_t ntp_of(int64_t time_ns) {
  const uint64_t seconds =
      static_cast<uint64_t>(time_ns / 1000000000) + ntp_unix_offset_s;
  const uint64_t fraction =
      (static_cast<uint64_t>(time_ns % 1000000000) << 32) / 1000000000u;
  return seconds << 32 | fraction;
}

// Every 5 s, a sender report of the stream there and one back that reports
// on it, answering the last, 12 ms of round trip left out of its DLSR; or,
// without a reverse stream, a receiver report only.
std::vector<datagram> reports(draw& random, const stream_plan& there,
                              const udp_flow* control_there,
                              const udp_flow* control_back, uint32_t back_ssrc,
                              bool sender_back) {
  std::vector<datagram> datagrams;
  uint64_t last_ntp = 0;
  int64_t last_arrival = 0;
  const int64_t span = there.count * there.interval_ms * ms;
  for (int64_t at = 2000 * ms; at < span; at += 5000 * ms) {
    const int64_t sent = there.first_send_ns + at;
    if (sender_back) {
      rtcp_fields report;
      report.sender_report = true;
      report.ssrc = there.fields.ssrc;
      report.ntp_timestamp = ntp_of(sent);
      report.rtp_timestamp =
          there.fields.timestamp +
          static_cast<uint32_t>(at / ms * there.ticks_per_ms);
      report.packets = static_cast<uint32_t>(at / (there.interval_ms * ms));
      report.octets = report.packets * 20;
      last_ntp = report.ntp_timestamp;
      last_arrival = sent + 20 * ms;
      datagrams.push_back(
          {last_arrival, control_there, rtcp_compound({report})});
    }
    rtcp_fields answer;
    answer.sender_report = sender_back;
    answer.ssrc = back_ssrc;
    answer.ntp_timestamp = ntp_of(sent + 30 * ms);
    report_fields block;
    block.ssrc = there.fields.ssrc;
    block.fraction_lost = static_cast<uint8_t>(random.below(40));
    block.cumulative_lost = static_cast<int32_t>(random.below(200));
    block.highest_sequence =
        there.fields.sequence +
        static_cast<uint32_t>(at / (there.interval_ms * ms));
    block.jitter = static_cast<uint32_t>(random.below(400));
    const int64_t answered = sent + 40 * ms;
    block.last_sr = static_cast<uint32_t>(last_ntp >> 16);
    block.delay_since_last_sr =
        last_ntp == 0
            ? 0
            : static_cast<uint32_t>((answered - last_arrival - 12 * ms) *
                                    65536 / 1000000000);
    answer.blocks = {block};
    datagrams.push_back({answered, control_back, rtcp_compound({answer})});
  }
  return datagrams;
}

// A stream of a capture as --list numbers it, in the order of its first
// packet, and how a command line chooses it.
struct listed_stream {
  int64_t first_arrival;
  std::vector<std::string> choice;
};

// A generated case: its capture, the sender's capture of its main stream,
// and the command lines to run on them.
struct generated_case {
  std::vector<test_frame> capture;
  std::vector<test_frame> sent;
  std::vector<std::vector<std::string>> runs;
  bool pcapng = false;
  bool nanoseconds = true;
  int link_type = DLT_EN10MB;
};

std::string hex_ssrc(uint32_t ssrc) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08" PRIx32, ssrc);
  return text;
}

// The flows of a case; the datagrams point at them.
struct case_flows {
  udp_flow main, reverse, control_there, control_back;
  udp_flow other, other_control_there, other_control_back;
  udp_flow leg, noise, sip_there, sip_back;
};

udp_flow flow_between(int family, int first, int second, uint16_t from,
                      uint16_t to) {
  udp_flow flow;
  flow.family = family;
  const std::string prefix = family == 6 ? "2001:db8::" : "192.0.2.";
  flow.source = prefix + std::to_string(first);
  flow.destination = prefix + std::to_string(second);
  flow.source_port = from;
  flow.destination_port = to;
  return flow;
}

case_flows flows_of(int family) {
  case_flows flows;
  flows.main = flow_between(family, 1, 2, 4000, 5000);
  flows.reverse = flow_between(family, 2, 1, 5000, 4000);
  flows.control_there = flow_between(family, 1, 2, 4001, 5001);
  flows.control_back = flow_between(family, 2, 1, 5001, 4001);
  flows.other = flow_between(family, 3, 4, 7000, 7002);
  flows.other_control_there = flow_between(family, 3, 4, 7001, 7003);
  flows.other_control_back = flow_between(family, 4, 3, 7003, 7001);
  flows.leg = flow_between(family, 7, 1, 3000, 3002);
  flows.noise = flow_between(family, 5, 6, 9999, 9999);
  flows.sip_there = flow_between(family, 3, 4, 5060, 5060);
  flows.sip_back = flow_between(family, 4, 3, 5060, 5060);
  return flows;
}

std::vector<test_frame> frames_of(std::vector<datagram>& datagrams,
                                  int link_type) {
  std::stable_sort(datagrams.begin(), datagrams.end(),
                   [](const datagram& a, const datagram& b) {
                     return a.time_ns < b.time_ns;
                   });
  std::vector<test_frame> frames;
  for (const datagram& d : datagrams) {
    frames.push_back(
        {d.time_ns, link_frame(link_type, ip_packet(*d.flow, d.payload))});
  }
  return frames;
}

void append(std::vector<datagram>& to, const std::vector<datagram>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

// The main stream of a case of those features: the one the command lines
// take most.
stream_plan main_plan(draw& random, unsigned features, const udp_flow* flow) {
  const auto has = [features](feature f) { return (features & f) != 0; };
  stream_plan main;
  main.flow = flow;
  main.fields.ssrc =
      0x10000000u + static_cast<uint32_t>(random.below(1u << 24));
  main.fields.payload_type = has(dynamic_type)      ? 96
                             : random.below(2) == 0 ? 0
                                                    : 8;
  // 10 ms apart, 160 places late stay inside a profile's range of delays.
  main.interval_ms = has(deep_reorder) ? 10 : random.below(2) == 0 ? 10 : 20;
  // The tool suggests --deskew only over 60 s and more.
  main.count = has(skew) ? random.between(75000, 84000) /
                               static_cast<int>(main.interval_ms)
                         : random.between(300, 1500);
  main.first_send_ns = start_ns + static_cast<int64_t>(random.below(50)) * ms;
  // A wrap within the first half of the stream.
  main.fields.sequence = static_cast<uint16_t>(
      has(wraps) ? 65536 - random.between(1, main.count / 2)
                 : random.below(65536));
  main.fields.timestamp = static_cast<uint32_t>(
      has(wraps) ? 4294967296u - static_cast<uint64_t>(
                                     random.between(1, main.count / 2)) *
                                     static_cast<uint64_t>(8 * main.interval_ms)
                 : random.next());
  main.skew_ppm =
      has(skew) ? (random.below(2) == 0 ? -1 : 1) * random.between(200, 500)
                : random.between(-20, 20);
  main.max_jitter_ms = random.between(1, 40);
  main.loss_per_mille = random.between(0, 60);
  main.late_per_mille = random.between(0, 8);
  main.copy_per_mille = has(copies) ? random.between(20, 80) : 0;
  main.stray_per_mille = random.between(0, 4);
  main.comfort_noise_per_mille = random.between(0, 15);
  main.dynamic_start = random.per_mille(100);
  if (has(long_loss)) {
    main.long_loss_count = random.between(200, 600);
    main.long_loss_from = random.between(10, main.count / 2);
    main.count =
        std::max(main.count, main.long_loss_from + main.long_loss_count + 100);
  }
  if (has(deep_reorder)) {
    // Either side of RFC 3550's limit of 100 places.
    const int depths[] = {random.between(30, 99), random.between(101, 160),
                          random.between(101, 160)};
    for (const int depth : depths) {
      main.reorder_at.push_back(random.between(20, main.count - 200));
      main.reorder_depth.push_back(depth);
    }
  }
  if (has(restart) || has(new_ssrc)) {
    main.jump_at = random.between(main.count / 3, 2 * main.count / 3);
    if (has(new_ssrc)) main.jump_to_ssrc = main.fields.ssrc ^ 0x00ff0000u;
  }
  return main;
}

// A plain stream beside a case's main one, on flow from first_send_ns: its
// numbers, length, loss and jitter drawn, in that order.
stream_plan side_plan(draw& random, const udp_flow& flow, uint32_t ssrc,
                      uint8_t payload_type, int64_t first_send_ns) {
  stream_plan plan;
  plan.flow = &flow;
  plan.fields.ssrc = ssrc;
  plan.fields.payload_type = payload_type;
  plan.fields.sequence = static_cast<uint16_t>(random.below(65536));
  plan.fields.timestamp = static_cast<uint32_t>(random.next());
  plan.count = random.between(200, 800);
  plan.first_send_ns = first_send_ns;
  plan.loss_per_mille = random.between(0, 30);
  plan.max_jitter_ms = random.between(1, 20);
  return plan;
}

// Beside the main stream, the rest of a call: the way back, of its own
// SSRC; a call elsewhere in opus at 48 kHz, whose rate only its SDP gives,
// with its SIP offer and answer; and the reports of both.
void add_call(draw& random, const stream_plan& main, const case_flows& flows,
              std::vector<datagram>& received,
              std::vector<listed_stream>& listed) {
  const stream_plan reverse =
      side_plan(random, flows.reverse, main.fields.ssrc + 1, 8,
                main.first_send_ns + 150 * ms);
  const drawn_stream back = draw_stream(random, reverse);
  append(received, back.received);
  listed.push_back(
      {back.first_arrivals.front(), {"--ssrc", hex_ssrc(reverse.fields.ssrc)}});
  stream_plan other = side_plan(random, flows.other, 0x0badcafeu, 111,
                                main.first_send_ns + 300 * ms);
  other.ticks_per_ms = 48;
  const drawn_stream elsewhere = draw_stream(random, other);
  append(received, elsewhere.received);
  listed.push_back({elsewhere.first_arrivals.front(), {"--port", "7000"}});
  // As call_signalling lays them out, but under the case's link layer.
  const int64_t invited = other.first_send_ns - 200 * ms;
  received.push_back(
      {invited, &flows.sip_there,
       sip_message("INVITE sip:bob@biloxi.example.com SIP/2.0",
                   call_sdp(flows.other.family, flows.other.source,
                            flows.other.source_port))});
  received.push_back(
      {invited + ms, &flows.sip_back,
       sip_message("SIP/2.0 200 OK",
                   call_sdp(flows.other.family, flows.other.destination,
                            flows.other.destination_port))});
  append(received, reports(random, main, &flows.control_there,
                           &flows.control_back, reverse.fields.ssrc, true));
  append(received, reports(random, other, &flows.other_control_there,
                           &flows.other_control_back, 0x0c0ffee0u, false));
}

// The command lines of a case, after -i case.pcap: the main stream's
// outputs under each option, the choices among the streams, the refusals,
// and each other stream's profile.
std::vector<std::vector<std::string>> command_lines(
    int index, unsigned features, const stream_plan& main, int main_number,
    const std::vector<listed_stream>& listed) {
  const auto has = [features](feature f) { return (features & f) != 0; };
  const std::string main_stream = std::to_string(main_number);
  std::vector<std::string> take_main;
  if (listed.size() > 1) take_main = {"--stream", main_stream};
  if (has(dynamic_type)) {
    take_main.insert(take_main.end(), {"--clock-rate", "96=8000"});
  }
  const auto on_main = [&take_main](std::vector<std::string> args) {
    args.insert(args.begin(), take_main.begin(), take_main.end());
    return args;
  };
  std::vector<std::vector<std::string>> runs = {
      {"--list"},
      {"--list", "--json"},
      {"-o", "profile.txt"},
      on_main({"-o", "profile.txt"}),
      on_main({"--deskew", "-o", "profile.txt"}),
      on_main({"--min-delay", "20", "-o", "profile.txt"}),
      on_main({"--json", "-o", "profile.txt"}),
      on_main({"--packets", "packets.tsv", "-o", "profile.txt"}),
      on_main({"--deskew", "--json", "--packets", "packets.tsv", "-o",
               "profile.txt"}),
      on_main({"--sent", "sent.pcap", "--json", "--packets", "packets.tsv",
               "-o", "profile.txt"}),
      on_main({"--sent", "sent.pcap", "--sent-port", "1"}),
      on_main({"--min-delay", "1990"}),
      {"--stream", main_stream, "--clock-rate", "8040"},
      {"--stream", main_stream, "--clock-rate", "16000"},
      {"--ssrc", hex_ssrc(main.fields.ssrc), "--list"},
      {"--ssrc", hex_ssrc(main.fields.ssrc), "-o", "profile.txt"},
      {"--port", "5000", "-o", "profile.txt"},
      {"--stream", std::to_string(listed.size() + 1)},
      {"--ssrc", "0x7"},
      {"--port", "1"}};
  if (has(dynamic_type)) {
    runs.push_back({"--stream", main_stream});
    runs.push_back(
        {"--stream", main_stream, "--clock-rate", "8000", "-o", "profile.txt"});
  }
  if (has(relay)) {
    runs.push_back(on_main({"--sent", "case.pcap", "-o", "profile.txt"}));
    runs.push_back(on_main({"--sent", "case.pcap", "--sent-port", "3000",
                            "--json", "-o", "profile.txt"}));
  }
  // A dynamic main stream's payload type is that of its restart and of the
  // relay's leg too.
  std::vector<std::string> rate_of_others;
  if (has(dynamic_type)) rate_of_others = {"--clock-rate", "96=8000"};
  for (size_t s = 0; s < listed.size(); ++s) {
    if (static_cast<int>(s) + 1 == main_number) continue;
    std::vector<std::string> args = {"--stream",  std::to_string(s + 1),
                                     "--packets", "packets.tsv",
                                     "-o",        "profile.txt"};
    args.insert(args.end(), rate_of_others.begin(), rate_of_others.end());
    runs.push_back(args);
    if (!listed[s].choice.empty()) {
      args = listed[s].choice;
      args.insert(args.end(), {"--deskew", "--json", "-o", "profile.txt"});
      args.insert(args.end(), rate_of_others.begin(), rate_of_others.end());
      runs.push_back(args);
    }
  }
  if (index == 0) {
    // Refusals of the command line, which no capture changes.
    runs.push_back({"--sent", "sent.pcap", "--deskew"});
    runs.push_back({"--list", "-o", "profile.txt"});
    runs.push_back({"--min-delay", "2000"});
  }
  return runs;
}

generated_case generate(int index) {
  draw random(0x5eed0000u + static_cast<uint64_t>(index));
  unsigned features = 1u << (index % feature_count);
  for (int f = 0; f < feature_count; ++f) {
    if (random.per_mille(250)) features |= 1u << f;
  }
  generated_case result;
  result.pcapng = index % 5 == 4;
  result.nanoseconds = index % 3 != 2;
  result.link_type = result.pcapng
                         ? (index % 2 == 0 ? DLT_EN10MB : DLT_LINUX_SLL)
                         : peer_link_types[index % std::size(peer_link_types)];
  const case_flows flows = flows_of(index % 7 == 3 ? 6 : 4);
  const stream_plan main = main_plan(random, features, &flows.main);
  std::vector<datagram> received;
  std::vector<listed_stream> listed;
  const drawn_stream drawn = draw_stream(random, main);
  append(received, drawn.received);
  for (const int64_t first : drawn.first_arrivals) {
    listed.push_back({first, {}});
  }
  const int64_t main_first = drawn.first_arrivals.front();
  append(received, noise(random, &flows.noise));
  if ((features & several_streams) != 0) {
    add_call(random, main, flows, received, listed);
  }
  if ((features & relay) != 0) {
    // The main stream as it left its sender, caught on the way in.
    for (const datagram& d : drawn.sent) {
      received.push_back({d.time_ns, &flows.leg, d.payload});
    }
    listed.push_back({drawn.sent.front().time_ns, {"--port", "3000"}});
    if (main.jump_at >= 0) {
      listed.push_back(
          {drawn.sent[static_cast<size_t>(main.jump_at)].time_ns, {}});
    }
  }
  std::stable_sort(listed.begin(), listed.end(),
                   [](const listed_stream& a, const listed_stream& b) {
                     return a.first_arrival < b.first_arrival;
                   });
  int main_number = 0;
  for (size_t s = 0; s < listed.size(); ++s) {
    if (listed[s].first_arrival == main_first) {
      main_number = static_cast<int>(s) + 1;
    }
  }
  result.capture = frames_of(received, result.link_type);
  std::vector<datagram> sent = drawn.sent;
  result.sent = frames_of(sent, result.link_type);
  result.runs = command_lines(index, features, main, main_number, listed);
  return result;
}

// FNV-1a over the bytes, as 16 hexadecimal digits.
std::string hash_of(const std::string& bytes) {
  uint64_t hash = 14695981039346656037u;
  for (const unsigned char byte : bytes) hash = (hash ^ byte) * 1099511628211u;
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016" PRIx64, hash);
  return digits;
}

// The text a text stream wrote as bytes, its line ends as LF: on Windows
// a CR before each LF is dropped, and the test sees that native_text gives
// the bytes back.
std::string text_written(const std::string& bytes) {
#if defined(_WIN32)
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      continue;
    }
    text += bytes[i];
  }
  return text;
#else
  return bytes;
#endif
}

// The pinned lines of one case, in the order they were written.
std::vector<std::string> pinned_lines(const std::string& prefix) {
  std::vector<std::string> lines;
  std::ifstream file(pinned_path, std::ios::binary);
  EXPECT_TRUE(file) << "no " << pinned_path;
  for (std::string line; std::getline(file, line);) {
    if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
  }
  return lines;
}

const char* const inputs[] = {"case.pcap", "sent.pcap"};

// Runs one command line in folder and gives its line: the status, the
// hashes of standard output and error, and each file the run left, by name,
// which it then removes.
std::string run_line(const std::filesystem::path& folder,
                     const std::string& prefix,
                     const std::vector<std::string>& args) {
  std::vector<std::string> words = {"-i", "case.pcap"};
  words.insert(words.end(), args.begin(), args.end());
  const process_result result = run_program(tool, {words, folder});
  const std::string output = text_written(result.output);
  const std::string error = text_written(result.error);
  EXPECT_EQ(native_text(output), result.output);
  EXPECT_EQ(native_text(error), result.error);
  std::string line = prefix;
  for (const std::string& word : args) line += " " + word;
  line += ": status " + std::to_string(result.status) + ", stdout " +
          hash_of(output) + ", stderr " + hash_of(error);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (std::find(std::begin(inputs), std::end(inputs), name) ==
        std::end(inputs)) {
      left.push_back(name);
    }
  }
  std::sort(left.begin(), left.end());
  for (const std::string& name : left) {
    line += ", " + name + " " +
            hash_of(file_bytes(folder / name).value_or("(unreadable)"));
    std::filesystem::remove(folder / name);
  }
  return line;
}

// Where RTP2PROFILE_PIN_OUTPUTS asks, each case's lines, written once all
// cases have run in this process.
std::map<int, std::vector<std::string>>& pinned_anew() {
  static std::map<int, std::vector<std::string>> lines;
  return lines;
}

class StreamingEquivalence : public testing::TestWithParam<int> {};

TEST_P(StreamingEquivalence, GivesThePinnedOutputs) {
  const int index = GetParam();
  const generated_case generated = generate(index);
  const std::filesystem::path folder = make_temporary_folder();
  const std::string capture = (folder / "case.pcap").string();
  if (generated.pcapng) {
    std::vector<pcapng_frame> frames;
    for (const test_frame& frame : generated.capture) {
      frames.push_back({0, frame});
    }
    ASSERT_TRUE(write_pcapng(capture, {generated.link_type}, frames));
  } else {
    ASSERT_TRUE(write_capture(capture, generated.link_type, generated.capture,
                              generated.nanoseconds));
  }
  ASSERT_TRUE(write_capture((folder / "sent.pcap").string(),
                            generated.link_type, generated.sent));
  const std::string prefix = "case " + std::to_string(index) + ":";
  std::vector<std::string> lines;
  for (const std::vector<std::string>& args : generated.runs) {
    lines.push_back(run_line(folder, prefix, args));
  }
  std::filesystem::remove_all(folder);
  const char* pin_path = std::getenv("RTP2PROFILE_PIN_OUTPUTS");
  if (pin_path == nullptr) {
    // Line by line, so that a failure names the command line.
    const std::vector<std::string> pinned = pinned_lines(prefix);
    for (size_t i = 0; i < std::max(lines.size(), pinned.size()); ++i) {
      EXPECT_EQ(i < lines.size() ? lines[i] : "(not run)",
                i < pinned.size() ? pinned[i] : "(not pinned)");
    }
    return;
  }
  pinned_anew()[index] = lines;
  if (index + 1 < case_count) return;
  ASSERT_EQ(pinned_anew().size(), static_cast<size_t>(case_count))
      << "pin every case in one process: the test binary, not ctest";
  std::ofstream file(pin_path, std::ios::binary);
  for (const auto& [number, case_lines] : pinned_anew()) {
    for (const std::string& line : case_lines) file << line << '\n';
  }
  ASSERT_TRUE(file.flush());
}

INSTANTIATE_TEST_SUITE_P(Cases, StreamingEquivalence,
                         testing::Range(0, case_count));

}  // namespace
}  // namespace profile2pattern
