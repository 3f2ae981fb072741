// The held frames come out in the order of their new times, stable for
// ties, and only once the capture's time has reached them.
#include "replay/held_frames.h"

#include <gtest/gtest.h>

#include <vector>

namespace profile2pattern {
namespace {

TEST(HeldFrames, ReleasesByTimeThenByOrderOnceDue) {
  std::vector<uint64_t> released;
  auto sink = [&released](const held_frame& frame) {
    released.push_back(frame.order);
  };
  held_frames held{frame_sink(sink)};
  const int64_t times[] = {50, 10, 30, 10, 70, 30};
  uint64_t order = 0;
  for (int64_t time : times) held.add({time, order++, no_sequence, 0, {}, 0});
  held.release_through(29);
  EXPECT_EQ(released, (std::vector<uint64_t>{1, 3}));
  held.release_through(50);
  EXPECT_EQ(released, (std::vector<uint64_t>{1, 3, 2, 5, 0}));
  held.release_all();
  EXPECT_EQ(released, (std::vector<uint64_t>{1, 3, 2, 5, 0, 4}));
  EXPECT_EQ(held.most_held(), 6u);
}

}  // namespace
}  // namespace profile2pattern
