// The folder part of a path, and a name in a folder, with either system's
// separators.
#include "platform/scratch_file.h"

#include <cstring>

#include "platform/system_files.h"

namespace profile2pattern {

std::string folder_of(const char* path) {
  size_t end = std::strlen(path);
  while (end > 0 && !is_separator(path[end - 1])) --end;
  // The separator stays, as a root ("/", "C:\") has no other name.
  return end == 0 ? "." : std::string(path, end);
}

std::string name_in(const std::string& folder, const char* name) {
  if (!folder.empty() && is_separator(folder.back())) return folder + name;
  return folder + "/" + name;
}

}  // namespace profile2pattern
