// Tests holding a profile read once: in memory up to the limit, in a
// scratch file past it, the same bytes either way.
#include "conversion/held_profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_file.h"

namespace profile2pattern {

namespace {

TEST(HeldProfileTest, HoldsInMemoryUpToTheLimitAndInAScratchFilePastIt) {
  const std::filesystem::path folder = make_temporary_folder();
  const struct {
    const char* name;
    size_t size;
    bool in_memory;
  } cases[] = {
      {"nothing", 0, true},
      {"a short profile", 12, true},
      {"exactly the limit", held_memory_limit, true},
      {"one byte past the limit", held_memory_limit + 1, false},
      {"three times the limit", 3 * held_memory_limit + 7, false},
  };
  for (const auto& c : cases) {
    std::string bytes;
    for (size_t k = 0; k < c.size; ++k) bytes += "0123456789\n"[k % 11];
    FILE* stream = file_holding(bytes);
    std::vector<char> memory;
    owned_file scratch;
    int system_error = 0;
    EXPECT_EQ(
        hold_profile(stream, folder.string(), memory, scratch, system_error),
        hold_status::held)
        << c.name;
    std::fclose(stream);
    EXPECT_EQ(scratch == nullptr, c.in_memory) << c.name;
    const std::string held = scratch == nullptr
                                 ? std::string(memory.begin(), memory.end())
                                 : contents_of(scratch.get());
    EXPECT_EQ(held, bytes) << c.name;
    if (scratch != nullptr) {
      EXPECT_TRUE(memory.empty()) << c.name;
    }
    scratch.reset();
    // The scratch file has no name in the folder.
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << c.name;
  }
  std::filesystem::remove_all(folder);
}

TEST(HeldProfileTest, SaysWhyNoScratchFileCouldBeMade) {
  FILE* stream = file_holding(std::string(held_memory_limit + 1, '7'));
  std::vector<char> memory;
  owned_file scratch;
  int system_error = 0;
  EXPECT_EQ(
      hold_profile(stream, "no/such/folder", memory, scratch, system_error),
      hold_status::scratch_failed);
  EXPECT_NE(system_error, 0);
  EXPECT_EQ(scratch, nullptr);
  std::fclose(stream);
}

}  // namespace

}  // namespace profile2pattern
