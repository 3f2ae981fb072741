// The figures of a stream as a receiver sees its packets arrive: the gap
// between arrivals and RFC 3550's interarrival jitter, packet by packet.
#ifndef PROFILE2PATTERN_DELAYS_JITTER_METER_H_
#define PROFILE2PATTERN_DELAYS_JITTER_METER_H_

#include <cstdint>

namespace profile2pattern {

// The least, the mean and the largest of a figure, in ms.
struct figure_range {
  double min = 0;
  double mean = 0;
  double max = 0;
};

// A stream's arrival figures.  delta and jitter are over the packets after
// the first, so that they are known only from the second packet on; jitter
// and the packet interval only with a clock rate.  The interval is counted
// in sequence order, apart (delays/packet_interval.h).
struct arrival_figures {
  uint64_t packets = 0;   // taken, duplicates included
  figure_range delta_ms;  // the arrival gap to the packet before
  bool has_jitter = false;
  figure_range jitter_ms;  // RFC 3550 A.8's J after each packet
  double duration_s = 0;   // from the first arrival to the last
  bool has_interval = false;
  // The most common timestamp step between consecutive sequence numbers.
  double packet_interval_ms = 0;
};

// Takes a stream's packets in the order they arrived, duplicates and late
// packets included, and keeps RFC 3550's interarrival jitter: with D the
// arrival gap less the timestamp step over the clock rate, J += (|D| - J)
// / 16, from J = 0 at the first packet.
class jitter_meter {
 public:
  // Takes the next packet: its capture time, its RTP timestamp and the
  // stream's clock rate in Hz, the same for every packet; 0 when unknown,
  // which leaves the jitter unknown.
  void add(int64_t arrival_ns, uint32_t timestamp, int32_t clock_rate);

  // The last packet's arrival gap and the jitter after it, in ms; 0 after
  // the first packet.
  double last_delta_ms() const { return last_delta_ms_; }
  double jitter_ms() const { return jitter_ns_ / 1e6; }

  // The figures of the packets taken so far.
  arrival_figures figures() const;

 private:
  uint64_t packets_ = 0;
  int64_t first_arrival_ns_ = 0;
  int64_t last_arrival_ns_ = 0;
  uint32_t last_timestamp_ = 0;
  int32_t clock_rate_ = 0;
  double last_delta_ms_ = 0;
  double jitter_ns_ = 0;
  double sum_delta_ms_ = 0;
  double sum_jitter_ms_ = 0;
  figure_range delta_ms_;
  figure_range jitter_ms_;
};

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_DELAYS_JITTER_METER_H_
