// Reads the packets of one stream back from a spill that holds several,
// each stream at its own place, so that the streams are met in the order
// of the capture whatever order the spill holds them in.
#ifndef PROFILE2PATTERN_REPLAY_SPILL_CURSOR_H_
#define PROFILE2PATTERN_REPLAY_SPILL_CURSOR_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/function_ref.h"
#include "platform/owned_file.h"
#include "streams/packet_spill.h"
#include "streams/rtp_stream.h"
#include "streams/stream_table.h"

namespace profile2pattern {

// Where a stream's records lie in a spill: from its first to past its
// last, count of them its own.
struct spill_span {
  uint64_t first = 0;
  uint64_t end = 0;
  uint64_t count = 0;
};

// A stream table's sink that adds the packets to a spill and notes each
// tag's span, the spans indexed by tag.
struct spill_marker {
  packet_spill& spill;
  std::vector<spill_span>& spans;
  void operator()(const spilled_packet& packet, const rtp_stream&) const;
};

// Reads count records from the one of index first on into out; false,
// with the reason, when reading failed.
using record_reader = function_ref<bool(uint64_t first, packet_record* out,
                                        size_t count, std::string& reason)>;

// Records a cursor reads at once, at most: a stream's share of the memory.
constexpr size_t cursor_block_records = 512;
// The records the blocks of every stream hold at most together, so that
// tens of thousands of streams take a few MiB; each has 16 at least.
constexpr size_t all_blocks_records = size_t{1} << 16;
constexpr size_t min_block_records = 16;

// The records of a block of each of streams streams.
size_t block_records_for(size_t streams);

// The packets of the stream of tag, in the order they were added, read a
// block at a time within its span from a spill whose writing is finished.
class spill_cursor {
 public:
  spill_cursor(record_reader reader, uint32_t tag, spill_span span,
               size_t block_records)
      : reader_(reader),
        tag_(tag),
        position_(span.first),
        end_(span.end),
        block_records_(block_records) {}

  // The stream's next packet, or null at its end or once reading failed.
  const stream_packet* next();

  // Passes the packet next gave.
  void advance() { ++at_; }

  // Whether reading the spill failed, reason saying why.
  bool failed() const { return failed_; }
  const std::string& reason() const { return reason_; }

 private:
  bool fill();

  record_reader reader_;
  uint32_t tag_;
  uint64_t position_;
  uint64_t end_;
  size_t block_records_;
  std::vector<packet_record> block_;
  size_t at_ = 0;
  bool failed_ = false;
  std::string reason_;
};

// The records of some streams of a spill written again into a scratch
// file, stream after stream: each stream's cursor then reads its own
// records alone, however many streams ran at once in the capture.
class grouped_records {
 public:
  explicit grouped_records(owned_file scratch) : scratch_(std::move(scratch)) {}

  // Writes the records of tags from spill, in the order of tags, and sets
  // their spans to their places here; false, with the reason, when
  // reading or writing failed.
  [[nodiscard]] bool group(packet_spill& spill,
                           const std::vector<uint32_t>& tags,
                           std::vector<spill_span>& spans, std::string& reason);

  // Reads count records from the one of index first on into out, after
  // group; false, with the reason, when reading failed.
  [[nodiscard]] bool read_records(uint64_t first, packet_record* out,
                                  size_t count, std::string& reason);

 private:
  owned_file scratch_;
};

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_REPLAY_SPILL_CURSOR_H_
