// Bytes gathered into blocks on their way to a stream, with the first
// failure kept, and whole blocks read back: what the capture tool's spills
// and its profile writer share.
#ifndef PROFILE2PATTERN_PLATFORM_BUFFERED_FILE_H_
#define PROFILE2PATTERN_PLATFORM_BUFFERED_FILE_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace profile2pattern {

// The errno of a call that failed, or EIO where it set none, as a stdio
// call may.
int failed_call_error();

// Writes bytes to a stream a block at a time; once a write failed it writes
// no more, and keeps that failure's errno.
class buffered_output {
 public:
  buffered_output(FILE* out, size_t block_bytes);

  // Room for up to size bytes, at most the block's, which the caller fills
  // and then counts with advance(); writes the block first when it lacks
  // the room.
  char* room(size_t size) {
    if (used_ + size > block_.size()) write_block();
    return block_.data() + used_;
  }
  void advance(size_t used) { used_ += used; }

  // Writes the block and flushes the stream; false, with the system's
  // words in reason, once any write failed.
  [[nodiscard]] bool flush(std::string& reason);

  // The errno of the first failed write, or 0.
  int error() const { return error_; }

 private:
  void write_block();

  FILE* out_;
  std::vector<char> block_;
  size_t used_ = 0;
  int error_ = 0;
};

// Goes back to a stream's start; false, with the system's words in reason,
// when it cannot.
[[nodiscard]] bool rewind_stream(FILE* in, std::string& reason);

// Goes to the byte offset from a stream's start, in steps a long holds;
// false, with the system's words in reason, when it cannot.
[[nodiscard]] bool seek_stream(FILE* in, uint64_t offset, std::string& reason);

// Reads exactly size bytes into at; false, with the system's words in
// reason, when they are not all there.
[[nodiscard]] bool read_exactly(FILE* in, void* at, size_t size,
                                std::string& reason);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_PLATFORM_BUFFERED_FILE_H_
