// Reads a delay and error profile entry by entry, wrapping at its end, and
// scans it into a histogram of delays.
#include "profile_reader.h"

#include <cstring>

#include "leading_integer.h"

namespace {

// Tops the buffer up so that a whole read's worth of bytes is held, unless
// the stream ends first.
void fill(profile_reader& reader) {
  const size_t held = reader.end - reader.begin;
  if (reader.begin != 0) {
    std::memmove(reader.buffer, reader.buffer + reader.begin, held);
    reader.holds_start = false;
    reader.begin = 0;
    reader.end = held;
  }
  while (reader.end < read_buffer_size && !reader.at_end) {
    const size_t got = std::fread(reader.buffer + reader.end, 1,
                                  read_buffer_size - reader.end,
                                  reader.stream);
    reader.end += got;
    if (got == 0) reader.at_end = true;
  }
}

// Finds the next read: up to and including a line feed, at most
// max_read_length bytes, or what is left before the end of the file.
// Returns false at the end of the file, as a line read that gets nothing.
bool next_read(profile_reader& reader, const char*& first, const char*& last) {
  if (reader.end - reader.begin < max_read_length && !reader.at_end) {
    fill(reader);
  }
  const size_t held = reader.end - reader.begin;
  if (held == 0) return false;
  const size_t limit = held < max_read_length ? held : max_read_length;
  first = reader.buffer + reader.begin;
  const void* line_feed = std::memchr(first, '\n', limit);
  last = line_feed != nullptr ? static_cast<const char*>(line_feed) + 1
                              : first + limit;
  reader.begin += static_cast<size_t>(last - first);
  return true;
}

}  // namespace

void start_reader(profile_reader& reader, FILE* stream) {
  reader.stream = stream;
  reader.begin = 0;
  reader.end = 0;
  reader.at_end = false;
  reader.holds_start = true;
}

void rewind_reader(profile_reader& reader) {
  // A read error leaves the buffer short of the file: read it again.
  if (reader.holds_start && reader.at_end && !std::ferror(reader.stream)) {
    reader.begin = 0;
    return;
  }
  std::rewind(reader.stream);
  start_reader(reader, reader.stream);
}

bool skip_shift(profile_reader& reader, int32_t shift) {
  const char* first;
  const char* last;
  for (int32_t skipped = 0; skipped < shift; ++skipped) {
    if (!next_read(reader, first, last)) return false;
  }
  return true;
}

bool read_entry_general(profile_reader& reader, int32_t& value) {
  const char* first;
  const char* last;
  if (!next_read(reader, first, last)) {
    rewind_reader(reader);
    if (!next_read(reader, first, last)) return false;
  }
  // A value that does not fit is clamped, which is out of range anyway.
  read_leading_integer(first, last, value);
  return true;
}

scan_status scan_profile(profile_reader& reader, int32_t entry_count,
                         delay_histogram& histogram, int32_t& processed_count,
                         int32_t& bad_entry) {
  int32_t taken = 0;
  while (taken < entry_count) {
    int32_t value;
    if (!read_entry(reader, value)) return scan_status::read_failed;
    ++taken;
    if (value < lost_value || value > max_delay) {
      bad_entry = taken;
      return scan_status::out_of_range;
    }
    if (value != lost_value) ++histogram.counts[value];
  }
  processed_count = taken;
  return scan_status::complete;
}
