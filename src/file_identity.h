// Tells what an open file is, and whether a path names it, by the identity
// the system gives files: a device and an inode number on POSIX systems, a
// volume serial number and a file index on Windows.
#ifndef PROFILE2PATTERN_FILE_IDENTITY_H_
#define PROFILE2PATTERN_FILE_IDENTITY_H_

#include <cstdio>

// Whether path names a FIFO, which opening would wait on for a writer.
// False when path names nothing, and on Windows, whose pipes never wait.
bool names_fifo(const char* path);

// Whether the open stream is a folder, or the system gives it no status at
// all; either way it cannot be read as a file.
bool is_folder(FILE* stream);

// Whether path names the regular file that stream has open, by the same
// name or another (a symbolic or a hard link).  False when path names
// nothing, or when stream is no regular file: a device such as /dev/null
// or NUL on both sides is no clash.
bool names_open_file(const char* path, FILE* stream);

// Whether two paths name one regular file, before either is opened: by its
// identity when they name files, or else by where the names lead, so that
// two names of a file yet to be made are one file too.
bool names_same_file(const char* first, const char* second);

#endif  // PROFILE2PATTERN_FILE_IDENTITY_H_
