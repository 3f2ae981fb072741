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

// A window of the data, as the fast loop of read_entries sees it: for each
// of its bytes, the digits (at most 4) that end right before it.
constexpr size_t window_size = 16;

struct window {
  uint8_t low[window_size];     // the last two of those digits, 0 to 99
  uint8_t high[window_size];    // the two before them, 0 to 99
  uint8_t digits[window_size];  // how many digits end there, 0 to 4
};

// Fills in the window that starts at text and returns its line feeds, one
// bit each, the first byte in the lowest bit.  Reads the 4 bytes before text
// and the window_size bytes from it.
uint32_t look_at_window(const char* text, window& view) {
#if defined(__SSE2__)
  const __m128i nine = _mm_set1_epi8(9);
  const __m128i ascii_zero = _mm_set1_epi8('0');
  // before[k] holds, for every byte, the byte k + 1 places before it.
  __m128i before[4];
  __m128i run = _mm_set1_epi8(-1);
  __m128i count = _mm_setzero_si128();
  for (int k = 0; k < 4; ++k) {
    const __m128i digit = _mm_sub_epi8(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(text - k - 1)),
        ascii_zero);
    run = _mm_and_si128(run, _mm_cmpeq_epi8(_mm_min_epu8(digit, nine), digit));
    count = _mm_sub_epi8(count, run);
    before[k] = _mm_and_si128(digit, run);
  }
  // Digits are at most 9, so shifting 16-bit lanes moves no bit into the
  // next byte.
  const auto times_ten = [](__m128i digit) {
    return _mm_add_epi8(_mm_slli_epi16(digit, 3), _mm_slli_epi16(digit, 1));
  };
  _mm_storeu_si128(reinterpret_cast<__m128i*>(view.low),
                   _mm_add_epi8(before[0], times_ten(before[1])));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(view.high),
                   _mm_add_epi8(before[2], times_ten(before[3])));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(view.digits), count);
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
  return static_cast<uint32_t>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
#else
  uint32_t line_feeds = 0;
  for (size_t k = 0; k < window_size; ++k) {
    uint32_t value = 0;
    uint32_t scale = 1;
    uint8_t digits = 0;
    while (digits < 4) {
      const auto digit = static_cast<uint8_t>(text[k - digits - 1] - '0');
      if (digit > 9) break;
      value += digit * scale;
      scale *= 10;
      ++digits;
    }
    view.low[k] = static_cast<uint8_t>(value % 100);
    view.high[k] = static_cast<uint8_t>(value / 100);
    view.digits[k] = digits;
    line_feeds |= uint32_t{text[k] == '\n'} << k;
  }
  return line_feeds;
#endif
}

// Reads the line [first, line_feed) from what the window saw before the line
// feed at index: digits, a minus and digits, each perhaps with a carriage
// return.  Returns false for any other line, which the general read takes.
inline bool read_from_window(const char* first, const char* line_feed,
                             const window& view, size_t index, int32_t& value) {
  auto length = static_cast<size_t>(line_feed - first);
  if (view.digits[index] == 0 && length != 0 && line_feed[-1] == '\r') {
    if (index == 0) return false;
    --index;
    --length;
  }
  const size_t digits = view.digits[index];
  const int32_t magnitude = view.low[index] + 100 * view.high[index];
  if (length == digits) {
    value = magnitude;
    return true;
  }
  if (length == digits + 1 && first[0] == '-') {
    value = -magnitude;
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
}

void rewind_reader(profile_reader& reader) {
  // A read error leaves the buffer short of the file: read it again.
  if (holds_whole_file(reader)) {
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

bool read_entry(profile_reader& reader, int32_t& value) {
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

size_t read_entries(profile_reader& reader, int32_t* values, size_t count) {
  // Past this, a line with no line feed in sight is left to the general read.
  constexpr size_t longest_look = max_read_length + window_size;
  size_t taken = 0;
  while (taken < count) {
    // The fast loop keeps its state in locals: the next line feed then need
    // not wait on a store of the last one.
    const char* const data = data_of(reader);
    const size_t end = reader.end;
    size_t begin = reader.begin;
    size_t looked = begin;  // the window after the current one starts here
    size_t window_start = begin;
    uint32_t line_feeds = 0;
    window view;
    for (; taken < count; ++taken) {
      while (line_feeds == 0) {
        if (looked >= end) {
          if (begin != end || end == 0 || !holds_whole_file(reader)) break;
          begin = 0;
          looked = 0;
        }
        if (looked - begin > longest_look) break;
        line_feeds = look_at_window(data + looked, view);
        window_start = looked;
        looked += window_size;
      }
      if (line_feeds == 0) break;
      const auto index = static_cast<size_t>(__builtin_ctz(line_feeds));
      const size_t line_feed = window_start + index;
      if (!read_from_window(data + begin, data + line_feed, view, index,
                            values[taken])) {
        break;
      }
      begin = line_feed + 1;
      line_feeds &= line_feeds - 1;
    }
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
