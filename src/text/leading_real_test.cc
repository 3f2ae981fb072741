// Tests reading the leading real number of a text, against fixed values and
// against glibc's own atof and strtod.
#include "text/leading_real.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace profile2pattern {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double tiniest = std::numeric_limits<double>::denorm_min();
const double not_a_number = std::nan("");

struct real_case {
  std::string text;
  double value;
  size_t length;  // of what is read, from the start of the text
};

// Equal as strtod's results are: the same bits, but NaNs only by sign (C
// leaves what NAN(chars) puts into a NaN to the library).
::testing::AssertionResult same_real(double expected, double actual) {
  const bool same =
      std::isnan(expected)
          ? std::isnan(actual) && std::signbit(actual) == std::signbit(expected)
          : std::memcmp(&expected, &actual, sizeof expected) == 0;
  if (same) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << std::hexfloat << actual << " where " << expected << " was due";
}

const real_case edge_cases[] = {
    {"3", 3.0, 1},
    {" \t\n\v\f\r+2.5e1x", 25.0, 12},
    {"-0", -0.0, 2},
    {"007.50", 7.5, 6},
    {".5", 0.5, 2},
    {"5.", 5.0, 2},
    {"1e", 1.0, 1},
    {"1E+", 1.0, 1},
    {"1e-2", 0.01, 4},
    {"0.1", 0.1, 3},
    {"9007199254740993", 9007199254740992.0, 16},  // a tie goes to even
    // Nothing valid: 0, and nothing read, not even the white space.
    {"", 0.0, 0},
    {"  ", 0.0, 0},
    {".", 0.0, 0},
    {"-", 0.0, 0},
    {" +", 0.0, 0},
    {"--5", 0.0, 0},
    {"+-5", 0.0, 0},
    {"- 5", 0.0, 0},
    {"e5", 0.0, 0},
    {"x", 0.0, 0},
    {"in", 0.0, 0},
    {"na", 0.0, 0},
    // Hexadecimal constants, and the 0 of a "0x" that none follows.
    {"0x1p-3", 0.125, 6},
    {"0X1P-3", 0.125, 6},
    {"-0x.8", -0.5, 5},
    {"0x1.8p+1", 3.0, 8},
    {"0x1p", 1.0, 3},
    {"0x1e", 30.0, 4},
    {"0x", 0.0, 1},
    {"-0x", -0.0, 2},
    {"0xg", 0.0, 1},
    {"0x.p1", 0.0, 1},
    {"0x-5", 0.0, 1},
    {"0x1.00000000000008p0", 1.0, 20},
    {"0x1.00000000000018p0", 1.0 + DBL_EPSILON * 2, 20},
    // Infinities and NaNs, in any case.
    {"inf", infinity, 3},
    {"-INFINITY", -infinity, 9},
    {"infinit", infinity, 3},
    {"InFiNiTyx", infinity, 8},
    {"nan", not_a_number, 3},
    {"-NaN", -not_a_number, 4},
    {"nan(1_a)", not_a_number, 8},
    {"nan()", not_a_number, 5},
    {"nan(", not_a_number, 3},
    {"nan(a-b)", not_a_number, 3},
    // Past the range, and below it.
    {"1.7976931348623158e308", DBL_MAX, 22},
    {"1.7976931348623159e308", infinity, 22},
    {"-1e400", -infinity, 6},
    {"0.1e310", infinity, 7},
    {"0.00001e312", 1e307, 11},
    {"1e99999999999999999999", infinity, 22},
    {"1" + std::string(400, '0'), infinity, 401},
    {"0x1p1024", infinity, 8},
    {"0x1.fffffffffffffp1023", DBL_MAX, 22},
    {"1e-400", 0.0, 6},
    {"-1e-400", -0.0, 7},
    {"100000e-330", 0.0, 11},
    {"1e-99999999999999999999", 0.0, 23},
    {"0e99999999999999999999", 0.0, 22},
    {"0." + std::string(400, '0') + "1", 0.0, 403},
    {"2.2250738585072014e-308", DBL_MIN, 23},
    {"1e-310", 1e-310, 6},
    {"4e-324", tiniest, 6},
    {"2.4703282292062327e-324", 0.0, 23},  // just below half the tiniest
    {"2.4703282292062328e-324", tiniest, 23},
    {"0x1p-1074", tiniest, 9},
    {"-0x1p-1075", -0.0, 10},  // half the tiniest: a tie goes to even
    {"0x1.0000000000001p-1075", tiniest, 23},
    {"0x1.8p-1074", 2 * tiniest, 11},
};

