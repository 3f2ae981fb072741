// Blocks written whole with one sticky error, and read back whole.
#include "platform/buffered_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace profile2pattern {
namespace {

// The longest seek a long holds on every system: 32 bits on Windows.
constexpr uint64_t max_seek_step = uint64_t{1} << 30;

}  // namespace

int failed_call_error() { return errno != 0 ? errno : EIO; }

buffered_output::buffered_output(FILE* out, size_t block_bytes)
    : out_(out), block_(block_bytes) {}

void buffered_output::write_block() {
  if (error_ == 0 && used_ > 0) {
    errno = 0;
    if (std::fwrite(block_.data(), 1, used_, out_) != used_) {
      error_ = failed_call_error();
    }
  }
  used_ = 0;
}

bool buffered_output::flush(std::string& reason) {
  write_block();
  errno = 0;
  if (error_ == 0 && std::fflush(out_) != 0) error_ = failed_call_error();
  if (error_ != 0) reason = std::strerror(error_);
  return error_ == 0;
}

bool rewind_stream(FILE* in, std::string& reason) {
  errno = 0;
  if (std::fseek(in, 0, SEEK_SET) == 0) return true;
  reason = std::strerror(failed_call_error());
  return false;
}

bool seek_stream(FILE* in, uint64_t offset, std::string& reason) {
  if (!rewind_stream(in, reason)) return false;
  for (uint64_t left = offset; left > 0;) {
    const uint64_t step = std::min(left, max_seek_step);
    errno = 0;
    if (std::fseek(in, static_cast<long>(step), SEEK_CUR) != 0) {
      reason = std::strerror(failed_call_error());
      return false;
    }
    left -= step;
  }
  return true;
}

bool read_exactly(FILE* in, void* at, size_t size, std::string& reason) {
  errno = 0;
  if (std::fread(at, 1, size, in) == size) return true;
  reason = std::strerror(failed_call_error());
  return false;
}

}  // namespace profile2pattern
