// The walks over a run's spilled packets: each stream's arrival figures,
// then the line and the profile of each stream that gives one, all the
// streams of a walk at once.
#ifndef PROFILE2PATTERN_EXTRACTION_STREAM_WALKS_H_
#define PROFILE2PATTERN_EXTRACTION_STREAM_WALKS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "delays/jitter_meter.h"
#include "delays/stream_delays.h"
#include "extraction/profile_file.h"
#include "streams/packet_spill.h"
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
};

// Measures each going walk's arrival figures and line (and its shift to
// the sent capture) in one walk over the spill; false, with the reason, when the spill cannot be
// read back.
[[nodiscard]] bool measure_lines(packet_spill& spill,
                                 std::vector<profile_walk>& walks,
                                 std::string& reason);

// Takes each going walk's delays in one walk over the spill, writing its
// lines to its out; false, with the reason, when the spill cannot be read
// back.
[[nodiscard]] bool take_delays(packet_spill& spill,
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
