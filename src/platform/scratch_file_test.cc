// Tests scratch files: what is written reads back, and nothing is left in
// the folder once the file is closed.
#include "platform/scratch_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/temp_file.h"

namespace profile2pattern {
namespace {

// The scan runs back from the end to the nearest separator, so "a/b/" comes back unchanged, while
// "call.txt" runs down to nothing and gives ".".
TEST(folder_of, keeps_the_last_separator) {
  const struct {
    const char* path;
    const char* folder;
  } cases[] = {
      {"call.txt", "."},        {"out/call.txt", "out/"}, {"/call.txt", "/"},
      {"a/b/call.txt", "a/b/"}, {"a/b/", "a/b/"},
  };
  for (const auto& c : cases) EXPECT_EQ(folder_of(c.path), c.folder) << c.path;
}

TEST(name_in, adds_a_separator_only_where_none_ends_the_folder) {
  EXPECT_EQ(name_in("out", "x"), "out/x");
  EXPECT_EQ(name_in("out/", "x"), "out/x");
}

TEST(open_scratch_file, reads_back_and_leaves_nothing) {
  const std::filesystem::path folder = make_temporary_folder();
  std::string reason;
  {
    // This block closes the file before the folder is checked: on Windows the name stays until the
    // last handle closes.
    owned_file scratch = open_scratch_file(folder.string(), reason);
    ASSERT_NE(scratch, nullptr) << reason;
    ASSERT_GE(std::fputs("12345", scratch.get()), 0);
    // C requires a reposition or flush between writing and reading one stream; this one also
    // returns to the first byte.
    std::rewind(scratch.get());
    // The sixth byte stays zero and ends the string for EXPECT_STREQ.
    char back[6] = {};
    ASSERT_EQ(std::fread(back, 1, 5, scratch.get()), 5u);
    EXPECT_STREQ(back, "12345");
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  std::filesystem::remove_all(folder);
}

TEST(open_scratch_file, names_the_reason_for_a_missing_folder) {
  std::string reason;
  // Only the parent is made, so creating a file under "none" fails with ENOENT.
  const std::filesystem::path folder = make_temporary_folder() / "none";
  EXPECT_EQ(open_scratch_file(folder.string(), reason), nullptr);
  EXPECT_EQ(reason, "No such file or directory");
  std::filesystem::remove_all(folder.parent_path());
}

}  // namespace
}  // namespace profile2pattern
