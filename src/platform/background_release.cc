// Joins the threads that destroy what was released.
#include "platform/background_release.h"

namespace profile2pattern {

background_release::~background_release() {
  for (std::thread& thread : threads_) thread.join();
}

}  // namespace profile2pattern
