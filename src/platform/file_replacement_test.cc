// Tests writing outputs: a new file holds the new bytes or the old ones,
// never a mix, under the name it was given, with the old file's mode and
// nothing left beside it; anything else is written in place.
#include "platform/file_replacement.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_file.h"

namespace profile2pattern {

namespace {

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

// Opens path, writes text (then fails as a full disk would, without an
// errno, unless written) and commits it; the first failure's outcome.
replacement_outcome write_through(const std::string& path, const char* text,
                                  bool written = true) {
  pending_replacement file;
  replacement_outcome outcome = file.open(path.c_str());
  if (outcome.status != replacement_status::replaced) return outcome;
  std::fputs(text, file.stream());
  errno = 0;
  outcome = file.finish(written);
  if (outcome.status != replacement_status::replaced) return outcome;
  return file.commit();
}

struct replacement_case {
  const char* name;
  const char* target;  // "profile", the folder "sub", or in no folder
  const char* old;     // what "profile" holds before, or null for no file
  bool written;
  replacement_status status;
  int reason;         // the errno whose words are the reason; 0: none
  const char* after;  // what "profile" holds after, or "(none)"
};

TEST(FileReplacementTest, LeavesTheNewFileWholeOrTheOldOneUntouched) {
  const replacement_case cases[] = {
      {"an existing file is replaced whole", "profile", "old and longer\r\n",
       true, replacement_status::replaced, 0, "20\n40\n"},
      {"a new file is made", "profile", nullptr, true,
       replacement_status::replaced, 0, "20\n40\n"},
      {"a failed write leaves the old file", "profile", "old\n", false,
       replacement_status::write_failed, EIO, "old\n"},
      {"a failed write makes no file", "profile", nullptr, false,
       replacement_status::write_failed, EIO, "(none)"},
      {"a folder is refused", "sub", "old\n", true,
       replacement_status::open_failed, EISDIR, "old\n"},
      {"a missing folder is refused", "none/profile", "old\n", true,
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
        write_through((folder / c.target).string(), "20\n40\n", c.written);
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
  EXPECT_EQ(write_through(path, "20\n40\n").status,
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

TEST(FileReplacementTest, WaitsUnderATemporaryNameUntilCommitted) {
  const std::filesystem::path folder = make_temporary_folder();
  const std::string path = (folder / "profile").string();
  std::ofstream(path, std::ios::binary) << "old\n";
  pending_replacement kept;
  ASSERT_EQ(kept.open(path.c_str()).status, replacement_status::replaced);
  std::fputs("20\n", kept.stream());
  ASSERT_EQ(kept.finish(true).status, replacement_status::replaced);
  EXPECT_EQ(kept.stream(), nullptr);
  ASSERT_EQ(kept.set_aside().status, replacement_status::replaced);
  // Set aside, the new file has a name of its own beside the old one.
  std::vector<std::string> names = names_in(folder);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(is_replacement_name(names[0].c_str())) << names[0];
  EXPECT_EQ(bytes_of(path), "old\n");
  pending_replacement moved = std::move(kept);
  EXPECT_EQ(moved.commit().status, replacement_status::replaced);
  EXPECT_EQ(bytes_of(path), "20\n");
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"profile"});
  // Abandoned, or ended before its commit, it leaves nothing.
  {
    pending_replacement dropped;
    ASSERT_EQ(dropped.open(path.c_str()).status, replacement_status::replaced);
    std::fputs("30\n", dropped.stream());
    ASSERT_EQ(dropped.finish(true).status, replacement_status::replaced);
    ASSERT_EQ(dropped.set_aside().status, replacement_status::replaced);
  }
  EXPECT_EQ(bytes_of(path), "20\n");
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"profile"});
  // Nothing open has nothing to finish.
  EXPECT_EQ(pending_replacement().finish(true).reason, std::strerror(EBADF));
  std::filesystem::remove_all(folder);
}

TEST(FileReplacementTest, NamesNothingButItsOwnPattern) {
  EXPECT_TRUE(is_replacement_name(".profile2pattern-aZ09xy"));
  for (const char* other :
       {".profile2pattern-aZ09x", ".profile2pattern-aZ09xyz",
        ".profile2pattern-aZ0.xy", "profile2pattern-aZ09xy", "p.txt.aZ09xy",
        ".profile2pattern-"}) {
    EXPECT_FALSE(is_replacement_name(other)) << other;
  }
}

#if !defined(_WIN32)
// Sets path's times to days before now.
void age(const std::filesystem::path& path, int days) {
  const timeval when = {time(nullptr) - days * 24 * 60 * 60, 0};
  const timeval times[2] = {when, when};
  ASSERT_EQ(utimes(path.c_str(), times), 0);
}

TEST(FileReplacementTest, KeepsTheModeOfTheFileItReplaces) {
  const std::filesystem::path folder = make_temporary_folder();
  const std::string path = (folder / "profile").string();
  const std::string other_name = (folder / "other").string();
  std::ofstream(path) << "old\n";
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  ASSERT_EQ(link(path.c_str(), other_name.c_str()), 0);
  const mode_t mask = umask(027);
  const replacement_outcome replaced = write_through(path, "20\n");
  const replacement_outcome made =
      write_through((folder / "new").string(), "20\n");
  umask(mask);
  EXPECT_EQ(replaced.status, replacement_status::replaced);
  EXPECT_EQ(made.status, replacement_status::replaced);
  struct stat status;
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(status.st_nlink, 1u);
  ASSERT_EQ(stat((folder / "new").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  // The other name of the old file keeps it: the new file is another one.
  EXPECT_EQ(bytes_of(other_name), "old\n");
  std::filesystem::remove_all(folder);
}

TEST(FileReplacementTest, ReplacesTheFileALinkNamesAndKeepsTheLink) {
  const std::filesystem::path folder = make_temporary_folder();
  std::filesystem::create_directory(folder / "real");
  std::ofstream(folder / "real" / "profile") << "old\n";
  std::filesystem::create_symlink("real/profile", folder / "link");
  std::filesystem::create_symlink("link", folder / "link_to_link");
  std::filesystem::create_symlink("real/later", folder / "dangling");
  std::filesystem::create_symlink("loop", folder / "loop");
  EXPECT_EQ(write_through((folder / "link_to_link").string(), "20\n").status,
            replacement_status::replaced);
  EXPECT_EQ(write_through((folder / "dangling").string(), "30\n").status,
            replacement_status::replaced);
  const replacement_outcome loop =
      write_through((folder / "loop").string(), "40\n");
  EXPECT_EQ(loop.status, replacement_status::open_failed);
  EXPECT_EQ(loop.reason, std::strerror(ELOOP));
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "link"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "link_to_link"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "dangling"));
  EXPECT_EQ(bytes_of(folder / "real" / "profile"), "20\n");
  EXPECT_EQ(bytes_of(folder / "real" / "later"), "30\n");
  EXPECT_EQ(names_in(folder / "real"),
            (std::vector<std::string>{"later", "profile"}));
  std::filesystem::remove_all(folder);
}

TEST(FileReplacementTest, WritesADeviceAndAFifoInPlace) {
  const std::filesystem::path folder = make_temporary_folder();
  const std::string fifo = (folder / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string read;
  std::thread reader([&fifo, &read] { read = bytes_of(fifo); });
  EXPECT_EQ(write_through(fifo, "20\n40\n").status,
            replacement_status::replaced);
  reader.join();
  EXPECT_EQ(read, "20\n40\n");
  EXPECT_EQ(write_through("/dev/null", "20\n").status,
            replacement_status::replaced);
  const replacement_outcome full = write_through("/dev/full", "20\n");
  EXPECT_EQ(full.status, replacement_status::write_failed);
  EXPECT_EQ(full.reason, std::strerror(ENOSPC));
  struct stat status;
  ASSERT_EQ(lstat(fifo.c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"fifo"});
  std::filesystem::remove_all(folder);
}

TEST(FileReplacementTest, TakesANameOfTheLongestLength) {
  const std::filesystem::path folder = make_temporary_folder();
  const std::string longest(255, 'p');
  EXPECT_EQ(write_through((folder / longest).string(), "20\n").status,
            replacement_status::replaced);
  EXPECT_EQ(bytes_of(folder / longest), "20\n");
  const replacement_outcome too_long =
      write_through((folder / (longest + "p")).string(), "20\n");
  EXPECT_EQ(too_long.status, replacement_status::open_failed);
  EXPECT_EQ(too_long.reason, std::strerror(ENAMETOOLONG));
  EXPECT_EQ(names_in(folder), std::vector<std::string>{longest});
  std::filesystem::remove_all(folder);
}

TEST(FileReplacementTest, RemovesItsOwnLeftoversOlderThanADayAlone) {
  const std::filesystem::path folder = make_temporary_folder();
  const std::vector<std::string> kept = {
      ".profile2pattern-fresh1", ".profile2pattern-toolong1",
      "profile2pattern-older1", ".profile2pattern-folder"};
  for (const char* name :
       {".profile2pattern-older1", ".profile2pattern-fresh1",
        ".profile2pattern-toolong1", "profile2pattern-older1"}) {
    std::ofstream(folder / name) << "left\n";
  }
  std::filesystem::create_directory(folder / ".profile2pattern-folder");
  for (const char* name :
       {".profile2pattern-older1", ".profile2pattern-toolong1",
        "profile2pattern-older1", ".profile2pattern-folder"}) {
    age(folder / name, 2);
  }
  // Neither opening a file with its leftovers kept nor writing in place
  // elsewhere touches them.
  pending_replacement file;
  ASSERT_EQ(file.open((folder / "p").string().c_str(), leftovers::keep).status,
            replacement_status::replaced);
  file.abandon();
  EXPECT_EQ(names_in(folder).size(), 5u);
  EXPECT_EQ(write_through((folder / "p").string(), "20\n").status,
            replacement_status::replaced);
  std::vector<std::string> expected = kept;
  expected.push_back("p");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(folder), expected);
  std::filesystem::remove_all(folder);
}

TEST(FileReplacementTest, ReadiesAFolderOnlyWhereFilesCanBeMade) {
  const std::filesystem::path folder = make_temporary_folder();
  std::string reason;
  std::ofstream(folder / ".profile2pattern-older1") << "left\n";
  age(folder / ".profile2pattern-older1", 2);
  EXPECT_TRUE(ready_output_folder(folder.string(), reason));
  EXPECT_TRUE(names_in(folder).empty());
  EXPECT_FALSE(ready_output_folder((folder / "none").string(), reason));
  EXPECT_EQ(reason, std::strerror(ENOENT));
  // Root writes into any folder.
  if (geteuid() != 0) {
    ASSERT_EQ(chmod(folder.c_str(), 0500), 0);
    EXPECT_FALSE(ready_output_folder(folder.string(), reason));
    EXPECT_EQ(reason, std::strerror(EACCES));
    const replacement_outcome refused =
        write_through((folder / "p").string(), "20\n");
    EXPECT_EQ(refused.status, replacement_status::open_failed);
    EXPECT_EQ(refused.reason, std::strerror(EACCES));
    chmod(folder.c_str(), 0700);
  }
  EXPECT_TRUE(names_in(folder).empty());
  std::filesystem::remove_all(folder);
}
#endif

}  // namespace

}  // namespace profile2pattern
