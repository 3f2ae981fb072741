// Reads a delay and error profile entry by entry, wrapping at its end, and
// scans it into a histogram of delays.
#include "profile_reader.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(PROFILE2PATTERN_WIDE_WINDOWS)
#include <immintrin.h>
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

// A window of the data, as take_common_lines sees it: for each of its
// bytes, the digits (at most 4) that end right before it.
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

// Empties the buffer, as for a stream at the start of the file.
void empty_buffer(profile_reader& reader) {
  reader.begin = 0;
  reader.end = 0;
  reader.at_end = false;
  reader.holds_start = true;
  std::memset(reader.bytes, '\n', read_buffer_front);
  std::memset(data_of(reader), 0, read_buffer_slack);
}

// Whether the buffer holds the whole file, so that a wrap need not read.
bool holds_whole_file(const profile_reader& reader) {
  return reader.holds_start && reader.at_end && !std::ferror(reader.stream);
}

}  // namespace

void start_reader(profile_reader& reader, FILE* stream) {
  reader.stream = stream;
#if defined(PROFILE2PATTERN_WIDE_WINDOWS)
  reader.wide_windows = __builtin_cpu_supports("avx2") != 0;
#else
  reader.wide_windows = false;
#endif
  empty_buffer(reader);
}

void rewind_reader(profile_reader& reader) {
  // A read error leaves the buffer short of the file: read it again.
  if (holds_whole_file(reader)) {
    reader.begin = 0;
    return;
  }
  std::rewind(reader.stream);
  empty_buffer(reader);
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

namespace {

// Past this many bytes, a line with no line feed in sight is left to the
// general read.
constexpr size_t longest_look = max_read_length + window_size;

// Where a value is counted during the scan: lost entries in slot 0, delays
// from slot 1; any slot past max_slot is out of range.
constexpr uint32_t max_slot = max_delay - lost_value;

uint32_t slot_of(int32_t value) {
  return static_cast<uint32_t>(value) - static_cast<uint32_t>(lost_value);
}

// What the passes do with the entries they take: sink.put(value) takes one,
// or refuses it, sets sink.stopped and returns false: the pass ends there.

// Puts the values into an array.
struct value_store {
  static constexpr bool stopped = false;
  int32_t* next;
  bool put(int32_t value) {
    *next++ = value;
    return true;
  }
};

// Counts the values by slot, and stops at the first one out of range.
struct delay_counter {
  uint32_t* counts;
  bool stopped;  // at an entry out of range
  bool put(int32_t value) {
    const uint32_t slot = slot_of(value);
    if (slot > max_slot) {
      stopped = true;
      return false;
    }
    ++counts[slot];
    return true;
  }
};

// Takes entries while they are common lines, through windows of
// window_size bytes, and returns how many it took.  Stops at any other
// line, which is left for read_entry, at the end of data it cannot wrap, or
// where sink refuses an entry (which counts as taken).
template <typename sink_type>
size_t take_common_lines(profile_reader& reader, size_t count,
                         sink_type& sink) {
  // The loop keeps its state in locals: the next line feed then need not
  // wait on a store of the last one.
  const char* const data = data_of(reader);
  const size_t end = reader.end;
  size_t begin = reader.begin;
  size_t looked = begin;  // the window after the current one starts here
  size_t window_start = begin;
  uint32_t line_feeds = 0;
  window view;
  size_t taken = 0;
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
    int32_t value;
    if (!read_from_window(data + begin, data + line_feed, view, index, value)) {
      break;
    }
    begin = line_feed + 1;
    line_feeds &= line_feeds - 1;
    if (!sink.put(value)) {
      ++taken;
      break;
    }
  }
  reader.begin = begin;
  return taken;
}

#if defined(PROFILE2PATTERN_WIDE_WINDOWS)
// The same with AVX2, over windows of wide_window_size bytes, where the
// processor has it.  Here the window itself also tells which line feeds end
// a common line, and the value of each, so that taking a line is a load and
// a store.
constexpr size_t wide_window_size = 32;

__attribute__((target("avx2"))) inline __m256i bytes_equal(__m256i bytes,
                                                           char c) {
  return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(c));
}

