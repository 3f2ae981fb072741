// The RTP streams of a capture: their ends and SSRC, and the figures of
// their packets.
#ifndef PROFILE2PATTERN_STREAMS_RTP_STREAM_H_
#define PROFILE2PATTERN_STREAMS_RTP_STREAM_H_

#include <bitset>
#include <cstdint>

#include "capture/endpoint.h"

namespace profile2pattern {

// What tells one stream from another: both ends and the SSRC.
struct stream_key {
  endpoint source;
  endpoint destination;
  uint32_t ssrc;
};

// Whether two keys name the same stream.
bool operator==(const stream_key& left, const stream_key& right);

// One packet of a stream, kept small as a day's call holds millions: its
// capture time, its RTP timestamp and its sequence number extended across
// the 16-bit wrap.
struct stream_packet {
  int64_t arrival_ns;
  uint32_t timestamp;
  int32_t sequence;
};

// Payload types are 7 bits.
constexpr int payload_type_count = 128;
// Some of a stream's payload types, such as those of its telephone events.
using payload_type_set = std::bitset<payload_type_count>;

// How a stream's arrivals fall on its sequence numbers.  A packet is a
// duplicate when its sequence number came before; it is reordered when it
// arrives after one of a higher sequence number.
struct sequence_counts {
  uint64_t received = 0;  // distinct sequence numbers
  uint64_t duplicates = 0;
  uint64_t reordered = 0;
  int64_t span = 0;  // from the lowest sequence number to the highest, both in
};

// The restart_of of a stream that restarts none.
constexpr int no_restart = -1;

// A recognised stream.  The packets that count go, in the order of the
// capture, to the run's spill under spill_tag, only for a stream the run
// may take: of the others only the counts are kept.  Packets far out of
// sequence that did not start a new stream are left out and counted as
// strays.
struct rtp_stream {
  stream_key key{};
  bool spilled = false;
  uint32_t spill_tag = 0;
  uint64_t packet_count = 0;  // those that count, spilled or not
  sequence_counts counts;
  int32_t first_sequence = 0;  // the lowest extended sequence number
  // The most sequence numbers a first arrival came behind the highest one
  // before it: how deep a window puts the stream in sequence order.
  int32_t max_lateness = 0;
  // The first arrivals of the lowest and the highest sequence numbers.
  stream_packet lowest_packet{};
  stream_packet highest_packet{};
  int64_t first_arrival_ns = 0;  // in the order of the capture
  int64_t last_arrival_ns = 0;
  uint32_t payload_type_packets[payload_type_count] = {};
  uint64_t strays = 0;
  // The dynamic payload types whose packets look like a telephone event
  // held (RFC 4733): a payload of one event, its timestamp the same as the
  // packet one sequence number before's, of the same type.
  payload_type_set event_like;
  // The index of the stream whose sender restarted into this one.
  int restart_of = no_restart;
};

// The payload type most of the stream's packets carry (the lowest on a
// tie): the codec's, where comfort noise or DTMF events share a stream.
// Of those not in events, unless the stream carries only those.
int main_payload_type(const rtp_stream& stream,
                      const payload_type_set& events = {});

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_STREAMS_RTP_STREAM_H_
