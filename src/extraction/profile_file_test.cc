// Profiles written whole or not at all: their bytes, an old profile
// replaced, and the failures that leave nothing behind.
#include "extraction/profile_file.h"

#include <gtest/gtest.h>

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

TEST_F(ProfileFileTest, WritesOneValuePerLineWithLineFeeds) {
  const std::string path = (folder_ / "p.txt").string();
  std::string error;
  ASSERT_EQ(
      write_profile_file(path.c_str(),
                         {-1, 0, 7, 1999, 2147483647, -2147483647 - 1}, error),
      profile_file_status::written);
  EXPECT_EQ(file_bytes(path), "-1\n0\n7\n1999\n2147483647\n-2147483648\n");
  ASSERT_EQ(write_profile_file(path.c_str(), {}, error),
            profile_file_status::written);
  EXPECT_EQ(file_bytes(path), "");
}

TEST_F(ProfileFileTest, ReplacesAnOldProfileWholeAcrossBlocks) {
  const std::string path = (folder_ / "p.txt").string();
  std::string error;
  std::vector<int32_t> profile;
  std::string expected;
  // Far more than one block of lines.
  for (int32_t k = 0; k < 100000; ++k) {
    profile.push_back(k % 2000 - 1);
    expected += std::to_string(k % 2000 - 1) + "\n";
  }
  ASSERT_EQ(write_profile_file(path.c_str(), {1, 2, 3}, error),
            profile_file_status::written);
  ASSERT_EQ(write_profile_file(path.c_str(), profile, error),
            profile_file_status::written);
  EXPECT_EQ(file_bytes(path), expected);
  EXPECT_EQ(names(), std::vector<std::string>{"p.txt"});
}

TEST_F(ProfileFileTest, LeavesNothingBehindWhenItCannotWrite) {
  std::string error;
  const std::string in_missing = (folder_ / "missing" / "p.txt").string();
  EXPECT_EQ(write_profile_file(in_missing.c_str(), {1}, error),
            profile_file_status::open_failed);
  EXPECT_EQ(error, "No such file or directory");
  std::filesystem::create_directory(folder_ / "folder");
  const std::string folder = (folder_ / "folder").string();
  EXPECT_EQ(write_profile_file(folder.c_str(), {1}, error),
            profile_file_status::open_failed);
  EXPECT_EQ(error, "Is a directory");
  EXPECT_EQ(names(), std::vector<std::string>{"folder"});
}

}  // namespace
}  // namespace profile2pattern
