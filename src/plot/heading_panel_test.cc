// Tests the heading: the key's items side by side, each swatch before its
// words.
#include "plot/heading_panel.h"

#include <gtest/gtest.h>

#include "plot/panel_test_support.h"

namespace profile2pattern {

namespace {

TEST(PutKeyTest, SetsEachItemAfterTheWordsOfTheOneBefore) {
  const std::string svg = bytes_written([](FILE* file) { put_key(file); });
  // 14 characters of 7.2 px after a swatch of 26 px and a gap of 12.
  EXPECT_NE(svg.find("<g transform=\"translate(80 54)\">"), std::string::npos);
  EXPECT_NE(svg.find("<text x=\"106\" y=\"54\">delay, on time</text>"),
            std::string::npos);
  EXPECT_NE(svg.find("<g transform=\"translate(218.8 54)\">"),
            std::string::npos);
}

}  // namespace

}  // namespace profile2pattern
