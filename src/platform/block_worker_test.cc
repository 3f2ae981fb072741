// Tests the block worker: every record worked on once, in the order made,
// across many blocks and none, and seen by the calling thread after finish.
#include "platform/block_worker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace profile2pattern {
namespace {

void gather(void* context, const unsigned char* records, size_t count) {
  auto& into = *static_cast<std::vector<uint32_t>*>(context);
  for (size_t i = 0; i < count; ++i) {
    uint32_t value = 0;
    std::memcpy(&value, records + 4 * i, 4);
    into.push_back(value);
  }
}

TEST(BlockWorker, WorksOnEveryRecordInTheOrderMade) {
  for (const uint32_t count : {0u, 1u, 7u, 8u, 9u, 1000u}) {
    SCOPED_TRACE(count);
    std::vector<uint32_t> worked;
    block_worker worker({gather, &worked}, 4, 8, 2);
    for (uint32_t value = 0; value < count; ++value) {
      std::memcpy(worker.next_record(), &value, 4);
    }
    worker.finish();
    ASSERT_EQ(worked.size(), count);
    for (uint32_t value = 0; value < count; ++value) {
      ASSERT_EQ(worked[value], value);
    }
  }
}

TEST(BlockWorker, GoesOnAfterFinishAndEndsWithoutOne) {
  std::vector<uint32_t> worked;
  {
    block_worker worker({gather, &worked}, 4, 3, 2);
    const uint32_t first = 5;
    std::memcpy(worker.next_record(), &first, 4);
    worker.finish();
    EXPECT_EQ(worked, std::vector<uint32_t>{5});
    const uint32_t second = 6;
    std::memcpy(worker.next_record(), &second, 4);
  }
  EXPECT_EQ(worked, (std::vector<uint32_t>{5, 6}));
}

}  // namespace
}  // namespace profile2pattern
