// Records of one type kept in a scratch file, not in memory, and handed
// back in the order they came, as often as asked.
#ifndef PROFILE2PATTERN_STREAMS_RECORD_SPILL_H_
#define PROFILE2PATTERN_STREAMS_RECORD_SPILL_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/buffered_file.h"
#include "platform/function_ref.h"
#include "platform/owned_file.h"

namespace profile2pattern {

// Records a spill's block holds, for writing and for reading back.
constexpr size_t spill_block_records = size_t{1} << 12;

// Records written whole, in the machine's own byte order, into a scratch
// file that only the process that wrote it reads back; the file goes when
// the spill does.
template <typename record>
class record_spill {
  // Written as its bytes: a record type leaves no padding unset.
  static_assert(std::is_trivially_copyable_v<record>,
                "a record is written as its bytes");

 public:
  // Writes into scratch, a file open for writing and reading.
  explicit record_spill(owned_file scratch)
      : scratch_(std::move(scratch)),
        out_(scratch_.get(), spill_block_records * sizeof(record)) {}

  // Adds a record; a failed write is reported by finish_writing.
  void add(const record& added) {
    std::memcpy(out_.room(sizeof added), &added, sizeof added);
    out_.advance(sizeof added);
    ++records_;
  }

  // Ends adding; false, with errno's words in reason, when a write failed.
  [[nodiscard]] bool finish_writing(std::string& reason) {
    return out_.flush(reason);
  }

  // Hands every record to visit, in the order added, a block of them at a
  // time; false, with the reason, when reading failed.
  [[nodiscard]] bool replay(function_ref<void(const record*, size_t)> visit,
                            std::string& reason) {
    if (!rewind_stream(scratch_.get(), reason)) return false;
    block_.resize(spill_block_records);
    for (uint64_t left = records_; left > 0;) {
      const size_t count = left < spill_block_records
                               ? static_cast<size_t>(left)
                               : spill_block_records;
      if (!read_exactly(scratch_.get(), block_.data(), count * sizeof(record),
                        reason)) {
        return false;
      }
      visit(block_.data(), count);
      left -= count;
    }
    return true;
  }

  // Reads count records from the one of index first on into out; false,
  // with the reason, when reading failed.
  [[nodiscard]] bool read_at(uint64_t first, record* out, size_t count,
                             std::string& reason) {
    return seek_stream(scratch_.get(), first * sizeof(record), reason) &&
           read_exactly(scratch_.get(), out, count * sizeof(record), reason);
  }

  uint64_t records() const { return records_; }

 private:
  owned_file scratch_;
  buffered_output out_;
  std::vector<record> block_;  // the block read back
  uint64_t records_ = 0;
};

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_STREAMS_RECORD_SPILL_H_
