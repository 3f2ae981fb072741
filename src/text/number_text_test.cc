// Tests writing numbers as text: the shortest text that reads back, fixed
// and significant digits, whatever the locale.
#include "text/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

namespace profile2pattern {

namespace {

// Checks number formatting against two references: std::to_chars for the shortest form, and tables
// of literals for fixed, significant and rounded digits and for UTF-8 lengths. The two shortest
// helpers give strings, so that texts are compared and not values. One test changes the
// process-wide numeric locale, and puts C back before it asserts.
std::string shortest(double value) { return shortest_text(value).text; }

// The C++ library's shortest form, which reads back exactly.
std::string library_shortest(double value) {
  // The shortest form of a double takes at most 24 characters, so the conversion cannot run out of
  // room.
  char text[64];
  const std::to_chars_result end =
      std::to_chars(text, text + sizeof text, value);
  // to_chars writes no NUL, so the end it returns sets the length.
  return std::string(text, end.ptr);
}

TEST(ShortestTextTest, IsTheShortestTextThatReadsBack) {
  const double values[] = {0.0,
                           -0.0,
                           10.0,
                           100.0,
                           2.88,
                           1.4,
                           57.77777777777778,
                           100.0 / 3,
                           static_cast<double>(0.7f),
                           100.0 / 2147483647,
                           1e-5,
                           1.5e-5,
                           123456789012345678.0,
                           1e20,
                           1e21,
                           DBL_MAX,
                           DBL_MIN,
                           5e-324,
                           -2.5};
  for (double value : values) {
    EXPECT_EQ(shortest(value), library_shortest(value)) << value;
  }
}

TEST(ShortestTextTest, AgreesWithTheLibraryOnRandomRatesAndBits) {
  // The fixed seed repeats the same cases on each run with one standard library;
  // uniform_int_distribution may draw others from it in another library.
  std::mt19937_64 random(2026);
  for (int k = 0; k < 100000; ++k) {
    // Rates as a run computes them, and doubles of any bits.
    const auto processed =
        std::uniform_int_distribution<int32_t>(1, INT32_MAX)(random);
    const auto count =
        std::uniform_int_distribution<int32_t>(0, processed)(random);
    // count is at most processed, so the rate lies from 0 to 100. The product with 100.0 is a
    // double; in int32_t it could overflow.
    const double rate = count * 100.0 / processed;
    ASSERT_EQ(shortest(rate), library_shortest(rate)) << rate;
    double any;
    const uint64_t bits = random();
    std::memcpy(&any, &bits, sizeof any);
    // About 1 in 2048 bit patterns is an infinity or a NaN, which shortest_text does not take.
    if (!std::isfinite(any)) continue;
    ASSERT_EQ(shortest(any), library_shortest(any)) << any;
  }
}

TEST(NumberTextTest, FixedAndSignificantDigits) {
  struct digits_case {
    double value;
    int digits;
    const char* fixed;
    const char* significant;
  };
  // digits counts decimals for fixed_text but significant digits for significant_text, where the 0
  // of 1999.0 is raised to 1 and gives 2e+03. -1.25 is exact in binary, so its tie goes to the
  // even -1.2. 1e20 is held to 1e15.
  const digits_case cases[] = {
      {2.5, 3, "2.500", "2.5"},
      {1999.0, 0, "1999", "2e+03"},
      {0.0005, 3, "0.001", "0.0005"},
      {-1.25, 1, "-1.2", "-1"},
      {1e20, 2, "1000000000000000.00", "1e+15"},
      {NAN, 2, "0.00", "0"},
  };
  for (const digits_case& c : cases) {
    EXPECT_STREQ(fixed_text(c.value, c.digits).text, c.fixed) << c.value;
    EXPECT_STREQ(significant_text(c.value, c.digits < 1 ? 1 : c.digits).text,
                 c.significant)
        << c.value;
  }
}

TEST(NumberTextTest, SsrcsInEightHexadecimalDigits) {
  EXPECT_EQ(ssrc_text(0), "0x00000000");
  EXPECT_EQ(ssrc_text(0x0badcafe), "0x0badcafe");
  EXPECT_EQ(ssrc_text(0xffffffff), "0xffffffff");
}

TEST(NumberTextTest, APointInEveryLocale) {
  // A locale that writes a comma, where the system has one.
  const char* const commas[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE"};
  const char* chosen = nullptr;
  for (const char* name : commas) {
    // setlocale returns null and changes nothing when the system lacks the name, so the first
    // success is the locale in force below.
    if (std::setlocale(LC_NUMERIC, name) != nullptr) {
      chosen = name;
      break;
    }
  }
  if (chosen == nullptr) GTEST_SKIP() << "no locale with a decimal comma";
  // The texts are made under the comma locale and kept as strings, so that the checks can wait
  // until C is back.
  const std::string shortest_two = shortest_text(2.88).text;
  const std::string fixed_two = fixed_text(2.5, 2).text;
  const std::string significant_two = significant_text(0.25, 2).text;
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(shortest_two, "2.88");
  EXPECT_EQ(fixed_two, "2.50");
  EXPECT_EQ(significant_two, "0.25");
}

TEST(NumberTextTest, VisibleCharactersOfUtf8) {
  struct character_case {
    const char* text;
    size_t length;
  };
  // The lone c3 is a lead byte followed by the NUL; c0 af is an overlong slash, ef bf be is U+FFFE
  // and ed a0 80 is a surrogate.
  const character_case cases[] = {
      {"a", 1},
      {"\xc3\xa9", 2},
      {"\xe2\x82\xac", 3},
      {"\xf0\x9f\x98\x80", 4},
      {"\x1f", 0},
      {"\x7f", 0},
      {"\xc3", 0},
      {"\xc0\xaf", 0},
      {"\xef\xbf\xbe", 0},
      {"\xed\xa0\x80", 0},
      {"", 0},
  };
  for (const character_case& c : cases) {
    EXPECT_EQ(visible_character_length(
                  reinterpret_cast<const unsigned char*>(c.text)),
              c.length)
        << c.text;
  }
}

TEST(RoundedToDigitsTest, KeepsTheDigitsAskedForExactly) {
  struct digits_case {
    double value;
    int digits;
    double expected;
  };
  // The first two values differ only in their last places and meet at 12 digits. A request for 40
  // digits is held to 17, which gives the value back unchanged.
  const digits_case cases[] = {
      {2.6915231699873026, 12, 2.69152316999},
      {2.691523169987299, 12, 2.69152316999},
      {80.70198731212345, 12, 80.7019873121},
      {-0.000123456789012345, 3, -0.000123},
      {1234567.0, 2, 1200000.0},
      {0.5, 1, 0.5},
      {0.25, 1, 0.2},  // the nearest, ties to even
      {1e-300, 12, 1e-300},
      {0.0, 12, 0.0},
      {2.6915231699873026, 40, 2.6915231699873026},
  };
  for (const digits_case& c : cases) {
    // Exact equality holds because the rounded decimal text is read back to the nearest double, as
    // the literal is.
    EXPECT_EQ(rounded_to_digits(c.value, c.digits), c.expected) << c.value;
  }
  EXPECT_TRUE(std::isinf(rounded_to_digits(HUGE_VAL, 12)));
  EXPECT_TRUE(std::isnan(rounded_to_digits(NAN, 12)));
}

}  // namespace

}  // namespace profile2pattern
