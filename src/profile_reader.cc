// Reads a delay and error profile entry by entry, wrapping at its end, and
// scans it into a histogram of delays.
#include "profile_reader.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "leading_integer.h"

namespace {

char* data_of(profile_reader& reader) {
  return reader.bytes + read_buffer_front;
}

// Tops the buffer up so that a whole read's worth of bytes is held, unless
// the stream ends first.
void fill(profile_reader& reader) {
  const size_t held = reader.end - reader.begin;
  if (reader.begin != 0) {
    std::memmove(data_of(reader), data_of(reader) + reader.begin, held);
    reader.holds_start = false;
    reader.begin = 0;
    reader.end = held;
  }
  while (reader.end < read_buffer_size && !reader.at_end) {
    const size_t got = std::fread(data_of(reader) + reader.end, 1,
                                  read_buffer_size - reader.end, reader.stream);
    reader.end += got;
    if (got == 0) reader.at_end = true;
  }
  std::memset(data_of(reader) + reader.end, 0, read_buffer_slack);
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
  first = data_of(reader) + reader.begin;
  const void* line_feed = std::memchr(first, '\n', limit);
  last = line_feed != nullptr ? static_cast<const char*>(line_feed) + 1
                              : first + limit;
  reader.begin += static_cast<size_t>(last - first);
  return true;
}

// After the reader has moved by other means, line feeds are looked for
// afresh from begin.
void forget_line_feeds(profile_reader& reader) {
  reader.line_feeds = 0;
  reader.scanned = reader.begin;
}

// The line feeds among the line_feed_block bytes from text, one bit each,
// the first byte in the lowest bit.
uint64_t find_line_feeds(const char* text) {
  uint64_t found = 0;
#if defined(__SSE2__)
  const __m128i line_feed = _mm_set1_epi8('\n');
  for (size_t part = 0; part < line_feed_block / 16; ++part) {
    const __m128i bytes =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16 * part));
    const auto bits = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, line_feed)));
    found |= uint64_t{bits} << (16 * part);
  }
#else
  for (size_t k = 0; k < line_feed_block; ++k) {
    found |= uint64_t{text[k] == '\n'} << k;
  }
#endif
  return found;
}

// Reads the line [line, line_feed) when it is one to four digits, or -1.
// The four bytes before the line feed are taken as one word, so that no
// branch depends on the count of digits.  Returns false for other lines.
bool read_short_line(const char* line, const char* line_feed, int32_t& value) {
  if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
    const auto length = static_cast<size_t>(line_feed - line);
    if (length - 1 >= 4) return false;
    uint32_t word;
    std::memcpy(&word, line_feed - 4, sizeof word);
    // Digits become 0 to 9, and the bytes before the line are cleared to
    // leading zeros; the last digit is the highest byte.
    const auto shift = static_cast<unsigned>(8 * (4 - length));
    uint32_t t = ((word ^ 0x30303030u) >> shift) << shift;
    if ((((t + 0x76767676u) | t) & 0x80808080u) != 0) {
      if (length == 2 && line[0] == '-' && line[1] == '1') {
        value = lost_value;
        return true;
      }
      return false;
    }
    t = (t * 10 + (t >> 8)) & 0x00ff00ffu;
    t = (t * 100 + (t >> 16)) & 0x0000ffffu;
    value = static_cast<int32_t>(t);
    return true;
  }
  return false;
}

// Whether the buffer holds the whole file, so that a wrap need not read.
bool holds_whole_file(const profile_reader& reader) {
  return reader.holds_start && reader.at_end && !std::ferror(reader.stream);
}

}  // namespace

void start_reader(profile_reader& reader, FILE* stream) {
  reader.stream = stream;
  reader.begin = 0;
  reader.end = 0;
  reader.at_end = false;
  reader.holds_start = true;
  std::memset(data_of(reader), 0, read_buffer_slack);
  forget_line_feeds(reader);
}

void rewind_reader(profile_reader& reader) {
  // A read error leaves the buffer short of the file: read it again.
  if (holds_whole_file(reader)) {
    reader.begin = 0;
    forget_line_feeds(reader);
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
  forget_line_feeds(reader);
  return true;
}

bool read_entry(profile_reader& reader, int32_t& value) {
  const char* first;
  const char* last;
  if (!next_read(reader, first, last)) {
    rewind_reader(reader);
    if (!next_read(reader, first, last)) return false;
  }
  forget_line_feeds(reader);
  // A value that does not fit is clamped, which is out of range anyway.
  read_leading_integer(first, last, value);
  return true;
}

size_t read_entries(profile_reader& reader, int32_t* values, size_t count) {
  size_t taken = 0;
  while (taken < count) {
    // The state is held in locals here, so that the next line feed does
    // not wait on a store of the last one.
    const char* const buffer = data_of(reader);
    const size_t end = reader.end;
    uint64_t line_feeds = reader.line_feeds;
    size_t base = reader.line_feeds_base;
    size_t scanned = reader.scanned;
    size_t begin = reader.begin;
    for (; taken < count; ++taken) {
      if (line_feeds == 0) {
        if (scanned >= end) {
          if (begin != end || !holds_whole_file(reader)) break;
          begin = 0;
          scanned = 0;
        }
        line_feeds = find_line_feeds(buffer + scanned);
        base = scanned;
        scanned += line_feed_block;
        if (line_feeds == 0) break;
      }
      const size_t line_feed =
          base + static_cast<size_t>(__builtin_ctzll(line_feeds));
      if (!read_short_line(buffer + begin, buffer + line_feed, values[taken])) {
        break;
      }
      begin = line_feed + 1;
      line_feeds &= line_feeds - 1;
    }
    reader.line_feeds = line_feeds;
    reader.line_feeds_base = base;
    reader.scanned = scanned;
    reader.begin = begin;
    if (taken < count) {
      if (!read_entry(reader, values[taken])) break;
      ++taken;
    }
  }
  return taken;
}

scan_status scan_profile(profile_reader& reader, int32_t entry_count,
                         delay_histogram& histogram, int32_t& processed_count,
                         int32_t& bad_entry) {
  int32_t values[entry_batch_size];
  // Counted with the lost entries in slot 0, so that counting needs no
  // branch; the delays go into histogram at the end.
  uint32_t counts[histogram_size + 1] = {};
  int32_t taken = 0;
  while (taken < entry_count) {
    const auto wanted = static_cast<size_t>(
        std::min<int64_t>(entry_batch_size, int64_t{entry_count} - taken));
    const size_t got = read_entries(reader, values, wanted);
    for (size_t k = 0; k < got; ++k) {
      const uint32_t slot =
          static_cast<uint32_t>(values[k]) - static_cast<uint32_t>(lost_value);
      if (slot > static_cast<uint32_t>(max_delay - lost_value)) {
        bad_entry = taken + static_cast<int32_t>(k) + 1;
        return scan_status::out_of_range;
      }
      ++counts[slot];
    }
    if (got < wanted) return scan_status::read_failed;
    taken += static_cast<int32_t>(got);
  }
  for (int delay = 0; delay < histogram_size; ++delay) {
    histogram.counts[delay] += counts[delay + 1];
  }
  processed_count = taken;
  return scan_status::complete;
}
