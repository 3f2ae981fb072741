// libpcap reads every capture at nanosecond precision, as the capture
// tool's reader does; the file's own precision and kind come from its first
// four bytes, which libpcap does not tell.
#include "replay/frame_source.h"

#include <pcap/pcap.h>

#include <cstdio>

#include "capture/big_endian.h"

namespace profile2pattern {
namespace {

// The first four bytes of a pcap file of nanosecond time stamps, in either
// byte order, and of a pcapng Section Header Block.
constexpr uint32_t pcap_nanosecond_magic = 0xa1b23c4d;
constexpr uint32_t pcap_nanosecond_swapped = 0x4d3cb2a1;
constexpr uint32_t pcapng_block_type = 0x0a0d0d0a;

constexpr int64_t ns_per_s = 1000000000;

// The file's first four bytes as a big-endian number, the file put back
// at its start; 0 when it has none.
uint32_t first_word(FILE* file) {
  uint8_t bytes[4] = {};
  const size_t got = std::fread(bytes, 1, sizeof bytes, file);
  std::rewind(file);
  return got == sizeof bytes ? big32(bytes) : 0;
}

}  // namespace

frame_source::~frame_source() {
  if (capture_ != nullptr) pcap_close(static_cast<pcap_t*>(capture_));
}

bool frame_source::open(owned_file file) {
  const uint32_t magic = first_word(file.get());
  format_.pcapng = magic == pcapng_block_type;
  format_.nanoseconds =
      magic == pcap_nanosecond_magic || magic == pcap_nanosecond_swapped;
  char error[PCAP_ERRBUF_SIZE] = "";
  pcap_t* capture = pcap_fopen_offline_with_tstamp_precision(
      file.get(), PCAP_TSTAMP_PRECISION_NANO, error);
  if (capture == nullptr) {
    message_ = error;
    return false;
  }
  // libpcap closes the stream with the capture.
  (void)file.release();
  capture_ = capture;
  format_.link_type = pcap_datalink(capture);
  format_.snapshot_length = pcap_snapshot(capture);
  return true;
}

source_status frame_source::next(source_frame& frame) {
  auto* capture = static_cast<pcap_t*>(capture_);
  pcap_pkthdr* header = nullptr;
  const u_char* bytes = nullptr;
  const int got = pcap_next_ex(capture, &header, &bytes);
  if (got == PCAP_ERROR_BREAK) return source_status::end;
  if (got != 1) {
    message_ = pcap_geterr(capture);
    return source_status::damaged;
  }
  // Opened for nanoseconds, libpcap keeps them in tv_usec.
  frame.time_ns =
      int64_t{header->ts.tv_sec} * ns_per_s + int64_t{header->ts.tv_usec};
  frame.captured_length = header->caplen;
  frame.wire_length = header->len;
  frame.bytes = bytes;
  return source_status::frame;
}

}  // namespace profile2pattern
