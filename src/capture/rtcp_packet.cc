// RFC 3550's layouts of SR and RR, read field by field from the bytes.
#include "capture/rtcp_packet.h"

#include "capture/big_endian.h"

namespace profile2pattern {
namespace {

constexpr uint8_t sender_report_type = 200;
constexpr uint8_t receiver_report_type = 201;
constexpr size_t header_length = 8;  // up to and with the sender's SSRC
constexpr size_t sender_info_length = 20;
constexpr size_t block_length = 24;

rtcp_report_block block_at(const uint8_t* bytes) {
  rtcp_report_block block;
  block.ssrc = big32(bytes);
  block.fraction_lost = bytes[4];
  // 24 bits in two's complement: moved to the top, then back with the sign.
  const uint32_t lost = big32(bytes + 4) << 8;
  block.cumulative_lost = static_cast<int32_t>(lost) / 256;
  block.highest_sequence = big32(bytes + 8);
  block.jitter = big32(bytes + 12);
  block.last_sr = big32(bytes + 16);
  block.delay_since_last_sr = big32(bytes + 20);
  return block;
}

// Reads the SR or RR of length bytes at bytes; false when its blocks do
// not fit it.
bool read_report(const uint8_t* bytes, size_t length, rtcp_report& report) {
  report.sender_report = bytes[1] == sender_report_type;
  report.block_count = bytes[0] & 0x1f;
  size_t offset = header_length;
  if (report.sender_report) offset += sender_info_length;
  if (length < offset + block_length * report.block_count) return false;
  report.ssrc = big32(bytes + 4);
  if (report.sender_report) {
    report.ntp_timestamp = uint64_t{big32(bytes + 8)} << 32 | big32(bytes + 12);
  }
  for (int i = 0; i < report.block_count; ++i) {
    report.blocks[i] = block_at(bytes + offset + block_length * i);
  }
  return true;
}

}  // namespace

rtcp_result read_rtcp(const uint8_t* payload, size_t length,
                      const rtcp_report_sink& sink) {
  size_t offset = 0;
  while (length - offset >= 4) {
    const uint8_t* bytes = payload + offset;
    // The length counts 32-bit words after the first.
    const size_t packet_length = (size_t{big16(bytes + 2)} + 1) * 4;
    if (bytes[0] >> 6 != 2 || packet_length > length - offset) {
      return rtcp_result::malformed;
    }
    if (bytes[1] == sender_report_type || bytes[1] == receiver_report_type) {
      rtcp_report report;
      if (!read_report(bytes, packet_length, report)) {
        return rtcp_result::malformed;
      }
      sink.take(sink.context, report);
    }
    offset += packet_length;
  }
  return offset == length ? rtcp_result::read : rtcp_result::malformed;
}

}  // namespace profile2pattern
