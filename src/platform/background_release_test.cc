// Tests the background release: each thing is destroyed on a thread other
// than the caller's, and all of them by the time the release is gone.
#include "platform/background_release.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace profile2pattern {
namespace {

// Notes where and that it was destroyed.
struct noted {
  noted(std::atomic<int>& count, std::thread::id& on)
      : destroyed(&count), destroyed_on(&on) {}
  std::atomic<int>* destroyed;
  std::thread::id* destroyed_on;
  ~noted() {
    *destroyed_on = std::this_thread::get_id();
    ++*destroyed;
  }
};

TEST(BackgroundRelease, DestroysEachThingOnAnotherThreadBeforeItGoes) {
  std::atomic<int> destroyed{0};
  std::thread::id destroyed_on[3];
  {
    background_release release;
    for (std::thread::id& on : destroyed_on) {
      release.release(std::make_unique<noted>(destroyed, on));
    }
    release.release(std::unique_ptr<noted>());
  }
  EXPECT_EQ(destroyed.load(), 3);
  for (const std::thread::id& on : destroyed_on) {
    EXPECT_NE(on, std::this_thread::get_id());
  }
}

}  // namespace
}  // namespace profile2pattern
