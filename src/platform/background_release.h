// Things whose destruction takes long, destroyed on threads of their own
// while the program goes on: closing a large scratch file frees its pages.
#ifndef PROFILE2PATTERN_PLATFORM_BACKGROUND_RELEASE_H_
#define PROFILE2PATTERN_PLATFORM_BACKGROUND_RELEASE_H_

#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace profile2pattern {

// Destroys each thing handed to it on a thread of its own.
class background_release {
 public:
  background_release() = default;
  // Waits until every thing handed over is destroyed.
  ~background_release();
  background_release(const background_release&) = delete;
  background_release& operator=(const background_release&) = delete;

  // Destroys thing on a thread of its own, soon; nothing for an empty one.
  template <typename thing_type>
  void release(std::unique_ptr<thing_type> thing) {
    if (thing == nullptr) return;
    threads_.emplace_back(
        [held = std::move(thing)]() mutable { held.reset(); });
  }

 private:
  std::vector<std::thread> threads_;
};

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_PLATFORM_BACKGROUND_RELEASE_H_
