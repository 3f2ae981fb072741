// Stream locking: once a program has a second thread, glibc locks the
// stream on every fread, and libpcap calls it twice for every frame.
#include "platform/stream_locking.h"

#if __has_include(<stdio_ext.h>)
#include <stdio_ext.h>
#endif

namespace profile2pattern {

#if __has_include(<stdio_ext.h>)

void leave_stream_unlocked(FILE* stream) {
  __fsetlocking(stream, FSETLOCKING_BYCALLER);
}

#else

// The Windows C runtime has no such setting.
void leave_stream_unlocked(FILE*) {}

#endif

}  // namespace profile2pattern
