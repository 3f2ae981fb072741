// Opens the files of a conversion, refusing every clash between them
// before any file is emptied.
#ifndef PROFILE2PATTERN_CONVERSION_CONVERSION_FILES_H_
#define PROFILE2PATTERN_CONVERSION_CONVERSION_FILES_H_

#include "conversion/conversion.h"

namespace profile2pattern {

// The paths of a conversion's files; pattern and plot may be null.
struct conversion_paths {
  const char* input;
  const char* pattern;
  const char* plot;
  bool binary_pattern;  // G.192: the same bytes on every platform
};

enum class open_status {
  opened,
  cannot_open,    // path cannot be opened, or is a folder
  cannot_rewind,  // the input cannot be read again from its start
  pattern_is_input,
  plot_is_input,
  plot_is_pattern,
};

// How opening ended, and the path it ended at.
struct open_outcome {
  open_status status;
  const char* path;
};

// Opens the input, then the pattern and the picture, which are emptied only
// once neither is the input or the other, by name or by what was opened.
// Sets files to what was opened, also on failure: the caller closes it.
[[nodiscard]] open_outcome open_files(const conversion_paths& paths,
                                      conversion_files& files);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_CONVERSION_CONVERSION_FILES_H_
