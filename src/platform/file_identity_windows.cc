// File identity on Windows: a volume serial number and a file index, which
// stat does not fill in.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "platform/file_identity.h"
#include "platform/system_files.h"

namespace profile2pattern {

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

HANDLE handle_of(FILE* stream) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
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

// The identity of the regular file open as stream; false for anything else.
bool identify_file(FILE* stream, BY_HANDLE_FILE_INFORMATION& identity) {
  return identify(handle_of(stream), identity) && !is_folder(identity);
}

}  // namespace

bool is_separator(char c) { return c == '/' || c == '\\' || c == ':'; }

const size_t folder_capacity = MAX_PATH;

bool exists(const char* path) {
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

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

// Windows does not tell names apart by case.
bool same_name(const char* first, const char* second) {
  return _stricmp(first, second) == 0;
}

// Windows pipes never wait on an open, and a folder opens as no stream.
input_open_status open_input(const char* path, FILE*& stream) {
  stream = std::fopen(path, "r");
  struct _stat64 status;
  // A folder holds no file to read, whether it opens or not.
  if (stream == nullptr) {
    if (_stat64(path, &status) == 0 && (status.st_mode & _S_IFDIR) != 0) {
      errno = EISDIR;
    }
    return input_open_status::unopenable;
  }
  const bool known = _fstat64(_fileno(stream), &status) == 0;
  if (!known || (status.st_mode & _S_IFDIR) != 0) {
    const bool folder = known;
    std::fclose(stream);
    stream = nullptr;
    errno = folder ? EISDIR : EIO;
    return input_open_status::unopenable;
  }
  return input_open_status::opened;
}

bool names_fifo(const char*) { return false; }

FILE* binary_standard_input() {
  _setmode(_fileno(stdin), _O_BINARY);
  return stdin;
}

FILE* open_output_unemptied(const char* path, bool binary) {
  const int descriptor =
      _open(path, _O_WRONLY | _O_CREAT | (binary ? _O_BINARY : _O_TEXT),
            _S_IREAD | _S_IWRITE);
  if (descriptor < 0) return nullptr;
  FILE* stream = _fdopen(descriptor, binary ? "wb" : "w");
  if (stream == nullptr) _close(descriptor);
  return stream;
}

bool empty_output(FILE* stream) {
  BY_HANDLE_FILE_INFORMATION identity;
  return !identify_file(stream, identity) || _chsize(_fileno(stream), 0) == 0;
}

bool same_open_file(FILE* first, FILE* second) {
  BY_HANDLE_FILE_INFORMATION first_file;
  BY_HANDLE_FILE_INFORMATION second_file;
  return identify_file(first, first_file) &&
         identify_file(second, second_file) &&
         same_identity(first_file, second_file);
}

bool names_open_file(const char* path, FILE* stream) {
  BY_HANDLE_FILE_INFORMATION open_file;
  if (!identify_file(stream, open_file)) return false;
  const HANDLE named_handle = open_for_identity(path);
  BY_HANDLE_FILE_INFORMATION named_file;
  const bool same = identify(named_handle, named_file) &&
                    same_identity(named_file, open_file);
  if (named_handle != INVALID_HANDLE_VALUE) CloseHandle(named_handle);
  return same;
}

}  // namespace profile2pattern
