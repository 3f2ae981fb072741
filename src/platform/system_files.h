// What the system-specific halves of file identity give the shared one.
#ifndef PROFILE2PATTERN_PLATFORM_SYSTEM_FILES_H_
#define PROFILE2PATTERN_PLATFORM_SYSTEM_FILES_H_

#include <cstddef>

namespace profile2pattern {

// Whether c ends a folder's name in a path.
bool is_separator(char c);

// Room for the folder of a path: a longer one is no path the system opens.
extern const size_t folder_capacity;

// Whether path names anything at all.
bool exists(const char* path);

// Whether two paths name one existing file (folders false) or one existing
// folder (folders true).
bool name_one(const char* first, const char* second, bool folders);

// Whether two last names are one name, as the system compares them.
bool same_name(const char* first, const char* second);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_PLATFORM_SYSTEM_FILES_H_
