// pcap_dump writes to the caller's stream, which pcap_dump_close would
// close: the dumper is only flushed, so that the stream stays the caller's
// to make durable and move into place.
#include "replay/frame_output.h"

#include <pcap/pcap.h>

#include "replay/pcapng_blocks.h"

namespace profile2pattern {
namespace {

// The one DLT whose LINKTYPE differs on the systems libpcap runs on.
constexpr int linktype_raw = 101;
constexpr int64_t ns_per_s = 1000000000;
constexpr int64_t ns_per_us = 1000;

}  // namespace

int file_link_type(int datalink) {
  return datalink == DLT_RAW ? linktype_raw : datalink;
}

frame_output::~frame_output() {
  if (dead_ != nullptr) pcap_close(static_cast<pcap_t*>(dead_));
}

bool frame_output::open(FILE* out, const capture_format& format) {
  out_ = out;
  pcapng_ = format.pcapng;
  const auto snapshot = static_cast<uint32_t>(format.snapshot_length);
  if (pcapng_) {
    return write_pcapng_header(out, file_link_type(format.link_type), snapshot);
  }
  unit_ns_ = format.nanoseconds ? 1 : ns_per_us;
  pcap_t* dead = pcap_open_dead_with_tstamp_precision(
      format.link_type, format.snapshot_length,
      format.nanoseconds ? PCAP_TSTAMP_PRECISION_NANO
                         : PCAP_TSTAMP_PRECISION_MICRO);
  if (dead == nullptr) return false;
  dead_ = dead;
  pcap_dumper_t* dumper = pcap_dump_fopen(dead, out);
  dumper_ = dumper;
  return dumper != nullptr;
}

void frame_output::write(int64_t time_ns, const uint8_t* bytes,
                         uint32_t captured_length, uint32_t wire_length) {
  if (pcapng_) {
    failed_ |=
        !write_pcapng_frame(out_, time_ns, bytes, captured_length, wire_length);
    return;
  }
  pcap_pkthdr header{};
  int64_t seconds = time_ns / ns_per_s;
  int64_t rest = time_ns % ns_per_s;
  if (rest < 0) {
    rest += ns_per_s;
    --seconds;
  }
  header.ts.tv_sec = static_cast<decltype(header.ts.tv_sec)>(seconds);
  header.ts.tv_usec = static_cast<decltype(header.ts.tv_usec)>(rest / unit_ns_);
  header.caplen = captured_length;
  header.len = wire_length;
  pcap_dump(static_cast<u_char*>(dumper_), &header, bytes);
}

bool frame_output::finish() {
  if (!pcapng_ && dumper_ != nullptr &&
      pcap_dump_flush(static_cast<pcap_dumper_t*>(dumper_)) != 0) {
    failed_ = true;
  }
  return !failed_ && std::fflush(out_) == 0 && std::ferror(out_) == 0;
}

}  // namespace profile2pattern
