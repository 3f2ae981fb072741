// Opens the files of a run and tells whether two names or streams are one
// file, by the identity the system gives files: a device and an inode number
// on POSIX systems, a volume serial number and a file index on Windows.
#ifndef PROFILE2PATTERN_PLATFORM_FILE_IDENTITY_H_
#define PROFILE2PATTERN_PLATFORM_FILE_IDENTITY_H_

#include <cstdio>

namespace profile2pattern {

enum class input_open_status { opened, unopenable, unrewindable };

// Opens path for reading without waiting on a FIFO's writer, then checks
// what was opened: a FIFO cannot be read twice (unrewindable), a folder or
// a file without status is no profile (unopenable).  Sets stream when opened.
[[nodiscard]] input_open_status open_input(const char* path, FILE*& stream);

// Whether path names a FIFO (never on Windows): one to open as its readers
// do, waiting for its writer, so that nothing a writer put in it between
// two opens is lost.
bool names_fifo(const char* path);

// Standard input, set to hand its bytes over as they are (binary on
// Windows), for a capture piped into a tool.
FILE* binary_standard_input();

// Opens path for writing, made when missing, without emptying it, so that a
// clash can still be refused with the file as it was; binary leaves line
// ends as written.  Returns null when it cannot be opened.
FILE* open_output_unemptied(const char* path, bool binary);

// Empties a stream open_output_unemptied gave, when it is a regular file
// (a device has nothing to empty).  Returns false when that fails.
[[nodiscard]] bool empty_output(FILE* stream);

// Whether two open streams are one regular file.
bool same_open_file(FILE* first, FILE* second);

// Whether path names the regular file that stream has open, by the same
// name or another (a symbolic or a hard link).  False when path names
// nothing, or when stream is no regular file: a device such as /dev/null
// or NUL on both sides is no clash.
bool names_open_file(const char* path, FILE* stream);

// Whether two paths name one regular file, before either is opened: by its
// identity when they name files, or else by where the names lead, so that
// two names of a file yet to be made are one file too.
bool names_same_file(const char* first, const char* second);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_PLATFORM_FILE_IDENTITY_H_
