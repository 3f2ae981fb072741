// Writes a profile, and any other file of a run, under its name only once
// it is whole, through the platform's atomic replacement.
#ifndef PROFILE2PATTERN_EXTRACTION_PROFILE_FILE_H_
#define PROFILE2PATTERN_EXTRACTION_PROFILE_FILE_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/file_replacement.h"

namespace profile2pattern {

// How writing a profile ended.
enum class profile_file_status {
  written,
  open_failed,   // no file could be made in the folder: error says why
  write_failed,  // writing, closing or renaming failed: error says why
};

// Writes body to path as write_profile_file writes a profile: under its
// name only once whole, nothing left behind on a failure.
[[nodiscard]] profile_file_status write_whole_file(const char* path,
                                                   const file_writer& body,
                                                   std::string& error);

// Writes profile to path, one value per line with LF line ends.  On any
// failure nothing is left under path that was not there before, and the
// temporary file is removed; error holds the system's reason.
[[nodiscard]] profile_file_status write_profile_file(
    const char* path, const std::vector<int32_t>& profile, std::string& error);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_EXTRACTION_PROFILE_FILE_H_
