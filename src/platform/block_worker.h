// Work done on a thread of its own, handed to it a block of records at a
// time, so that the thread that makes the records goes on meanwhile.
#ifndef PROFILE2PATTERN_PLATFORM_BLOCK_WORKER_H_
#define PROFILE2PATTERN_PLATFORM_BLOCK_WORKER_H_

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace profile2pattern {

// Takes a block of records, each record_size bytes, in the order made.
struct block_work {
  void (*work)(void* context, const unsigned char* records, size_t count);
  void* context;
};

// Records filled into a few blocks on the calling thread and worked on, in
// the order filled, on the worker's own; the memory they take stays that
// of the blocks.
class block_worker {
 public:
  // Starts the worker thread for records of record_size bytes.
  block_worker(block_work work, size_t record_size, size_t block_records,
               size_t block_count);
  // Works on what was filled, as finish does, and joins the thread.
  ~block_worker();
  block_worker(const block_worker&) = delete;
  block_worker& operator=(const block_worker&) = delete;

  // Room for the next record, to be filled before the next call; hands a
  // full block over first, waiting while every block is out.
  unsigned char* next_record() {
    if (filled_ == block_records_) hand_over();
    return filling_->bytes.get() + record_size_ * filled_++;
  }

  // Hands over what is filled and returns once all of it was worked on:
  // what the work wrote is then seen by the calling thread.
  void finish();

 private:
  struct block {
    std::unique_ptr<unsigned char[]> bytes;
    size_t count = 0;
  };

  void hand_over();
  void run();

  block_work work_;
  size_t record_size_;
  size_t block_records_;
  std::vector<block> blocks_;
  block* filling_;
  size_t filled_ = 0;
  std::mutex mutex_;                // guards the rest below
  std::condition_variable handed_;  // handed_over_ or ended_ moved
  std::condition_variable worked_;  // worked_on_ moved
  size_t handed_over_ = 0;
  size_t worked_on_ = 0;
  bool ended_ = false;
  std::thread thread_;  // started once all above are made
};

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_PLATFORM_BLOCK_WORKER_H_
