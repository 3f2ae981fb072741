// Tests the SVG writer's numbers, cut labels, escaping and elements.
#include "plot/svg_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/temp_file.h"

namespace profile2pattern {

namespace {

// Between them the cases take both ways through coordinate: 173.66 gives 1736.6 tenths, rounded to
// 1737 and split into 173 and 7, while -2.25 and 0.05 give tenths at a half and go to printf.
// -2.25 is an exact tie, which goes to the even digit. 1e300 is past max_fast_tenths.
TEST(SvgNumberTest, WritesCoordinatesToATenthWithoutATrailingZero) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},        {-0.0, "0"},
      {-0.04, "0"},      {12.0, "12"},
      {173.66, "173.7"}, {-2.25, "-2.2"},
      {0.05, "0.1"},     {1e300, "1000000000000000"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(coordinate(c.value).text, c.text) << c.value;
  }
}

TEST(SvgNumberTest, WritesCoordinatesAsPrintfRoundsThem) {
  // printf's "%.1f", its ".0" and a "-0" left out, over values next to
  // halves and ties (0.25 is one: printf makes it 0.2) and at random.
  const auto printed = [](double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string written = text;
    if (written.size() >= 2 && written.substr(written.size() - 2) == ".0") {
      written.resize(written.size() - 2);
    }
    return written == "-0" ? std::string("0") : written;
  };
  // The last two lie on either side of max_fast_tenths: 1e8 + 0.05 has more than 1e9 tenths,
  // 99999999.95 just fewer but next to a half.
  std::vector<double> values = {0.25,   0.75,       -0.25,      0.05,
                                0.15,   1.45,       -1.45,      2.675,
                                173.65, 1e8 + 0.05, 99999999.95};
  // A fixed seed repeats the same values on each run, so a failure can be reproduced.
  std::mt19937_64 random(17);
  std::uniform_real_distribution<double> spread(-2000.0, 2000.0);
  for (int k = 0; k < 200000; ++k) values.push_back(spread(random));
  // Odd k puts the tenths at or next to a half, where printf must decide; even k puts them at
  // whole tenths, where the ".0" goes.
  for (int k = -20000; k <= 20000; ++k) values.push_back(k * 0.05);
  for (const double value : values) {
    // Stops at the first mismatch, since one rounding mistake could otherwise report thousands.
    ASSERT_EQ(coordinate(value).text, printed(value)) << value;
  }
}

// The sign is not counted as a digit: -1999 has four and is grouped. INT64_MIN gives the longest
// text, 19 digits, 6 spaces and the sign.
TEST(SvgNumberTest, GroupsDigitsInThreesFromFourDigitsOn) {
  const struct {
    int64_t value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1 000"},
      {-1999, "-1 999"},
      {10000, "10 000"},
      {-12345, "-12 345"},
      {20000000, "20 000 000"},
      {INT64_MAX, "9 223 372 036 854 775 807"},
      {INT64_MIN, "-9 223 372 036 854 775 808"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(grouped_text(c.value).text, c.text) << c.value;
  }
  EXPECT_STREQ(integer_text(INT64_MIN).text, "-9223372036854775808");
}

// 100.0 / 20000000 is 5e-6, of decade -6, so it takes 7 decimals, 0.0000050, and loses the zero
// past the third decimal. 1e-30 still shows only zeros at max_fixed_decimals, hence the words.
TEST(SvgNumberTest, WritesSharesWithThreeDecimalsOrTheFewMoreTheyNeed) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0.000"},
      {100.0, "100.000"},
      {2.9258, "2.926"},
      {1.5625, "1.562"},  // rounded as the report rounds it
      {0.0099999998, "0.010"},
      {100.0 / 300000, "0.00033"},
      {100.0 / 20000000, "0.000005"},
      {100.0 / 2147483647, "0.000000047"},
      {1e-30, "less than 0.000000001"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(percent_number(c.value).text, c.text) << c.value;
  }
}

