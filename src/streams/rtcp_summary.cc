// The round trip as a capture point sees it: from an SR it captured to the
// RR that answers it, less the time the reporter held it (DLSR), so that
// no wall clock of the ends is needed.
#include "streams/rtcp_summary.h"

#include <algorithm>

namespace profile2pattern {
namespace {

constexpr double ns_per_dlsr_unit = 1e9 / 65536;

}  // namespace

void rtcp_summary::add_report(const rtcp_report& report) {
  if (report.sender_report) {
    std::deque<sender_report>& kept = sender_reports_[report.ssrc];
    kept.push_back({ntp_middle(report.ntp_timestamp), arrival_ns_});
    if (kept.size() > kept_sender_reports) kept.pop_front();
    ++sources_[report.ssrc].sender_reports;
  }
  for (int i = 0; i < report.block_count; ++i) {
    const rtcp_report_block& block = report.blocks[i];
    rtcp_source_summary& source = sources_[block.ssrc];
    ++source.reports;
    source.fraction_lost = block.fraction_lost;
    source.cumulative_lost = block.cumulative_lost;
    source.jitter_last = block.jitter;
    source.jitter_max = std::max(source.jitter_max, block.jitter);
    const auto found = sender_reports_.find(block.ssrc);
    if (block.last_sr == 0 || found == sender_reports_.end()) continue;
    for (const sender_report& sent : found->second) {
      if (sent.ntp_middle != block.last_sr) continue;
      source.has_round_trip = true;
      source.round_trip_ns =
          static_cast<double>(arrival_ns_ - sent.arrival_ns) -
          block.delay_since_last_sr * ns_per_dlsr_unit;
    }
  }
}

void rtcp_summary::add(const captured_rtcp& packet) {
  arrival_ns_ = packet.arrival_ns;
  (void)read_rtcp(packet.payload, packet.length, packet.captured,
                  [this](const rtcp_report& report) { add_report(report); });
}

const rtcp_source_summary* rtcp_summary::find(uint32_t ssrc) const {
  const auto found = sources_.find(ssrc);
  return found == sources_.end() ? nullptr : &found->second;
}

}  // namespace profile2pattern
