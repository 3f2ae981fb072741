// Puts a stream's first arrivals in sequence order through a window only as
// deep as the stream's packets come late, not by holding them all.
#ifndef PROFILE2PATTERN_STREAMS_SEQUENCE_ORDER_H_
#define PROFILE2PATTERN_STREAMS_SEQUENCE_ORDER_H_

#include <cstdint>
#include <vector>

#include "platform/function_ref.h"
#include "streams/rtp_stream.h"

namespace profile2pattern {

// Receives packets in sequence order.
using ordered_sink = function_ref<void(const stream_packet&)>;

// Holds the packets that a later one may still come before.
class sequence_window {
 public:
  // For first arrivals that come at most max_lateness sequence numbers
  // behind the highest before them, as the stream table measured.
  sequence_window(int32_t max_lateness, ordered_sink sink);

  // Takes the next first arrival, in the order of the capture, and hands
  // on those no later one can precede; false, taking nothing, for one that
  // comes later than the window is deep.
  bool add(const stream_packet& packet);

  // Hands on the packets still held.
  void finish();

 private:
  // Hands on the held packets up to sequence last.
  void release_through(int64_t last);

  ordered_sink sink_;
  int64_t depth_;
  std::vector<stream_packet> slots_;
  std::vector<uint8_t> held_;
  bool started_ = false;
  int64_t highest_ = 0;
};

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_STREAMS_SEQUENCE_ORDER_H_