// Digits are at most 9, so shifting 16-bit lanes moves no bit into the next
// byte.
__attribute__((target("avx2"))) inline __m256i times_ten(__m256i digits) {
  return _mm256_add_epi8(_mm256_slli_epi16(digits, 3),
                         _mm256_slli_epi16(digits, 1));
}

// From bytes that pair each low with its high, low + 100 * high in 16-bit
// lanes, or -1 where lost is all ones.
__attribute__((target("avx2"))) inline __m256i value_of(__m256i pairs,
                                                        __m256i lost) {
  const __m256i weights = _mm256_set1_epi16(100 << 8 | 1);
  return _mm256_or_si256(_mm256_maddubs_epi16(pairs, weights), lost);
}

template <typename sink_type>
__attribute__((target("avx2"))) size_t take_common_lines_wide(
    profile_reader& reader, size_t count, sink_type& sink) {
  const char* const data = data_of(reader);
  const size_t end = reader.end;
  const bool wraps = end != 0 && holds_whole_file(reader);
  size_t begin = reader.begin;
  size_t window_start = begin;
  size_t taken = 0;
  alignas(32) int16_t window_values[wide_window_size];
  while (taken < count) {
    if (window_start >= end) {
      if (begin != end || !wraps) break;
      begin = 0;
      window_start = 0;
    }
    if (window_start - begin > longest_look) break;
    const char* const text = data + window_start;
    // bytes[k] holds, for every byte of the window, the byte k places
    // before it; the data is preceded by line feeds.
    __m256i bytes[6];
    for (int k = 0; k < 6; ++k) {
      bytes[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text - k));
    }
    // run[k]: the k bytes before are digits; digit[k]: the k-th of them.
    __m256i run[5];
    __m256i digit[5];
    run[0] = _mm256_set1_epi8(-1);
    for (int k = 1; k <= 4; ++k) {
      const __m256i value = _mm256_sub_epi8(bytes[k], _mm256_set1_epi8('0'));
      const __m256i is_digit =
          _mm256_cmpeq_epi8(_mm256_min_epu8(value, _mm256_set1_epi8(9)), value);
      run[k] = _mm256_and_si256(run[k - 1], is_digit);
      digit[k] = _mm256_and_si256(value, run[k]);
    }
    // A common line ends here when exactly k digits come after a line
    // feed, or when it is -1, the lost packet; other negative numbers are
    // out of range and rare, and left to the general read.
    __m256i ends =
        _mm256_and_si256(_mm256_and_si256(bytes_equal(bytes[1], '1'),
                                          bytes_equal(bytes[2], '-')),
                         bytes_equal(bytes[3], '\n'));
    const __m256i lost = ends;
    for (int k = 0; k <= 4; ++k) {
      ends = _mm256_or_si256(
          ends, _mm256_and_si256(run[k], bytes_equal(bytes[k + 1], '\n')));
    }
    const auto ends_line = static_cast<uint32_t>(_mm256_movemask_epi8(ends));
    auto line_feeds = static_cast<uint32_t>(
        _mm256_movemask_epi8(bytes_equal(bytes[0], '\n')));
    const auto after_return = static_cast<uint32_t>(
        _mm256_movemask_epi8(bytes_equal(bytes[1], '\r')));
    // A carriage return before the line feed ends the line in its place.
    const uint32_t crlf = (ends_line << 1) & after_return & line_feeds;
    const uint32_t good = (ends_line & line_feeds) | crlf;
    // Quarters reordered so that unpacking gives the bytes in order.
    const __m256i low = _mm256_permute4x64_epi64(
        _mm256_add_epi8(digit[1], times_ten(digit[2])), 0xd8);
    const __m256i high = _mm256_permute4x64_epi64(
        _mm256_add_epi8(digit[3], times_ten(digit[4])), 0xd8);
    const __m256i minus_one = _mm256_permute4x64_epi64(lost, 0xd8);
    _mm256_store_si256(reinterpret_cast<__m256i*>(window_values),
                       value_of(_mm256_unpacklo_epi8(low, high),
                                _mm256_unpacklo_epi8(minus_one, minus_one)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(window_values + 16),
                       value_of(_mm256_unpackhi_epi8(low, high),
                                _mm256_unpackhi_epi8(minus_one, minus_one)));
    for (uint32_t rest = crlf; rest != 0; rest &= rest - 1) {
      const int index = __builtin_ctz(rest);
      window_values[index] = window_values[index - 1];
    }
    // Lines up to the first one that is not common, and no more than are
    // wanted, are taken here.
    const uint32_t bad = line_feeds & ~good;
    if (bad != 0) line_feeds &= (bad & (0u - bad)) - 1;
    if (count - taken < wide_window_size) {
      uint32_t kept = 0;
      uint32_t rest = line_feeds;
      for (size_t room = count - taken; room != 0 && rest != 0; --room) {
        kept |= rest & (0u - rest);
        rest &= rest - 1;
      }
      line_feeds = kept;
    }
    if (line_feeds != 0) {
      begin = window_start +
              static_cast<size_t>(31 - __builtin_clz(line_feeds)) + 1;
    }
    bool refused = false;
    for (; line_feeds != 0; line_feeds &= line_feeds - 1) {
      const int index = __builtin_ctz(line_feeds);
      ++taken;
      if (!sink.put(window_values[index])) {
        begin = window_start + static_cast<size_t>(index) + 1;
        refused = true;
        break;
      }
    }
    if (refused || bad != 0 || taken == count) break;
    window_start += wide_window_size;
  }
  reader.begin = begin;
  return taken;
}
#endif

