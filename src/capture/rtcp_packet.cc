// RFC 3550's layouts of SR and RR, read field by field from the bytes, and
// only from those captured: a snapshot length may cut a packet anywhere.
#include "capture/rtcp_packet.h"

#include "capture/big_endian.h"

namespace profile2pattern {
namespace {

constexpr uint8_t sender_report_type = 200;
constexpr uint8_t receiver_report_type = 201;
constexpr size_t common_header_length = 4;  // version, count, type, length
constexpr size_t header_length = 8;         // up to and with the sender's SSRC
constexpr size_t ntp_end = header_length + 8;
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

// What became of an SR or RR.
enum class report_state {
  read,        // report holds it and its blocks captured whole
  uncaptured,  // its SSRC, or an SR's NTP time, lies past the bytes captured
  malformed,   // its blocks do not fit it
};

// Reads the SR or RR of length bytes at bytes, of which the first captured
// were captured, adding the blocks not captured whole to blocks_cut.
report_state read_report(const uint8_t* bytes, size_t length, size_t captured,
                         rtcp_report& report, int& blocks_cut) {
  report.sender_report = bytes[1] == sender_report_type;
  const int block_count = bytes[0] & 0x1f;
  size_t offset = header_length;
  if (report.sender_report) offset += sender_info_length;
  if (length < offset + block_length * block_count) {
    return report_state::malformed;
  }
  const size_t whole =
      captured < offset ? 0 : (captured - offset) / block_length;
  report.block_count = whole < static_cast<size_t>(block_count)
                           ? static_cast<int>(whole)
                           : block_count;
  blocks_cut += block_count - report.block_count;
  const size_t needed = report.sender_report ? ntp_end : header_length;
  if (captured < needed) return report_state::uncaptured;
  report.ssrc = big32(bytes + 4);
  if (report.sender_report) {
    report.ntp_timestamp = uint64_t{big32(bytes + 8)} << 32 | big32(bytes + 12);
  }
  for (int i = 0; i < report.block_count; ++i) {
    report.blocks[i] = block_at(bytes + offset + block_length * i);
  }
  return report_state::read;
}

// The sink of a reading that only counts.
constexpr auto pass_over = [](const rtcp_report&) {};

}  // namespace

rtcp_reading read_rtcp(const uint8_t* payload, size_t length, size_t captured,
                       rtcp_report_sink sink) {
  rtcp_reading reading;
  if (captured > length) captured = length;
  size_t offset = 0;
  while (length - offset >= common_header_length) {
    if (captured < offset + common_header_length) {
      reading.result = rtcp_result::cut_short;
      return reading;
    }
    const uint8_t* bytes = payload + offset;
    // The length counts 32-bit words after the first.
    const size_t packet_length = (size_t{big16(bytes + 2)} + 1) * 4;
    if (bytes[0] >> 6 != 2 || packet_length > length - offset) {
      reading.result = rtcp_result::malformed;
      return reading;
    }
    if (bytes[1] == sender_report_type || bytes[1] == receiver_report_type) {
      const size_t left = captured - offset;
      rtcp_report report;
      switch (read_report(bytes, packet_length,
                          left < packet_length ? left : packet_length, report,
                          reading.blocks_cut)) {
        case report_state::read:
          sink(report);
          break;
        case report_state::uncaptured:
          break;
        case report_state::malformed:
          reading.result = rtcp_result::malformed;
          return reading;
      }
    }
    offset += packet_length;
  }
  if (offset != length) {
    reading.result = rtcp_result::malformed;
  } else if (captured < length) {
    reading.result = rtcp_result::cut_short;
  }
  return reading;
}

int count_cut_blocks(const uint8_t* payload, size_t length, size_t captured) {
  return read_rtcp(payload, length, captured, pass_over).blocks_cut;
}

}  // namespace profile2pattern
