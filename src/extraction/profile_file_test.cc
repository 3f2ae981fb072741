// Profile lines as written, and files written whole or not at all: the
// failures that leave nothing behind.
#include "extraction/profile_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_file.h"

namespace profile2pattern {
namespace {

class ProfileFileTest : public testing::Test {
 protected:
  void SetUp() override { folder_ = make_temporary_folder(); }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  std::filesystem::path folder_;
};

// The bytes a profile writer gives for values.
std::string bytes_of(const std::vector<int32_t>& values) {
  return bytes_written([&values](FILE* out) {
    profile_writer writer(out);
    for (int32_t value : values) writer.put(value);
    EXPECT_TRUE(writer.finish());
  });
}

TEST(ProfileWriter, WritesOneValuePerLineWithLineFeeds) {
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
  for (int32_t k = 0; k < 100000; ++k) writer.put(k);
  EXPECT_FALSE(writer.finish());
  EXPECT_EQ(writer.error(), ENOSPC);
  std::fclose(full);
}
#endif

bool write_three(const void*, FILE* out) { return std::fputs("1\n", out) >= 0; }

TEST_F(ProfileFileTest, LeavesNothingBehindWhenItCannotWrite) {
  std::string error;
  const std::string in_missing = (folder_ / "missing" / "p.txt").string();
  EXPECT_EQ(write_whole_file(in_missing.c_str(), {write_three, nullptr}, error),
            profile_file_status::open_failed);
  EXPECT_EQ(error, "No such file or directory");
  std::filesystem::create_directory(folder_ / "folder");
  const std::string folder = (folder_ / "folder").string();
  EXPECT_EQ(write_whole_file(folder.c_str(), {write_three, nullptr}, error),
            profile_file_status::open_failed);
  EXPECT_EQ(error, "Is a directory");
  EXPECT_EQ(names(), std::vector<std::string>{"folder"});
  const std::string path = (folder_ / "p.txt").string();
  EXPECT_EQ(write_whole_file(path.c_str(), {write_three, nullptr}, error),
            profile_file_status::written);
  EXPECT_EQ(file_bytes(path), "1\n");
}

}  // namespace
}  // namespace profile2pattern