// Takes up to count entries into sink, as read_entry would read them, and
// returns how many it took: fewer when an entry cannot be read even from the
// start of the file, or when sink refused the last one.
template <typename sink_type>
size_t take_entries(profile_reader& reader, size_t count, sink_type& sink) {
  size_t taken = 0;
  while (taken < count) {
#if defined(PROFILE2PATTERN_WIDE_WINDOWS)
    if (reader.wide_windows) {
      taken += take_common_lines_wide(reader, count - taken, sink);
    } else {
      taken += take_common_lines(reader, count - taken, sink);
    }
#else
    taken += take_common_lines(reader, count - taken, sink);
#endif
    if (taken == count || sink.stopped) break;
    int32_t value;
    if (!read_entry(reader, value)) break;
    ++taken;
    if (!sink.put(value)) break;
  }
  return taken;
}

}  // namespace

size_t read_entries(profile_reader& reader, int32_t* values, size_t count) {
  value_store store{values};
  return take_entries(reader, count, store);
}

scan_status scan_profile(profile_reader& reader, int32_t entry_count,
                         delay_histogram& histogram, int32_t& processed_count,
                         int32_t& bad_entry) {
  // Counted by slot, so that counting needs no branch; the delays go into
  // histogram at the end.
  uint32_t counts[max_slot + 1] = {};
  delay_counter counter{counts, false};
  const auto wanted = static_cast<size_t>(std::max(entry_count, 0));
  const auto taken =
      static_cast<int32_t>(take_entries(reader, wanted, counter));
  if (counter.stopped) {
    bad_entry = taken;
    return scan_status::out_of_range;
  }
  if (static_cast<size_t>(taken) < wanted) return scan_status::read_failed;
  for (int delay = 0; delay < histogram_size; ++delay) {
    histogram.counts[delay] += counts[delay + 1];
  }
  processed_count = taken;
  return scan_status::complete;
}
