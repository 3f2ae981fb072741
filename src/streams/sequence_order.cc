// A ring of slots by sequence number, a power of two deep: a packet waits
// until one arrives as far ahead of it as the ring is deep.
#include "streams/sequence_order.h"

#include <algorithm>

namespace profile2pattern {
namespace {

int64_t depth_for(int32_t max_lateness) {
  int64_t depth = 1;
  while (depth <= max_lateness) depth *= 2;
  return depth;
}

}  // namespace

sequence_window::sequence_window(int32_t max_lateness, ordered_sink sink)
    : sink_(sink),
      depth_(depth_for(max_lateness)),
      slots_(static_cast<size_t>(depth_)),
      held_(static_cast<size_t>(depth_)) {}

void sequence_window::release_through(int64_t last) {
  const int64_t to = std::min(last, highest_);
  for (int64_t sequence = highest_ - depth_ + 1; sequence <= to; ++sequence) {
    const auto slot = static_cast<size_t>(sequence & (depth_ - 1));
    if (held_[slot] != 0) {
      held_[slot] = 0;
      sink_(slots_[slot]);
    }
  }
}

bool sequence_window::add(const stream_packet& packet) {
  // One as far behind as the window is deep may follow packets already
  // handed on, and its slot holds a later one.
  if (started_ && packet.sequence <= highest_ - depth_) return false;
  if (!started_) {
    started_ = true;
    highest_ = packet.sequence;
  } else if (packet.sequence > highest_) {
    release_through(int64_t{packet.sequence} - depth_);
    highest_ = packet.sequence;
  }
  const auto slot = static_cast<size_t>(packet.sequence & (depth_ - 1));
  slots_[slot] = packet;
  held_[slot] = 1;
  return true;
}

void sequence_window::finish() {
  if (started_) release_through(highest_);
}

}  // namespace profile2pattern
