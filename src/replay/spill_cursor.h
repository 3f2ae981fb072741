// Reads the packets of one stream back from a spill that holds several,
// each stream at its own place, so that the streams are met in the order
// of the capture whatever order the spill holds them in.
#ifndef PROFILE2PATTERN_REPLAY_SPILL_CURSOR_H_
#define PROFILE2PATTERN_REPLAY_SPILL_CURSOR_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "streams/packet_spill.h"
#include "streams/rtp_stream.h"
#include "streams/stream_table.h"

namespace profile2pattern {

// Where a stream's records lie in a spill: from its first to past its last.
struct spill_span {
  uint64_t first = 0;
  uint64_t end = 0;
};

// A stream table's sink that adds the packets to a spill and notes each
// tag's span, the spans indexed by tag.
struct spill_marker {
  packet_spill& spill;
  std::vector<spill_span>& spans;
  void operator()(const spilled_packet& packet, const rtp_stream&) const;
};

// Records a cursor reads at once: a stream's share of the memory.
constexpr size_t cursor_block_records = 512;

// The packets of the stream of tag in a spill whose writing is finished,
// in the order they were added, read a block at a time within its span.
class spill_cursor {
 public:
  spill_cursor(packet_spill& spill, uint32_t tag, spill_span span)
      : spill_(&spill), tag_(tag), position_(span.first), end_(span.end) {}

  // The stream's next packet, or null at its end or once reading failed.
  const stream_packet* next();

  // Passes the packet next gave.
  void advance() { ++at_; }

  // Whether reading the spill failed, reason saying why.
  bool failed() const { return failed_; }
  const std::string& reason() const { return reason_; }

 private:
  bool fill();

  packet_spill* spill_;
  uint32_t tag_;
  uint64_t position_;
  uint64_t end_;
  std::vector<packet_record> block_;
  size_t at_ = 0;
  bool failed_ = false;
  std::string reason_;
};

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_REPLAY_SPILL_CURSOR_H_
