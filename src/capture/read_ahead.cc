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

bool read_ahead::add_frame(const pcap_pkthdr& header, const uint8_t* data) {
  const size_t size = sizeof header + header.caplen;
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
  std::memcpy(at, &header, sizeof header);
  std::memcpy(at + sizeof header, data, header.caplen);
  filled_bytes_ += size;
  return true;
}

bool read_ahead::next_frame(pcap_pkthdr& header, const uint8_t*& data) {
  if (read_at_ == read_end_ && !next_block()) return false;
  std::memcpy(&header, read_at_, sizeof header);
  data = read_at_ + sizeof header;
  read_at_ = data + header.caplen;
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
