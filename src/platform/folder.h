// Makes the folder a run writes its files into, and removes it again when
// the run left it empty.
#ifndef PROFILE2PATTERN_PLATFORM_FOLDER_H_
#define PROFILE2PATTERN_PLATFORM_FOLDER_H_

#include <string>

namespace profile2pattern {

// Makes the folder at path, its parent being there, unless it is one
// already (made says which); false, with the system's reason, when it
// cannot or when path names something else.
[[nodiscard]] bool make_folder(const char* path, bool& made,
                               std::string& reason);

// Whether path names an existing folder.
bool names_folder(const char* path);

// Removes the folder at path if it is empty; what it holds keeps it.
void remove_empty_folder(const char* path);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_PLATFORM_FOLDER_H_
