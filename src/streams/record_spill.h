// Records of one fixed size kept in a scratch file, not in memory, and
// handed back in the order they came, as often as asked.
#ifndef PROFILE2PATTERN_STREAMS_RECORD_SPILL_H_
#define PROFILE2PATTERN_STREAMS_RECORD_SPILL_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/owned_file.h"

namespace profile2pattern {

// Receives a spill's records in the order added, a block of count records
// of record_size bytes each at a time, so that a walk over many records
// makes one call per block.
struct record_visitor {
  void (*visit)(void* context, const unsigned char* records, size_t count);
  void* context;
};

// Records gathered into blocks on a scratch file, in the machine's own
// byte order: the file is read back only by the process that wrote it.
class record_spill {
 public:
  // Writes records of record_size bytes into scratch, a file open for
  // writing and reading, which goes when the spill does.
  record_spill(owned_file scratch, size_t record_size);

  // Room for the next record, to be filled at once; a failed write is
  // reported by finish_writing.
  unsigned char* next_record();

  // Ends adding; false, with errno's words in reason, when a write failed.
  [[nodiscard]] bool finish_writing(std::string& reason);

  // Hands every record to visitor, in the order added; false, with the
  // reason, when reading failed.
  [[nodiscard]] bool replay(record_visitor visitor, std::string& reason);

  uint64_t records() const { return records_; }
  size_t record_size() const { return record_size_; }

 private:
  void flush();

  owned_file scratch_;
  size_t record_size_;
  size_t block_size_;
  std::vector<unsigned char> buffer_;
  size_t used_ = 0;
  uint64_t records_ = 0;
  bool failed_ = false;
  int error_ = 0;
};

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_STREAMS_RECORD_SPILL_H_
