// Reads the values of a delay and loss profile whole, with the converter's
// reader and its notes of entries that are no plain numbers.
#ifndef PROFILE2PATTERN_REPLAY_PROFILE_LINES_H_
#define PROFILE2PATTERN_REPLAY_PROFILE_LINES_H_

#include <cstdint>
#include <vector>

#include "profile/profile_reader.h"

namespace profile2pattern {

// How reading a profile ended.
enum class profile_lines_status {
  read,
  unopenable,    // system_error says why
  unreadable,    // the stream failed while read
  empty,         // no entry at all
  out_of_range,  // the entry at bad_line lies outside -1 to max_delay
};

// A profile's values, one per entry, and what its reader noticed.  The
// values take 2 bytes each: a profile of a day's call of 4.32 million
// packets takes under 9 MB.
struct profile_lines {
  profile_lines_status status = profile_lines_status::read;
  int system_error = 0;
  int64_t bad_line = 0;  // from 1
  int32_t bad_value = 0;
  std::vector<int16_t> values;
  entry_notes notes{};
  // The lines of the first entry of each note, or 0 where there is none.
  int64_t not_plain_line = 0;
  int64_t split_line = 0;
};

// Reads the profile at path, every value checked to lie in -1 to
// max_delay as the converter checks them.
profile_lines read_profile_lines(const char* path);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_REPLAY_PROFILE_LINES_H_
