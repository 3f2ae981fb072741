// Blocks written whole or the first failure kept, and whole reads back.
#include "platform/buffered_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "support/temp_file.h"

namespace profile2pattern {
namespace {

// Writes text through a buffered output of block_bytes, size bytes at a
// time.
void put(buffered_output& out, const std::string& text, size_t size) {
  for (size_t at = 0; at < text.size(); at += size) {
    const size_t count = std::min(size, text.size() - at);
    std::memcpy(out.room(count), text.data() + at, count);
    out.advance(count);
  }
}

TEST(BufferedOutput, WritesEveryByteAcrossBlocksAndReadsThemBack) {
  std::string text;
  for (int i = 0; i < 10000; ++i) text += std::to_string(i) + "\n";
  FILE* file = temporary_file();
  ASSERT_NE(file, nullptr);
  for (const size_t size : {1u, 7u, 64u}) {
    ASSERT_EQ(std::fseek(file, 0, SEEK_SET), 0);
    buffered_output out(file, 64);
    put(out, text, size);
    std::string reason;
    ASSERT_TRUE(out.flush(reason)) << reason;
    EXPECT_EQ(out.error(), 0);
    ASSERT_TRUE(rewind_stream(file, reason)) << reason;
    std::string back(text.size(), '\0');
    ASSERT_TRUE(read_exactly(file, back.data(), back.size(), reason));
    EXPECT_EQ(back, text) << size;
    // Past the end: what was asked is not all there.
    char more = 0;
    EXPECT_FALSE(read_exactly(file, &more, 1, reason));
    EXPECT_EQ(reason, std::strerror(EIO));
    // Back to a byte inside, from wherever the stream stood.
    ASSERT_TRUE(seek_stream(file, 12345, reason)) << reason;
    ASSERT_TRUE(read_exactly(file, &more, 1, reason));
    EXPECT_EQ(more, text[12345]);
  }
  std::fclose(file);
}

#if !defined(_WIN32)
TEST(BufferedOutput, KeepsTheFirstFailureAndWritesNoMore) {
  FILE* full = std::fopen("/dev/full", "wb");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  buffered_output out(full, 16);
  put(out, std::string(100, 'x'), 5);
  std::string reason;
  EXPECT_FALSE(out.flush(reason));
  EXPECT_EQ(out.error(), ENOSPC);
  EXPECT_EQ(reason, std::strerror(ENOSPC));
  std::fclose(full);
}
#endif

}  // namespace
}  // namespace profile2pattern
