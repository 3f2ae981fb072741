// Tests replacing a file whole: it holds the new bytes or the old ones,
// never a mix, and nothing is left beside it.
#include "platform/file_replacement.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_file.h"

namespace profile2pattern {

namespace {

bool write_new(const void*, FILE* out) {
  return std::fputs("20\n40\n", out) >= 0;
}

// Writes a part, then fails as a full disk would, without an errno.
bool fail_midway(const void*, FILE* out) {
  std::fputs("20\n", out);
  errno = 0;
  return false;
}

// The bytes of a file, or "(none)".
std::string bytes_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "(none)";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in a folder, sorted.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct replacement_case {
  const char* name;
  const char* target;  // "profile", the folder "sub", or in no folder
  const char* old;     // what "profile" holds before, or null for no file
  bool (*write)(const void*, FILE*);
  replacement_status status;
  int reason;         // the errno whose words are the reason; 0: none
  const char* after;  // what "profile" holds after, or "(none)"
};

TEST(FileReplacementTest, LeavesTheNewFileWholeOrTheOldOneUntouched) {
  const replacement_case cases[] = {
      {"an existing file is replaced whole", "profile", "old and longer\r\n",
       write_new, replacement_status::replaced, 0, "20\n40\n"},
      {"a new file is made", "profile", nullptr, write_new,
       replacement_status::replaced, 0, "20\n40\n"},
      {"a failed write leaves the old file", "profile", "old\n", fail_midway,
       replacement_status::write_failed, EIO, "old\n"},
      {"a failed write makes no file", "profile", nullptr, fail_midway,
       replacement_status::write_failed, EIO, "(none)"},
      {"a folder is refused", "sub", "old\n", write_new,
       replacement_status::open_failed, EISDIR, "old\n"},
      {"a missing folder is refused", "none/profile", "old\n", write_new,
       replacement_status::open_failed, ENOENT, "old\n"},
  };
  for (const replacement_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path folder = make_temporary_folder();
    std::filesystem::create_directory(folder / "sub");
    if (c.old != nullptr) {
      std::ofstream(folder / "profile", std::ios::binary) << c.old;
    }
    const replacement_outcome outcome =
        replace_file((folder / c.target).string().c_str(), {c.write, nullptr});
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.reason, c.reason == 0 ? "" : std::strerror(c.reason));
    EXPECT_EQ(bytes_of(folder / "profile"), c.after);
    const std::vector<std::string> with_profile = {"profile", "sub"};
    const std::vector<std::string> without_profile = {"sub"};
    EXPECT_EQ(names_in(folder), std::string(c.after) == "(none)"
                                    ? without_profile
                                    : with_profile);
    EXPECT_TRUE(names_in(folder / "sub").empty());
    std::filesystem::remove_all(folder);
  }
}

TEST(FileReplacementTest, ReplacesTheFileTheCRuntimeOpensByTheName) {
  // A byte past ASCII: Windows reads it in the code page, as fopen does.
  const std::filesystem::path folder = make_temporary_folder();
  const std::string path = folder.string() + "/profil\xe9";
  FILE* old = std::fopen(path.c_str(), "wb");
  ASSERT_NE(old, nullptr);
  std::fputs("old\n", old);
  std::fclose(old);
  EXPECT_EQ(replace_file(path.c_str(), {write_new, nullptr}).status,
            replacement_status::replaced);
  FILE* replaced = std::fopen(path.c_str(), "rb");
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(contents_of(replaced), "20\n40\n");
  std::fclose(replaced);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            1);
  std::filesystem::remove_all(folder);
}

TEST(FileReplacementTest, GivesTheModeANewFileGets) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows files have no mode bits to give";
#else
  const std::filesystem::path folder = make_temporary_folder();
  const std::string path = (folder / "profile").string();
  std::ofstream(path) << "old\n";
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  const mode_t mask = umask(027);
  const replacement_outcome outcome =
      replace_file(path.c_str(), {write_new, nullptr});
  umask(mask);
  EXPECT_EQ(outcome.status, replacement_status::replaced);
  struct stat status;
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  std::filesystem::remove_all(folder);
#endif
}

}  // namespace

}  // namespace profile2pattern
