// Writes JSON to a stream: objects and arrays, escaped strings, numbers in
// their shortest text, and null for a number that is not finite.
#ifndef PROFILE2PATTERN_JSON_JSON_WRITER_H_
#define PROFILE2PATTERN_JSON_JSON_WRITER_H_

#include <cstdint>
#include <cstdio>

namespace profile2pattern {

// Objects and arrays nest at most this deep.
constexpr int json_max_depth = 16;

// A JSON text being written; writes go straight to out, whose errors the
// caller checks.  Values in an object follow their put_key.
struct json_writer {
  FILE* out;
  int depth;
  bool after_key;                   // a key waits for its value
  bool has_values[json_max_depth];  // per level: a comma goes first
};

// Starts a JSON text on out.
json_writer start_json(FILE* out);

// Opens and closes an object or an array, as a value.  Nesting deeper than
// json_max_depth is a programming error: levels past it share the commas
// of the deepest one.
void open_object(json_writer& json);
void close_object(json_writer& json);
void open_array(json_writer& json);
void close_array(json_writer& json);

// Writes the key of the next member of the open object, escaped.
void put_key(json_writer& json, const char* key);

// Write one value each: in an array, or after put_key.
void put_null(json_writer& json);
void put_bool(json_writer& json, bool value);
void put_integer(json_writer& json, int64_t value);
void put_unsigned(json_writer& json, uint64_t value);
// The shortest text that reads back as value; null when it is not finite,
// which JSON cannot hold.
void put_number(json_writer& json, double value);
// value escaped: quotes, backslashes and control characters as escapes,
// bytes that are not UTF-8 as U+FFFD.
void put_string(json_writer& json, const char* value);

// A member: the key, then its value.
inline void put_null(json_writer& json, const char* key) {
  put_key(json, key);
  put_null(json);
}
inline void put_bool(json_writer& json, const char* key, bool value) {
  put_key(json, key);
  put_bool(json, value);
}
inline void put_integer(json_writer& json, const char* key, int64_t value) {
  put_key(json, key);
  put_integer(json, value);
}
inline void put_unsigned(json_writer& json, const char* key, uint64_t value) {
  put_key(json, key);
  put_unsigned(json, value);
}
inline void put_number(json_writer& json, const char* key, double value) {
  put_key(json, key);
  put_number(json, value);
}
inline void put_string(json_writer& json, const char* key, const char* value) {
  put_key(json, key);
  put_string(json, value);
}

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_JSON_JSON_WRITER_H_
