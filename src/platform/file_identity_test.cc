// Tests telling an open file from others by the identity the system gives it.
#include "platform/file_identity.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_file.h"

namespace profile2pattern {

namespace {

// A folder holding a file "profile" open for reading, all removed at the
// end of the test.
struct open_profile {
  std::filesystem::path folder = make_temporary_folder();
  FILE* stream = nullptr;

  open_profile() {
    // The unnamed ofstream is destroyed at the end of this statement, which flushes and closes the
    // file before it is opened for reading below.
    std::ofstream(folder / "profile") << "20\n40\n";
    stream = std::fopen(path("profile").c_str(), "r");
  }
  ~open_profile() {
    // The stream is closed before the folder goes, since Windows may refuse to remove a file that
    // is still open.
    if (stream != nullptr) std::fclose(stream);
    std::filesystem::remove_all(folder);
  }
  std::string path(const char* name) const { return (folder / name).string(); }
};

TEST(FileIdentityTest, KnowsTheOpenFileByAnyName) {
  open_profile profile;
  ASSERT_NE(profile.stream, nullptr);
  std::filesystem::create_hard_link(profile.path("profile"),
                                    profile.path("hard link"));
  // The copy has the same bytes but an identity of its own, so a comparison by contents would fail
  // the check on it below.
  std::ofstream(profile.folder / "copy") << "20\n40\n";
  EXPECT_TRUE(names_open_file(profile.path("profile").c_str(), profile.stream));
  EXPECT_TRUE(
      names_open_file(profile.path("hard link").c_str(), profile.stream));
  EXPECT_FALSE(names_open_file(profile.path("copy").c_str(), profile.stream));
  EXPECT_FALSE(names_open_file(profile.path("none").c_str(), profile.stream));
  // The folder exists, so its status is found, and the answer has to come from the identity
  // differing.
  EXPECT_FALSE(
      names_open_file(profile.folder.string().c_str(), profile.stream));
#if defined(_WIN32)
  // Names differ, the file does not: Windows ignores the case of a name.
  EXPECT_TRUE(names_open_file(profile.path("PROFILE").c_str(), profile.stream));
#else
  // The link's target is relative and is looked up from the link's own folder, so it leads to the
  // profile beside it.
  std::filesystem::create_symlink("profile", profile.folder / "link");
  EXPECT_TRUE(names_open_file(profile.path("link").c_str(), profile.stream));
#endif
}

TEST(FileIdentityTest, ADeviceIsNoClash) {
  FILE* device = std::fopen(null_device, "r");
  ASSERT_NE(device, nullptr);
  // Path and stream lead to the same device here, so only the test for a regular file makes the
  // answer false.
  EXPECT_FALSE(names_open_file(null_device, device));
  EXPECT_FALSE(same_open_file(device, device));
  // Emptying a device succeeds without truncating anything.
  EXPECT_TRUE(empty_output(device));
  std::fclose(device);
}

TEST(FileIdentityTest, OpensAnInputOnlyWhenItCanBeReadAgain) {
  open_profile profile;
  FILE* stream = nullptr;
  ASSERT_EQ(open_input(profile.path("profile").c_str(), stream),
            input_open_status::opened);
  EXPECT_EQ(contents_of(stream), "20\n40\n");
  std::fclose(stream);
  EXPECT_EQ(open_input(profile.path("none").c_str(), stream),
            input_open_status::unopenable);
  EXPECT_EQ(open_input(profile.folder.string().c_str(), stream),
            input_open_status::unopenable);
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no FIFOs";
#else
  // Opened without a writer: a blocking open would never return.
  ASSERT_EQ(mkfifo(profile.path("fifo").c_str(), 0644), 0);
  // The non-blocking open succeeds at once, and the verdict then comes from the type of what was
  // opened.
  EXPECT_EQ(open_input(profile.path("fifo").c_str(), stream),
            input_open_status::unrewindable);
#endif
}

TEST(FileIdentityTest, OpensAnOutputWholeUntilItIsEmptied) {
  open_profile profile;
  // The profile is now open twice, for reading and for writing, through separate streams; the
  // second name does not exist yet and is made by the open.
  FILE* first = open_output_unemptied(profile.path("profile").c_str(), true);
  FILE* second = open_output_unemptied(profile.path("new").c_str(), false);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(same_open_file(first, profile.stream));
  EXPECT_FALSE(same_open_file(first, second));
  // Opening for writing left the old contents in place.
  EXPECT_EQ(contents_of(profile.stream), "20\n40\n");
  EXPECT_TRUE(empty_output(first));
  // The truncation made through one stream shows through the other, because both have the same
  // file open.
  EXPECT_EQ(contents_of(profile.stream), "");
  std::fclose(first);
  std::fclose(second);
  // Nothing was ever written to this file, so the open alone must have made it.
  EXPECT_TRUE(std::filesystem::exists(profile.folder / "new"));
  EXPECT_EQ(open_output_unemptied(profile.folder.string().c_str(), true),
            nullptr);
}

TEST(FileIdentityTest, TellsTwoNamesOfOneFileBeforeEitherIsOpened) {
  open_profile profile;
  std::filesystem::create_directory(profile.folder / "sub");
  std::filesystem::create_hard_link(profile.path("profile"),
                                    profile.path("hard link"));
  std::ofstream(profile.folder / "copy") << "20\n40\n";
  const std::string sub = (profile.folder / "sub").string();
  struct names_case {
    std::string first;
    std::string second;
    bool same;
  };
  // When either path exists, both must, and identity decides: profile against new is false because
  // only one is found. When neither exists, last names and folders decide: new and sub/../new
  // share the name "new" and their folders are one, so they match, while sub/new lies in another
  // folder and none/new in a folder that cannot be found. The null device exists but is no regular
  // file, so it does not match even itself.
  const names_case cases[] = {
      {profile.path("profile"), profile.path("hard link"), true},
      {profile.path("profile"), sub + "/../profile", true},
      {profile.path("profile"), profile.path("copy"), false},
      {profile.path("profile"), profile.path("new"), false},
      {profile.path("new"), profile.path("new"), true},
      {profile.path("new"), sub + "/../new", true},
      {profile.path("new"), sub + "/new", false},
      {profile.path("new"), profile.path("other"), false},
      {profile.path("new"), profile.path("none/new"), false},
      {sub, sub, false},  // a folder is no file to clash over
      {null_device, null_device, false},
  };
  for (const names_case& c : cases) {
    EXPECT_EQ(names_same_file(c.first.c_str(), c.second.c_str()), c.same)
        << c.first << " and " << c.second;
    // Each pair is asked in both orders, since the answer must not depend on which path comes
    // first, though name_one tests the type of the first alone.
    EXPECT_EQ(names_same_file(c.second.c_str(), c.first.c_str()), c.same)
        << c.second << " and " << c.first;
  }
}

}  // namespace

}  // namespace profile2pattern
