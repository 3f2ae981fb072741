// Tells two names of a file apart from two files before either is opened,
// over what each system's half tells of paths.
#include "platform/file_identity.h"

#include <cstring>
#include <string>

#include "platform/system_files.h"

namespace profile2pattern {

namespace {

// The last name of path: what follows its last separator.
const char* last_name(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (is_separator(*p)) name = p + 1;
  }
  return name;
}

// The folder a path puts its last name in: what comes before that name, or
// the current folder.  Returns false when that is too long to be opened.
bool folder_of(const char* path, const char* name, std::string& folder) {
  if (name == path) {
    folder = ".";
    return true;
  }
  const auto length = static_cast<size_t>(name - path);
  if (length >= folder_capacity) return false;
  folder.assign(path, length);
  return true;
}

}  // namespace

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
  std::string first_folder;
  std::string second_folder;
  return same_name(first_name, second_name) &&
         folder_of(first, first_name, first_folder) &&
         folder_of(second, second_name, second_folder) &&
         name_one(first_folder.c_str(), second_folder.c_str(), true);
}

}  // namespace profile2pattern
