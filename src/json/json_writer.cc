// Writes JSON to a stream: objects and arrays, escaped strings, numbers in
// their shortest text, and null for a number that is not finite.
#include "json/json_writer.h"

#include <cinttypes>
#include <cmath>

#include "text/number_text.h"

namespace profile2pattern {

namespace {

// Writes the comma that separates a value from the one before it, unless
// the value follows its key.
void begin_value(json_writer& json) {
  if (json.after_key) {
    json.after_key = false;
    return;
  }
  if (json.has_values[json.depth]) std::fputc(',', json.out);
  json.has_values[json.depth] = true;
}

void open_level(json_writer& json, char bracket) {
  begin_value(json);
  std::fputc(bracket, json.out);
  if (json.depth + 1 < json_max_depth) {
    ++json.depth;
    json.has_values[json.depth] = false;
  }
}

void close_level(json_writer& json, char bracket) {
  std::fputc(bracket, json.out);
  if (json.depth > 0) --json.depth;
}

void put_escaped(FILE* out, const char* text) {
  std::fputc('"', out);
  const auto* at = reinterpret_cast<const unsigned char*>(text);
  while (*at != '\0') {
    const size_t length = visible_character_length(at);
    if (*at == '"' || *at == '\\') {
      std::fputc('\\', out);
      std::fputc(*at, out);
    } else if (length != 0) {
      std::fwrite(at, 1, length, out);
    } else if (*at < 0x20 || *at == 0x7F) {
      std::fprintf(out, "\\u%04x", *at);
    } else {
      // A byte that starts no character: the replacement character.
      std::fputs("\\ufffd", out);
    }
    at += length != 0 ? length : 1;
  }
  std::fputc('"', out);
}

}  // namespace

json_writer start_json(FILE* out) { return json_writer{out, 0, false, {}}; }

void open_object(json_writer& json) { open_level(json, '{'); }

void close_object(json_writer& json) { close_level(json, '}'); }

void open_array(json_writer& json) { open_level(json, '['); }

void close_array(json_writer& json) { close_level(json, ']'); }

void put_key(json_writer& json, const char* key) {
  begin_value(json);
  put_escaped(json.out, key);
  std::fputc(':', json.out);
  json.after_key = true;
}

void put_null(json_writer& json) {
  begin_value(json);
  std::fputs("null", json.out);
}

void put_bool(json_writer& json, bool value) {
  begin_value(json);
  std::fputs(value ? "true" : "false", json.out);
}

void put_integer(json_writer& json, int64_t value) {
  begin_value(json);
  std::fprintf(json.out, "%" PRId64, value);
}

void put_unsigned(json_writer& json, uint64_t value) {
  begin_value(json);
  std::fprintf(json.out, "%" PRIu64, value);
}

void put_number(json_writer& json, double value) {
  if (!std::isfinite(value)) {
    put_null(json);
    return;
  }
  begin_value(json);
  std::fputs(shortest_text(value).text, json.out);
}

void put_string(json_writer& json, const char* value) {
  begin_value(json);
  put_escaped(json.out, value);
}

}  // namespace profile2pattern
