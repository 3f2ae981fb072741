// The plain profile reader: one line read into a 64-byte buffer per entry.
// The fast reader must give exactly the entries this one gives.
#ifndef PROFILE2PATTERN_SUPPORT_REFERENCE_READER_H_
#define PROFILE2PATTERN_SUPPORT_REFERENCE_READER_H_

#include <cstdint>
#include <cstdio>

#include "profile/profile_reader.h"

namespace profile2pattern {

constexpr int reference_line_size = 64;

struct reference_reader {
  FILE* stream;
  char line[reference_line_size];
};

// Reads and discards shift entries; false when the file ends first.
bool reference_skip_shift(reference_reader& reader, int32_t shift);

// Reads the next entry, rewinding the stream once at the end of the file;
// false when nothing can be read even from the start.  A value that does
// not fit 32 bits is clamped.
bool reference_read_entry(reference_reader& reader, int32_t& value);

// The scan as this reader sees the profile: takes count entries, stops at
// the first out of range (bad_entry is its 1-based ordinal) and counts the
// delays into histogram.
scan_status reference_scan(reference_reader& reader, int32_t count,
                           delay_histogram& histogram, int32_t& bad_entry);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_SUPPORT_REFERENCE_READER_H_
