// Tests reading the leading integer of a text.
#include "text/leading_integer.h"

#include <gtest/gtest.h>

#include <string>

namespace profile2pattern {

namespace {

// Runs both forms of read_leading_integer: a table pairs each NUL-terminated text with the value
// and the result due, and a second test passes an explicit end. A text without a number is due 0
// and true, so false is left to numbers outside 32 bits.
struct number_case {
  std::string text;
  int32_t value;
  bool fits;
};

TEST(LeadingIntegerTest, ReadsAsAtoiWouldButNeverWraps) {
  const number_case cases[] = {
      {"35 ms", 35, true},
      {"  -1", -1, true},
      {"+7", 7, true},
      {"\t\v\f\r\n 12", 12, true},
      {"", 0, true},
      {"ms", 0, true},
      {"-", 0, true},
      {"+-3", 0, true},
      {"- 3", 0, true},
      {"0x1f", 0, true},
      {"007", 7, true},
      {"12abc34", 12, true},
      {"2147483647", INT32_MAX, true},
      {"-2147483648", INT32_MIN, true},
      {"2147483648", INT32_MAX, false},
      {"-2147483649", INT32_MIN, false},
      {"4294967297", INT32_MAX, false},
      {"-4294967297", INT32_MIN, false},
      {"00000000000000000000000000042", 42, true},
      {std::string(300, '9'), INT32_MAX, false},
      {"-" + std::string(300, '9'), INT32_MIN, false},
  };
  for (const number_case& c : cases) {
    // No row is due this, so a call that leaves value unset fails even where 0 is due.
    int32_t value = -12345;
    EXPECT_EQ(read_leading_integer(c.text.c_str(), value), c.fits) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(LeadingIntegerTest, StopsAtTheEndOfTheRange) {
  const char text[] = "1234";
  int32_t value = 0;
  // The digits go on past the end given, so 12 instead of 1234 shows that the end stops the
  // reading.
  EXPECT_TRUE(read_leading_integer(text, text + 2, value));
  EXPECT_EQ(value, 12);
  EXPECT_TRUE(read_leading_integer(text, text, value));
  EXPECT_EQ(value, 0);
}

}  // namespace

}  // namespace profile2pattern
