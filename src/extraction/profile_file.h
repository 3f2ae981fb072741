// Writes a profile's lines.
#ifndef PROFILE2PATTERN_EXTRACTION_PROFILE_FILE_H_
#define PROFILE2PATTERN_EXTRACTION_PROFILE_FILE_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/buffered_file.h"

namespace profile2pattern {

// Writes a profile's values to a stream, one per line with LF line ends,
// gathered into blocks; the first failed write is kept, with its errno.
class profile_writer {
 public:
  explicit profile_writer(FILE* out);

  // Adds a line.
  void write_line(int32_t value);

  // Writes the lines still gathered; false when any write failed.
  [[nodiscard]] bool finish();

  // The errno of the failed write, or 0.
  int error() const { return out_.error(); }

 private:
  buffered_output out_;
};

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_EXTRACTION_PROFILE_FILE_H_
