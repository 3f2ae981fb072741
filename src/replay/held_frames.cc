// A binary heap whose order breaks ties of time by the capture's order,
// which makes the release stable.
#include "replay/held_frames.h"

#include <algorithm>
#include <utility>

namespace profile2pattern {
namespace {

// The heap's order: the frame that comes first is at its top.
bool comes_after(const held_frame& left, const held_frame& right) {
  if (left.time_ns != right.time_ns) return left.time_ns > right.time_ns;
  return left.order > right.order;
}

}  // namespace

void held_frames::add(held_frame&& frame) {
  heap_.push_back(std::move(frame));
  std::push_heap(heap_.begin(), heap_.end(), comes_after);
  most_held_ = std::max<uint64_t>(most_held_, heap_.size());
}

void held_frames::release_first() {
  std::pop_heap(heap_.begin(), heap_.end(), comes_after);
  sink_(heap_.back());
  heap_.pop_back();
}

void held_frames::release_through(int64_t now_ns) {
  while (!heap_.empty() && heap_.front().time_ns <= now_ns) release_first();
}

void held_frames::release_all() {
  while (!heap_.empty()) release_first();
}

}  // namespace profile2pattern
