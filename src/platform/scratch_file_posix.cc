// Scratch files on POSIX systems: mkstemp in the folder, then unlink, so
// that the file lives only as long as its descriptor.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/scratch_file.h"

namespace profile2pattern {

std::string temporary_folder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

owned_file open_scratch_file(const std::string& folder, std::string& reason) {
  std::string name = name_in(folder, ".scratch-XXXXXX");
  const int descriptor = mkstemp(name.data());
  if (descriptor < 0) {
    reason = std::strerror(errno);
    return nullptr;
  }
  unlink(name.c_str());
  FILE* stream = fdopen(descriptor, "w+b");
  if (stream == nullptr) {
    reason = std::strerror(errno);
    close(descriptor);
  }
  return owned_file(stream);
}

}  // namespace profile2pattern
