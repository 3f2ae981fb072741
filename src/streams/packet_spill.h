// Keeps the packets of a capture's streams in a scratch file, not in
// memory, and hands them back in the order they came, as often as asked.
#ifndef PROFILE2PATTERN_STREAMS_PACKET_SPILL_H_
#define PROFILE2PATTERN_STREAMS_PACKET_SPILL_H_

#include <cstdint>
#include <string>

#include "platform/function_ref.h"
#include "platform/owned_file.h"
#include "streams/record_spill.h"
#include "streams/rtp_stream.h"

namespace profile2pattern {

// A packet as the spill hands it back: the tag it was kept under (the
// stream table's entry), whether it was the first arrival of its sequence
// number, and its payload type.
struct spilled_packet {
  uint32_t tag;
  bool first_arrival;
  stream_packet packet;
  uint8_t payload_type = 0;
};

// A spilled packet as its record: 24 bytes, no padding.
struct packet_record {
  stream_packet packet;
  uint32_t tag;
  uint32_t flags;  // first_arrival_flag, and the payload type above it
};

// The bit of a record's flags that marks a first arrival; the payload type
// is the flags' next 8 bits.
constexpr uint32_t first_arrival_flag = 1;
constexpr int payload_type_shift = 8;

// The packets of the streams a run may take, on a scratch file; the file
// goes when the spill does.
class packet_spill {
 public:
  // Writes into scratch, a file open for writing and reading.
  explicit packet_spill(owned_file scratch) : records_(std::move(scratch)) {}

  // Adds a packet; a failed write is reported by finish_writing.
  void add(const spilled_packet& packet) {
    records_.add({packet.packet, packet.tag,
                  (packet.first_arrival ? first_arrival_flag : 0u) |
                      uint32_t{packet.payload_type} << payload_type_shift});
  }

  // Ends adding; false, with errno's words in reason, when a write failed.
  [[nodiscard]] bool finish_writing(std::string& reason) {
    return records_.finish_writing(reason);
  }

  // Hands every packet to visit, in the order added; false, with the
  // reason, when reading failed.
  [[nodiscard]] bool replay(function_ref<void(const spilled_packet&)> visit,
                            std::string& reason);

  // Hands every record to visit as written, a block of them at a time;
  // false, with the reason, when reading failed.
  [[nodiscard]] bool replay_records(
      function_ref<void(const packet_record*, size_t)> visit,
      std::string& reason) {
    return records_.replay(visit, reason);
  }

  // Reads count records from the one of index first on into out, after
  // finish_writing; false, with the reason, when reading failed.
  [[nodiscard]] bool read_records(uint64_t first, packet_record* out,
                                  size_t count, std::string& reason) {
    return records_.read_at(first, out, count, reason);
  }

  uint64_t packets() const { return records_.records(); }

 private:
  record_spill<packet_record> records_;
};

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_STREAMS_PACKET_SPILL_H_
