// The tools' own lines on standard error, with the name in front.
#include "cli/tool_output.h"

#include <gtest/gtest.h>

#include "support/temp_file.h"

namespace profile2pattern {
namespace {

// Compares the exact bytes the two print functions write to the stream that bytes_written hands
// them, prefix and line feed included. Both calls share one stream, so their order is checked as
// well.
TEST(ToolOutputTest, PutsTheToolsNameInFrontOfEachLine) {
  EXPECT_EQ(bytes_written([](FILE* out) {
              print_tool_message(out, "rtp2profile",
                                 "unable to open x.pcap: No such file");
              print_tool_warning(out, "rtp2profile", "stream 2 restarts");
            }),
            "rtp2profile: unable to open x.pcap: No such file\n"
            "rtp2profile: warning: stream 2 restarts\n");
}

TEST(ToolOutputTest, PrintsALongMessageWhole) {
  // Comparing the whole line with a path of 4000 characters would show a cut at any shorter
  // length.
  const std::string path(4000, 'p');
  EXPECT_EQ(bytes_written([&path](FILE* out) {
              print_tool_message(out, "rtp2profile", "unable to open " + path);
            }),
            "rtp2profile: unable to open " + path + "\n");
}

}  // namespace
}  // namespace profile2pattern
