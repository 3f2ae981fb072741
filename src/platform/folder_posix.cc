// Folders on POSIX systems: mkdir, with the mode a plain mkdir gives.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/folder.h"
#include "platform/system_files.h"

namespace profile2pattern {

bool make_folder(const char* path, std::string& reason) {
  if (mkdir(path, 0777) == 0) return true;
  const int error = errno;
  if (error == EEXIST && is_folder(path)) return true;
  reason = std::strerror(error);
  return false;
}

}  // namespace profile2pattern
