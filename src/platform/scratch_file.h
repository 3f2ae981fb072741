// A file a run writes and reads back for itself, which no name leads to
// once it is open and which goes when it is closed.
#ifndef PROFILE2PATTERN_PLATFORM_SCRATCH_FILE_H_
#define PROFILE2PATTERN_PLATFORM_SCRATCH_FILE_H_

#include <string>

#include "platform/owned_file.h"

namespace profile2pattern {

// The folder of path, its last separator kept; "." for a bare name.
std::string folder_of(const char* path);

// The path of name in folder.
std::string name_in(const std::string& folder, const char* name);

// The folder for scratch files when a run names none: TMPDIR or /tmp, or
// the system's folder for temporary files on Windows.
std::string temporary_folder();

// Makes a new file in folder, open for writing and reading in binary mode,
// that the system removes when it is closed or the process ends.  Null when
// none can be made, reason saying why.
owned_file open_scratch_file(const std::string& folder, std::string& reason);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_PLATFORM_SCRATCH_FILE_H_
