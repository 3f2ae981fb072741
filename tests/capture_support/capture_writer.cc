// Frames laid out byte by byte as the standards give them, so that the
// reader's decoding is checked against the formats, not against itself.
#include "capture_support/capture_writer.h"

#if defined(_WIN32)
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif
#include <pcap/pcap.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace profile2pattern {
namespace {

// Builds network captures for tests in memory and writes them to files. An RTP, RTCP or SIP
// payload is wrapped in UDP, then IP, then a link-layer header, each step returning new bytes with
// its header in front. The frames go through libpcap into a pcap file, or into a pcapng file laid
// out block by block here. Network fields are written big-endian by put16 and put32, pcapng fields
// little-endian by their put_little counterparts. capture_file_writer owns libpcap's handles from
// open to close.
void put16(bytes& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

// The high half goes first, so 0x00014000 comes out as the bytes 00 01 40 00.
void put32(bytes& out, uint32_t value) {
  put16(out, value >> 16);
  put16(out, value & 0xffffu);
}

// family is the IP version, not an AF_ constant, and whatever is not 6 is taken as IPv4. inet_pton
// gives network order, so the bytes are copied as they stand.
void put_address(bytes& out, int family, const std::string& text) {
  uint8_t address[16] = {};
  inet_pton(family == 6 ? AF_INET6 : AF_INET, text.c_str(), address);
  out.insert(out.end(), address, address + (family == 6 ? 16 : 4));
}

bytes udp_datagram(const udp_flow& flow, const bytes& payload) {
  bytes out;
  put16(out, flow.source_port);
  put16(out, flow.destination_port);
  // The length counts UDP's own 8 bytes: a payload of 172 gives 180.
  put16(out, static_cast<uint32_t>(8 + payload.size()));
  // Over IPv4 a checksum of 0 says that none was computed.
  put16(out, 0);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

bytes ipv4_packet(const udp_flow& flow, const bytes& udp) {
  // Version 4 and a header length of 5 words, which are the 20 bytes added to the total length
  // below.
  bytes out = {0x45, 0};
  put16(out, static_cast<uint32_t>(20 + udp.size()));
  put32(out, 0x00014000);  // identification 1, don't fragment
  // Time to live 64, protocol 17 for UDP, and the header checksum left at 0.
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
    // Each header names the type of the one after it, and the last names 17, UDP. For extensions
    // {0, 60} the fixed header says 0, the first extension 60 and the second 17.
    const uint8_t next = i + 1 < extensions.size() ? extensions[i + 1] : 17;
    // 8 bytes each: next header, length 0, then padding.
    chain.insert(chain.end(), {next, 0, 1, 4, 0, 0, 0, 0});
  }
  bytes out = {0x60, 0, 0, 0};
  // Unlike IPv4's total length, this leaves out the fixed header's 40 bytes but counts the
  // extensions.
  put16(out, static_cast<uint32_t>(chain.size() + udp.size()));
  out.push_back(extensions.empty() ? 17 : extensions.front());
  out.push_back(64);
  put_address(out, 6, flow.source);
  put_address(out, 6, flow.destination);
  out.insert(out.end(), chain.begin(), chain.end());
  out.insert(out.end(), udp.begin(), udp.end());
  return out;
}

// The version is the high half of the first byte, so ip must not be empty.
uint16_t ethertype_of(const bytes& ip) {
  return (ip[0] >> 4) == 6 ? 0x86dd : 0x0800;
}

// The BSD loopback family: 2 for IPv4, 30 (macOS) for IPv6.
uint32_t loopback_family(const bytes& ip) { return (ip[0] >> 4) == 6 ? 30 : 2; }

// pcapng's blocks, little-endian, as the byte-order magic says.
constexpr uint32_t section_header_block = 0x0a0d0d0a;
constexpr uint32_t interface_block = 1;
constexpr uint32_t simple_packet_block = 3;
constexpr uint32_t enhanced_packet_block = 6;
constexpr uint32_t byte_order_magic = 0x1a2b3c4d;
constexpr uint16_t option_timestamp_resolution = 9;
constexpr uint8_t nanosecond_resolution = 9;

void put_little16(bytes& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void put_little32(bytes& out, uint32_t value) {
  put_little16(out, value & 0xffffu);
  put_little16(out, value >> 16);
}

// A block of type around body, padded to 32 bits, its length at both ends.
void put_block(bytes& out, uint32_t type, bytes body) {
  // Rounds up to a multiple of 4: 5 bytes become 8, and 8 stay 8. body is a copy, so the caller's
  // bytes keep their size.
  body.resize((body.size() + 3) / 4 * 4, 0);
  // The 12 bytes are the type and the two lengths; the padding counts too.
  const uint32_t length = static_cast<uint32_t>(body.size() + 12);
  put_little32(out, type);
  put_little32(out, length);
  out.insert(out.end(), body.begin(), body.end());
  put_little32(out, length);
}

bytes section_header() {
  bytes body;
  put_little32(body, byte_order_magic);
  put_little16(body, 1);  // version 1.0
  put_little16(body, 0);
  put_little32(body, 0xffffffffu);  // section length unknown
  put_little32(body, 0xffffffffu);
  return body;
}

bytes interface_description(int link_type) {
  bytes body;
  put_little16(body, static_cast<uint32_t>(link_type));
  put_little16(body, 0);
  put_little32(body, 65535);  // snapshot length
  // The option's length is 1, without the three zeros that pad its value to 32 bits. The value 9
  // sets units of 10^-9 seconds, so enhanced_packet can write time_ns unscaled; without this
  // option readers assume microseconds.
  put_little16(body, option_timestamp_resolution);
  put_little16(body, 1);
  body.insert(body.end(), {nanosecond_resolution, 0, 0, 0});
  put_little32(body, 0);  // end of options
  return body;
}

bytes enhanced_packet(const pcapng_frame& entry) {
  const test_frame& frame = entry.frame;
  const auto time = static_cast<uint64_t>(frame.time_ns);
  const auto captured = static_cast<uint32_t>(frame.data.size());
  bytes body;
  put_little32(body, static_cast<uint32_t>(entry.interface_index));
  // The time is one 64-bit count split in two, high half first, although each half is
  // little-endian.
  put_little32(body, static_cast<uint32_t>(time >> 32));
  put_little32(body, static_cast<uint32_t>(time & 0xffffffffu));
  put_little32(body, captured);
  // A wire_length of 0 marks a frame that was not cut, so its original length is the captured one.
  // Neither length counts the padding put_block adds.
  put_little32(body, frame.wire_length != 0 ? frame.wire_length : captured);
  body.insert(body.end(), frame.data.begin(), frame.data.end());
  return body;
}

bytes simple_packet(const test_frame& frame) {
  bytes body;
  put_little32(body, static_cast<uint32_t>(frame.data.size()));
  body.insert(body.end(), frame.data.begin(), frame.data.end());
  return body;
}

}  // namespace

bytes rtp_packet(const rtp_fields& fields) {
  // 0x80 is version 2 without padding, extension or contributing sources. The marker is the bit
  // above the 7-bit payload type: type 111 with the marker gives 0xef.
  bytes out = {0x80, static_cast<uint8_t>(fields.payload_type |
                                          (fields.marker ? 0x80 : 0))};
  put16(out, fields.sequence);
  put32(out, fields.timestamp);
  put32(out, fields.ssrc);
  // resize fills only the bytes it adds, so the 12 header bytes stay as written.
  out.resize(out.size() + fields.payload_length, 0xd5);
  return out;
}

bytes telephone_event_packet(const rtp_fields& fields, uint8_t event, bool end,
                             uint16_t duration) {
  rtp_fields header = fields;
  header.payload_length = 0;
  bytes out = rtp_packet(header);
  constexpr uint8_t end_bit = 0x80;
  constexpr uint8_t volume = 10;
  out.push_back(event);
  out.push_back(static_cast<uint8_t>((end ? end_bit : 0) | volume));
  put16(out, duration);
  return out;
}

namespace {

void put_report(bytes& out, const rtcp_fields& report) {
  // RTCP gives its length in 32-bit words less one, so the first header word is left out. A sender
  // report with one block has 1 + 5 + 6 = 12, for 52 bytes.
  const size_t words =
      1 + (report.sender_report ? 5 : 0) + 6 * report.blocks.size();
  // The block count has the low five bits of this byte, so a report can hold at most 31 blocks.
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
    // The fraction takes the top 8 bits and the cumulative loss the lower 24, in two's complement.
    // The mask turns -1 into 0xffffff and keeps its sign bits out of the fraction.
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
  // The length 3 above covers this word and the two words of the CNAME item.
  put32(out, reports.empty() ? 0 : reports.front().ssrc);
  out.insert(out.end(), {1, 3, 'a', '@', 'b', 0, 0, 0});
  return out;
}

// The extensions apply to IPv6 only and are ignored for an IPv4 flow.
bytes ip_packet(const udp_flow& flow, const bytes& payload,
                const std::vector<uint8_t>& ipv6_extensions) {
  const bytes udp = udp_datagram(flow, payload);
  return flow.family == 6 ? ipv6_packet(flow, udp, ipv6_extensions)
                          : ipv4_packet(flow, udp);
}

// vlan_tags matters for Ethernet only. A link type without a case here gets the IP packet with no
// header in front.
bytes link_frame(int link_type, const bytes& ip, int vlan_tags) {
  bytes out;
  switch (link_type) {
    case DLT_EN10MB:
      out = {2, 0, 0, 0, 0, 2, 2, 0, 0, 0, 0, 1};
      for (int i = 0; i < vlan_tags; ++i) {
        // With several tags the outermost is a service tag, 0x88a8, and the others are 0x8100. Two
        // tags give VLAN 100 outside and 101 inside.
        put16(out, i == 0 && vlan_tags > 1 ? 0x88a8 : 0x8100);
        put16(out, static_cast<uint32_t>(100 + i));
      }
      put16(out, ethertype_of(ip));
      break;
    case DLT_LINUX_SLL:
      // Packet type 0, device type 772 for loopback, address length 6, then the address padded to
      // 8 bytes.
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
      // DLT_LOOP holds the family in network order, whatever the capturing machine.
      put32(out, loopback_family(ip));
      break;
    default:  // raw IP
      break;
  }
  out.insert(out.end(), ip.begin(), ip.end());
  return out;
}

std::vector<test_frame> snapped(const std::vector<test_frame>& frames,
                                size_t snapshot_length) {
  std::vector<test_frame> cut;
  for (const test_frame& frame : frames) {
    const size_t kept = std::min(frame.data.size(), snapshot_length);
    // A length already set is kept, so a frame cut twice still tells its size on the wire.
    const uint32_t wire = frame.wire_length != 0
                              ? frame.wire_length
                              : static_cast<uint32_t>(frame.data.size());
    cut.push_back({frame.time_ns,
                   bytes(frame.data.begin(), frame.data.begin() + kept), wire});
  }
  return cut;
}

capture_file_writer::~capture_file_writer() { close(); }

bool capture_file_writer::open(const std::string& path, int link_type,
                               bool nanoseconds) {
  // A writer can be opened again: the former file is finished first, so its handles are not lost.
  close();
  // A dead handle captures nothing; it gives pcap_dump_open the link type, snapshot length and
  // time precision for the file header.
  pcap_t* dead = pcap_open_dead_with_tstamp_precision(
      link_type, 65535,
      nanoseconds ? PCAP_TSTAMP_PRECISION_NANO : PCAP_TSTAMP_PRECISION_MICRO);
  if (dead == nullptr) return false;
  pcap_dumper_t* dumper = pcap_dump_open(dead, path.c_str());
  if (dumper == nullptr) {
    pcap_close(dead);
    return false;
  }
  // The members are set only once both handles exist, so a failed open leaves the writer closed.
  dead_ = dead;
  dumper_ = dumper;
  // Nanoseconds in one unit of the file's fractional time.
  unit_ = nanoseconds ? 1 : 1000;
  return true;
}

void capture_file_writer::write(const test_frame& frame) {
  pcap_pkthdr header{};
  // A long, 32 bits wide on Windows: the tests keep to times before 2038.
  header.ts.tv_sec =
      static_cast<decltype(header.ts.tv_sec)>(frame.time_ns / 1000000000);
  // In a nanosecond file tv_usec holds nanoseconds. A time_ns of 1000007000 gives 1 second and
  // 7000 there, or 7 in a microsecond file.
  header.ts.tv_usec = static_cast<decltype(header.ts.tv_usec)>(
      (frame.time_ns % 1000000000) / unit_);
  header.caplen = static_cast<uint32_t>(frame.data.size());
  header.len = frame.wire_length != 0 ? frame.wire_length : header.caplen;
  pcap_dump(static_cast<u_char*>(dumper_), &header, frame.data.data());
}

void capture_file_writer::close() {
  if (dumper_ != nullptr) pcap_dump_close(static_cast<pcap_dumper_t*>(dumper_));
  if (dead_ != nullptr) pcap_close(static_cast<pcap_t*>(dead_));
  // Cleared so that closing again does nothing, as when the destructor runs after write_capture
  // has closed the writer.
  dumper_ = nullptr;
  dead_ = nullptr;
}

bool write_capture(const std::string& path, int link_type,
                   const std::vector<test_frame>& frames, bool nanoseconds) {
  capture_file_writer writer;
  if (!writer.open(path, link_type, nanoseconds)) return false;
  for (const test_frame& frame : frames) writer.write(frame);
  writer.close();
  return true;
}

bool write_pcapng(const std::string& path, const std::vector<int>& link_types,
                  const std::vector<pcapng_frame>& frames) {
  bytes out;
  put_block(out, section_header_block, section_header());
  std::vector<bool> described(link_types.size(), false);
  const auto describe = [&](size_t index) {
    if (described[index]) return;
    put_block(out, interface_block, interface_description(link_types[index]));
    described[index] = true;
  };
  for (const pcapng_frame& frame : frames) {
    if (frame.simple) {
      describe(0);
      put_block(out, simple_packet_block, simple_packet(frame.frame));
      continue;
    }
    describe(static_cast<size_t>(frame.interface_index));
    put_block(out, enhanced_packet_block, enhanced_packet(frame));
  }
  for (size_t index = 0; index < link_types.size(); ++index) describe(index);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written =
      std::fwrite(out.data(), 1, out.size(), file) == out.size();
  return std::fclose(file) == 0 && written;
}

bytes sip_message(const std::string& start_line, const std::string& sdp,
                  const std::string& line_end) {
  const std::string fields[] = {
      "Via: SIP/2.0/UDP 192.0.2.1:5060;branch=z9hG4bK776asdhds",
      "From: Alice <sip:alice@atlanta.example.com>;tag=1928301774",
      "To: Bob <sip:bob@biloxi.example.com>",
      "Call-ID: a84b4c76e66710@pc33.atlanta.example.com",
      "CSeq: 314159 INVITE",
      "Content-Type: application/sdp",
      "Content-Length: " + std::to_string(sdp.size()),
  };
  std::string text = start_line + line_end;
  for (const std::string& field : fields) text += field + line_end;
  // The empty line ends the header fields. Content-Length counts just the sdp bytes after it, so
  // sdp must already hold its own line ends.
  text += line_end + sdp;
  return bytes(text.begin(), text.end());
}

std::string call_sdp(int family, const std::string& address, uint16_t port,
                     const std::string& line_end) {
  const std::string type = family == 6 ? "IP6 " : "IP4 ";
  const std::string lines[] = {
      "v=0",
      "o=- 2890844526 2890844526 IN " + type + address,
      "s=-",
      "c=IN " + type + address,
      "t=0 0",
      "m=audio " + std::to_string(port) + " RTP/AVP 111 101",
      "a=rtpmap:111 opus/48000/2",
      "a=rtpmap:101 telephone-event/8000",
      "a=fmtp:101 0-15",
  };
  std::string text;
  for (const std::string& line : lines) text += line + line_end;
  return text;
}

// The signalling runs between ports 5060, while each SDP body names the flow's own address and
// port for that side. A reader can thus tie the media stream to the call.
std::vector<test_frame> call_signalling(const udp_flow& flow, int64_t time_ns) {
  udp_flow there = flow;
  there.source_port = 5060;
  there.destination_port = 5060;
  udp_flow back = there;
  // Both ports are 5060, so swapping the addresses is enough to turn the direction.
  std::swap(back.source, back.destination);
  const bytes invite =
      sip_message("INVITE sip:bob@biloxi.example.com SIP/2.0",
                  call_sdp(flow.family, flow.source, flow.source_port));
  const bytes answer = sip_message(
      "SIP/2.0 200 OK",
      call_sdp(flow.family, flow.destination, flow.destination_port));
  return {{time_ns, link_frame(DLT_EN10MB, ip_packet(there, invite))},
          {time_ns + 1000000, link_frame(DLT_EN10MB, ip_packet(back, answer))}};
}

std::vector<test_frame> stream_frames(const std::vector<stream_step>& steps,
                                      const rtp_fields& fields,
                                      const udp_flow& flow, int link_type) {
  std::vector<test_frame> frames;
  for (const stream_step& step : steps) {
    // The copy keeps the SSRC, payload type and payload length for the whole stream; only the
    // three fields below change by step.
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

// Packets are sent 20 ms apart and 160 timestamp units on, as at 8 kHz. A delay moves only its own
// packet's arrival: from start 0 with delays {0, 30}, the second arrives at 50 ms and the third at
// 40, so steps keep sending order and not arrival order.
std::vector<stream_step> regular_stream(uint16_t first, uint32_t timestamp,
                                        int count, int64_t start_ns,
                                        const std::vector<int>& delays_ms) {
  std::vector<stream_step> steps;
  for (int i = 0; i < count; ++i) {
    const int delay = i < static_cast<int>(delays_ms.size()) ? delays_ms[i] : 0;
    // The cast wraps the sequence from 65535 to 0, and the unsigned timestamp wraps at 2 to the
    // 32nd, as RTP's counters do.
    steps.push_back(
        {static_cast<uint16_t>(first + i),
         timestamp + static_cast<uint32_t>(160 * i),
         start_ns + int64_t{20000000} * i + int64_t{delay} * 1000000});
  }
  return steps;
}

}  // namespace profile2pattern
