// What profile2rtp's process tests share: the two tools they run, a folder
// of their own per test, and profiles as text.
#ifndef PROFILE2PATTERN_TOOLS_PROFILE2RTP_REPLAY_TEST_SUPPORT_H_
#define PROFILE2PATTERN_TOOLS_PROFILE2RTP_REPLAY_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/process_runner.h"
#include "support/temp_file.h"

namespace profile2pattern {

inline const program replay_tool = {
    PROFILE2RTP_TOOL, "profile2rtp", {PROFILE2RTP_TOOL_EMULATOR}};
inline const program capture_tool = {
    RTP2PROFILE_TOOL, "rtp2profile", {RTP2PROFILE_TOOL_EMULATOR}};
constexpr int64_t start_ns = 1700000000000000000;
constexpr int64_t ns_per_ms = 1000000;
// The LINKTYPE of raw IP in a file, where DLT_RAW may differ.
constexpr int linktype_raw = 101;

// The first count lines (0: all) as a profile's text, base_delay added to
// every delay: as the round trip gives back the profile played.
inline std::string profile_text(const std::vector<int>& lines,
                                int base_delay = 0, size_t count = 0) {
  std::string text;
  const size_t end = count == 0 ? lines.size() : count;
  for (size_t k = 0; k < end; ++k) {
    const int line = lines[k];
    text += std::to_string(line < 0 ? line : line + base_delay) + "\n";
  }
  return text;
}

// A test in a folder of its own, which both tools run in.
class replay_test : public testing::Test {
 protected:
  void SetUp() override { folder_ = make_temporary_folder(); }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string path(const std::string& name) {
    return (folder_ / name).string();
  }
  void put(const std::string& name, const std::string& text) {
    std::ofstream(folder_ / name, std::ios::binary) << text;
  }
  process_result replay(const std::vector<std::string>& args) {
    return run_program(replay_tool, {args, folder_});
  }
  process_result extract(const std::vector<std::string>& args) {
    return run_program(capture_tool, {args, folder_});
  }
  std::string file(const std::string& name) {
    return file_bytes(folder_ / name).value_or("(missing)");
  }

  std::filesystem::path folder_;
};

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_TOOLS_PROFILE2RTP_REPLAY_TEST_SUPPORT_H_
