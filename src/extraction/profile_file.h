// Writes a profile's lines, and any file of a run under its name only once
// it is whole, through the platform's atomic replacement.
#ifndef PROFILE2PATTERN_EXTRACTION_PROFILE_FILE_H_
#define PROFILE2PATTERN_EXTRACTION_PROFILE_FILE_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/buffered_file.h"
#include "platform/file_replacement.h"

namespace profile2pattern {

// How writing a profile ended.
enum class profile_file_status {
  written,
  open_failed,   // no file could be made in the folder: error says why
  write_failed,  // writing, closing or renaming failed: error says why
};

// How a file's replacement ended, as a run's file status.
profile_file_status file_status_of(replacement_status status);

// Writes body to path under its name only once whole, nothing left behind
// on a failure; error holds the system's reason.
[[nodiscard]] profile_file_status write_whole_file(const char* path,
                                                   const file_writer& body,
                                                   std::string& error);

// Writes a profile's values to a stream, one per line with LF line ends,
// gathered into blocks; the first failed write is kept, with its errno.
class profile_writer {
 public:
  explicit profile_writer(FILE* out);

  // Adds a line.
  void put(int32_t value);

  // Writes the lines still gathered; false when any write failed.
  [[nodiscard]] bool finish();

  // The errno of the failed write, or 0.
  int error() const { return out_.error(); }

 private:
  buffered_output out_;
};

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_EXTRACTION_PROFILE_FILE_H_
