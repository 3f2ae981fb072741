// Each stream's packets come back from a spill of several in the order
// they were added, across blocks, whatever order the streams were spilled
// in: from the spill itself, each cursor within its stream's span, and
// from the records grouped stream by stream.
#include "replay/spill_cursor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/scratch_file.h"
#include "support/temp_file.h"

namespace profile2pattern {
namespace {

// The sequence numbers each cursor gives, the cursors read side by side as
// the frames of a capture meet them.
std::vector<std::vector<int32_t>> read_side_by_side(
    std::vector<spill_cursor>& cursors) {
  std::vector<std::vector<int32_t>> read(cursors.size());
  for (bool any = true; any;) {
    any = false;
    for (size_t k = 0; k < cursors.size(); ++k) {
      const stream_packet* packet = cursors[k].next();
      if (packet == nullptr) continue;
      EXPECT_EQ(packet->arrival_ns, int64_t{packet->sequence} * 10);
      read[k].push_back(packet->sequence);
      cursors[k].advance();
      any = true;
    }
  }
  for (const spill_cursor& cursor : cursors) EXPECT_FALSE(cursor.failed());
  return read;
}

// Spills the test's streams into folder and reads each back; the spills
// are closed on return, before the folder goes, which Windows refuses
// while a file in it is open.
void read_back_every_stream(const std::filesystem::path& folder) {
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
  EXPECT_EQ(spans[2].count, added[2].size());
  const auto from_spill = [&spill](uint64_t first, packet_record* out,
                                   size_t count, std::string& why) {
    return spill.read_records(first, out, count, why);
  };
  std::vector<spill_cursor> cursors;
  for (uint32_t tag = 0; tag < 3; ++tag) {
    cursors.emplace_back(from_spill, tag, spans[tag], cursor_block_records);
  }
  EXPECT_EQ(read_side_by_side(cursors), added);

  // Grouped, tags 2 and 1 only, in blocks of the fewest records.
  grouped_records grouped(open_scratch_file(folder.string(), reason));
  ASSERT_TRUE(grouped.group(spill, {2, 1}, spans, reason)) << reason;
  EXPECT_EQ(spans[2].first, 0u);
  EXPECT_EQ(spans[1].first, added[2].size());
  EXPECT_EQ(spans[1].end, added[2].size() + added[1].size());
  const auto from_groups = [&grouped](uint64_t first, packet_record* out,
                                      size_t count, std::string& why) {
    return grouped.read_records(first, out, count, why);
  };
  std::vector<spill_cursor> grouped_cursors;
  for (uint32_t tag : {1u, 2u}) {
    grouped_cursors.emplace_back(from_groups, tag, spans[tag],
                                 min_block_records);
  }
  EXPECT_EQ(read_side_by_side(grouped_cursors),
            (std::vector<std::vector<int32_t>>{added[1], added[2]}));
}

TEST(SpillCursor, GivesEachStreamItsPacketsInOrderAcrossBlocks) {
  const auto folder = make_temporary_folder();
  read_back_every_stream(folder);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace profile2pattern
