// Captures are read through a large buffer, and a FIFO is refused before
// anything waits on its writer.
#include "extraction/capture_files.h"

#include <cerrno>
#include <cstring>

#include "platform/file_identity.h"

namespace profile2pattern {
namespace {

// Captures are read through a buffer this large: libpcap reads each
// packet's header and data apart.
constexpr size_t capture_buffer_size = 1 << 20;

// Opens path for reading, or sets the failure.
owned_file open_capture(const char* path, extraction_outcome& outcome) {
  // A capture is read once, so a pipe does as well as a file.
  if (std::strcmp(path, standard_input_name) == 0) {
    FILE* input = binary_standard_input();
    std::setvbuf(input, nullptr, _IOFBF, capture_buffer_size);
    return owned_file(input);
  }
  FILE* file = nullptr;
  errno = 0;
  switch (open_input(path, file)) {
    case input_open_status::opened:
      std::setvbuf(file, nullptr, _IOFBF, capture_buffer_size);
      return owned_file(file);
    case input_open_status::unrewindable:
      outcome.failure =
          file_failure{file_failure_kind::capture_is_fifo, path, {}};
      break;
    case input_open_status::unopenable:
      outcome.failure =
          file_failure{file_failure_kind::capture_unopenable, path,
                       errno != 0 ? std::strerror(errno) : ""};
      break;
  }
  return nullptr;
}

}  // namespace

bool open_capture_files(const capture_request& request, capture_files& files,
                        extraction_outcome& outcome) {
  files.capture = open_capture(request.capture_path, outcome);
  if (files.capture == nullptr) return false;
  if (request.sent_path != nullptr) {
    files.sent = open_capture(request.sent_path, outcome);
    if (files.sent == nullptr) return false;
    files.sent_is_capture =
        names_open_file(request.sent_path, files.capture.get());
  }
  for (const char* written : {request.profile_path, request.packets_path}) {
    if (written == nullptr || std::strcmp(written, standard_output_name) == 0) {
      continue;
    }
    if (names_open_file(written, files.capture.get()) ||
        (files.sent != nullptr && names_open_file(written, files.sent.get()))) {
      outcome.failure =
          file_failure{file_failure_kind::profile_is_capture, written, {}};
      return false;
    }
  }
  return true;
}

}  // namespace profile2pattern
