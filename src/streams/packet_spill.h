// Keeps the packets of a capture's streams in a scratch file, not in
// memory, and hands them back in the order they came, as often as asked.
#ifndef PROFILE2PATTERN_STREAMS_PACKET_SPILL_H_
#define PROFILE2PATTERN_STREAMS_PACKET_SPILL_H_

#include <cstdint>
#include <string>

#include "platform/owned_file.h"
#include "streams/record_spill.h"
#include "streams/rtp_stream.h"

namespace profile2pattern {

// A packet as the spill hands it back: the tag it was kept under (the
// stream table's entry), and whether it was the first arrival of its
// sequence number.
struct spilled_packet {
  uint32_t tag;
  bool first_arrival;
  stream_packet packet;
};

// Receives the spill's packets in the order they were added.
struct spill_visitor {
  void (*visit)(void* context, const spilled_packet& packet);
  void* context;
};

// The packets of the streams a run may take, 20 bytes each on a scratch
// file; the file goes when the spill does.
class packet_spill {
 public:
  // Writes into scratch, a file open for writing and reading.
  explicit packet_spill(owned_file scratch);

  // Adds a packet; a failed write is reported by finish_writing.
  void add(const spilled_packet& packet);

  // The bytes of a packet's record, as add writes them.
  static constexpr size_t record_size = 20;
  static void encode(const spilled_packet& packet, unsigned char* record);
  static spilled_packet decode(const unsigned char* record);

  // Adds a packet from its record's bytes.
  void add_record(const unsigned char* record);

  // Ends adding; false, with errno's words in reason, when a write failed.
  [[nodiscard]] bool finish_writing(std::string& reason) {
    return records_.finish_writing(reason);
  }

  // Hands every packet to visitor, in the order added; false, with the
  // reason, when reading failed.
  [[nodiscard]] bool replay(spill_visitor visitor, std::string& reason);

  uint64_t packets() const { return records_.records(); }

 private:
  record_spill records_;
};

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_STREAMS_PACKET_SPILL_H_
