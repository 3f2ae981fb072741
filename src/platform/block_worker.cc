// The threads meet once per block, not per record, and neither spins
// while it waits.
#include "platform/block_worker.h"

namespace profile2pattern {

block_worker::block_worker(block_work work, size_t record_size,
                           size_t block_records, size_t block_count)
    : work_(work),
      record_size_(record_size),
      block_records_(block_records),
      blocks_(block_count) {
  for (block& each : blocks_) {
    each.bytes.reset(new unsigned char[record_size * block_records]);
  }
  filling_ = &blocks_.front();
  thread_ = std::thread([this] { run(); });
}

block_worker::~block_worker() {
  finish();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
  }
  handed_.notify_one();
  thread_.join();
}

void block_worker::hand_over() {
  std::unique_lock<std::mutex> lock(mutex_);
  filling_->count = filled_;
  ++handed_over_;
  handed_.notify_one();
  // Blocks come back in the order handed over: the next one is free once
  // fewer than all are out.
  worked_.wait(lock,
               [this] { return handed_over_ - worked_on_ < blocks_.size(); });
  filling_ = &blocks_[handed_over_ % blocks_.size()];
  filled_ = 0;
}

void block_worker::finish() {
  if (filled_ > 0) hand_over();
  std::unique_lock<std::mutex> lock(mutex_);
  worked_.wait(lock, [this] { return worked_on_ == handed_over_; });
}

void block_worker::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    handed_.wait(lock, [this] { return worked_on_ < handed_over_ || ended_; });
    if (worked_on_ == handed_over_) return;
    const block& taken = blocks_[worked_on_ % blocks_.size()];
    lock.unlock();
    work_.work(work_.context, taken.bytes.get(), taken.count);
    lock.lock();
    ++worked_on_;
    worked_.notify_one();
  }
}

}  // namespace profile2pattern
