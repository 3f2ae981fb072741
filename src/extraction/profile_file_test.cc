// Profile lines as written, and the first failed write kept.
#include "extraction/profile_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "support/temp_file.h"

namespace profile2pattern {
namespace {

// The bytes a profile writer gives for values.
std::string bytes_of(const std::vector<int32_t>& values) {
  return bytes_written([&values](FILE* out) {
    profile_writer writer(out);
    for (int32_t value : values) writer.write_line(value);
    EXPECT_TRUE(writer.finish());
  });
}

TEST(ProfileWriter, WritesOneValuePerLineWithLineFeeds) {
  // The smallest value is spelled as a difference because 2147483648 does not fit an int32_t. Its
  // line is the longest: 11 characters and the line feed fill profile_line_capacity.
  EXPECT_EQ(bytes_of({-1, 0, 7, 1999, 2147483647, -2147483647 - 1}),
            "-1\n0\n7\n1999\n2147483647\n-2147483648\n");
  EXPECT_EQ(bytes_of({}), "");
}

TEST(ProfileWriter, WritesAcrossBlocks) {
  std::vector<int32_t> profile;
  std::string expected;
  // Far more than one block of lines.
  for (int32_t k = 0; k < 100000; ++k) {
    profile.push_back(k % 2000 - 1);
    expected += std::to_string(k % 2000 - 1) + "\n";
  }
  EXPECT_EQ(bytes_of(profile), expected);
}

#if !defined(_WIN32)
TEST(ProfileWriter, KeepsTheErrorOfAFailedWrite) {
  FILE* full = std::fopen("/dev/full", "wb");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  profile_writer writer(full);
  for (int32_t k = 0; k < 100000; ++k) writer.write_line(k);
  EXPECT_FALSE(writer.finish());
  EXPECT_EQ(writer.error(), ENOSPC);
  std::fclose(full);
}
#endif

}  // namespace
}  // namespace profile2pattern
