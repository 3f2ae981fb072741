// The walks over a run's spills: each stream's arrival figures, its line
// measured in sequence order with its transits spilled, then its delays,
// every stream of a walk at once.
#ifndef PROFILE2PATTERN_EXTRACTION_STREAM_WALKS_H_
#define PROFILE2PATTERN_EXTRACTION_STREAM_WALKS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "delays/jitter_meter.h"
#include "delays/stream_delays.h"
#include "extraction/profile_file.h"
#include "platform/function_ref.h"
#include "streams/packet_spill.h"
#include "streams/record_spill.h"
#include "streams/rtp_stream.h"

namespace profile2pattern {

// The arrival figures of each of streams that was spilled, in the order of
// the capture at clock_rates[i] (0 where unknown), the telephone events of
// event_types[i] left out; false, with the reason, when the spill cannot
// be read back.
[[nodiscard]] bool measure_arrivals(
    packet_spill& spill, const std::vector<rtp_stream>& streams,
    const std::vector<int32_t>& clock_rates,
    const std::vector<payload_type_set>& event_types,
    std::vector<arrival_figures>& figures, std::string& reason);

class line_meters;

// One stream on its way to a profile.
struct profile_walk {
  const rtp_stream* stream = nullptr;
  delay_options options{0, 0, false};
  const sent_index* sent = nullptr;  // null: delays from the fastest packet
  const rtp_stream* sent_stream = nullptr;  // the sent capture's, with sent
  payload_type_set event_types;             // its telephone events'
  profile_writer* out = nullptr;  // the profile's lines go here, if set
  // Filled by the walks: what was found, and whether the stream is still
  // on its way (false once refused, the refusal in outcome).
  delay_outcome outcome;
  bool going = true;
  arrival_figures arrival;  // in the order of the capture
  transit_line transits;
  int64_t shift = 0;  // to the sent capture's sequence numbers
  // The meters that measured the line, whose spill holds the transits.
  line_meters* measured_by = nullptr;
};

// The lines of a run's streams, each measured from its packets put in
// sequence order through a window at a clock rate, the transits spilled
// for the delays.  A run measures twice: as the capture is read, at the
// rate the packet that made a stream suggests and through a shallow
// window; then from the packet spill, for the streams whose guess failed,
// at their own rate and as deep as their packets came late.
class line_meters {
 public:
  // The window as the capture is read: it puts most streams in order, and
  // a stream whose packets come later is measured again from the spill.
  static constexpr int32_t early_depth = 128;
  // The streams measured as the capture is read, at most: UDP traffic that
  // only looks like RTP, a candidate per datagram, holds no memory beyond.
  static constexpr size_t max_early_streams = 1024;

  // Spills the transits to scratch, a file open for writing and reading.
  explicit line_meters(owned_file scratch);
  ~line_meters();
  line_meters(const line_meters&) = delete;
  line_meters& operator=(const line_meters&) = delete;

  // Measures the stream of tag from its next packet on, at clock_rate
  // through a window max_lateness deep, its telephone events those of
  // event_types; with sent, the shift to the sent capture's numbers in
  // place of the transits.
  void start(uint32_t tag, int32_t clock_rate, int32_t max_lateness,
             const sent_index* sent, const payload_type_set& event_types);

  // Takes a kept packet, in the order of the capture: nothing for a stream
  // not started, or once its packets came later than its window holds.
  void add(const spilled_packet& packet);

  // Puts the packets the windows still hold into the lines and ends the
  // transits' spill; false, with errno's words in reason, when a write
  // failed.
  [[nodiscard]] bool finish(std::string& reason);

  // Gives walk its arrival figures, line and any refusal where its stream
  // was measured here at its clock rate, in sequence order; false, walk
  // untouched, otherwise.
  bool fill_line(profile_walk& walk);

  // The transits, in sequence order per stream.
  record_spill<transit>& transits() { return transits_; }

 private:
  struct meter;
  record_spill<transit> transits_;
  std::vector<std::unique_ptr<meter>> meters_;  // by tag
};

// Whether any going walk's line is not measured yet.
bool any_unmeasured(const std::vector<profile_walk>& walks);

// Measures the line of each going walk that no meters measured yet, in
// one walk over spill through late; false, with the reason, when a spill
// cannot be written or read back.
[[nodiscard]] bool measure_lines(packet_spill& spill, line_meters& late,
                                 std::vector<profile_walk>& walks,
                                 std::string& reason);

// Works out each going walk's delays, writing its lines to its out: from
// the transits its meters spilled or, against a sent capture, from its
// packets in spill; one walk over each spill that any needs.  False, with
// the reason, when a spill cannot be read back.
[[nodiscard]] bool work_out_delays(packet_spill& spill,
                                   std::vector<profile_walk>& walks,
                                   std::string& reason);

// Receives a stream's packets in the order of the capture.
using arrival_sink = function_ref<void(const spilled_packet&)>;

// Hands each of streams' spilled packets, duplicates included, to the sink
// of the same place, in one walk; false, with the reason, when the spill
// cannot be read back.
[[nodiscard]] bool walk_arrivals(packet_spill& spill,
                                 const std::vector<const rtp_stream*>& streams,
                                 const std::vector<arrival_sink>& sinks,
                                 std::string& reason);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_EXTRACTION_STREAM_WALKS_H_
