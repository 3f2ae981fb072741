// The files a run writes, as a Unix tool writes them: a regular file (or a
// name not yet there) is put under its name only once whole, written into a
// new file in the same folder, made durable, then moved over the name in one
// step; a device, a FIFO, a socket or standard output is written in place.
#ifndef PROFILE2PATTERN_PLATFORM_FILE_REPLACEMENT_H_
#define PROFILE2PATTERN_PLATFORM_FILE_REPLACEMENT_H_

#include <cstdio>
#include <string>

namespace profile2pattern {

// How opening, writing or putting a file under its name ended.
enum class replacement_status {
  replaced,
  open_failed,   // path is a folder, or nothing could be opened for it
  write_failed,  // writing, syncing, closing or moving the new file failed
};

// The status, with the system's own words for a failure (empty otherwise).
struct replacement_outcome {
  replacement_status status;
  std::string reason;
};

// Whether opening a new file also removes its folder's leftovers.
enum class leftovers { remove, keep };

// A file being written for path, in binary mode.  A new file gets the mode
// (and the owner, where the process may) of the regular file it replaces,
// or else the mode a plain fopen gives; it goes over path only by commit,
// and is removed when abandoned or when its holder ends before.  Where the
// system allows, it has no name until it is committed, so that a killed run
// leaves nothing.
class pending_replacement {
 public:
  pending_replacement() = default;
  ~pending_replacement();
  pending_replacement(pending_replacement&& other) noexcept;
  pending_replacement& operator=(pending_replacement&& other) noexcept;
  pending_replacement(const pending_replacement&) = delete;
  pending_replacement& operator=(const pending_replacement&) = delete;

  // Opens path: a new file in the folder of the file path leads to through
  // its symbolic links, first removing there (unless asked to keep them)
  // the new files of runs killed more than a day before; or path itself,
  // in place, when it leads to no regular file; or standard output when
  // that is the file it names.  open_failed, with the system's reason,
  // when path is a folder or nothing can be opened.
  replacement_outcome open(const char* path, leftovers old = leftovers::remove);

  // Writes standard output in place, in binary mode.
  void open_standard_output();

  // The stream to write, null before open and once finished.
  FILE* stream() const { return finished_ ? nullptr : out_; }

  // Whether the file is written in place: nothing is left to commit.
  bool in_place() const { return in_place_; }

  // Ends the writing, when written (the writer's own account) and all that
  // follows works: the stream flushed, a new file made durable, a file in
  // place closed.  write_failed, with the reason, otherwise (also for no
  // open file), a new file removed.
  replacement_outcome finish(bool written);

  // Closes a finished new file until its commit, under a temporary name of
  // its folder where it has none; write_failed, the file removed, when that
  // fails.
  replacement_outcome set_aside();

  // Moves a finished new file over path; write_failed, the new file
  // removed, when that fails.  Nothing to do for a file in place.
  replacement_outcome commit();

  // Closes and removes a new file, leaving path as it was.
  void abandon();

 private:
  std::string target_;     // the name the new file goes under
  std::string temporary_;  // its name until then; empty while it has none
  FILE* out_ = nullptr;
  bool in_place_ = false;
  bool standard_output_ = false;
  bool finished_ = false;
};

// Readies folder for new files: removes there the new files of runs killed
// more than a day before, and checks that a new file can be made there;
// false, with the system's reason, when it cannot.
[[nodiscard]] bool ready_output_folder(const std::string& folder,
                                       std::string& reason);

// Whether name is one a new file of this package goes by until committed:
// a killed run's leftover, if old.
bool is_replacement_name(const char* name);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_PLATFORM_FILE_REPLACEMENT_H_