TEST(SvgNumberTest, GroupsWholeTicksAndKeepsTheDecimalsOfOthers) {
  EXPECT_STREQ(tick_text(1500.0, 0).text, "1 500");
  EXPECT_STREQ(tick_text(20000000.0, 0).text, "20 000 000");
  EXPECT_STREQ(tick_text(0.5, 1).text, "0.5");
  // Too large for llround, so it goes to fixed_text and stays ungrouped even without decimals.
  EXPECT_STREQ(tick_text(1e300, 0).text, "1000000000000000");
}

TEST(FormatLabelTest, MarksWhereALabelThatDoesNotFitIsCut) {
  EXPECT_STREQ(format_label("%d %s", 5, "ms").text, "5 ms");
  // The longest text that fits, as the NUL takes the last byte.
  const std::string fitting(label_capacity - 1, 'a');
  EXPECT_EQ(format_label("%s", fitting.c_str()).text, fitting);
  // One character more: the mark and its NUL overwrite the last four bytes, leaving 156 letters
  // before the dots. The string copies the text before the temporary label ends.
  const std::string cut = format_label("%s", (fitting + "b").c_str()).text;
  EXPECT_EQ(cut.size(), label_capacity - 1);
  EXPECT_EQ(cut.substr(cut.size() - 3), "...");
}

// An invalid sequence advances one byte at a time, so three bad bytes give three replacements. The
// count is of characters read, not bytes written: in the last case the two-byte letter and the '<'
// use up the 2.
TEST(PutEscapedTest, EscapesMarkupAndReplacesWhatXmlCannotHold) {
  const struct {
    const char* text;
    size_t count;
    const char* shown;
  } cases[] = {
      {"a<b>&\"c\"'", SIZE_MAX, "a&lt;b&gt;&amp;&quot;c&quot;&apos;"},
      {"\x01\x7f\xff", SIZE_MAX, "&#xFFFD;&#xFFFD;&#xFFFD;"},
      // An overlong '/', a surrogate, U+FFFF; a real two-byte character.
      {"\xc0\xaf", SIZE_MAX, "&#xFFFD;&#xFFFD;"},
      {"\xed\xa0\x80", SIZE_MAX, "&#xFFFD;&#xFFFD;&#xFFFD;"},
      {"\xef\xbf\xbf", SIZE_MAX, "&#xFFFD;&#xFFFD;&#xFFFD;"},
      {"\xc3\xa4x", SIZE_MAX, "\xc3\xa4x"},
      {"\xc3\xa4<bc", 2, "\xc3\xa4&lt;"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        bytes_written([&c](FILE* svg) { put_escaped(svg, c.text, c.count); }),
        c.shown)
        << c.text;
  }
}

TEST(PutEscapedTest, CountsCharactersAsItShowsThem) {
  EXPECT_EQ(character_count(""), 0u);
  // The literal is split because "\xff" followed directly by b would be read as one longer hex
  // escape.
  EXPECT_EQ(character_count("a\xc3\xa4\xff"
                            "b"),
            4u);
  EXPECT_STREQ(after_characters("a\xc3\xa4\xff"
                                "b",
                                3),
               "b");
  // A count past the end stops at the NUL.
  EXPECT_STREQ(after_characters("ab", 5), "");
}

TEST(PutElementTest, WritesElementsWithTheirCoordinatesAndAttributes) {
  EXPECT_EQ(bytes_written([](FILE* svg) {
              put_label(svg, 80, 54.25, " fill=\"#333\"", "a & b");
              put_line(svg, 1, 2.04, 3.96, -0.01, "");
              put_rectangle(svg, 0.5, 1, 20, 10, " fill=\"none\"");
            }),
            "<text x=\"80\" y=\"54.2\" fill=\"#333\">a &amp; b</text>\n"
            "<line x1=\"1\" y1=\"2\" x2=\"4\" y2=\"0\"/>\n"
            "<rect x=\"0.5\" y=\"1\" width=\"20\" height=\"10\" "
            "fill=\"none\"/>\n");
}

}  // namespace

}  // namespace profile2pattern
