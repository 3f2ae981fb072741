// What the RTCP sender and receiver reports of a capture say of each RTP
// source, by its SSRC: losses, jitter and the round trip.
#ifndef PROFILE2PATTERN_STREAMS_RTCP_SUMMARY_H_
#define PROFILE2PATTERN_STREAMS_RTCP_SUMMARY_H_

#include <cstdint>
#include <deque>
#include <unordered_map>

#include "capture/capture_reader.h"
#include "capture/rtcp_packet.h"

namespace profile2pattern {

// The sender reports of a source kept to match the LSR of the reports on
// it: a report names the last SR its sender received, so the last few do.
constexpr size_t kept_sender_reports = 16;

// The report blocks on one source, and the sender reports it sent.
struct rtcp_source_summary {
  uint64_t reports = 0;         // blocks on the source
  uint64_t sender_reports = 0;  // SRs of the source's SSRC
  uint8_t fraction_lost = 0;    // the last block's, in 256ths
  int32_t cumulative_lost = 0;  // the last block's
  uint32_t jitter_last = 0;     // in timestamp units
  uint32_t jitter_max = 0;
  // From the last block whose LSR names a sender report of the source in
  // the capture: the RR's capture time less the SR's, less the DLSR.
  bool has_round_trip = false;
  double round_trip_ns = 0;
};

// The RTCP packets of a capture as they come.
class rtcp_summary {
 public:
  // Takes the next RTCP packet of the capture: of a compound packet that
  // does not read whole, the reports before the fault.
  void add(const captured_rtcp& packet);

  // The summary of the reports on ssrc and of its sender reports, or null
  // when there are neither.
  const rtcp_source_summary* find(uint32_t ssrc) const;

 private:
  struct sender_report {
    uint32_t ntp_middle;
    int64_t arrival_ns;
  };
  // Takes a report of the packet being read.
  void add_report(const rtcp_report& report);

  std::unordered_map<uint32_t, rtcp_source_summary> sources_;
  std::unordered_map<uint32_t, std::deque<sender_report>> sender_reports_;
  int64_t arrival_ns_ = 0;  // of the packet being read
};

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_STREAMS_RTCP_SUMMARY_H_
