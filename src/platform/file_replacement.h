// Puts a file under its name only once it is whole: written into a new file
// in the same folder, made durable, then moved over the name in one step.
#ifndef PROFILE2PATTERN_PLATFORM_FILE_REPLACEMENT_H_
#define PROFILE2PATTERN_PLATFORM_FILE_REPLACEMENT_H_

#include <cstdio>
#include <string>

namespace profile2pattern {

// Writes a file's bytes to out; returns false when a write failed.
struct file_writer {
  bool (*write)(const void* context, FILE* out);
  const void* context;
};

// How replacing a file ended.
enum class replacement_status {
  replaced,
  open_failed,   // path is a folder, or no file could be made beside it
  write_failed,  // writing, syncing, closing or moving the new file failed
};

// The status, with the system's own words for a failure (empty otherwise).
struct replacement_outcome {
  replacement_status status;
  std::string reason;
};

// Writes a new file through writer, in binary mode, and puts it under path
// in one step, with the mode a plain fopen gives a new file.  On any failure
// path holds what it held before and the new file is removed.
[[nodiscard]] replacement_outcome replace_file(const char* path,
                                               file_writer writer);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_PLATFORM_FILE_REPLACEMENT_H_
