// Holds the frames that may yet be passed by a later one of the capture,
// and hands them on in the order of their new times.
#ifndef PROFILE2PATTERN_REPLAY_HELD_FRAMES_H_
#define PROFILE2PATTERN_REPLAY_HELD_FRAMES_H_

#include <cstdint>
#include <vector>

#include "platform/function_ref.h"

namespace profile2pattern {

// The sequence of a frame of no stream being impaired.
constexpr int64_t no_sequence = -1;

// A frame with its new time, its order in the capture, and its bytes.
struct held_frame {
  int64_t time_ns;
  uint64_t order;
  int64_t sequence;  // extended, of the impaired stream; or no_sequence
  uint32_t wire_length;
  std::vector<uint8_t> bytes;
  uint32_t stream;  // the impaired stream's index, where sequence is one
};

// Receives the frames in the order of their new times, those of equal
// times in the order of the capture.
using frame_sink = function_ref<void(const held_frame&)>;

// The frames not yet due, in a heap by new time.  Every frame a capture
// gives later has a new time no earlier than its capture time, so a frame
// is due once the capture's time reaches it: the heap holds only the
// frames within the largest delay of the latest capture time.
class held_frames {
 public:
  explicit held_frames(frame_sink sink) : sink_(sink) {}

  // Takes a frame; the bytes are moved from.
  void add(held_frame&& frame);

  // Hands on the frames due by now_ns, the capture time just read.
  void release_through(int64_t now_ns);

  // Hands on every frame held.
  void release_all();

  // The most frames held at once.
  uint64_t most_held() const { return most_held_; }

 private:
  void release_first();

  frame_sink sink_;
  std::vector<held_frame> heap_;
  uint64_t most_held_ = 0;
};

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_REPLAY_HELD_FRAMES_H_
