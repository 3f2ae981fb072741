// Opens the captures a run reads, and checks that the profile it writes is
// neither of them.
#ifndef PROFILE2PATTERN_EXTRACTION_CAPTURE_FILES_H_
#define PROFILE2PATTERN_EXTRACTION_CAPTURE_FILES_H_

#include "extraction/extraction.h"
#include "platform/owned_file.h"

namespace profile2pattern {

// The captures of a run, open for reading; sent only with a sent capture.
struct capture_files {
  owned_file capture;
  owned_file sent;
  // The sent capture is the received one: both legs of a relay in one.
  bool sent_is_capture = false;
};

// Opens the request's captures into files.  False, with the outcome's
// failure saying why, when one cannot be opened or the profile or
// the packet table names one of them.
[[nodiscard]] bool open_capture_files(const capture_request& request,
                                      capture_files& files,
                                      extraction_outcome& outcome);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_EXTRACTION_CAPTURE_FILES_H_
