// Folders on Windows: _mkdir, with paths in the code page the rest of the
// tools' files are named in.
#include <direct.h>

#include <cerrno>
#include <cstring>

#include "platform/folder.h"
#include "platform/system_files.h"

namespace profile2pattern {

bool make_folder(const char* path, bool& made, std::string& reason) {
  made = _mkdir(path) == 0;
  if (made) return true;
  const int error = errno;
  if (error == EEXIST && is_folder(path)) return true;
  reason = std::strerror(error);
  return false;
}

bool names_folder(const char* path) { return is_folder(path); }

void remove_empty_folder(const char* path) { _rmdir(path); }

}  // namespace profile2pattern
