// Frames laid out byte by byte as the standards give them, so that the
// reader's decoding is checked against the formats, not against itself.
#include "capture_support/capture_writer.h"

#include <arpa/inet.h>
#include <pcap/pcap.h>

#include <cstdio>

namespace profile2pattern {
namespace {

void put16(bytes& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

void put32(bytes& out, uint32_t value) {
  put16(out, value >> 16);
  put16(out, value & 0xffffu);
}

void put_address(bytes& out, int family, const std::string& text) {
  uint8_t address[16] = {};
  inet_pton(family == 6 ? AF_INET6 : AF_INET, text.c_str(), address);
  out.insert(out.end(), address, address + (family == 6 ? 16 : 4));
}

bytes udp_datagram(const udp_flow& flow, const bytes& payload) {
  bytes out;
  put16(out, flow.source_port);
  put16(out, flow.destination_port);
  put16(out, static_cast<uint32_t>(8 + payload.size()));
  put16(out, 0);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

bytes ipv4_packet(const udp_flow& flow, const bytes& udp) {
  bytes out = {0x45, 0};
  put16(out, static_cast<uint32_t>(20 + udp.size()));
  put32(out, 0x00014000);  // identification 1, don't fragment
  out.insert(out.end(), {64, 17, 0, 0});
  put_address(out, 4, flow.source);
  put_address(out, 4, flow.destination);
  out.insert(out.end(), udp.begin(), udp.end());
  return out;
}

bytes ipv6_packet(const udp_flow& flow, const bytes& udp,
                  const std::vector<uint8_t>& extensions) {
  bytes chain;
  for (size_t i = 0; i < extensions.size(); ++i) {
    const uint8_t next = i + 1 < extensions.size() ? extensions[i + 1] : 17;
    // 8 bytes each: next header, length 0, then padding.
    chain.insert(chain.end(), {next, 0, 1, 4, 0, 0, 0, 0});
  }
  bytes out = {0x60, 0, 0, 0};
  put16(out, static_cast<uint32_t>(chain.size() + udp.size()));
  out.push_back(extensions.empty() ? 17 : extensions.front());
  out.push_back(64);
  put_address(out, 6, flow.source);
  put_address(out, 6, flow.destination);
  out.insert(out.end(), chain.begin(), chain.end());
  out.insert(out.end(), udp.begin(), udp.end());
  return out;
}

uint16_t ethertype_of(const bytes& ip) {
  return (ip[0] >> 4) == 6 ? 0x86dd : 0x0800;
}

// The BSD loopback family: 2 for IPv4, 30 (macOS) for IPv6.
uint32_t loopback_family(const bytes& ip) { return (ip[0] >> 4) == 6 ? 30 : 2; }

}  // namespace

bytes rtp_packet(const rtp_fields& fields) {
  bytes out = {0x80, static_cast<uint8_t>(fields.payload_type |
                                          (fields.marker ? 0x80 : 0))};
  put16(out, fields.sequence);
  put32(out, fields.timestamp);
  put32(out, fields.ssrc);
  out.resize(out.size() + fields.payload_length, 0xd5);
  return out;
}

namespace {

void put_report(bytes& out, const rtcp_fields& report) {
  const size_t words =
      1 + (report.sender_report ? 5 : 0) + 6 * report.blocks.size();
  out.push_back(static_cast<uint8_t>(0x80 | report.blocks.size()));
  out.push_back(report.sender_report ? 200 : 201);
  put16(out, static_cast<uint32_t>(words));
  put32(out, report.ssrc);
  if (report.sender_report) {
    put32(out, static_cast<uint32_t>(report.ntp_timestamp >> 32));
    put32(out, static_cast<uint32_t>(report.ntp_timestamp));
    put32(out, report.rtp_timestamp);
    put32(out, report.packets);
    put32(out, report.octets);
  }
  for (const report_fields& block : report.blocks) {
    put32(out, block.ssrc);
    put32(out, uint32_t{block.fraction_lost} << 24 |
                   (static_cast<uint32_t>(block.cumulative_lost) & 0xffffffu));
    put32(out, block.highest_sequence);
    put32(out, block.jitter);
    put32(out, block.last_sr);
    put32(out, block.delay_since_last_sr);
  }
}

}  // namespace

bytes rtcp_compound(const std::vector<rtcp_fields>& reports) {
  bytes out;
  for (const rtcp_fields& report : reports) put_report(out, report);
  // SDES: one chunk, CNAME "a@b", the end, padding to 32 bits.
  out.insert(out.end(), {0x81, 202, 0, 3});
  put32(out, reports.empty() ? 0 : reports.front().ssrc);
  out.insert(out.end(), {1, 3, 'a', '@', 'b', 0, 0, 0});
  return out;
}

bytes ip_packet(const udp_flow& flow, const bytes& payload,
                const std::vector<uint8_t>& ipv6_extensions) {
  const bytes udp = udp_datagram(flow, payload);
  return flow.family == 6 ? ipv6_packet(flow, udp, ipv6_extensions)
                          : ipv4_packet(flow, udp);
}

bytes link_frame(int link_type, const bytes& ip, int vlan_tags) {
  bytes out;
  switch (link_type) {
    case DLT_EN10MB:
      out = {2, 0, 0, 0, 0, 2, 2, 0, 0, 0, 0, 1};
      for (int i = 0; i < vlan_tags; ++i) {
        put16(out, i == 0 && vlan_tags > 1 ? 0x88a8 : 0x8100);
        put16(out, static_cast<uint32_t>(100 + i));
      }
      put16(out, ethertype_of(ip));
      break;
    case DLT_LINUX_SLL:
      out = {0, 0, 3, 4, 0, 6, 2, 0, 0, 0, 0, 1, 0, 0};
      put16(out, ethertype_of(ip));
      break;
    case DLT_LINUX_SLL2:
      // Protocol, reserved, interface index, ARPHRD type, packet type,
      // address length, and the address padded to 8 bytes.
      put16(out, ethertype_of(ip));
      out.insert(out.end(), {0, 0, 0, 0, 0, 1, 0, 1, 0, 6});
      out.insert(out.end(), {2, 0, 0, 0, 0, 1, 0, 0});
      break;
    case DLT_NULL: {
      const uint32_t family = loopback_family(ip);
      // The capturing machine's order: little-endian here.
      out = {static_cast<uint8_t>(family), 0, 0, 0};
      break;
    }
    case DLT_LOOP:
      put32(out, loopback_family(ip));
      break;
    default:  // raw IP
      break;
  }
  out.insert(out.end(), ip.begin(), ip.end());
  return out;
}

bool write_capture(const std::string& path, int link_type,
                   const std::vector<test_frame>& frames, bool nanoseconds) {
  pcap_t* dead = pcap_open_dead_with_tstamp_precision(
      link_type, 65535,
      nanoseconds ? PCAP_TSTAMP_PRECISION_NANO : PCAP_TSTAMP_PRECISION_MICRO);
  if (dead == nullptr) return false;
  pcap_dumper_t* dumper = pcap_dump_open(dead, path.c_str());
  if (dumper == nullptr) {
    pcap_close(dead);
    return false;
  }
  const int64_t unit = nanoseconds ? 1 : 1000;
  for (const test_frame& frame : frames) {
    pcap_pkthdr header{};
    header.ts.tv_sec = frame.time_ns / 1000000000;
    header.ts.tv_usec = (frame.time_ns % 1000000000) / unit;
    header.caplen = static_cast<uint32_t>(frame.data.size());
    header.len = frame.wire_length != 0 ? frame.wire_length : header.caplen;
    pcap_dump(reinterpret_cast<u_char*>(dumper), &header, frame.data.data());
  }
  pcap_dump_close(dumper);
  pcap_close(dead);
  return true;
}

std::vector<test_frame> stream_frames(const std::vector<stream_step>& steps,
                                      const rtp_fields& fields,
                                      const udp_flow& flow, int link_type) {
  std::vector<test_frame> frames;
  for (const stream_step& step : steps) {
    rtp_fields packet = fields;
    packet.sequence = step.sequence;
    packet.timestamp = step.timestamp;
    packet.marker = step.marker;
    frames.push_back(
        {step.arrival_ns,
         link_frame(link_type, ip_packet(flow, rtp_packet(packet)))});
  }
  return frames;
}

std::vector<stream_step> regular_stream(uint16_t first, uint32_t timestamp,
                                        int count, int64_t start_ns,
                                        const std::vector<int>& delays_ms) {
  std::vector<stream_step> steps;
  for (int i = 0; i < count; ++i) {
    const int delay = i < static_cast<int>(delays_ms.size()) ? delays_ms[i] : 0;
    steps.push_back(
        {static_cast<uint16_t>(first + i),
         timestamp + static_cast<uint32_t>(160 * i),
         start_ns + int64_t{20000000} * i + int64_t{delay} * 1000000});
  }
  return steps;
}

}  // namespace profile2pattern
