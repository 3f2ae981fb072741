// Gives libpcap the very stream the tool opened, so that the checks made on
// the file hold for what is read, and sorts every frame it returns: past
// the first megabyte on a thread of its own, ahead of the one that passes
// them on.
#include "capture/capture_reader.h"

#include <pcap/pcap.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

#include "capture/read_ahead.h"
#include "capture/rtcp_packet.h"
#include "platform/stream_locking.h"

namespace profile2pattern {
namespace {

// Link types that have the same number everywhere libpcap runs, with the
// values the file formats give them where that differs from the DLT.
constexpr int linktype_raw = 101;
constexpr int linktype_ipv4 = 228;
constexpr int linktype_ipv6 = 229;
constexpr int linktype_linux_sll2 = 276;
constexpr int linktype_loop = 108;

}  // namespace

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

namespace {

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

constexpr int64_t ns_per_s = 1000000000;
// The capture times 64-bit nanoseconds since 1970 hold: up to 2262.  A
// pcapng timestamp is 64 bits of its own resolution and may lie past them.
constexpr int64_t max_arrival_s =
    std::numeric_limits<int64_t>::max() / ns_per_s - 1;

// The frame's capture time in nanoseconds since 1970; false when it lies
// past what they hold.
bool arrival_of(const pcap_pkthdr& frame_header, int64_t& arrival_ns) {
  const int64_t seconds = frame_header.ts.tv_sec;
  if (seconds > max_arrival_s || seconds < -max_arrival_s) return false;
  // Opened for nanoseconds, libpcap keeps them in tv_usec.
  arrival_ns = seconds * ns_per_s + int64_t{frame_header.ts.tv_usec};
  return true;
}

// How the frames of a capture are read: their link layer, and whether a
// frame may come without a time stamp.
struct frame_format {
  link_layer link;
  bool times_optional;  // a pcapng capture
};

// libpcap gives a pcapng capture its section's version, 1.0; a pcap file
// has 2.4, and libpcap refuses one older than 2.
constexpr int pcapng_major_version = 1;

// Whether the frame came without a time stamp.  libpcap gives a pcapng
// Simple Packet Block, which has none, the time 0 (or its interface's
// time offset); an Enhanced Packet Block stamped exactly 1970-01-01 reads
// the same and is taken as one.  A pcap record always has a time.
bool lacks_time(const frame_format& format, const pcap_pkthdr& frame_header) {
  return format.times_optional && frame_header.ts.tv_sec == 0 &&
         frame_header.ts.tv_usec == 0;
}

// Sorts a frame for its sink: false, counted, for one that goes to none;
// else frame says where, its datagram's payload within data.
bool sort_frame(const frame_format& format, const pcap_pkthdr& frame_header,
                const uint8_t* data, capture_counts& counts,
                sorted_frame& frame) {
  ++counts.frames;
  if (lacks_time(format, frame_header)) {
    ++counts.no_time_stamp;
    return false;
  }
  udp_datagram& datagram = frame.datagram;
  const decode_result decoded = decode_frame(
      format.link, data, frame_header.caplen, frame_header.len, datagram);
  if (decoded != decode_result::udp) {
    count_undecoded(decoded, counts);
    return false;
  }
  if (!arrival_of(frame_header, frame.arrival_ns)) {
    ++counts.malformed;
    return false;
  }
  const bool whole = datagram.captured_length == datagram.payload_length;
  switch (read_rtp_header(datagram.payload, datagram.payload_length,
                          datagram.captured_length, frame.header)) {
    case rtp_result::rtcp:
      ++counts.rtcp;
      if (!whole) {
        counts.rtcp_blocks_cut += static_cast<uint64_t>(
            count_cut_blocks(datagram.payload, datagram.payload_length,
                             datagram.captured_length));
      }
      frame.kind = frame_kind::rtcp;
      return true;
    case rtp_result::not_rtp:
      ++counts.not_rtp;
      frame.kind = frame_kind::other;
      return whole;
    case rtp_result::cut_short:
      ++counts.cut_short;
      return false;
    case rtp_result::rtp:
      break;
  }
  ++counts.rtp;
  if (!whole) ++counts.captured_short;
  frame.kind = frame_kind::rtp;
  return true;
}

// Hands a sorted frame to its sink.
void pass_frame(const sorted_frame& frame, const capture_sinks& sinks) {
  const udp_datagram& datagram = frame.datagram;
  switch (frame.kind) {
    case frame_kind::rtp:
      sinks.rtp({&datagram.source, &datagram.destination, frame.header,
                 frame.arrival_ns});
      return;
    case frame_kind::rtcp:
      sinks.rtcp({&datagram.source, &datagram.destination, frame.arrival_ns,
                  datagram.payload, datagram.payload_length,
                  datagram.captured_length});
      return;
    case frame_kind::other:
      sinks.others({&datagram.source, &datagram.destination, datagram.payload,
                    datagram.payload_length, frame.arrival_ns});
      return;
  }
}

// The words libpcap 1.10 gives a pcapng interface whose link type is not
// the first interface's; it reads one link type per capture.
constexpr const char* other_link_type_words =
    "different from the type of the first interface";

// How an error pcap_next_ex reported ended the reading.  libpcap words a
// file that stops inside a packet as an error too, and finds it only by a
// read that comes short at the end of the file.
capture_status error_status(FILE* file, const std::string& message) {
  if (std::ferror(file)) return capture_status::read_failed;
  if (std::feof(file)) return capture_status::ends_inside_packet;
  if (message.find(other_link_type_words) != std::string::npos) {
    return capture_status::interfaces_differ;
  }
  return capture_status::damaged;
}

// Reads and sorts the frames up to alone_bytes on this thread; returns
// what pcap_next_ex returned last, 1 when there is more to read.
int read_first_frames(pcap_t* capture, const frame_format& format,
                      const capture_sinks& sinks, size_t alone_bytes,
                      capture_counts& counts) {
  pcap_pkthdr* frame_header;
  const u_char* frame;
  sorted_frame sorted;
  size_t bytes = 0;
  int got = 1;
  while (bytes < alone_bytes &&
         (got = pcap_next_ex(capture, &frame_header, &frame)) == 1) {
    if (sort_frame(format, *frame_header, frame, counts, sorted)) {
      pass_frame(sorted, sinks);
    }
    bytes += frame_header->caplen;
  }
  return got;
}

// Sorts every frame left in the capture into frames; returns what
// pcap_next_ex returned last.
int sort_all(pcap_t* capture, const frame_format& format, read_ahead& frames,
             capture_counts& counts) {
  pcap_pkthdr* frame_header;
  const u_char* frame;
  sorted_frame sorted;
  int got;
  while ((got = pcap_next_ex(capture, &frame_header, &frame)) == 1) {
    if (sort_frame(format, *frame_header, frame, counts, sorted) &&
        !frames.add_frame(sorted)) {
      break;
    }
  }
  return got;
}

// Passes on the frames left in the capture while a thread of their own
// reads and sorts them ahead; returns what pcap_next_ex returned last.
int read_rest_ahead(pcap_t* capture, const frame_format& format,
                    const capture_sinks& sinks, size_t block_bytes,
                    capture_counts& counts) {
  // The reading thread has libpcap's stream to itself until it is joined,
  // and its counts on cache lines of their own.
  leave_stream_unlocked(pcap_file(capture));
  struct alignas(cache_line_bytes) {
    capture_counts counts;
    int got = 0;
  } reader{counts};
  {
    read_ahead frames(
        [capture, format, &reader](read_ahead& into) {
          reader.got = sort_all(capture, format, into, reader.counts);
        },
        block_bytes);
    sorted_frame sorted;
    while (frames.next_frame(sorted)) pass_frame(sorted, sinks);
  }
  // The reading thread is joined: what it counted is this thread's.
  counts = reader.counts;
  return reader.got;
}

void read_frames(pcap_t* capture, const frame_format& format,
                 const capture_sinks& sinks, const reading_plan& plan,
                 capture_outcome& outcome) {
  int got = read_first_frames(capture, format, sinks, plan.alone_bytes,
                              outcome.counts);
  if (got == 1) {
    got = read_rest_ahead(capture, format, sinks, plan.block_bytes,
                          outcome.counts);
  }
  // Any reading thread is joined: libpcap is this thread's again.
  if (got == PCAP_ERROR_BREAK) return;
  outcome.message = pcap_geterr(capture);
  // The stream libpcap reads: on Windows it opens one of its own on the
  // handle of the one it is given.
  outcome.status = error_status(pcap_file(capture), outcome.message);
}

}  // namespace

capture_outcome read_capture(owned_file file, const capture_sinks& sinks,
                             const reading_plan& plan) {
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
  // pcap_close closes the stream from here on (on Windows, its own stream
  // on the same handle, which ends the one given too).
  static_cast<void>(file.release());
  link_layer link;
  const int datalink = pcap_datalink(capture);
  if (!link_layer_of(datalink, link)) {
    outcome.status = capture_status::unsupported_link;
    outcome.message = link_type_text(datalink);
  } else {
    const bool pcapng = pcap_major_version(capture) == pcapng_major_version;
    read_frames(capture, {link, pcapng}, sinks, plan, outcome);
  }
  pcap_close(capture);
  return outcome;
}

}  // namespace profile2pattern
