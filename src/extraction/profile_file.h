// Writes a profile's lines, and tells how writing a file of a run through
// the platform's outputs ended.
#ifndef PROFILE2PATTERN_EXTRACTION_PROFILE_FILE_H_
#define PROFILE2PATTERN_EXTRACTION_PROFILE_FILE_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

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

// Room for the text of one profile line: a sign, 10 digits and the line
// feed.
constexpr size_t profile_line_capacity = 12;

// Writes count values as a profile's lines at out, which has count *
// profile_line_capacity bytes of room; returns the end of the text.
char* put_profile_lines(char* out, const int32_t* values, size_t count);

// Writes a profile's values to a stream, one per line with LF line ends,
// gathered into blocks; the first failed write is kept, with its errno.
class profile_writer {
 public:
  explicit profile_writer(FILE* out);

  // Adds a line.
  void put(int32_t value);

  // Adds lines as put_profile_lines wrote them.
  void put_text(const char* text, size_t size);

  // Writes the lines still gathered; false when any write failed.
  [[nodiscard]] bool finish();

  // The errno of the failed write, or 0.
  int error() const { return error_; }

 private:
  void write(const char* text, size_t size);
  void write_block();

  FILE* out_;
  std::vector<char> block_;
  size_t used_ = 0;
  bool failed_ = false;
  int error_ = 0;
};

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_EXTRACTION_PROFILE_FILE_H_
