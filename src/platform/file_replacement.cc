// The steps of an atomic replacement, over what each system's half does
// with files; a write that fails without saying why is an I/O error.
#include "platform/file_replacement.h"

#include <cerrno>
#include <cstring>

#include "platform/system_files.h"

namespace profile2pattern {

namespace {

// Writes out through writer, makes it durable and closes it; false when any
// of that fails, reason saying why.
bool write_and_close(FILE* out, file_writer writer, std::string& reason) {
  errno = 0;
  bool written = writer.write(writer.context, out) && std::fflush(out) == 0 &&
                 sync_file(out);
  if (!written) reason = std::strerror(errno != 0 ? errno : EIO);
  if (std::fclose(out) != 0 && written) {
    written = false;
    reason = std::strerror(errno);
  }
  return written;
}

}  // namespace

replacement_outcome replace_file(const char* path, file_writer writer) {
  // Refused before anything is made: the move would fail only at the end.
  if (is_folder(path)) {
    return {replacement_status::open_failed, std::strerror(EISDIR)};
  }
  std::string temporary;
  std::string reason;
  FILE* out = open_replacement(path, temporary, reason);
  if (out == nullptr) return {replacement_status::open_failed, reason};
  if (!write_and_close(out, writer, reason) ||
      !move_over(temporary.c_str(), path, reason)) {
    remove_file(temporary.c_str());
    return {replacement_status::write_failed, reason};
  }
  return {replacement_status::replaced, ""};
}

}  // namespace profile2pattern
