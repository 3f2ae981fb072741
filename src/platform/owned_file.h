// A stream held by the one who must close it, closed when its holder ends.
#ifndef PROFILE2PATTERN_PLATFORM_OWNED_FILE_H_
#define PROFILE2PATTERN_PLATFORM_OWNED_FILE_H_

#include <cstdio>
#include <memory>

namespace profile2pattern {

// Closes a stream, unchecked: a stream read from has nothing to lose.
struct file_closer {
  void operator()(FILE* file) const { std::fclose(file); }
};

// An open stream and the duty to close it; release() hands the duty on,
// to a library that closes the stream itself.
using owned_file = std::unique_ptr<FILE, file_closer>;

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_PLATFORM_OWNED_FILE_H_
