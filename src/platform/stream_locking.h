// Leaves out the lock stdio takes on every call where a stream is only
// ever used by one thread at a time.
#ifndef PROFILE2PATTERN_PLATFORM_STREAM_LOCKING_H_
#define PROFILE2PATTERN_PLATFORM_STREAM_LOCKING_H_

#include <cstdio>

namespace profile2pattern {

// Has stream's calls skip their lock from here on, where the C library
// allows it (glibc, musl); elsewhere does nothing.  The caller must see to
// it that no two threads use the stream at once.
void leave_stream_unlocked(FILE* stream);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_PLATFORM_STREAM_LOCKING_H_
