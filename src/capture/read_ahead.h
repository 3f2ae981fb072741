// Frames read and sorted on a thread of their own, ahead of the thread that
// hands them to the sinks, so that libpcap's cost and the decoding overlap
// everything after them.
#ifndef PROFILE2PATTERN_CAPTURE_READ_AHEAD_H_
#define PROFILE2PATTERN_CAPTURE_READ_AHEAD_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "capture/capture_reader.h"
#include "capture/packet_decoder.h"
#include "capture/rtp_header.h"

namespace profile2pattern {

// The line in which caches hand data between processors: 64 bytes on x86-64
// and aarch64, 256 on s390x, whose size keeps the others apart too.
constexpr size_t cache_line_bytes = 256;

// What a frame goes to a sink as: an RTP packet, an RTCP packet or another
// whole datagram.
enum class frame_kind : uint8_t { rtp, rtcp, other };

// A frame sorted for its sink: its datagram, whose payload of RTCP and the
// others lies in the frame, its capture time and, of RTP, its header.
struct sorted_frame {
  udp_datagram datagram;
  int64_t arrival_ns;
  rtp_header header;
  frame_kind kind;
};

// Sorted frames handed from a reading thread to the one that passes them
// on, through a few blocks that the reader fills and the other empties in
// turn, so that the memory they take stays that of the blocks.
class read_ahead {
 public:
  // Starts read on a thread of its own, the only one that may add frames.
  // It adds every frame, and returns after the last one or once add_frame
  // returns false.
  explicit read_ahead(std::function<void(read_ahead&)> read,
                      size_t block_bytes = read_ahead_block_bytes,
                      size_t block_count = read_ahead_block_count);
  // Cancels the reading where it waits for a block, and joins its thread.
  ~read_ahead();
  read_ahead(const read_ahead&) = delete;
  read_ahead& operator=(const read_ahead&) = delete;

  // For read: copies a frame, with the bytes captured of the payload of
  // RTCP and the others, into the block being filled.  False once the
  // decoder has gone, when reading should stop.
  bool add_frame(const sorted_frame& frame);

  // For the decoder: the next frame in the order added, or false after the
  // last one.  Its payload lives until the next call.
  bool next_frame(sorted_frame& frame);

 private:
  // Left unset, so that a short capture touches only the pages it fills.
  struct block {
    std::unique_ptr<uint8_t[]> bytes;
    size_t capacity;
    size_t used = 0;  // set as it is handed over
  };

  // The reader hands the block it filled over and waits for the next one
  // to be free; false once the decoder has gone.
  bool pass_block();
  // The reader hands over what it filled last and closes the ring: the
  // decoder reads to its end.
  void close();
  // The decoder gives back the block it read and waits for the next.
  bool next_block();

  std::vector<block> blocks_;
  // Each thread's own, a cache line apart, so that neither thread's
  // writes for every frame take the line from the other.
  alignas(cache_line_bytes) block* filling_;
  size_t filled_bytes_ = 0;
  alignas(cache_line_bytes) const uint8_t* read_at_ = nullptr;
  const uint8_t* read_end_ = nullptr;
  size_t taken_ = 0;
  alignas(cache_line_bytes) std::mutex mutex_;  // guards the rest below
  std::condition_variable filled_;              // handed_over_ or ended_ moved
  std::condition_variable emptied_;             // given_back_ or gone_ moved
  size_t handed_over_ = 0;
  size_t given_back_ = 0;
  bool ended_ = false;
  bool gone_ = false;
  std::thread thread_;  // started once all above are made
};

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_CAPTURE_READ_AHEAD_H_
