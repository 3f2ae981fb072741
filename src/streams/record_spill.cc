// Blocks of whole records, written when full and read back a block at a
// time.
#include "streams/record_spill.h"

#include <cerrno>
#include <cstring>

namespace profile2pattern {
namespace {

// Records a block holds, for writing and for reading back.
constexpr size_t block_records = 1 << 12;

}  // namespace

// The members are initialised in the order they are declared, so block_size_ has to stay declared
// before buffer_, which is sized from it.
record_spill::record_spill(owned_file scratch, size_t record_size)
    : scratch_(std::move(scratch)),
      record_size_(record_size),
      block_size_(block_records * record_size),
      buffer_(block_size_) {}

void record_spill::flush() {
  if (!failed_ && used_ > 0) {
    errno = 0;
    if (std::fwrite(buffer_.data(), 1, used_, scratch_.get()) != used_) {
      failed_ = true;
      error_ = errno != 0 ? errno : EIO;
    }
  }
  // Emptied after a failure too, so that next_record still has room; those records are dropped and
  // failed_ stays set.
  used_ = 0;
}

unsigned char* record_spill::next_record() {
  // A full block is written on the next call, not on this one, as the caller fills the last record
  // only after it is returned.
  if (used_ == block_size_) flush();
  unsigned char* record = buffer_.data() + used_;
  used_ += record_size_;
  ++records_;
  return record;
}

bool record_spill::finish_writing(std::string& reason) {
  flush();
  errno = 0;
  // stdio may still hold bytes that fwrite accepted, so a full disk can first show here.
  if (!failed_ && std::fflush(scratch_.get()) != 0) {
    failed_ = true;
    error_ = errno != 0 ? errno : EIO;
  }
  if (failed_) reason = std::strerror(error_);
  return !failed_;
}

bool record_spill::replay(record_visitor visitor, std::string& reason) {
  errno = 0;
  if (std::fseek(scratch_.get(), 0, SEEK_SET) != 0) {
    reason = std::strerror(errno != 0 ? errno : EIO);
    return false;
  }
  // Reading reuses buffer_, so finish_writing has to come first or unwritten records are
  // overwritten. 5000 records come back as blocks of 4096 and 904.
  uint64_t left = records_;
  while (left > 0) {
    const size_t records =
        left < block_records ? static_cast<size_t>(left) : block_records;
    const size_t bytes = records * record_size_;
    if (std::fread(buffer_.data(), 1, bytes, scratch_.get()) != bytes) {
      reason = std::strerror(errno != 0 ? errno : EIO);
      return false;
    }
    visitor.visit(visitor.context, buffer_.data(), records);
    left -= records;
  }
  return true;
}

}  // namespace profile2pattern
