// Tests how warnings show the text of an entry.
#include "text/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace profile2pattern {

namespace {

TEST(ShownTextTest, QuotesEscapesAndCuts) {
  struct shown_case {
    std::string text;
    const char* shown;
  };
  const shown_case cases[] = {
      {"# delay_ms\n", "\"# delay_ms\""},
      {"20.5\r\n", "\"20.5\""},
      {"\n", "\"\""},
      {"NA", "\"NA\""},
      {"\xef\xbb\xbf"
       "20\n",
       "\"\\xef\\xbb\\xbf20\""},
      {std::string("2\0"
                   "0\n",
                   4),
       "\"2\\x000\""},
      {"say \"lost\"\\\t\n", "\"say \\\"lost\\\"\\\\\\x09\""},
      {std::string(61, '7'), "\"7777777777777777777777777777777777777777\"..."},
  };
  for (const shown_case& c : cases) {
    EXPECT_EQ(shown_text(c.text.data(), c.text.size()), c.shown) << c.text;
  }
}

}  // namespace

}  // namespace profile2pattern
