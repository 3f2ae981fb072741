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

// A new file being written in binary mode beside path, with the mode a
// plain fopen gives a new file; it goes over path only by commit, and is
// removed when abandoned or when its holder ends before.
class pending_replacement {
 public:
  pending_replacement() = default;
  ~pending_replacement();
  pending_replacement(const pending_replacement&) = delete;
  pending_replacement& operator=(const pending_replacement&) = delete;

  // Makes the new file for path: open_failed, with the reason, when path
  // is a folder or no file can be made beside it.
  replacement_outcome open(const char* path);

  // The new file's stream, null before open and after commit.
  FILE* stream() const { return out_; }

  // Makes the new file durable, closes it and moves it over path, when
  // written (its writer's own account of its writes) and all that works;
  // write_failed, the new file removed, otherwise.
  replacement_outcome commit(bool written);

  // Closes and removes the new file, leaving path as it was.
  void abandon();

 private:
  std::string path_;
  std::string temporary_;
  FILE* out_ = nullptr;
};

// Writes a new file through writer, in binary mode, and puts it under path
// in one step, with the mode a plain fopen gives a new file.  On any failure
// path holds what it held before and the new file is removed.
[[nodiscard]] replacement_outcome replace_file(const char* path,
                                               file_writer writer);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_PLATFORM_FILE_REPLACEMENT_H_
