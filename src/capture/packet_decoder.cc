// Walks a frame's headers from the link layer down to UDP, trusting no
// length it has not checked against the bytes captured.
#include "capture/packet_decoder.h"

#include <cstring>

#include "capture/big_endian.h"

namespace profile2pattern {
namespace {

constexpr uint16_t ethertype_ipv4 = 0x0800;
constexpr uint16_t ethertype_ipv6 = 0x86dd;
constexpr uint16_t ethertype_vlan = 0x8100;
constexpr uint16_t ethertype_qinq = 0x88a8;
constexpr uint16_t ethertype_qinq_old = 0x9100;
constexpr size_t ethernet_header_length = 14;
constexpr size_t vlan_tag_length = 4;
constexpr size_t sll_header_length = 16;
constexpr size_t sll2_header_length = 20;
constexpr size_t loopback_header_length = 4;
constexpr size_t ipv4_header_length = 20;
constexpr size_t ipv6_header_length = 40;
constexpr size_t udp_header_length = 8;
constexpr uint8_t protocol_udp = 17;
constexpr uint8_t ipv6_hop_by_hop = 0;
constexpr uint8_t ipv6_routing = 43;
constexpr uint8_t ipv6_fragment = 44;
constexpr uint8_t ipv6_destination_options = 60;
// The address families BSD loopback headers carry: IPv4 everywhere, IPv6
// as NetBSD and OpenBSD, FreeBSD, and macOS number it.
constexpr uint32_t bsd_family_ipv4 = 2;
constexpr uint32_t bsd_family_ipv6[] = {24, 28, 30};

// The bytes of a frame from some header on: those captured, and those the
// frame had on the wire.
struct frame_view {
  const uint8_t* bytes;
  size_t captured;
  size_t wire;
};

bool skip(frame_view& view, size_t length) {
  if (view.captured < length) return false;
  view.bytes += length;
  view.captured -= length;
  view.wire -= length;
  return true;
}

// The result for a header of length bytes that the view lacks.
decode_result short_of(const frame_view& view, size_t length) {
  return length <= view.wire ? decode_result::cut_short
                             : decode_result::malformed;
}

void set_endpoint(endpoint& end, uint8_t family, const uint8_t* address,
                  size_t length) {
  std::memset(end.address, 0, address_capacity);
  std::memcpy(end.address, address, length);
  end.family = family;
}

// Decodes the UDP header at the view, ip_payload bytes long by the IP
// header's word, and fills the datagram's ports and payload.  The lengths
// are the headers' own, so that a datagram captured short keeps its size.
decode_result decode_udp(frame_view view, size_t ip_payload,
                         udp_datagram& datagram) {
  if (ip_payload > view.wire || ip_payload < udp_header_length) {
    return decode_result::malformed;
  }
  if (view.captured < udp_header_length) return decode_result::cut_short;
  const size_t udp_length = big16(view.bytes + 4);
  if (udp_length < udp_header_length || udp_length > ip_payload) {
    return decode_result::malformed;
  }
  datagram.source.port = big16(view.bytes);
  datagram.destination.port = big16(view.bytes + 2);
  datagram.payload = view.bytes + udp_header_length;
  datagram.payload_length = udp_length - udp_header_length;
  const size_t captured = view.captured - udp_header_length;
  datagram.captured_length =
      captured < datagram.payload_length ? captured : datagram.payload_length;
  return decode_result::udp;
}

decode_result decode_ipv4(frame_view view, udp_datagram& datagram) {
  if (view.captured < ipv4_header_length) {
    return short_of(view, ipv4_header_length);
  }
  const uint8_t* header = view.bytes;
  if (header[0] >> 4 != 4) return decode_result::malformed;
  const size_t header_length = size_t{header[0] & 0x0fu} * 4;
  const size_t total_length = big16(header + 2);
  if (header_length < ipv4_header_length || total_length < header_length) {
    return decode_result::malformed;
  }
  // More fragments, or an offset: a piece of a larger datagram.
  if ((big16(header + 6) & 0x3fffu) != 0) return decode_result::fragment;
  if (header[9] != protocol_udp) return decode_result::not_udp;
  if (!skip(view, header_length)) return short_of(view, header_length);
  set_endpoint(datagram.source, 4, header + 12, 4);
  set_endpoint(datagram.destination, 4, header + 16, 4);
  return decode_udp(view, total_length - header_length, datagram);
}

decode_result decode_ipv6(frame_view view, udp_datagram& datagram) {
  if (view.captured < ipv6_header_length) {
    return short_of(view, ipv6_header_length);
  }
  const uint8_t* header = view.bytes;
  if (header[0] >> 4 != 6) return decode_result::malformed;
  size_t payload_length = big16(header + 4);
  uint8_t next = header[6];
  set_endpoint(datagram.source, 6, header + 8, 16);
  set_endpoint(datagram.destination, 6, header + 24, 16);
  skip(view, ipv6_header_length);
  // A jumbogram's length is in a hop-by-hop option; UDP over IPv6 never
  // needs one for RTP.
  if (payload_length == 0) return decode_result::malformed;
  while (next == ipv6_hop_by_hop || next == ipv6_routing ||
         next == ipv6_destination_options) {
    if (view.captured < 2) return short_of(view, 2);
    const size_t length = (size_t{view.bytes[1]} + 1) * 8;
    if (length > payload_length) return decode_result::malformed;
    next = view.bytes[0];
    if (!skip(view, length)) return short_of(view, length);
    payload_length -= length;
  }
  if (next == ipv6_fragment) return decode_result::fragment;
  if (next != protocol_udp) return decode_result::not_udp;
  return decode_udp(view, payload_length, datagram);
}

decode_result decode_ip(frame_view view, udp_datagram& datagram) {
  if (view.captured < 1) return short_of(view, 1);
  switch (view.bytes[0] >> 4) {
    case 4:
      return decode_ipv4(view, datagram);
    case 6:
      return decode_ipv6(view, datagram);
    default:
      return decode_result::not_ip;
  }
}

decode_result decode_ethertype(frame_view view, uint16_t type,
                               udp_datagram& datagram) {
  if (type == ethertype_ipv4) return decode_ipv4(view, datagram);
  if (type == ethertype_ipv6) return decode_ipv6(view, datagram);
  return decode_result::not_ip;
}

decode_result decode_ethernet(frame_view view, udp_datagram& datagram) {
  if (!skip(view, ethernet_header_length - 2)) {
    return short_of(view, ethernet_header_length);
  }
  for (;;) {
    if (view.captured < 2) return short_of(view, 2);
    const uint16_t type = big16(view.bytes);
    if (type != ethertype_vlan && type != ethertype_qinq &&
        type != ethertype_qinq_old) {
      skip(view, 2);
      return decode_ethertype(view, type, datagram);
    }
    if (!skip(view, vlan_tag_length)) return short_of(view, vlan_tag_length);
  }
}

bool is_bsd_ipv6(uint32_t family) {
  for (uint32_t value : bsd_family_ipv6) {
    if (family == value) return true;
  }
  return false;
}

decode_result decode_loopback(frame_view view, bool either_order,
                              udp_datagram& datagram) {
  if (view.captured < loopback_header_length) {
    return short_of(view, loopback_header_length);
  }
  const uint32_t network = big32(view.bytes);
  // The capturing machine's byte order is not in the file: a family that
  // reads right one way round is taken, as no family reads right both ways.
  const uint32_t host = either_order ? little32(view.bytes) : network;
  skip(view, loopback_header_length);
  if (network == bsd_family_ipv4 || host == bsd_family_ipv4) {
    return decode_ipv4(view, datagram);
  }
  if (is_bsd_ipv6(network) || is_bsd_ipv6(host)) {
    return decode_ipv6(view, datagram);
  }
  return decode_result::not_ip;
}

}  // namespace

decode_result decode_frame(link_layer link, const uint8_t* frame,
                           size_t captured_length, size_t wire_length,
                           udp_datagram& datagram) {
  frame_view view{
      frame, captured_length,
      wire_length < captured_length ? captured_length : wire_length};
  switch (link) {
    case link_layer::ethernet:
      return decode_ethernet(view, datagram);
    case link_layer::linux_cooked:
      if (!skip(view, sll_header_length)) {
        return short_of(view, sll_header_length);
      }
      return decode_ethertype(view, big16(view.bytes - 2), datagram);
    case link_layer::linux_cooked2:
      if (!skip(view, sll2_header_length)) {
        return short_of(view, sll2_header_length);
      }
      return decode_ethertype(view, big16(view.bytes - sll2_header_length),
                              datagram);
    case link_layer::raw_ip:
      return decode_ip(view, datagram);
    case link_layer::ipv4:
      return decode_ipv4(view, datagram);
    case link_layer::ipv6:
      return decode_ipv6(view, datagram);
    case link_layer::bsd_null:
      return decode_loopback(view, true, datagram);
    case link_layer::bsd_loop:
      return decode_loopback(view, false, datagram);
  }
  return decode_result::not_ip;
}

}  // namespace profile2pattern
