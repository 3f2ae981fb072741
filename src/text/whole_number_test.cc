// Whole numbers as options give them: in range or refused, never half read.
#include "text/whole_number.h"

#include <gtest/gtest.h>

namespace profile2pattern {
namespace {

// Runs read_whole_number over a table of texts in both bases, then at the ends of a narrow range
// and of the full 64-bit range. The table also checks that a refused text leaves the caller's
// value alone.
struct number_case {
  const char* text;
  number_base base;
  bool read;
  // Refused rows leave this out; it is then 0 and is not compared.
  uint64_t value;  // when read
};

TEST(ReadWholeNumberTest, ReadsTheWholeTextOrNothing) {
  constexpr auto decimal = number_base::decimal;
  constexpr auto hex = number_base::decimal_or_hex;
  const number_case cases[] = {
      {"0", decimal, true, 0},
      {"5004", decimal, true, 5004},
      {"0065535", decimal, true, 65535},
      {"65536", decimal, false},
      {"", decimal, false},
      {"-1", decimal, false},
      {"+1", decimal, false},
      {" 1", decimal, false},
      {"1 ", decimal, false},
      {"12ms", decimal, false},
      {"0x10", decimal, false},
      {"0x10", hex, true, 16},
      {"0XfF", hex, true, 255},
      {"0x", hex, false},
      {"0x-1", hex, false},
      {"0x+1", hex, false},
      {"ff", hex, false},
      {"99999999999999999999999", decimal, false},
  };
  for (const number_case& c : cases) {
    // No row expects 77, so a refused text that still writes its value is noticed.
    uint64_t value = 77;
    EXPECT_EQ(read_whole_number(c.text, 0, 65535, c.base, value), c.read)
        << c.text;
    EXPECT_EQ(value, c.read ? c.value : 77) << c.text;
  }
}

TEST(ReadWholeNumberTest, RefusesWhatIsBelowTheLowestOrAboveTheHighest) {
  uint64_t value = 0;
  // Both limits belong to the range: 1 and 10 are read, 0 and 11 are not.
  EXPECT_FALSE(read_whole_number("0", 1, 10, number_base::decimal, value));
  EXPECT_TRUE(read_whole_number("1", 1, 10, number_base::decimal, value));
  EXPECT_TRUE(read_whole_number("10", 1, 10, number_base::decimal, value));
  EXPECT_FALSE(read_whole_number("11", 1, 10, number_base::decimal, value));
  EXPECT_TRUE(read_whole_number("0xffffffffffffffff", 0, UINT64_MAX,
                                number_base::decimal_or_hex, value));
  EXPECT_EQ(value, UINT64_MAX);
  // This is 2 to the 64th. from_chars reports it as out of range; wrapped to 0 it would pass the
  // limits.
  EXPECT_FALSE(read_whole_number("0x10000000000000000", 0, UINT64_MAX,
                                 number_base::decimal_or_hex, value));
}

}  // namespace
}  // namespace profile2pattern
