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

// What an output's path leads to: a regular file or no file (a new file
// goes there), a folder, or anything else, written in place (a device, a
// FIFO, a socket).
enum class output_target_kind { new_file, folder, in_place };

// Follows path's symbolic links to the name a new file goes under (target,
// path itself for a file in place), and says what is there; false, with the
// system's reason, when the links cannot be followed.
bool find_output_target(const char* path, std::string& target,
                        output_target_kind& kind, std::string& reason);

// Opens path for writing in binary mode, in place, without making it; null
// with the system's reason when it cannot.
FILE* open_in_place(const char* path, std::string& reason);

// Standard output, set to pass its bytes as they are (binary on Windows).
FILE* binary_standard_output();

// Makes a new empty file in folder, opened for writing in binary mode,
// with the mode a plain fopen gives a new file: without a name where the
// system allows (temporary empty), or else under a name no other file has,
// set in temporary.  Null when none can be made, reason saying why.
FILE* open_new_file(const std::string& folder, std::string& temporary,
                    std::string& reason);

// Gives the new file the mode, and the owner where the process may, of the
// regular file at target, if there is one; false with the system's reason
// when its mode cannot be set.
bool take_attributes(FILE* stream, const char* target, std::string& reason);

// Gives a new file without a name one in folder, set in temporary; true at
// once for one that has a name.  False with the system's reason.
bool name_new_file(FILE* stream, const std::string& folder,
                   std::string& temporary, std::string& reason);

// Makes what stream's file holds durable; false with errno when it cannot.
bool sync_file(FILE* stream);

// Moves the file named temporary over path in one step; false when it
// cannot, reason saying why.
bool move_over(const char* temporary, const char* path, std::string& reason);

// Removes the file at path, when it can.
void remove_file(const char* path);

// Removes from folder the regular files of replacement names, the
// process's user's where files have owners, last written more than
// stale_replacement_age_s before and open in no run.
void remove_stale_replacements(const std::string& folder);

// The age past which a new file under a replacement name is a leftover.
constexpr long stale_replacement_age_s = 24 * 60 * 60;

// The start of every replacement name, and the characters after it.
constexpr const char* replacement_prefix = ".profile2pattern-";
constexpr size_t replacement_suffix_length = 6;

// A replacement name not tried before in this process, its suffix drawn at
// random.
std::string random_replacement_name();

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_PLATFORM_SYSTEM_FILES_H_
