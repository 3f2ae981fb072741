// Sorts the RTP packets of a capture into streams, recognising a stream
// once its sequence numbers run on as RFC 3550's probation asks.
#ifndef PROFILE2PATTERN_STREAMS_STREAM_TABLE_H_
#define PROFILE2PATTERN_STREAMS_STREAM_TABLE_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "capture/capture_reader.h"
#include "streams/packet_spill.h"
#include "streams/rtp_stream.h"

namespace profile2pattern {

// The packets of a run that make a stream of a candidate: the first, and
// after it min_sequential - 1 that each come one sequence number after the
// highest before them, with copies, late packets and losses between them
// but no far jump.  RFC 3550 takes 2; 4 keep UDP traffic whose bytes merely
// look like RTP from ever becoming a stream.
constexpr int min_sequential = 4;
// A candidate that has not run on in sequence within this many packets is
// no RTP stream: it is dropped, and its later packets are not kept.
constexpr int max_probation_packets = 64;
// RFC 3550's limits of a plausible step: this far ahead, or this far back,
// a packet is out of sequence.  One far ahead that the next packet follows
// is the sender restarting.
constexpr int32_t max_dropout = 3000;
constexpr int32_t max_misorder = 100;

// Receives the packets of the streams a table keeps, as each one counts.
struct packet_sink {
  void (*take)(void* context, const spilled_packet& packet);
  void* context;
};

// The sink that adds the packets to spill.
packet_sink spill_sink(packet_spill& spill);

// The table's streams and keys, apart from its interface.
struct stream_table_state;

// Whether the packets of a stream of key are spilled: the others keep only
// their counts.  Called with its context.
struct keep_packets {
  bool (*keeps)(const void* context, const stream_key& key);
  const void* context;
};

// The streams of a capture as its packets are added.
class stream_table {
 public:
  // Hands the packets of every stream, or of those keep names, to kept;
  // with no kept.take, keeps only the counts.
  explicit stream_table(packet_sink kept,
                        keep_packets keep = {nullptr, nullptr});
  ~stream_table();
  stream_table(const stream_table&) = delete;
  stream_table& operator=(const stream_table&) = delete;

  // Takes the next packet of the capture.
  void add(const captured_rtp& packet);

  // Ends the capture and hands over the recognised streams in the order of
  // their first packet, their counts filled in.  unrecognised counts the
  // packets of the candidates that never became a stream.
  std::vector<rtp_stream> finish(uint64_t& unrecognised);

 private:
  std::unique_ptr<stream_table_state> state_;
};

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_STREAMS_STREAM_TABLE_H_
