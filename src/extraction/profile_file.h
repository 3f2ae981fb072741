// Writes a profile under its name only once it is whole: into a new file
// in the same folder, renamed over the name at the end.
#ifndef PROFILE2PATTERN_EXTRACTION_PROFILE_FILE_H_
#define PROFILE2PATTERN_EXTRACTION_PROFILE_FILE_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace profile2pattern {

// How writing a profile ended.
enum class profile_file_status {
  written,
  open_failed,   // no file could be made in the folder: error says why
  write_failed,  // writing, closing or renaming failed: error says why
};

// Writes what a file holds to the open out; false on the first failed
// write.  Called with its context.
struct file_body {
  bool (*write)(const void* context, FILE* out);
  const void* context;
};

// Writes body to path as write_profile_file writes a profile: under its
// name only once whole, nothing left behind on a failure.
[[nodiscard]] profile_file_status write_whole_file(const char* path,
                                                   const file_body& body,
                                                   std::string& error);

// Writes profile to path, one value per line with LF line ends.  On any
// failure nothing is left under path that was not there before, and the
// temporary file is removed; error holds the system's reason.
[[nodiscard]] profile_file_status write_profile_file(
    const char* path, const std::vector<int32_t>& profile, std::string& error);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_EXTRACTION_PROFILE_FILE_H_
