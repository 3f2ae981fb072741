// Gives libpcap the very stream the tool opened, so that the checks made on
// the file hold for what is read, and sorts every frame it returns.
#include "capture/capture_reader.h"

#include <pcap/pcap.h>

#include <cstdint>
#include <cstdio>

namespace profile2pattern {
namespace {

// Link types that have the same number everywhere libpcap runs, with the
// values the file formats give them where that differs from the DLT.
constexpr int linktype_raw = 101;
constexpr int linktype_ipv4 = 228;
constexpr int linktype_ipv6 = 229;
constexpr int linktype_linux_sll2 = 276;
constexpr int linktype_loop = 108;

constexpr int64_t ns_per_s = 1000000000;
// The capture times whose ns fit 64 bits, with room for the fraction.
constexpr int64_t max_capture_seconds = INT64_MAX / ns_per_s - 1;

bool link_layer_of(int datalink, link_layer& link) {
  switch (datalink) {
    case DLT_EN10MB:
      link = link_layer::ethernet;
      return true;
    case DLT_LINUX_SLL:
      link = link_layer::linux_cooked;
      return true;
    case linktype_linux_sll2:
      link = link_layer::linux_cooked2;
      return true;
    case DLT_RAW:
    case linktype_raw:
      link = link_layer::raw_ip;
      return true;
    case linktype_ipv4:
      link = link_layer::ipv4;
      return true;
    case linktype_ipv6:
      link = link_layer::ipv6;
      return true;
    case DLT_NULL:
      link = link_layer::bsd_null;
      return true;
    case linktype_loop:
      link = link_layer::bsd_loop;
      return true;
    default:
      return false;
  }
}

std::string link_type_text(int datalink) {
  const char* name = pcap_datalink_val_to_name(datalink);
  std::string text = "link type " + std::to_string(datalink);
  if (name != nullptr) text += std::string(" (") + name + ")";
  return text;
}

void count_undecoded(decode_result result, capture_counts& counts) {
  switch (result) {
    case decode_result::udp:
      break;
    case decode_result::not_ip:
      ++counts.not_ip;
      break;
    case decode_result::not_udp:
      ++counts.not_udp;
      break;
    case decode_result::fragment:
      ++counts.fragments;
      break;
    case decode_result::cut_short:
      ++counts.cut_short;
      break;
    case decode_result::malformed:
      ++counts.malformed;
      break;
  }
}

void take_frame(link_layer link, const pcap_pkthdr& frame_header,
                const uint8_t* frame, const rtp_sink& sink,
                capture_counts& counts) {
  ++counts.frames;
  udp_datagram datagram;
  const decode_result decoded = decode_frame(link, frame, frame_header.caplen,
                                             frame_header.len, datagram);
  if (decoded != decode_result::udp) {
    count_undecoded(decoded, counts);
    return;
  }
  captured_rtp packet;
  // Opened for nanoseconds, libpcap keeps them in tv_usec.  Past 2262 the
  // time in ns leaves 64 bits: no capture is that late, so the frame is
  // malformed.
  const int64_t seconds = frame_header.ts.tv_sec;
  if (seconds > max_capture_seconds || seconds < -max_capture_seconds) {
    ++counts.malformed;
    return;
  }
  const int64_t arrival_ns =
      seconds * ns_per_s + int64_t{frame_header.ts.tv_usec};
  switch (read_rtp_header(datagram.payload, datagram.payload_length,
                          packet.header)) {
    case rtp_result::rtcp:
      ++counts.rtcp;
      if (sink.take_rtcp != nullptr) {
        sink.take_rtcp(sink.context,
                       {&datagram.source, &datagram.destination, arrival_ns,
                        datagram.payload, datagram.payload_length});
      }
      return;
    case rtp_result::not_rtp:
      ++counts.not_rtp;
      return;
    case rtp_result::rtp:
      break;
  }
  ++counts.rtp;
  packet.source = &datagram.source;
  packet.destination = &datagram.destination;
  packet.arrival_ns = arrival_ns;
  sink.take(sink.context, packet);
}

void read_frames(pcap_t* capture, FILE* file, link_layer link,
                 const rtp_sink& sink, capture_outcome& outcome) {
  pcap_pkthdr* frame_header;
  const u_char* frame;
  int got;
  while ((got = pcap_next_ex(capture, &frame_header, &frame)) == 1) {
    take_frame(link, *frame_header, frame, sink, outcome.counts);
  }
  if (got == PCAP_ERROR_BREAK) return;
  // libpcap words a file that stops inside a packet as an error too; only
  // the stream tells it from a failed read.
  outcome.status = std::ferror(file) ? capture_status::read_failed
                                     : capture_status::ends_inside_packet;
  outcome.message = pcap_geterr(capture);
}

}  // namespace

capture_outcome read_capture(owned_file file, const rtp_sink& sink) {
  capture_outcome outcome;
  char error[PCAP_ERRBUF_SIZE] = "";
  pcap_t* capture = pcap_fopen_offline_with_tstamp_precision(
      file.get(), PCAP_TSTAMP_PRECISION_NANO, error);
  if (capture == nullptr) {
    outcome.status = std::ferror(file.get()) ? capture_status::read_failed
                                             : capture_status::not_capture;
    outcome.message = error;
    return outcome;
  }
  // pcap_close closes the stream from here on.
  FILE* stream = file.release();
  link_layer link;
  const int datalink = pcap_datalink(capture);
  if (!link_layer_of(datalink, link)) {
    outcome.status = capture_status::unsupported_link;
    outcome.message = link_type_text(datalink);
  } else {
    read_frames(capture, stream, link, sink, outcome);
  }
  pcap_close(capture);
  return outcome;
}

}  // namespace profile2pattern
