// Each stream's packets come back from a spill of several in the order
// they were added, across blocks, whatever order the streams were spilled
// in; a cursor reads only within its stream's span.
#include "replay/spill_cursor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/scratch_file.h"
#include "support/temp_file.h"

namespace profile2pattern {
namespace {

TEST(SpillCursor, GivesEachStreamItsPacketsInOrderAcrossBlocks) {
  const auto folder = make_temporary_folder();
  std::string reason;
  owned_file scratch = open_scratch_file(folder.string(), reason);
  ASSERT_NE(scratch, nullptr) << reason;
  packet_spill spill(std::move(scratch));
  std::vector<spill_span> spans;
  const spill_marker marker{spill, spans};
  const rtp_stream stream;
  // Tag 2 is spilled late, as a stream table spills a candidate once it
  // is recognised; tag 1 runs on past several blocks; tag 0 ends early.
  std::vector<std::vector<int32_t>> added(3);
  const auto add = [&](uint32_t tag, int32_t sequence) {
    marker({tag, true, {int64_t{sequence} * 10, 0, sequence}, 0}, stream);
    added[tag].push_back(sequence);
  };
  for (int32_t k = 0; k < 3; ++k) add(0, k);
  for (int32_t k = 0; k < 1500; ++k) {
    add(1, 100 + k);
    if (k == 700) {
      for (int32_t late = 0; late < 4; ++late) add(2, 9000 + late);
    }
    if (k > 700 && k % 3 == 0) add(2, 9004 + k);
  }
  ASSERT_TRUE(spill.finish_writing(reason)) << reason;
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans[0].first, 0u);
  EXPECT_EQ(spans[0].end, 3u);
  EXPECT_EQ(spans[2].first, 3u + 701u);
  // Read the streams side by side, as the frames of a capture meet them.
  std::vector<spill_cursor> cursors;
  for (uint32_t tag = 0; tag < 3; ++tag) {
    cursors.emplace_back(spill, tag, spans[tag]);
  }
  std::vector<std::vector<int32_t>> read(3);
  for (bool any = true; any;) {
    any = false;
    for (uint32_t tag = 0; tag < 3; ++tag) {
      const stream_packet* packet = cursors[tag].next();
      if (packet == nullptr) continue;
      EXPECT_EQ(packet->arrival_ns, int64_t{packet->sequence} * 10);
      read[tag].push_back(packet->sequence);
      cursors[tag].advance();
      any = true;
    }
  }
  EXPECT_EQ(read, added);
  for (const spill_cursor& cursor : cursors) EXPECT_FALSE(cursor.failed());
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace profile2pattern
