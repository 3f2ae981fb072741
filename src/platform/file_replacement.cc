// The steps of an atomic replacement, over what each system's half does
// with files; a write that fails without saying why is an I/O error.
#include "platform/file_replacement.h"

#include <cerrno>
#include <cstring>

#include "platform/system_files.h"

namespace profile2pattern {

namespace {

// Makes out durable and closes it, after written; false when any of that
// fails, reason saying why.
bool sync_and_close(FILE* out, bool written, std::string& reason) {
  if (written) {
    errno = 0;
    written = std::fflush(out) == 0 && sync_file(out);
  }
  if (!written) reason = std::strerror(errno != 0 ? errno : EIO);
  if (std::fclose(out) != 0 && written) {
    written = false;
    reason = std::strerror(errno);
  }
  return written;
}

}  // namespace

pending_replacement::~pending_replacement() { abandon(); }

replacement_outcome pending_replacement::open(const char* path) {
  // Refused before anything is made: the move would fail only at the end.
  if (is_folder(path)) {
    return {replacement_status::open_failed, std::strerror(EISDIR)};
  }
  std::string reason;
  out_ = open_replacement(path, temporary_, reason);
  if (out_ == nullptr) return {replacement_status::open_failed, reason};
  path_ = path;
  return {replacement_status::replaced, ""};
}

replacement_outcome pending_replacement::commit(bool written) {
  std::string reason;
  FILE* out = out_;
  out_ = nullptr;
  if (!sync_and_close(out, written, reason) ||
      !move_over(temporary_.c_str(), path_.c_str(), reason)) {
    remove_file(temporary_.c_str());
    return {replacement_status::write_failed, reason};
  }
  return {replacement_status::replaced, ""};
}

void pending_replacement::abandon() {
  if (out_ == nullptr) return;
  std::fclose(out_);
  out_ = nullptr;
  remove_file(temporary_.c_str());
}

replacement_outcome replace_file(const char* path, file_writer writer) {
  pending_replacement file;
  replacement_outcome outcome = file.open(path);
  if (outcome.status != replacement_status::replaced) return outcome;
  // A writer that fails without saying why leaves errno as it found it.
  errno = 0;
  return file.commit(writer.write(writer.context, file.stream()));
}

}  // namespace profile2pattern
