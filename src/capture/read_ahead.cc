// Hands frames over a block at a time: the threads meet once per block,
// not per frame, and neither spins while it waits.
#include "capture/read_ahead.h"

#include <cstring>
#include <utility>

namespace profile2pattern {

read_ahead::read_ahead(std::function<void(read_ahead&)> read,
                       size_t block_bytes, size_t block_count)
    : blocks_(block_count) {
  for (block& each : blocks_) {
    each.bytes.reset(new uint8_t[block_bytes]);
    each.capacity = block_bytes;
  }
  filling_ = &blocks_.front();
  thread_ = std::thread([this, read = std::move(read)] {
    read(*this);
    close();
  });
}

read_ahead::~read_ahead() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    gone_ = true;
  }
  emptied_.notify_one();
  thread_.join();
}

namespace {

// The bytes of a frame's payload that go with it: an RTP packet goes on by
// its header alone.
size_t payload_bytes(const sorted_frame& frame) {
  return frame.kind == frame_kind::rtp ? 0 : frame.datagram.captured_length;
}

}  // namespace

bool read_ahead::add_frame(const sorted_frame& frame) {
  const size_t payload = payload_bytes(frame);
  const size_t size = sizeof frame + payload;
  if (filled_bytes_ + size > filling_->capacity) {
    if (filled_bytes_ > 0 && !pass_block()) return false;
    // A frame larger than a block grows the empty block: libpcap's largest
    // frame bounds it.
    if (size > filling_->capacity) {
      filling_->bytes.reset(new uint8_t[size]);
      filling_->capacity = size;
    }
  }
  uint8_t* at = filling_->bytes.get() + filled_bytes_;
  std::memcpy(at, &frame, sizeof frame);
  if (payload > 0) {
    std::memcpy(at + sizeof frame, frame.datagram.payload, payload);
  }
  filled_bytes_ += size;
  return true;
}

bool read_ahead::next_frame(sorted_frame& frame) {
  if (read_at_ == read_end_ && !next_block()) return false;
  std::memcpy(&frame, read_at_, sizeof frame);
  frame.datagram.payload = read_at_ + sizeof frame;
  read_at_ += sizeof frame + payload_bytes(frame);
  return true;
}

bool read_ahead::pass_block() {
  std::unique_lock<std::mutex> lock(mutex_);
  filling_->used = filled_bytes_;
  ++handed_over_;
  filled_.notify_one();
  // Blocks come back in the order handed over: the next one is free once
  // fewer than all are out.
  emptied_.wait(lock, [this] {
    return gone_ || handed_over_ - given_back_ < blocks_.size();
  });
  if (gone_) return false;
  filling_ = &blocks_[handed_over_ % blocks_.size()];
  filled_bytes_ = 0;
  return true;
}

void read_ahead::close() {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Once the decoder has gone, the block filled last may be handed over
  // already.
  if (!gone_ && filled_bytes_ > 0) {
    filling_->used = filled_bytes_;
    ++handed_over_;
  }
  ended_ = true;
  filled_.notify_one();
}

bool read_ahead::next_block() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (read_end_ != nullptr) {
    ++given_back_;
    read_end_ = read_at_ = nullptr;
    emptied_.notify_one();
  }
  filled_.wait(lock, [this] { return taken_ < handed_over_ || ended_; });
  if (taken_ == handed_over_) return false;
  const block& taken = blocks_[taken_++ % blocks_.size()];
  read_at_ = taken.bytes.get();
  read_end_ = read_at_ + taken.used;
  return true;
}

}  // namespace profile2pattern
