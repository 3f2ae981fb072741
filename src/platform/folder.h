// Makes the folder a run writes its files into.
#ifndef PROFILE2PATTERN_PLATFORM_FOLDER_H_
#define PROFILE2PATTERN_PLATFORM_FOLDER_H_

#include <string>

namespace profile2pattern {

// Makes the folder at path, its parent being there, unless it is one
// already; false, with the system's reason, when it cannot or when path
// names something else.
[[nodiscard]] bool make_folder(const char* path, std::string& reason);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_PLATFORM_FOLDER_H_
