// Tells what an open file is, and whether a path names it, by the identity
// the system gives files: a device and an inode number on POSIX systems, a
// volume serial number and a file index on Windows.
#include "file_identity.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#endif

namespace {

// Whether two names of files that do not exist yet lead to one place, once
// the links on the way are followed.
bool lead_to_one_place(const char* first, const char* second) {
  std::error_code first_error;
  std::error_code second_error;
  const std::filesystem::path first_place =
      std::filesystem::weakly_canonical(first, first_error);
  const std::filesystem::path second_place =
      std::filesystem::weakly_canonical(second, second_error);
  return !first_error && !second_error && first_place == second_place;
}

}  // namespace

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

// Opens path for its identity alone: no access at all is asked for.
// Backup semantics would open a folder too, which is then no clash.
HANDLE open_for_identity(const char* path) {
  return CreateFileA(
      path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool same_identity(const BY_HANDLE_FILE_INFORMATION& first,
                   const BY_HANDLE_FILE_INFORMATION& second) {
  return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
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
  const HANDLE named_handle = open_for_identity(path);
  BY_HANDLE_FILE_INFORMATION named_file;
  const bool same = identify(named_handle, named_file) &&
                    same_identity(named_file, open_file);
  if (named_handle != INVALID_HANDLE_VALUE) CloseHandle(named_handle);
  return same;
}

bool names_same_file(const char* first, const char* second) {
  const HANDLE first_handle = open_for_identity(first);
  const HANDLE second_handle = open_for_identity(second);
  bool same;
  if (first_handle == INVALID_HANDLE_VALUE &&
      second_handle == INVALID_HANDLE_VALUE) {
    same = lead_to_one_place(first, second);
  } else {
    BY_HANDLE_FILE_INFORMATION first_file;
    BY_HANDLE_FILE_INFORMATION second_file;
    same = identify(first_handle, first_file) &&
           (first_file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           identify(second_handle, second_file) &&
           same_identity(first_file, second_file);
  }
  if (first_handle != INVALID_HANDLE_VALUE) CloseHandle(first_handle);
  if (second_handle != INVALID_HANDLE_VALUE) CloseHandle(second_handle);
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

bool names_same_file(const char* first, const char* second) {
  struct stat first_file;
  struct stat second_file;
  const bool first_found = stat(first, &first_file) == 0;
  const bool second_found = stat(second, &second_file) == 0;
  if (!first_found && !second_found) return lead_to_one_place(first, second);
  return first_found && second_found && S_ISREG(first_file.st_mode) &&
         first_file.st_dev == second_file.st_dev &&
         first_file.st_ino == second_file.st_ino;
}

#endif
