// Frames of every link layer and IP version down to their UDP datagram,
// and the frames that hold none, each counted for its reason.
#include "capture/packet_decoder.h"

#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include "capture_support/capture_writer.h"

namespace profile2pattern {
namespace {

constexpr uint8_t payload_byte = 0xd5;

// The decoder is told the link layer and does not detect it, so link_type, which link_frame builds
// the frame from, and link must name the same one in each row.
struct link_case {
  int link_type;
  link_layer link;
  int vlan_tags;
};

// Two tags send decode_ethernet round its loop twice before it meets the IP ethertype.
constexpr link_case link_cases[] = {
    {DLT_EN10MB, link_layer::ethernet, 0},
    {DLT_EN10MB, link_layer::ethernet, 1},
    {DLT_EN10MB, link_layer::ethernet, 2},
    {DLT_LINUX_SLL, link_layer::linux_cooked, 0},
    {DLT_LINUX_SLL2, link_layer::linux_cooked2, 0},
    {DLT_RAW, link_layer::raw_ip, 0},
    {DLT_NULL, link_layer::bsd_null, 0},
    {DLT_LOOP, link_layer::bsd_loop, 0},
};

// Ports, and the IPv4 addresses, stay at udp_flow's defaults; the tests rely on ports 4000 and
// 5000 and on a destination ending in 2 for both families.
udp_flow flow_of(int family) {
  udp_flow flow;
  flow.family = family;
  if (family == 6) {
    flow.source = "2001:db8::1";
    flow.destination = "2001:db8::2";
  }
  return flow;
}

TEST(PacketDecoder, FindsTheDatagramUnderEveryLinkAndIpVersion) {
  for (const link_case& c : link_cases) {
    for (int family : {4, 6}) {
      SCOPED_TRACE(testing::Message() << "link " << c.link_type << " tags "
                                      << c.vlan_tags << " IPv" << family);
      const udp_flow flow = flow_of(family);
      const bytes frame = link_frame(
          c.link_type, ip_packet(flow, bytes(7, payload_byte)), c.vlan_tags);
      udp_datagram datagram{};
      // Stops here on failure, since payload would still be null when read below.
      ASSERT_EQ(decode_frame(c.link, frame.data(), frame.size(), frame.size(),
                             datagram),
                decode_result::udp);
      EXPECT_EQ(datagram.source.family, family);
      EXPECT_EQ(datagram.source.port, 4000);
      EXPECT_EQ(datagram.destination.port, 5000);
      EXPECT_EQ(datagram.payload_length, 7u);
      EXPECT_EQ(datagram.payload[6], payload_byte);
      // The last byte of the address: index 15 of 16 for IPv6, 3 of 4 for IPv4.
      EXPECT_EQ(datagram.destination.address[family == 6 ? 15 : 3], 2);
    }
  }
}

TEST(PacketDecoder, WalksIpv6ExtensionHeaders) {
  // Hop-by-hop, routing and destination options, the three the decoder steps over. It must take
  // each one's length off the IP payload length, or decode_udp would find more payload than the
  // frame has left and answer malformed.
  const bytes frame = link_frame(
      DLT_RAW, ip_packet(flow_of(6), bytes(3, payload_byte), {0, 43, 60}));
  udp_datagram datagram{};
  ASSERT_EQ(decode_frame(link_layer::raw_ip, frame.data(), frame.size(),
                         frame.size(), datagram),
            decode_result::udp);
  EXPECT_EQ(datagram.payload_length, 3u);
}

TEST(PacketDecoder, SkipsIpv4Options) {
  bytes packet = ip_packet(flow_of(4), bytes(5, payload_byte));
  // Four NOP options: a header of six words, the total four bytes longer.
  packet.insert(packet.begin() + 20, {1, 1, 1, 1});
  // Version 4 and six words, so UDP starts at byte 24.
  packet[0] = 0x46;
  // The low byte of the total length: 33 becomes 37, with no carry. Left at 33, it would leave 9
  // bytes for a UDP length of 13, which is malformed. The decoder reads no checksum, so none needs
  // mending.
  packet[3] = static_cast<uint8_t>(packet[3] + 4);
  udp_datagram datagram{};
  ASSERT_EQ(decode_frame(link_layer::raw_ip, packet.data(), packet.size(),
                         packet.size(), datagram),
            decode_result::udp);
  EXPECT_EQ(datagram.destination.port, 5000);
  EXPECT_EQ(datagram.payload_length, 5u);
}

// Sets bytes of an IPv4 frame under raw IP.
struct bad_frame_case {
  const char* name;
  size_t offset;  // from the IP header; past the end: no change
  uint8_t value;
  size_t cut;  // bytes captured short of the frame
  decode_result expected;
};

// The packet is 20 + 8 + 10 = 38 bytes, so offset 99 changes nothing. A cut of 14 leaves 24 bytes,
// only 4 of them UDP header; a cut of 30 leaves 8, less than an IP header. 0x44 claims four words,
// 16 bytes, and 0xff makes the UDP length 0xff12, far over the 18 bytes IP carries.
const bad_frame_case bad_frame_cases[] = {
    {"more fragments", 6, 0x20, 0, decode_result::fragment},
    {"fragment offset", 7, 0x08, 0, decode_result::fragment},
    {"TCP", 9, 6, 0, decode_result::not_udp},
    {"header length below 20", 0, 0x44, 0, decode_result::malformed},
    {"UDP length past IP", 24, 0xff, 0, decode_result::malformed},
    {"UDP header cut by the snapshot", 99, 0, 14, decode_result::cut_short},
    {"IP header cut", 99, 0, 30, decode_result::cut_short},
    {"no IP", 0, 0x20, 0, decode_result::not_ip},
};

TEST(PacketDecoder, SortsFramesWithoutAWholeDatagram) {
  for (const bad_frame_case& c : bad_frame_cases) {
    SCOPED_TRACE(c.name);
    bytes frame = ip_packet(flow_of(4), bytes(10, payload_byte));
    if (c.offset < frame.size()) frame[c.offset] = c.value;
    udp_datagram datagram{};
    // The wire length stays whole while the captured one shrinks: that is what tells cut_short
    // from malformed.
    EXPECT_EQ(decode_frame(link_layer::raw_ip, frame.data(),
                           frame.size() - c.cut, frame.size(), datagram),
              c.expected);
  }
}

TEST(PacketDecoder, SizesADatagramCapturedShortByItsHeaders) {
  for (int family : {4, 6}) {
    SCOPED_TRACE(testing::Message() << "IPv" << family);
    const bytes frame = link_frame(
        DLT_EN10MB, ip_packet(flow_of(family), bytes(172, payload_byte)));
    const size_t headers = frame.size() - 172;
    // No payload byte, twelve, and all but the last.
    for (size_t captured : {headers, headers + 12, frame.size() - 1}) {
      udp_datagram datagram{};
      ASSERT_EQ(decode_frame(link_layer::ethernet, frame.data(), captured,
                             frame.size(), datagram),
                decode_result::udp);
      EXPECT_EQ(datagram.payload_length, 172u);
      EXPECT_EQ(datagram.captured_length, captured - headers);
    }
  }
}

TEST(PacketDecoder, TellsIpv6FragmentsAndOtherEthertypes) {
  // 44 is the fragment header, which ends the walk over extension headers.
  bytes fragment = ip_packet(flow_of(6), bytes(4, payload_byte), {44});
  udp_datagram datagram{};
  EXPECT_EQ(decode_frame(link_layer::raw_ip, fragment.data(), fragment.size(),
                         fragment.size(), datagram),
            decode_result::fragment);
  bytes arp = link_frame(DLT_EN10MB, ip_packet(flow_of(4), {}));
  // Bytes 12 and 13 hold the ethertype, here ARP's 0x0806. The IPv4 packet behind it stays intact,
  // so the type alone decides the result.
  arp[12] = 0x08;
  arp[13] = 0x06;
  EXPECT_EQ(decode_frame(link_layer::ethernet, arp.data(), arp.size(),
                         arp.size(), datagram),
            decode_result::not_ip);
}

}  // namespace
}  // namespace profile2pattern
