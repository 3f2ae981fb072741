// What the system-specific halves of file identity and file replacement
// give the shared ones.
#ifndef PROFILE2PATTERN_PLATFORM_SYSTEM_FILES_H_
#define PROFILE2PATTERN_PLATFORM_SYSTEM_FILES_H_

#include <cstddef>
#include <cstdio>
#include <string>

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

// Whether path names an existing folder.
bool is_folder(const char* path);

// Makes a new empty file in path's folder, under a name no other file has,
// and opens it for writing in binary mode; sets temporary to its name.
// Null when none can be made, reason saying why.
FILE* open_replacement(const char* path, std::string& temporary,
                       std::string& reason);

// Makes what stream's file holds durable; false with errno when it cannot.
bool sync_file(FILE* stream);

// Moves the file named temporary over path in one step; false when it
// cannot, reason saying why.
bool move_over(const char* temporary, const char* path, std::string& reason);

// Removes the file at path, when it can.
void remove_file(const char* path);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_PLATFORM_SYSTEM_FILES_H_
