// Tests the JSON writer: commas at every depth, escaping, and numbers.
#include "json/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/temp_file.h"

namespace profile2pattern {

namespace {

// Each call gets a fresh writer at depth 0 with no key pending, so no comma state carries over
// between cases.
template <typename write_type>
std::string json_of(write_type write) {
  return bytes_written([&write](FILE* out) {
    json_writer json = start_json(out);
    write(json);
  });
}

TEST(JsonWriterTest, SeparatesMembersAndElementsAtEveryDepth) {
  EXPECT_EQ(json_of([](json_writer& json) {
              open_object(json);
              put_integer(json, "a", -1);
              put_key(json, "b");
              open_array(json);
              // The largest 64-bit unsigned value, which would come out as -1 if it passed through
              // the signed path.
              put_unsigned(json, 18446744073709551615u);
              // The array's level already holds a value, so the comma goes before the brace.
              // Opening clears the flag of the level inside, and closing returns to the array's
              // flag, still set, so the next bracket gets its comma too.
              open_object(json);
              close_object(json);
              open_array(json);
              close_array(json);
              put_bool(json, false);
              close_array(json);
              put_null(json, "c");
              // The pending key makes the brace follow the colon without a comma.
              put_key(json, "d");
              open_object(json);
              put_bool(json, "e", true);
              close_object(json);
              close_object(json);
            }),
            "{\"a\":-1,\"b\":[18446744073709551615,{},[],false],\"c\":null,"
            "\"d\":{\"e\":true}}");
}

TEST(JsonWriterTest, EscapesWhatAStringCannotHoldAsItIs) {
  struct string_case {
    const char* value;
    const char* written;
  };
  const string_case cases[] = {
      {"plain", "\"plain\""},
      {"a \"b\" \\c", "\"a \\\"b\\\" \\\\c\""},
      {"tab\tline\n\x01\x7f", "\"tab\\u0009line\\u000a\\u0001\\u007f\""},
      {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},
      // Bytes that start no character, and a character JSON holds but a
      // reader cannot see.
      {"\xff\xc3 \xef\xbf\xbf", "\"\\ufffd\\ufffd \\ufffd\\ufffd\\ufffd\""},
      {"", "\"\""},
  };
  for (const string_case& c : cases) {
    EXPECT_EQ(json_of([&](json_writer& json) { put_string(json, c.value); }),
              c.written)
        << c.value;
  }
  // Keys take the same escaping as values.
  EXPECT_EQ(json_of([](json_writer& json) {
              open_object(json);
              put_string(json, "k\"ey", "v");
              close_object(json);
            }),
            "{\"k\\\"ey\":\"v\"}");
}

TEST(JsonWriterTest, NumbersInTheirShortestTextAndNullWhenNotFinite) {
  EXPECT_EQ(json_of([](json_writer& json) {
              open_array(json);
              put_number(json, 2.88);
              // Needs all 17 significant digits to read back as the same double.
              put_number(json, 100.0 / 3);
              put_number(json, 1e-7);
              // Handed to put_null before any comma is written, so the separator appears once.
              put_number(json, NAN);
              put_number(json, -HUGE_VAL);
              put_number(json, 0.0);
              close_array(json);
            }),
            "[2.88,33.333333333333336,1e-07,null,null,0]");
}

}  // namespace

}  // namespace profile2pattern