TEST(LeadingRealTest, ReadsAsStrtodDoes) {
  for (const real_case& c : edge_cases) {
    double value = -12345.0;
    const char* end = read_leading_real(c.text.c_str(), value);
    EXPECT_TRUE(same_real(c.value, value)) << c.text;
    EXPECT_EQ(end - c.text.c_str(), static_cast<ptrdiff_t>(c.length)) << c.text;
  }
}

#if defined(__GLIBC__)
// Texts made to fall near every edge: numbers in both bases with exponents
// near the ends of the range, words, and bytes of any kind around them.
std::string random_text(std::mt19937& random) {
  const auto pick = [&random](const char* from) {
    return from[random() % std::strlen(from)];
  };
  const auto up_to = [&random](int most) {
    return static_cast<int>(random() % static_cast<unsigned>(most + 1));
  };
  std::string text;
  if (random() % 8 == 0) {
    for (int n = up_to(12); n > 0; --n)
      text += pick("0123456789.eEpPxX+-(_) \tinfatyINFATY");
    return text;
  }
  for (int n = up_to(2); n > 0; --n) text += pick(" \t\n\v\f\r");
  if (random() % 2 == 0) text += pick("+-");
  const int shape = up_to(9);
  if (shape == 0) {
    static const char* const words[] = {
        "inf", "infinity", "nan", "infin", "InFiNiTy", "NAN", "nAn(", "nan()"};
    text += words[random() % std::size(words)];
    if (text.back() == '(') {
      for (int n = up_to(4); n > 0; --n) text += pick("09azAZ_-.)");
      if (random() % 2 == 0) text += ')';
    }
    return text;
  }
  const bool hex = shape <= 3;
  if (hex) text += random() % 2 == 0 ? "0x" : "0X";
  const char* const digit_set = hex ? "0123456789abcdefABCDEF" : "0123456789";
  const auto add_digits = [&](int most) {
    const int zeros = random() % 3 == 0 ? up_to(30) : 0;
    text.append(static_cast<size_t>(zeros), '0');
    for (int n = up_to(most); n > 0; --n) text += pick(digit_set);
  };
  add_digits(random() % 4 == 0 ? 40 : 8);
  if (random() % 2 == 0) {
    text += '.';
    add_digits(random() % 4 == 0 ? 40 : 8);
  }
  if (random() % 4 != 0) {
    text += hex ? pick("pP") : pick("eE");
    if (random() % 2 == 0) text += pick("+-");
    // Exponents near where numbers overflow or stop being normal.
    const int edge = hex ? (random() % 2 == 0 ? 1024 : 1074)
                         : (random() % 2 == 0 ? 308 : 324);
    const int exponent =
        random() % 4 == 0 ? up_to(99999) : edge - 40 + up_to(80);
    text += std::to_string(exponent);
  }
  for (int n = up_to(2); n > 0; --n) text += pick("0123456789.eEpPxX+- a");
  return text;
}

#endif

TEST(LeadingRealTest, ReadsAsGlibcDoes) {
#if defined(__GLIBC__)
  std::vector<std::string> texts;
  for (const real_case& c : edge_cases) texts.push_back(c.text);
  std::mt19937 random(20261222);
  for (int n = 0; n < 300000; ++n) texts.push_back(random_text(random));
  for (const std::string& text : texts) {
    double value = -12345.0;
    const char* end = read_leading_real(text.c_str(), value);
    char* glibc_end = nullptr;
    std::strtod(text.c_str(), &glibc_end);
    ASSERT_TRUE(same_real(std::atof(text.c_str()), value)) << text;
    ASSERT_EQ(end, glibc_end) << text;
  }
#else
  GTEST_SKIP() << "glibc's atof is the reference, and this is not glibc";
#endif
}

}  // namespace

}  // namespace profile2pattern
