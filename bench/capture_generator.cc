// Writes a pcap capture of long RTP calls for the capture tool's benchmark,
// through the tests' capture writer: 20 ms PCMU packets with jitter,
// losses and a few reordered ones, one stream or many at once: up to
// millions of short ones, and with PACKETS 1 a datagram per key, as UDP
// traffic that only looks like RTP gives (PAYLOAD_BYTES 0: headers only).
// usage: capture_generator FILE PACKETS [PAYLOAD_BYTES] [SEED] [STREAMS]
#include <pcap/pcap.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <queue>
#include <random>
#include <vector>

#include "capture_support/capture_writer.h"

namespace {

using namespace profile2pattern;

constexpr int max_payload_bytes = 1400;
constexpr int max_streams = 4000000;
constexpr int64_t start_ns = 1700000000000000000;
constexpr int64_t packet_ns = 20000000;
// Every packet arrives 30 ms after it is sent, plus jitter capped below
// 20 ms: a packet never arrives before one sent 20 ms earlier did.
constexpr double base_delay_ms = 30;
constexpr double max_jitter_ms = 19;

// The frames yet to be written, the earliest first.
struct later_first {
  bool operator()(const test_frame& a, const test_frame& b) const {
    return a.time_ns > b.time_ns;
  }
};
using pending_frames =
    std::priority_queue<test_frame, std::vector<test_frame>, later_first>;

// The frame of packet index of stream, from 192.0.2.1 to 192.0.2.2:5004,
// its own SSRC and a source port of its own among each 32768 streams.
test_frame frame_of(int stream, uint32_t index, int payload_bytes,
                    int64_t arrival_ns) {
  rtp_fields fields;
  fields.ssrc = 0x5eed1999u + static_cast<uint32_t>(stream);
  fields.sequence = static_cast<uint16_t>(index);
  fields.timestamp = 160u * index;
  fields.payload_length = static_cast<size_t>(payload_bytes);
  udp_flow flow;
  flow.source_port = static_cast<uint16_t>(4000 + 2 * stream);
  flow.destination_port = 5004;
  return {arrival_ns,
          link_frame(DLT_EN10MB, ip_packet(flow, rtp_packet(fields)))};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs(
        "usage: capture_generator FILE PACKETS [PAYLOAD_BYTES] [SEED] "
        "[STREAMS]\n",
        stderr);
    return 255;
  }
  const long packets = std::atol(argv[2]);
  const int payload_bytes = argc > 3 ? std::atoi(argv[3]) : 50;
  std::mt19937_64 random(argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1);
  const int streams = argc > 5 ? std::atoi(argv[5]) : 1;
  if (packets <= 0 || payload_bytes < 0 || payload_bytes > max_payload_bytes ||
      streams < 1 || streams > max_streams) {
    std::fputs("capture_generator: bad packet count, payload size or streams\n",
               stderr);
    return 255;
  }
  capture_file_writer writer;
  if (!writer.open(argv[1], DLT_EN10MB)) {
    std::fprintf(stderr, "capture_generator: unable to write %s\n", argv[1]);
    return 254;
  }
  std::exponential_distribution<double> jitter_ms(1.0 / 8);
  std::uniform_real_distribution<double> chance(0, 1);
  pending_frames pending;
  for (long i = 0; i < packets; ++i) {
    const int64_t sent_ns = start_ns + i * packet_ns;
    for (int s = 0; s < streams; ++s) {
      if (chance(random) < 0.01) continue;  // lost
      const double delay =
          base_delay_ms + std::min(jitter_ms(random), max_jitter_ms);
      // The streams' clocks lie 1 us apart, so that their packets mix.
      pending.push(frame_of(
          s, static_cast<uint32_t>(i), payload_bytes,
          sent_ns + s * int64_t{1000} + static_cast<int64_t>(delay * 1e6)));
    }
    // What arrives before the next packets can is written now.
    const int64_t next_earliest =
        sent_ns + packet_ns + static_cast<int64_t>(base_delay_ms * 1e6);
    while (!pending.empty() && pending.top().time_ns < next_earliest) {
      writer.write(pending.top());
      pending.pop();
    }
  }
  while (!pending.empty()) {
    writer.write(pending.top());
    pending.pop();
  }
  writer.close();
  return 0;
}
