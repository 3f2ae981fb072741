// A profile reads as the converter reads it: its values, its notes of
// entries that are no plain numbers, and its refusals.
#include "replay/profile_lines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_file.h"

namespace profile2pattern {
namespace {

class ProfileLines : public testing::Test {
 protected:
  void SetUp() override { folder_ = make_temporary_folder(); }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  profile_lines read(const std::string& text) {
    const std::string path = (folder_ / "profile.txt").string();
    std::ofstream(path, std::ios::binary) << text;
    return read_profile_lines(path.c_str());
  }
  std::filesystem::path folder_;
};

TEST_F(ProfileLines, ReadsEveryValueAndNotesTheFirstThatIsNotPlain) {
  const profile_lines lines = read("20\n-1\n 35\n40ms\n1999\n");
  ASSERT_EQ(lines.status, profile_lines_status::read);
  EXPECT_EQ(lines.values, (std::vector<int16_t>{20, -1, 35, 40, 1999}));
  EXPECT_EQ(lines.notes.not_plain, 1u);
  EXPECT_EQ(lines.not_plain_line, 4);
}

TEST_F(ProfileLines, RefusesWhatTheConverterRefuses) {
  struct refusal {
    const char* text;
    profile_lines_status status;
    int64_t line;
    int32_t value;
  };
  const refusal cases[] = {
      {"10\n2000\n", profile_lines_status::out_of_range, 2, 2000},
      {"10\n-2\n", profile_lines_status::out_of_range, 2, -2},
      {"", profile_lines_status::empty, 0, 0},
  };
  for (const refusal& c : cases) {
    const profile_lines lines = read(c.text);
    EXPECT_EQ(lines.status, c.status) << c.text;
    EXPECT_EQ(lines.bad_line, c.line) << c.text;
    EXPECT_EQ(lines.bad_value, c.value) << c.text;
  }
  EXPECT_EQ(read_profile_lines((folder_ / "missing").string().c_str()).status,
            profile_lines_status::unopenable);
}

}  // namespace
}  // namespace profile2pattern
