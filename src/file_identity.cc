// Tells what an open file is, and whether a path names it, by the identity
// the system gives files: a device and an inode number on POSIX systems, a
// volume serial number and a file index on Windows.
#include "file_identity.h"

#include <sys/stat.h>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#endif

bool is_folder(FILE* stream) {
  struct stat status;
  return fstat(fileno(stream), &status) != 0 || S_ISDIR(status.st_mode);
}

#if defined(_WIN32)

namespace {

// The identity of a file on a disk, or false for anything else: a device,
// a pipe, or a handle the system cannot tell about.
bool identify(HANDLE handle, BY_HANDLE_FILE_INFORMATION& identity) {
  return handle != INVALID_HANDLE_VALUE &&
         GetFileType(handle) == FILE_TYPE_DISK &&
         GetFileInformationByHandle(handle, &identity) != 0;
}

}  // namespace

bool names_fifo(const char*) { return false; }

// Windows fills in no st_dev or st_ino: stat cannot tell two names of one
// file apart from two files.
bool names_open_file(const char* path, FILE* stream) {
  BY_HANDLE_FILE_INFORMATION open_file;
  const auto open_handle =
      reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  if (!identify(open_handle, open_file) ||
      (open_file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  // No access at all is asked for: only the identity is read.  Backup
  // semantics would open a folder too, which is then no clash.
  const HANDLE named_handle = CreateFileA(
      path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  BY_HANDLE_FILE_INFORMATION named_file;
  const bool same =
      identify(named_handle, named_file) &&
      named_file.dwVolumeSerialNumber == open_file.dwVolumeSerialNumber &&
      named_file.nFileIndexHigh == open_file.nFileIndexHigh &&
      named_file.nFileIndexLow == open_file.nFileIndexLow;
  if (named_handle != INVALID_HANDLE_VALUE) CloseHandle(named_handle);
  return same;
}

#else

bool names_fifo(const char* path) {
  struct stat status;
  return stat(path, &status) == 0 && S_ISFIFO(status.st_mode);
}

bool names_open_file(const char* path, FILE* stream) {
  struct stat open_file;
  struct stat named_file;
  return fstat(fileno(stream), &open_file) == 0 && S_ISREG(open_file.st_mode) &&
         stat(path, &named_file) == 0 &&
         named_file.st_dev == open_file.st_dev &&
         named_file.st_ino == open_file.st_ino;
}

#endif
