// Writes the table of a stream's packets as they arrived: one tab-separated
// row each, with its delta, jitter, transit, delay and status.
#ifndef PROFILE2PATTERN_EXTRACTION_PACKET_TABLE_H_
#define PROFILE2PATTERN_EXTRACTION_PACKET_TABLE_H_

#include <cstdint>
#include <cstdio>
#include <string>

#include "delays/stream_delays.h"
#include "platform/function_ref.h"
#include "streams/packet_spill.h"
#include "streams/rtp_stream.h"

namespace profile2pattern {

// Receives a stream's packets in arrival order, one row each.
using packet_row_sink = function_ref<void(const spilled_packet&)>;

// Hands a stream's packets, in arrival order, to a sink; false when they
// could not all be handed on.
using packet_rows = function_ref<bool(packet_row_sink)>;

// What a stream's table is made of.
struct packet_table_source {
  packet_rows rows;
  const delay_outcome* delays = nullptr;  // done, with its transit_ns kept
  int32_t clock_rate = 0;
  int32_t min_delay = 0;         // added to every delay, as in the profile
  bool restarts = false;         // the stream restarts another one
  payload_type_set event_types;  // of its telephone events
};

// A capture time as seconds since 1970 with nine decimals.
std::string arrival_text(int64_t arrival_ns);

// Writes source's table to out after a header row: seq, timestamp,
// arrival, delta_ms, jitter_ms, transit_ms, delay_ms, status (ok,
// duplicate, reordered, restart or event).  A field that is not known, as
// the first packet's delta, is left empty, as are a telephone event's delta
// and jitter.  False when a write failed or the rows could not all be
// walked.
[[nodiscard]] bool write_packet_table(FILE* out,
                                      const packet_table_source& source);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_EXTRACTION_PACKET_TABLE_H_
