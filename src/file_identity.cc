// Tells what an open file is, and whether a path names it, by the identity
// the system gives files: a device and an inode number on POSIX systems, a
// volume serial number and a file index on Windows.
#include "file_identity.h"

#include <sys/stat.h>

#include <climits>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#endif

namespace {

#if defined(_WIN32)
bool is_separator(char c) { return c == '/' || c == '\\' || c == ':'; }
#else
bool is_separator(char c) { return c == '/'; }
#endif

// The last name of path: what follows its last separator.
const char* last_name(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (is_separator(*p)) name = p + 1;
  }
  return name;
}

// Room for the folder of a path: a longer one is no path the system opens.
#if defined(_WIN32)
constexpr size_t folder_capacity = MAX_PATH;
#else
constexpr size_t folder_capacity = PATH_MAX;
#endif

// Copies the folder a path puts its last name in into folder: what comes
// before that name, or the current folder.  Returns false when that is too
// long to be opened at all.
bool folder_of(const char* path, const char* name,
               char (&folder)[folder_capacity]) {
  if (name == path) {
    std::strcpy(folder, ".");
    return true;
  }
  const auto length = static_cast<size_t>(name - path);
  if (length >= folder_capacity) return false;
  std::memcpy(folder, path, length);
  folder[length] = '\0';
  return true;
}

}  // namespace

bool is_folder(FILE* stream) {
  struct stat status;
  return fstat(fileno(stream), &status) != 0 || S_ISDIR(status.st_mode);
}

#if defined(_WIN32)

namespace {

// The identity of a file or folder on a disk, or false for anything else:
// a device, a pipe, or a handle the system cannot tell about.
bool identify(HANDLE handle, BY_HANDLE_FILE_INFORMATION& identity) {
  return handle != INVALID_HANDLE_VALUE &&
         GetFileType(handle) == FILE_TYPE_DISK &&
         GetFileInformationByHandle(handle, &identity) != 0;
}

// Opens path for its identity alone: no access at all is asked for.
// Backup semantics open a folder too.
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

bool is_folder(const BY_HANDLE_FILE_INFORMATION& identity) {
  return (identity.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Whether two paths name one existing file or folder, kind given.
bool name_one(const char* first, const char* second, bool folders) {
  const HANDLE first_handle = open_for_identity(first);
  const HANDLE second_handle = open_for_identity(second);
  BY_HANDLE_FILE_INFORMATION first_file;
  BY_HANDLE_FILE_INFORMATION second_file;
  const bool same = identify(first_handle, first_file) &&
                    is_folder(first_file) == folders &&
                    identify(second_handle, second_file) &&
                    same_identity(first_file, second_file);
  if (first_handle != INVALID_HANDLE_VALUE) CloseHandle(first_handle);
  if (second_handle != INVALID_HANDLE_VALUE) CloseHandle(second_handle);
  return same;
}

bool exists(const char* path) {
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// Windows does not tell names apart by case.
bool same_name(const char* first, const char* second) {
  return _stricmp(first, second) == 0;
}

}  // namespace

bool names_fifo(const char*) { return false; }

// Windows fills in no st_dev or st_ino: stat cannot tell two names of one
// file apart from two files.
bool names_open_file(const char* path, FILE* stream) {
  BY_HANDLE_FILE_INFORMATION open_file;
  const auto open_handle =
      reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  if (!identify(open_handle, open_file) || is_folder(open_file)) return false;
  const HANDLE named_handle = open_for_identity(path);
  BY_HANDLE_FILE_INFORMATION named_file;
  const bool same = identify(named_handle, named_file) &&
                    same_identity(named_file, open_file);
  if (named_handle != INVALID_HANDLE_VALUE) CloseHandle(named_handle);
  return same;
}

#else

namespace {

// Whether two paths name one existing file or folder, kind given.
bool name_one(const char* first, const char* second, bool folders) {
  struct stat first_file;
  struct stat second_file;
  return stat(first, &first_file) == 0 && stat(second, &second_file) == 0 &&
         (folders ? S_ISDIR(first_file.st_mode)
                  : S_ISREG(first_file.st_mode)) &&
         first_file.st_dev == second_file.st_dev &&
         first_file.st_ino == second_file.st_ino;
}

bool exists(const char* path) {
  struct stat status;
  return stat(path, &status) == 0;
}

bool same_name(const char* first, const char* second) {
  return std::strcmp(first, second) == 0;
}

}  // namespace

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

bool names_same_file(const char* first, const char* second) {
  const bool first_found = exists(first);
  const bool second_found = exists(second);
  if (first_found || second_found) {
    return first_found && second_found && name_one(first, second, false);
  }
  // Two names of a file yet to be made: the same last name in one folder,
  // whatever way leads to it.
  const char* first_name = last_name(first);
  const char* second_name = last_name(second);
  char first_folder[folder_capacity];
  char second_folder[folder_capacity];
  return same_name(first_name, second_name) &&
         folder_of(first, first_name, first_folder) &&
         folder_of(second, second_name, second_folder) &&
         name_one(first_folder, second_folder, true);
}
