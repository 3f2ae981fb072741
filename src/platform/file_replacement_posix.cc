// Outputs on POSIX systems: the new file is made in the target's folder, so
// that the rename stays on one file system and is atomic, and is made
// durable before it.  On Linux it is made with O_TMPFILE and has no name
// until linkat gives it one at its commit; elsewhere mkstemp names it, and
// it is locked while open, so that a later run removes it only once no run
// holds it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/file_replacement.h"
#include "platform/scratch_file.h"
#include "platform/system_files.h"

namespace profile2pattern {

namespace {

// The most symbolic links followed to an output, as the system follows.
constexpr int max_link_hops = 40;
// Room for a link's text: a longer one is no path the system opens.
constexpr size_t link_capacity = 4096;
// Names tried for a new file that O_TMPFILE made before giving up.
constexpr unsigned naming_attempts = 100;

// The mode open gives a new file asked for 0666, under the process's umask.
mode_t created_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

// Where the symbolic link at path leads, read into target; false with
// errno when it cannot be read.
bool follow_link(std::string& target) {
  char text[link_capacity];
  const ssize_t length = readlink(target.c_str(), text, sizeof text);
  if (length < 0) return false;
  if (static_cast<size_t>(length) == sizeof text) {
    errno = ENAMETOOLONG;
    return false;
  }
  const std::string link(text, static_cast<size_t>(length));
  const size_t slash = target.rfind('/');
  target = (!link.empty() && link.front() == '/') || slash == std::string::npos
               ? link
               : target.substr(0, slash + 1) + link;
  return true;
}

// Follows the symbolic links of target to the name that is none; false with
// errno when one cannot be followed.
bool follow_links(std::string& target) {
  for (int hop = 0;; ++hop) {
    struct stat status;
    if (lstat(target.c_str(), &status) != 0) return errno == ENOENT;
    if (!S_ISLNK(status.st_mode)) return true;
    if (hop == max_link_hops) {
      errno = ELOOP;
      return false;
    }
    if (!follow_link(target)) return false;
  }
}

FILE* open_stream(int descriptor, std::string& reason) {
  FILE* stream = fdopen(descriptor, "wb");
  if (stream == nullptr) {
    reason = std::strerror(errno);
    close(descriptor);
  }
  return stream;
}

#if defined(O_TMPFILE)
// The name under which /proc leads to what a descriptor has open.
std::string descriptor_path(int descriptor) {
  return "/proc/self/fd/" + std::to_string(descriptor);
}

// Opens a new file without a name in folder; -1 when the file system has
// none such, or /proc is missing to name it later, and also with errno set
// for a failure the named file would meet too.
int open_unnamed(const std::string& folder) {
  const int descriptor =
      open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) errno = 0;
    return -1;
  }
  if (access(descriptor_path(descriptor).c_str(), F_OK) == 0) {
    return descriptor;
  }
  close(descriptor);
  errno = 0;
  return -1;
}
#endif

}  // namespace

bool is_folder(const char* path) {
  struct stat status;
  return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

bool find_output_target(const char* path, std::string& target,
                        output_target_kind& kind, std::string& reason) {
  target = path;
  kind = output_target_kind::new_file;
  struct stat status;
  if (stat(path, &status) == 0) {
    if (S_ISDIR(status.st_mode)) kind = output_target_kind::folder;
    if (!S_ISDIR(status.st_mode) && !S_ISREG(status.st_mode)) {
      kind = output_target_kind::in_place;
      return true;
    }
  } else if (errno != ENOENT) {
    reason = std::strerror(errno);
    return false;
  }
  // A link that leads to no file yet makes the file it names.
  if (!follow_links(target)) {
    reason = std::strerror(errno);
    return false;
  }
  return true;
}

FILE* open_in_place(const char* path, std::string& reason) {
  const int descriptor = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) {
    reason = std::strerror(errno);
    return nullptr;
  }
  return open_stream(descriptor, reason);
}

FILE* binary_standard_output() { return stdout; }

FILE* open_new_file(const std::string& folder, std::string& temporary,
                    std::string& reason) {
  temporary.clear();
#if defined(O_TMPFILE)
  const int unnamed = open_unnamed(folder);
  if (unnamed >= 0) return open_stream(unnamed, reason);
  if (errno != 0) {
    reason = std::strerror(errno);
    return nullptr;
  }
#endif
  temporary = name_in(folder, (std::string(replacement_prefix) +
                               std::string(replacement_suffix_length, 'X'))
                                  .c_str());
  const int descriptor = mkstemp(temporary.data());
  if (descriptor < 0) {
    reason = std::strerror(errno);
    temporary.clear();
    return nullptr;
  }
  // Held while open: a later run leaves a locked file alone.
  (void)flock(descriptor, LOCK_EX | LOCK_NB);
  // mkstemp makes the file for its owner alone.
  if (fchmod(descriptor, created_file_mode()) != 0) {
    reason = std::strerror(errno);
    close(descriptor);
    unlink(temporary.c_str());
    temporary.clear();
    return nullptr;
  }
  return open_stream(descriptor, reason);
}

bool take_attributes(FILE* stream, const char* target, std::string& reason) {
  struct stat status;
  if (stat(target, &status) != 0 || !S_ISREG(status.st_mode)) return true;
  const int descriptor = fileno(stream);
  // Only root gives a file away; a group of the user's own is given too.
  // Neither is needed for the file to be written.
  if (status.st_uid != geteuid() || status.st_gid != getegid()) {
    if (fchown(descriptor, status.st_uid, status.st_gid) != 0) {
      (void)fchown(descriptor, static_cast<uid_t>(-1), status.st_gid);
    }
  }
  if (fchmod(descriptor, status.st_mode & 07777) == 0) return true;
  reason = std::strerror(errno);
  return false;
}

bool name_new_file(FILE* stream, const std::string& folder,
                   std::string& temporary, std::string& reason) {
  if (!temporary.empty()) return true;
#if defined(O_TMPFILE)
  const std::string source = descriptor_path(fileno(stream));
  for (unsigned attempt = 0; attempt < naming_attempts; ++attempt) {
    const std::string name = name_in(folder, random_replacement_name().c_str());
    if (linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(),
               AT_SYMLINK_FOLLOW) == 0) {
      temporary = name;
      return true;
    }
    if (errno != EEXIST) break;
  }
  reason = std::strerror(errno);
#else
  (void)stream;
  (void)folder;
  reason = std::strerror(EINVAL);
#endif
  return false;
}

bool sync_file(FILE* stream) { return fsync(fileno(stream)) == 0; }

bool move_over(const char* temporary, const char* path, std::string& reason) {
  if (std::rename(temporary, path) == 0) return true;
  reason = std::strerror(errno);
  return false;
}

void remove_file(const char* path) { unlink(path); }

void remove_stale_replacements(const std::string& folder) {
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return;
  const int at = dirfd(listing);
  const time_t limit = std::time(nullptr) - stale_replacement_age_s;
  while (const dirent* entry = readdir(listing)) {
    if (!is_replacement_name(entry->d_name)) continue;
    const int descriptor = openat(
        at, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) continue;
    struct stat status;
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
        status.st_uid == geteuid() && status.st_mtime < limit &&
        flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
      unlinkat(at, entry->d_name, 0);
    }
    close(descriptor);
  }
  closedir(listing);
}

}  // namespace profile2pattern
