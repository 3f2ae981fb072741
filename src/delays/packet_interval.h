// A stream's packet interval: the most common timestamp step between two
// consecutive sequence numbers, both received, so that packets that come
// out of order do not count as steps of two.
#ifndef PROFILE2PATTERN_DELAYS_PACKET_INTERVAL_H_
#define PROFILE2PATTERN_DELAYS_PACKET_INTERVAL_H_

#include <cstdint>
#include <map>

#include "delays/jitter_meter.h"

namespace profile2pattern {

// Takes a stream's first arrivals in sequence order and counts the steps
// forward between neighbours; a lost number breaks the chain.
class interval_meter {
 public:
  // Takes the next packet in sequence order, by its extended sequence
  // number and its RTP timestamp.
  void add(int32_t sequence, uint32_t timestamp);

  // Sets figures' packet interval at clock_rate in Hz; leaves it unknown
  // without a rate or without two neighbours a step forward apart.
  void put_interval(int32_t clock_rate, arrival_figures& figures) const;

  // The most common step so far, the smallest on a tie; false before any.
  bool most_common_step(uint32_t& step) const;

 private:
  void count_step(uint32_t step);

  bool started_ = false;
  int32_t last_sequence_ = 0;
  uint32_t last_timestamp_ = 0;
  // Timestamp steps forward by how often they come: a stream has few.  The
  // latest run of one step is counted apart, as most steps repeat the one
  // before.
  std::map<uint32_t, uint64_t> steps_;
  uint32_t run_step_ = 0;
  uint64_t run_count_ = 0;
};

// The send times a stream's audio implies by sequence number, for its
// telephone events (RFC 4733), whose own timestamp stays at the event's
// start while the event lasts.
class sequence_clock {
 public:
  // Takes the next audio packet in sequence order.
  void add_audio(int32_t sequence, uint32_t timestamp);

  // The timestamp of sequence: the last audio packet's plus the packet
  // interval per sequence step; own before any audio and interval.
  uint32_t timestamp_at(int32_t sequence, uint32_t own) const;

  // The audio's packet interval.
  const interval_meter& interval() const { return interval_; }

 private:
  interval_meter interval_;
  bool has_audio_ = false;
  int32_t last_sequence_ = 0;
  uint32_t last_timestamp_ = 0;
};

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_DELAYS_PACKET_INTERVAL_H_
