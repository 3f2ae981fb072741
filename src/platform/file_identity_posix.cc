// File identity on POSIX systems: a device and an inode number.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/file_identity.h"
#include "platform/system_files.h"

namespace profile2pattern {

namespace {

// Both numbers are compared because an inode number is unique only within its own device.
bool same_identity(const struct stat& first, const struct stat& second) {
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The status of a regular file open as stream; false for anything else.
bool regular_status(FILE* stream, struct stat& status) {
  return fstat(fileno(stream), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

bool is_separator(char c) { return c == '/'; }

const size_t folder_capacity = PATH_MAX;

bool exists(const char* path) {
  struct stat status;
  // stat follows symbolic links, so a link whose target is missing counts as not existing.
  return stat(path, &status) == 0;
}

bool name_one(const char* first, const char* second, bool folders) {
  struct stat first_file;
  struct stat second_file;
  // Only the first file's type is tested: when the identities match, both paths lead to one
  // object, so the second has the same type.
  return stat(first, &first_file) == 0 && stat(second, &second_file) == 0 &&
         (folders ? S_ISDIR(first_file.st_mode)
                  : S_ISREG(first_file.st_mode)) &&
         same_identity(first_file, second_file);
}

bool same_name(const char* first, const char* second) {
  return std::strcmp(first, second) == 0;
}

input_open_status open_input(const char* path, FILE*& stream) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer.
  const int descriptor = open(path, O_RDONLY | O_NONBLOCK);
  if (descriptor < 0) return input_open_status::unopenable;
  struct stat status;
  input_open_status verdict = input_open_status::opened;
  if (fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
    // A folder opens for reading, yet holds no file to read.
    if (S_ISDIR(status.st_mode)) errno = EISDIR;
    verdict = input_open_status::unopenable;
  } else if (S_ISFIFO(status.st_mode)) {
    verdict = input_open_status::unrewindable;
  } else {
    // O_NONBLOCK was wanted for the open alone. It is cleared before the stream is made, so that
    // later reads wait for data instead of failing with EAGAIN.
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags == -1 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == -1 ||
        (stream = fdopen(descriptor, "r")) == nullptr) {
      verdict = input_open_status::unopenable;
    }
  }
  // Once fdopen succeeds the stream owns the descriptor and fclose will close it; on every other
  // verdict it is still owned here.
  if (verdict != input_open_status::opened) close(descriptor);
  return verdict;
}

bool names_fifo(const char* path) {
  struct stat status;
  return stat(path, &status) == 0 && S_ISFIFO(status.st_mode);
}

FILE* binary_standard_input() { return stdin; }

// The binary flag goes unused, since POSIX streams leave line ends alone.
FILE* open_output_unemptied(const char* path, bool) {
  const int descriptor = open(path, O_WRONLY | O_CREAT, 0666);
  if (descriptor < 0) return nullptr;
  // Unlike fopen, fdopen does not truncate for "w", so the old bytes stay until empty_output.
  FILE* stream = fdopen(descriptor, "w");
  if (stream == nullptr) close(descriptor);
  return stream;
}

bool empty_output(FILE* stream) {
  struct stat status;
  // Anything but a regular file counts as emptied. ftruncate does not move the file offset, so
  // emptying belongs before the first write.
  return !regular_status(stream, status) || ftruncate(fileno(stream), 0) == 0;
}

bool same_open_file(FILE* first, FILE* second) {
  struct stat first_file;
  struct stat second_file;
  return regular_status(first, first_file) &&
         regular_status(second, second_file) &&
         same_identity(first_file, second_file);
}

bool names_open_file(const char* path, FILE* stream) {
  struct stat open_file;
  struct stat named_file;
  // The path needs no type test of its own: matching the identity of a regular file makes it that
  // file.
  return regular_status(stream, open_file) && stat(path, &named_file) == 0 &&
         same_identity(named_file, open_file);
}

}  // namespace profile2pattern
