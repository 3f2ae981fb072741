// Holds a profile that can be read only once, from a pipe, a FIFO or a
// terminal, so that the second pass can read it again.
#ifndef PROFILE2PATTERN_CONVERSION_HELD_PROFILE_H_
#define PROFILE2PATTERN_CONVERSION_HELD_PROFILE_H_

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/owned_file.h"

namespace profile2pattern {

// A profile up to this size is held in memory; a larger one goes on into a
// scratch file, so that a pipe of any length costs no more memory than this.
constexpr size_t held_memory_limit = size_t{4} << 20;

enum class hold_status {
  held,
  read_failed,     // the stream reported an error
  scratch_failed,  // no scratch file could be made in the folder
};

// Reads stream to its end: into memory while it holds no more than
// held_memory_limit bytes, and then into a scratch file in folder, which
// scratch is set to, at its start, with memory left empty.  On failure,
// system_error is the system's error number.
[[nodiscard]] hold_status hold_profile(FILE* stream, const std::string& folder,
                                       std::vector<char>& memory,
                                       owned_file& scratch, int& system_error);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_CONVERSION_HELD_PROFILE_H_
