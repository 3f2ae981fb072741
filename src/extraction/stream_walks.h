// The walks over a run's spilled packets: each stream's arrival figures,
// then the line and the profile of each stream that gives one, all the
// streams of a walk at once.
#ifndef PROFILE2PATTERN_EXTRACTION_STREAM_WALKS_H_
#define PROFILE2PATTERN_EXTRACTION_STREAM_WALKS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "delays/jitter_meter.h"
#include "delays/stream_delays.h"
#include "extraction/profile_file.h"
#include "streams/packet_spill.h"
#include "streams/record_spill.h"
#include "streams/rtp_stream.h"
#include "streams/sequence_order.h"

namespace profile2pattern {

// The arrival figures of each of streams that was spilled, in the order of
// the capture at clock_rates[i] (0 where unknown); false, with the reason,
// when the spill cannot be read back.
[[nodiscard]] bool measure_arrivals(packet_spill& spill,
                                    const std::vector<rtp_stream>& streams,
                                    const std::vector<int32_t>& clock_rates,
                                    std::vector<arrival_figures>& figures,
                                    std::string& reason);

// One stream on its way to a profile.
struct profile_walk {
  const rtp_stream* stream = nullptr;
  delay_options options{0, 0, false};
  const sent_index* sent = nullptr;  // null: delays from the fastest packet
  profile_writer* out = nullptr;     // the profile's lines go here, if set
  // Filled by the walks: what was found, and whether the stream is still
  // on its way (false once refused, the refusal in outcome).
  delay_outcome outcome;
  bool going = true;
  arrival_figures arrival;  // in the order of the capture
  transit_line transits;
  int64_t shift = 0;  // to the sent capture's sequence numbers
  // The arrival figures and the line were taken as the capture was read,
  // and the transits spilled then: the delays walk those.
  bool early = false;
};

// The arrival figures and the lines of a capture's first streams, taken as
// its packets are kept, each at the clock rate its first packet suggests
// and through a window of early_depth sequence numbers, the transits
// spilled in sequence order: a stream whose guesses hold needs no walk of
// its packets but the delays'.
class early_lines {
 public:
  // A window this deep puts most streams in order; a stream whose packets
  // come later is measured again from the spill.
  static constexpr int32_t early_depth = 128;
  // The streams measured early at most, so that UDP traffic that only
  // looks like RTP, a candidate per datagram, holds no memory beyond.
  static constexpr size_t max_streams = 1024;

  // Spills the transits to scratch, a file open for writing and reading,
  // with their send times for delays from the lower line.
  early_lines(owned_file scratch, bool with_send);
  ~early_lines();
  early_lines(const early_lines&) = delete;
  early_lines& operator=(const early_lines&) = delete;

  // Takes a packet the stream table kept, in the order of the capture;
  // clock_rate is the rate its first packet suggests for the stream new
  // with it (0 for none), and is read only for that packet.
  void take(const spilled_packet& packet, int32_t clock_rate);

  // Puts the packets the windows still hold into the lines, once the
  // capture is read, and ends the transits' spill; false, with errno's
  // words in reason, when a write failed.
  [[nodiscard]] bool finish(std::string& reason);

  // Makes walk early where its stream was measured at its clock rate in
  // sequence order: its arrival figures, line and refusal as measure_lines
  // would give them.
  void take_over(profile_walk& walk) const;

  // The spill of the transits, in sequence order per stream.
  record_spill& transits() { return transits_; }

 private:
  struct state;
  record_spill transits_;
  std::vector<std::unique_ptr<state>> states_;  // by tag
};

// Measures each going walk's arrival figures and line (and its shift to
// the sent capture) in one walk over the spill, but for the early ones;
// false, with the reason, when the spill cannot be read back.
[[nodiscard]] bool measure_lines(packet_spill& spill,
                                 std::vector<profile_walk>& walks,
                                 std::string& reason);

// Takes each going walk's delays, writing its lines to its out: the early
// ones' from transits, the others' from spill, one walk over each that
// any needs; false, with the reason, when a spill cannot be read back.
[[nodiscard]] bool take_delays(packet_spill& spill, early_lines* early,
                               std::vector<profile_walk>& walks,
                               std::string& reason);

// Receives a stream's packets in the order of the capture.
struct arrival_sink {
  void (*take)(void* context, const stream_packet& packet);
  void* context;
};

// Hands each of streams' spilled packets, duplicates included, to the sink
// of the same place, in one walk; false, with the reason, when the spill
// cannot be read back.
[[nodiscard]] bool walk_arrivals(packet_spill& spill,
                                 const std::vector<const rtp_stream*>& streams,
                                 const std::vector<arrival_sink>& sinks,
                                 std::string& reason);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_EXTRACTION_STREAM_WALKS_H_
