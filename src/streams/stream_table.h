// Sorts the RTP packets of a capture into streams, recognising a stream
// once its sequence numbers run on as RFC 3550's probation asks.
#ifndef PROFILE2PATTERN_STREAMS_STREAM_TABLE_H_
#define PROFILE2PATTERN_STREAMS_STREAM_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "capture/capture_reader.h"
#include "platform/function_ref.h"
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
// The keys not yet recognised that the table remembers at most, and the
// packets their candidates have room for at most: past either, the key whose
// last packet came first is forgotten, its packets of no stream, so that UDP
// traffic that only looks like RTP, a key per datagram, takes bounded
// memory.  A stream's candidate lives a few packets, and is forgotten only
// when tens of thousands of other keys come between them.
constexpr size_t max_candidates = 65536;
constexpr size_t max_held_packets = size_t{1} << 20;
// RFC 3550's limits of a plausible step: this far ahead, or this far back,
// a packet is out of sequence.  One far ahead that the next packet follows
// is the sender restarting.
constexpr int32_t max_dropout = 3000;
constexpr int32_t max_misorder = 100;

// Receives the packets of the streams a table keeps, in the order of the
// capture for each stream: a candidate's once it is recognised, and each
// later one as it counts; with the stream, counted up to the packet.
using packet_sink =
    function_ref<void(const spilled_packet& packet, const rtp_stream& stream)>;

// A sink that adds the packets to a spill.
struct spill_adder {
  packet_spill& spill;
  void operator()(const spilled_packet& packet, const rtp_stream&) const {
    spill.add(packet);
  }
};

// Whether the packets of a stream of key are kept: the others keep only
// their counts.
using key_filter = function_ref<bool(const stream_key& key)>;

// The filters that keep every stream's packets, and none.
inline constexpr auto every_key = [](const stream_key&) { return true; };
inline constexpr auto no_key = [](const stream_key&) { return false; };

// The table's streams and keys, apart from its interface.
struct stream_table_state;

// The streams of a capture as its packets are added.
class stream_table {
 public:
  // Hands the packets of the streams keep names to kept; of the others it
  // keeps only the counts.
  stream_table(packet_sink kept, key_filter keep);
  ~stream_table();
  stream_table(const stream_table&) = delete;
  stream_table& operator=(const stream_table&) = delete;

  // Takes the next packet of the capture.
  void add(const captured_rtp& packet);

  // Ends the capture and hands over the recognised streams in the order of
  // their first packet, their counts filled in.  unrecognised counts the
  // packets of the candidates that never became a stream.
  std::vector<rtp_stream> finish(uint64_t& unrecognised);

  // The keys forgotten before they were recognised, as max_candidates and
  // max_held_packets bound them: their packets count as unrecognised.
  uint64_t candidates_dropped() const;

 private:
  std::unique_ptr<stream_table_state> state_;
};

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_STREAMS_STREAM_TABLE_H_
