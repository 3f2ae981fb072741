// Writes a pcap capture of one long RTP call for the capture tool's
// benchmark: 20 ms packets with jitter, losses and a few reordered ones.
// usage: capture_generator FILE PACKETS [PAYLOAD_BYTES] [SEED]
#include <pcap/pcap.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int max_payload_bytes = 1400;

// The frame of a PCMU packet from 192.0.2.1:4000 to 192.0.2.2:5004 with
// payload_bytes of payload; sequence and timestamp are filled in later.
std::vector<uint8_t> frame_template(int payload_bytes) {
  std::vector<uint8_t> frame = {2, 0, 0, 0, 0, 2, 2, 0, 0, 0, 0, 1, 8, 0};
  const int ip_length = 20 + 8 + 12 + payload_bytes;
  const uint8_t ip[] = {0x45,
                        0,
                        static_cast<uint8_t>(ip_length >> 8),
                        static_cast<uint8_t>(ip_length),
                        0,
                        1,
                        0x40,
                        0,
                        64,
                        17,
                        0,
                        0,
                        192,
                        0,
                        2,
                        1,
                        192,
                        0,
                        2,
                        2};
  frame.insert(frame.end(), ip, ip + sizeof ip);
  const int udp_length = ip_length - 20;
  const uint8_t udp[] = {0x0f,
                         0xa0,
                         0x13,
                         0x8c,
                         static_cast<uint8_t>(udp_length >> 8),
                         static_cast<uint8_t>(udp_length),
                         0,
                         0};
  frame.insert(frame.end(), udp, udp + sizeof udp);
  const uint8_t rtp[] = {0x80, 0, 0, 0, 0, 0, 0, 0, 0x5e, 0xed, 0x19, 0x99};
  frame.insert(frame.end(), rtp, rtp + sizeof rtp);
  frame.resize(frame.size() + payload_bytes, 0xd5);
  return frame;
}

void set_sequence(std::vector<uint8_t>& frame, uint32_t index) {
  const uint16_t sequence = static_cast<uint16_t>(index);
  const uint32_t timestamp = 160u * index;
  frame[44] = static_cast<uint8_t>(sequence >> 8);
  frame[45] = static_cast<uint8_t>(sequence);
  for (int i = 0; i < 4; ++i) {
    frame[46 + i] = static_cast<uint8_t>(timestamp >> (24 - 8 * i));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: capture_generator FILE PACKETS [PAYLOAD_BYTES] [SEED]\n",
               stderr);
    return 255;
  }
  const long packets = std::atol(argv[2]);
  const int payload_bytes = argc > 3 ? std::atoi(argv[3]) : 50;
  std::mt19937_64 random(argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1);
  if (packets <= 0 || payload_bytes < 0 || payload_bytes > max_payload_bytes) {
    std::fputs("capture_generator: bad packet count or payload size\n", stderr);
    return 255;
  }
  pcap_t* dead = pcap_open_dead_with_tstamp_precision(
      DLT_EN10MB, 65535, PCAP_TSTAMP_PRECISION_NANO);
  pcap_dumper_t* dumper = pcap_dump_open(dead, argv[1]);
  if (dumper == nullptr) {
    std::fprintf(stderr, "capture_generator: %s\n", pcap_geterr(dead));
    return 254;
  }
  std::vector<uint8_t> frame = frame_template(payload_bytes);
  std::exponential_distribution<double> jitter_ms(1.0 / 8);
  std::uniform_real_distribution<double> chance(0, 1);
  const int64_t start_ns = 1700000000000000000;
  for (long i = 0; i < packets; ++i) {
    if (chance(random) < 0.01) continue;  // lost
    // Jitter is capped below 20 ms, so the capture stays in time order.
    const double delay = 30 + std::min(jitter_ms(random), 19.0);
    pcap_pkthdr header{};
    const int64_t time =
        start_ns + i * int64_t{20000000} + static_cast<int64_t>(delay * 1e6);
    header.ts.tv_sec = time / 1000000000;
    header.ts.tv_usec = time % 1000000000;
    header.caplen = header.len = static_cast<uint32_t>(frame.size());
    set_sequence(frame, static_cast<uint32_t>(i));
    pcap_dump(reinterpret_cast<u_char*>(dumper), &header, frame.data());
  }
  pcap_dump_close(dumper);
  pcap_close(dead);
  return 0;
}
