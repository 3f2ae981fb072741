// Reads the sender and receiver reports of a compound RTCP packet (RFC
// 3550 6.4), with their report blocks, as far as they were captured.
#ifndef PROFILE2PATTERN_CAPTURE_RTCP_PACKET_H_
#define PROFILE2PATTERN_CAPTURE_RTCP_PACKET_H_

#include <cstddef>
#include <cstdint>

#include "platform/function_ref.h"

namespace profile2pattern {

// The report count is 5 bits: a report holds at most this many blocks.
constexpr int max_report_blocks = 31;

// What a receiver reports of one source.
struct rtcp_report_block {
  uint32_t ssrc = 0;              // the source reported on
  uint8_t fraction_lost = 0;      // in 256ths, since the last report
  int32_t cumulative_lost = 0;    // 24 bits, signed
  uint32_t highest_sequence = 0;  // extended
  uint32_t jitter = 0;            // in timestamp units
  uint32_t last_sr = 0;  // the middle 32 bits of the last SR's NTP time
  uint32_t delay_since_last_sr = 0;  // in 1/65536 s
};

// A sender report (SR) or a receiver report (RR), with the blocks of it
// that were captured whole.
struct rtcp_report {
  bool sender_report = false;
  uint32_t ssrc = 0;           // of its sender
  uint64_t ntp_timestamp = 0;  // SR only: the sender's wall clock
  int block_count = 0;
  rtcp_report_block blocks[max_report_blocks];
};

// Receives the reports of a compound packet in their order.
using rtcp_report_sink = function_ref<void(const rtcp_report&)>;

// How reading a compound packet ended.
enum class rtcp_result {
  read,       // every packet in it was whole: its SRs and RRs were handed on
  malformed,  // a packet not version 2 or longer than what is left: the
              // reports before it were handed on
  cut_short,  // the capture ends inside it: what was captured of the
              // reports before the end was handed on
};

// What reading a compound packet found.
struct rtcp_reading {
  rtcp_result result = rtcp_result::read;
  int blocks_cut = 0;  // report blocks not captured whole: left out
};

// Reads the compound RTCP packet of length bytes at payload, of which the
// first captured were captured, handing each SR and RR to sink and passing
// over the other packet types.  A report is handed on only with its SSRC
// captured, an SR only with its NTP time too, and with its whole blocks.
rtcp_reading read_rtcp(const uint8_t* payload, size_t length, size_t captured,
                       rtcp_report_sink sink);

// The report blocks of the compound packet, read as read_rtcp reads it,
// that were not captured whole.
int count_cut_blocks(const uint8_t* payload, size_t length, size_t captured);

// The middle 32 bits of an NTP timestamp, as a report block's last_sr
// names a sender report.
inline uint32_t ntp_middle(uint64_t ntp_timestamp) {
  return static_cast<uint32_t>(ntp_timestamp >> 16);
}

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_CAPTURE_RTCP_PACKET_H_
