// The steps of writing an output, over what each system's half does with
// files; a write that fails without saying why is an I/O error.
#include "platform/file_replacement.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <utility>

#include "platform/file_identity.h"
#include "platform/scratch_file.h"
#include "platform/system_files.h"

namespace profile2pattern {

namespace {

// The characters of a replacement name's suffix, as mkstemp draws them.
constexpr const char suffix_characters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t suffix_character_count = sizeof suffix_characters - 1;

bool is_suffix_character(char c) {
  return std::strchr(suffix_characters, c) != nullptr && c != '\0';
}

replacement_outcome failed(replacement_status status, int error) {
  return {status, std::strerror(error != 0 ? error : EIO)};
}

// Flushes out, after written; false when that fails, errno saying why.
bool flush(FILE* out, bool written) {
  if (!written) return false;
  errno = 0;
  return std::fflush(out) == 0 && std::ferror(out) == 0;
}

}  // namespace

std::string random_replacement_name() {
  static std::minstd_rand draw(static_cast<unsigned>(
      std::random_device()() ^
      static_cast<unsigned>(
          std::chrono::steady_clock::now().time_since_epoch().count())));
  std::string name = replacement_prefix;
  std::uniform_int_distribution<size_t> pick(0, suffix_character_count - 1);
  for (size_t i = 0; i < replacement_suffix_length; ++i) {
    name += suffix_characters[pick(draw)];
  }
  return name;
}

bool is_replacement_name(const char* name) {
  const size_t prefix_length = std::strlen(replacement_prefix);
  if (std::strncmp(name, replacement_prefix, prefix_length) != 0 ||
      std::strlen(name) != prefix_length + replacement_suffix_length) {
    return false;
  }
  for (const char* c = name + prefix_length; *c != '\0'; ++c) {
    if (!is_suffix_character(*c)) return false;
  }
  return true;
}

pending_replacement::~pending_replacement() { abandon(); }

pending_replacement::pending_replacement(pending_replacement&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      out_(std::exchange(other.out_, nullptr)),
      in_place_(std::exchange(other.in_place_, false)),
      standard_output_(std::exchange(other.standard_output_, false)),
      finished_(std::exchange(other.finished_, false)) {
  other.temporary_.clear();
}

pending_replacement& pending_replacement::operator=(
    pending_replacement&& other) noexcept {
  if (this != &other) {
    abandon();
    target_ = std::move(other.target_);
    temporary_ = std::move(other.temporary_);
    other.temporary_.clear();
    out_ = std::exchange(other.out_, nullptr);
    in_place_ = std::exchange(other.in_place_, false);
    standard_output_ = std::exchange(other.standard_output_, false);
    finished_ = std::exchange(other.finished_, false);
  }
  return *this;
}

replacement_outcome pending_replacement::open(const char* path, leftovers old) {
  abandon();
  std::string reason;
  output_target_kind kind = output_target_kind::new_file;
  if (!find_output_target(path, target_, kind, reason)) {
    return {replacement_status::open_failed, reason};
  }
  switch (kind) {
    case output_target_kind::folder:
      return failed(replacement_status::open_failed, EISDIR);
    case output_target_kind::in_place:
      out_ = open_in_place(path, reason);
      in_place_ = out_ != nullptr;
      break;
    case output_target_kind::new_file: {
      // A name of the file standard output writes is standard output: a
      // new file under it would take what was written before from it.
      if (names_open_file(target_.c_str(), stdout)) {
        open_standard_output();
        return {replacement_status::replaced, ""};
      }
      const std::string folder = folder_of(target_.c_str());
      if (old == leftovers::remove) remove_stale_replacements(folder);
      out_ = open_new_file(folder, temporary_, reason);
      if (out_ != nullptr && !take_attributes(out_, target_.c_str(), reason)) {
        abandon();
      }
      break;
    }
  }
  if (out_ == nullptr) return {replacement_status::open_failed, reason};
  return {replacement_status::replaced, ""};
}

void pending_replacement::open_standard_output() {
  abandon();
  out_ = binary_standard_output();
  in_place_ = true;
  standard_output_ = true;
}

replacement_outcome pending_replacement::finish(bool written) {
  // fflush of no stream would flush every stream.
  if (out_ == nullptr || finished_) {
    return failed(replacement_status::write_failed, EBADF);
  }
  bool done = flush(out_, written);
  if (done && !in_place_) done = sync_file(out_);
  const int error = errno;
  if (in_place_ && !standard_output_) {
    // A device or a FIFO has nothing to make durable, and its reader waits
    // for its end.
    const bool closed = std::fclose(out_) == 0;
    out_ = nullptr;
    if (done && !closed) return failed(replacement_status::write_failed, errno);
  }
  if (!done) {
    abandon();
    return failed(replacement_status::write_failed, error);
  }
  finished_ = true;
  return {replacement_status::replaced, ""};
}

replacement_outcome pending_replacement::set_aside() {
  if (in_place_ || out_ == nullptr) return {replacement_status::replaced, ""};
  std::string reason;
  if (!name_new_file(out_, folder_of(target_.c_str()), temporary_, reason)) {
    abandon();
    return {replacement_status::write_failed, reason};
  }
  FILE* out = std::exchange(out_, nullptr);
  if (std::fclose(out) != 0) {
    const int error = errno;
    abandon();
    return failed(replacement_status::write_failed, error);
  }
  return {replacement_status::replaced, ""};
}

replacement_outcome pending_replacement::commit() {
  if (in_place_ || !finished_) return {replacement_status::replaced, ""};
  replacement_outcome outcome = set_aside();
  if (outcome.status == replacement_status::replaced &&
      !move_over(temporary_.c_str(), target_.c_str(), outcome.reason)) {
    outcome.status = replacement_status::write_failed;
    abandon();
  }
  temporary_.clear();
  finished_ = false;
  return outcome;
}

void pending_replacement::abandon() {
  if (out_ != nullptr && !standard_output_) std::fclose(out_);
  out_ = nullptr;
  if (!temporary_.empty()) remove_file(temporary_.c_str());
  temporary_.clear();
  in_place_ = false;
  standard_output_ = false;
  finished_ = false;
}

bool ready_output_folder(const std::string& folder, std::string& reason) {
  remove_stale_replacements(folder);
  std::string temporary;
  FILE* probe = open_new_file(folder, temporary, reason);
  if (probe == nullptr) return false;
  std::fclose(probe);
  if (!temporary.empty()) remove_file(temporary.c_str());
  return true;
}

}  // namespace profile2pattern
