// Builds frames of RTP over UDP over IPv4 or IPv6 under any link layer the
// capture tool reads, and writes them as a capture through libpcap.
#ifndef PROFILE2PATTERN_CAPTURE_SUPPORT_CAPTURE_WRITER_H_
#define PROFILE2PATTERN_CAPTURE_SUPPORT_CAPTURE_WRITER_H_

#include <pcap/pcap.h>

#include <cstdint>
#include <string>
#include <vector>

namespace profile2pattern {

using bytes = std::vector<uint8_t>;

// The fields of an RTP packet a test sets.
struct rtp_fields {
  uint32_t ssrc = 0x11223344;
  uint16_t sequence = 0;
  uint32_t timestamp = 0;
  uint8_t payload_type = 0;
  size_t payload_length = 20;
  bool marker = false;
};

// The ends of a UDP flow: IPv4 or IPv6 addresses as text.
struct udp_flow {
  int family = 4;
  std::string source = "192.0.2.1";
  std::string destination = "192.0.2.2";
  uint16_t source_port = 4000;
  uint16_t destination_port = 5000;
};

// An RTP packet: its fixed header and payload_length bytes of payload.
bytes rtp_packet(const rtp_fields& fields);

// An RTP packet of a telephone event (RFC 4733 2.3): fields' header, then
// the event, the end bit, a volume of 10 and the duration in ticks.
bytes telephone_event_packet(const rtp_fields& fields, uint8_t event, bool end,
                             uint16_t duration);

// A report block of an RTCP SR or RR.
struct report_fields {
  uint32_t ssrc = 0x11223344;
  uint8_t fraction_lost = 0;
  int32_t cumulative_lost = 0;  // 24 bits are written
  uint32_t highest_sequence = 0;
  uint32_t jitter = 0;
  uint32_t last_sr = 0;
  uint32_t delay_since_last_sr = 0;
};

// An RTCP sender report, or a receiver report without sender_report.
struct rtcp_fields {
  bool sender_report = false;
  uint32_t ssrc = 0x55667788;
  uint64_t ntp_timestamp = 0;
  uint32_t rtp_timestamp = 0;
  uint32_t packets = 0;
  uint32_t octets = 0;
  std::vector<report_fields> blocks;
};

// A compound RTCP packet: the reports, then an SDES packet with the first
// report's SSRC and a CNAME, as RFC 3550 6.1 lays it out.
bytes rtcp_compound(const std::vector<rtcp_fields>& reports);

// payload in a UDP datagram in an IP packet of the flow's family, with
// IPv6 extension headers of the given types (0, 43, 60) before UDP.
bytes ip_packet(const udp_flow& flow, const bytes& payload,
                const std::vector<uint8_t>& ipv6_extensions = {});

// ip under the link layer of link_type (a DLT value), with vlan_tags
// 802.1Q tags on Ethernet.
bytes link_frame(int link_type, const bytes& ip, int vlan_tags = 0);

// The link types the capture tool reads that link_frame builds, as the
// tests that compare with tshark go through them.
constexpr int peer_link_types[] = {DLT_EN10MB, DLT_LINUX_SLL, DLT_LINUX_SLL2,
                                   DLT_RAW,    DLT_NULL,      DLT_LOOP};

// A frame of a capture.  wire_length 0 is the frame's own length.
struct test_frame {
  int64_t time_ns;
  bytes data;
  uint32_t wire_length = 0;
};

// The frames as a capture of that snapshot length holds them: each cut to
// its first snapshot_length bytes, its wire length kept.
std::vector<test_frame> snapped(const std::vector<test_frame>& frames,
                                size_t snapshot_length);

// A pcap file being written through libpcap, frame by frame, so that a
// capture of millions of frames needs none of them held.
class capture_file_writer {
 public:
  capture_file_writer() = default;
  ~capture_file_writer();
  capture_file_writer(const capture_file_writer&) = delete;
  capture_file_writer& operator=(const capture_file_writer&) = delete;

  // Makes path a pcap file of link_type, timestamps in nanoseconds or
  // microseconds.  False when libpcap cannot.
  bool open(const std::string& path, int link_type, bool nanoseconds = true);

  // Writes the next frame.
  void write(const test_frame& frame);

  // Ends the file.
  void close();

 private:
  void* dead_ = nullptr;    // pcap_t
  void* dumper_ = nullptr;  // pcap_dumper_t
  int64_t unit_ = 1;
};

// Writes frames to path as a pcap file of link_type, timestamps in
// nanoseconds or microseconds.  False when libpcap cannot.
bool write_capture(const std::string& path, int link_type,
                   const std::vector<test_frame>& frames,
                   bool nanoseconds = true);

// A frame of a pcapng capture, on the interface of that index; or, simple,
// a Simple Packet Block, on the first interface, without its time and
// captured whole.
struct pcapng_frame {
  int interface_index;
  test_frame frame;
  bool simple = false;
};

// Writes frames to path as one pcapng section, laid out by hand as libpcap
// writes no pcapng: an interface of each link type (a LINKTYPE value), with
// nanosecond timestamps, described just before the first frame on it, and
// those that no frame is on after the frames.  False when the file cannot
// be written.
bool write_pcapng(const std::string& path, const std::vector<int>& link_types,
                  const std::vector<pcapng_frame>& frames);

// A SIP message: start_line, the header fields of one call, and sdp as
// its body, every line ended by line_end.
bytes sip_message(const std::string& start_line, const std::string& sdp,
                  const std::string& line_end = "\r\n");

// The SDP of one end of a call: audio to address and port (IPv4 or IPv6
// by family), opus as payload type 111 and telephone-event as 101.
std::string call_sdp(int family, const std::string& address, uint16_t port,
                     const std::string& line_end = "\r\n");

// The signalling of a call whose RTP takes flow, at time_ns, over SIP on
// port 5060 of the same addresses: an INVITE from the flow's source that
// offers its end, and the 200 OK that answers with the destination's.
std::vector<test_frame> call_signalling(const udp_flow& flow, int64_t time_ns);

// A packet of a test stream: its sequence number, timestamp and arrival.
struct stream_step {
  uint16_t sequence;
  uint32_t timestamp;
  int64_t arrival_ns;
  bool marker = false;
};

// The frames of a stream of RTP packets over one flow, under the link
// layer of link_type (a DLT value).
std::vector<test_frame> stream_frames(const std::vector<stream_step>& steps,
                                      const rtp_fields& fields = {},
                                      const udp_flow& flow = {},
                                      int link_type = DLT_EN10MB);

// A regular stream of count packets from sequence first: 20 ms apart,
// 160 ticks each, arriving at start_ns plus the delay in delays_ms (or 0).
std::vector<stream_step> regular_stream(uint16_t first, uint32_t timestamp,
                                        int count, int64_t start_ns,
                                        const std::vector<int>& delays_ms = {});

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_CAPTURE_SUPPORT_CAPTURE_WRITER_H_
