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

// The input's name for standard input.
constexpr const char* standard_input_path = "-";

enum class open_status {
  opened,
  cannot_open,  // path cannot be opened, or is a folder
  cannot_read,  // the input, read once to be held, reported an error
  cannot_hold,  // no scratch file could hold the input read from a pipe
  is_capture,   // the input starts as a pcap or pcapng capture does
  pattern_is_input,
  plot_is_input,
  plot_is_pattern,
};

// How opening ended, the path it ended at, and the system's error number
// where the system refused.
struct open_outcome {
  open_status status;
  const char* path;
  int system_error;
};

// Opens the input, then the pattern and the picture, which are emptied only
// once neither is the input or the other, by name or by what was opened.
// An input that cannot be read twice (standard input, named -, a pipe, a
// FIFO, a terminal) is read to its end first and held: in files.held, or
// past held_memory_limit bytes in a scratch file that files.input is then.
// An input that starts as a capture is refused before any output is made.
// Sets files to what was opened, also on failure: the caller closes it.
[[nodiscard]] open_outcome open_files(const conversion_paths& paths,
                                      conversion_files& files);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_CONVERSION_CONVERSION_FILES_H_
