// Reads a delay and error profile entry by entry, wrapping at its end:
// scans it into a histogram of delays, and classifies its entries.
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
  reader.file_size = 0;
  std::memset(reader.bytes, '\n', read_buffer_front);
  std::memset(data_of(reader), 0, read_buffer_slack);
}

// Whether the buffer holds the whole file, so that a wrap need not read.
bool holds_whole_file(const profile_reader& reader) {
  return reader.holds_start && reader.at_end && !std::ferror(reader.stream);
}

// Where the buffer holds the whole file and it ends with a line feed, lays
// as many copies of it after it as fit: reading on into the next copy is
// reading on from the first line, so a short profile wraps far less often.
void repeat_file(profile_reader& reader) {
  char* const data = data_of(reader);
  const size_t size = reader.end;
  if (size == 0 || size > read_buffer_size / 2 || data[size - 1] != '\n') {
    return;
  }
  reader.file_size = size;
  while (reader.end + size <= read_buffer_size) {
    std::memcpy(data + reader.end, data, size);
    reader.end += size;
  }
  std::memset(data + reader.end, 0, read_buffer_slack);
}

// Goes back to the first line at the end of the data, in the middle of a
// pass: past the shift, so the file may be repeated from here on.
void wrap(profile_reader& reader) {
  if (reader.file_size == 0 && holds_whole_file(reader)) repeat_file(reader);
  rewind_reader(reader);
}

}  // namespace

void start_reader(profile_reader& reader, FILE* stream) {
  reader.stream = stream;
#if defined(PROFILE2PATTERN_WIDE_WINDOWS)
  reader.wide_windows = __builtin_cpu_supports("avx2") != 0 &&
                        __builtin_cpu_supports("bmi2") != 0;
  // Before Zen 3, AMD processors take a microcode loop for pext.
  reader.fast_bit_extract =
      __builtin_cpu_is("znver1") == 0 && __builtin_cpu_is("znver2") == 0;
#else
  reader.wide_windows = false;
  reader.fast_bit_extract = false;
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
  // A shift never wraps: it must not read on into copies of the file,
  // which are all in the buffer, so that nothing is read from the stream.
  const size_t end = reader.end;
  const bool repeated = reader.file_size != 0;
  if (repeated) reader.end = reader.file_size;
  const char* first;
  const char* last;
  bool skipped = true;
  for (int32_t count = 0; count < shift && skipped; ++count) {
    skipped = next_read(reader, first, last);
  }
  if (repeated) reader.end = end;
  return skipped;
}

bool read_entry(profile_reader& reader, int32_t& value) {
  const char* first;
  const char* last;
  if (!next_read(reader, first, last)) {
    wrap(reader);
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
constexpr int spare_slot = max_slot + 1;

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

// Tables the scan counts into, in turn: a run of equal delays then need
// not wait on the last count of the same slot.
constexpr size_t count_tables = 4;

// Counts the values by slot, and stops at the first one out of range.
struct delay_counter {
  uint32_t counts[count_tables][spare_slot + 1];
  bool counting;  // the counts are wanted, not only the check
  bool stopped;   // at an entry out of range
  bool put(int32_t value) {
    const uint32_t slot = slot_of(value);
    if (slot > max_slot) {
      stopped = true;
      return false;
    }
    ++counts[0][slot];
    return true;
  }
};

// Classifies the values against a delay, one bit each in the order taken.
struct class_recorder {
  static constexpr bool stopped = false;
  uint64_t* bad_bits;
  int32_t jbm_delay;
  // The delay split as the wide windows hold digits: a value is late when
  // its hundreds pass late_high, or equal it and its last two digits pass
  // late_low.  late_high is 100 when no value of four digits is late.
  char late_high;
  char late_low;
  bool fast_bit_extract;  // see profile_reader
  uint32_t network_lost;
  uint32_t late_lost;
  uint64_t pending;  // bits not stored yet, from the lowest
  unsigned held;     // how many bits pending holds, 0 to 63
  size_t word;       // where pending goes in bad_bits

  // Adds the lowest count bits of bits, count being at most 64.
  void append(uint64_t bits, unsigned count) {
    pending |= bits << held;
    bad_bits[word] = pending;
    const unsigned total = held + count;
    if (total >= 64) {
      // The bits that did not fit; two shifts, as held may be 0.
      pending = (bits >> 1) >> (63 - held);
      ++word;
    }
    held = total % 64;
  }

  bool put(int32_t value) {
    const entry_class kind = classify_entry(value, jbm_delay);
    network_lost += kind == entry_class::lost;
    late_lost += kind == entry_class::late;
    // One bit fills a word at most, so no bits carry over as in append.
    pending |= uint64_t{kind != entry_class::on_time} << held;
    if (++held == 64) {
      bad_bits[word++] = pending;
      pending = 0;
      held = 0;
    }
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
  size_t end = reader.end;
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
        wrap(reader);
        end = reader.end;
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
// The same with AVX2, where the processor has it, over windows of
// wide_window_size bytes, each seen as two halves of one AVX2 register.
// Here the window itself also tells which line feeds end a common line,
// and the digits before each, so that the sink can take a whole window at
// once.
constexpr size_t half_window_size = 32;
constexpr size_t wide_window_size = 2 * half_window_size;
static_assert(read_buffer_slack >= wide_window_size,
              "a window at the end of the data must see only zeros past it");
static_assert(read_buffer_front >= 5,
              "a window at the start of the data looks 5 bytes back");

// What a wide window holds: per half, a byte for each of its bytes, and a
// bit for each byte of the whole window, the first in the lowest bit.
struct wide_window {
  __m256i low[2];   // the last two digits before each byte, 0 to 99
  __m256i high[2];  // the two digits before those, 0 to 99
  __m256i lost[2];  // all ones right after a line "-1"
  uint64_t ends;    // line feeds of the common lines to take
  uint64_t crlf;    // of those, the ones after a carriage return
};

__attribute__((target("avx2"))) inline __m256i bytes_equal(__m256i bytes,
                                                           char c) {
  return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(c));
}

// One bit for each byte of the halves, from their highest bits.
__attribute__((target("avx2"))) inline uint64_t bits_of(__m256i first,
                                                        __m256i second) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(first)) |
         uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(second))} << 32;
}

// Digits are at most 9, so shifting 16-bit lanes moves no bit into the next
// byte.
__attribute__((target("avx2"))) inline __m256i times_ten(__m256i digits) {
  return _mm256_add_epi8(_mm256_slli_epi16(digits, 3),
                         _mm256_slli_epi16(digits, 1));
}

// What a half tells on its own.
struct half_window {
  uint32_t ends_line;  // bytes right after a common line
  uint32_t line_feeds;
  uint32_t after_return;  // bytes right after a carriage return
};

// Looks at the half that starts at text, filling in the bytes of view's
// half number half.  Reads the 5 bytes before text.
__attribute__((target("avx2"))) inline half_window look_at_half(
    const char* text, wide_window& view, int half) {
  // bytes[k] holds, for every byte of the half, the byte k places before
  // it; the data is preceded by line feeds.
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
  // A common line ends here when exactly k digits come after a line feed,
  // or when it is -1, the lost packet; other negative numbers are out of
  // range and rare, and left to the general read.
  const __m256i lost = _mm256_and_si256(
      _mm256_and_si256(bytes_equal(bytes[1], '1'), bytes_equal(bytes[2], '-')),
      bytes_equal(bytes[3], '\n'));
  __m256i ends = lost;
  for (int k = 0; k <= 4; ++k) {
    ends = _mm256_or_si256(
        ends, _mm256_and_si256(run[k], bytes_equal(bytes[k + 1], '\n')));
  }
  view.lost[half] = lost;
  view.low[half] = _mm256_add_epi8(digit[1], times_ten(digit[2]));
  view.high[half] = _mm256_add_epi8(digit[3], times_ten(digit[4]));
  return {
      static_cast<uint32_t>(_mm256_movemask_epi8(ends)),
      static_cast<uint32_t>(_mm256_movemask_epi8(bytes_equal(bytes[0], '\n'))),
      static_cast<uint32_t>(_mm256_movemask_epi8(bytes_equal(bytes[1], '\r')))};
}

// Looks at the window that starts at text: fills in view, its ends being
// every line feed that ends a common line up to the first that does not,
// and returns that first one's bit, or 0.  Reads the 5 bytes before text.
__attribute__((target("avx2"))) inline uint64_t look_at_wide_window(
    const char* text, wide_window& view) {
  const half_window first = look_at_half(text, view, 0);
  const half_window second = look_at_half(text + half_window_size, view, 1);
  const auto join = [](uint32_t low, uint32_t high) {
    return low | uint64_t{high} << 32;
  };
  const uint64_t ends_line = join(first.ends_line, second.ends_line);
  const uint64_t line_feeds = join(first.line_feeds, second.line_feeds);
  // A carriage return before the line feed ends the line in its place.
  view.crlf = (ends_line << 1) & join(first.after_return, second.after_return) &
              line_feeds;
  const uint64_t bad = line_feeds & ~((ends_line & line_feeds) | view.crlf);
  const uint64_t first_bad = bad & (0u - bad);
  view.ends = first_bad != 0 ? line_feeds & (first_bad - 1) : line_feeds;
  view.crlf &= view.ends;
  return first_bad;
}

// Moves the bit of each line that ends in a carriage return from the
// return to its line feed, and keeps the bits of the lines to take.
inline uint64_t at_line_feeds(uint64_t by_byte, const wide_window& view) {
  return ((by_byte & ~view.crlf) | ((by_byte << 1) & view.crlf)) & view.ends;
}

// From bytes that pair each low with its high, low + 100 * high in 16-bit
// lanes, or -1 where lost is all ones.
__attribute__((target("avx2"))) inline __m256i value_of(__m256i pairs,
                                                        __m256i lost) {
  const __m256i weights = _mm256_set1_epi16(100 << 8 | 1);
  return _mm256_or_si256(_mm256_maddubs_epi16(pairs, weights), lost);
}

// Stores the value of the line that ends at each of the window's line
// feeds, plus bias, at that line feed's index; other slots get what their
// bytes say.
__attribute__((target("avx2"))) inline void store_values(
    const wide_window& view, int16_t bias, int16_t* values) {
  const __m256i biases = _mm256_set1_epi16(bias);
  for (int half = 0; half < 2; ++half) {
    // Quarters reordered so that unpacking gives the bytes in order.
    const __m256i low = _mm256_permute4x64_epi64(view.low[half], 0xd8);
    const __m256i high = _mm256_permute4x64_epi64(view.high[half], 0xd8);
    const __m256i lost = _mm256_permute4x64_epi64(view.lost[half], 0xd8);
    int16_t* const out = values + half * half_window_size;
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(out),
        _mm256_add_epi16(value_of(_mm256_unpacklo_epi8(low, high),
                                  _mm256_unpacklo_epi8(lost, lost)),
                         biases));
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(out + 16),
        _mm256_add_epi16(value_of(_mm256_unpackhi_epi8(low, high),
                                  _mm256_unpackhi_epi8(lost, lost)),
                         biases));
  }
  for (uint64_t rest = view.crlf; rest != 0; rest &= rest - 1) {
    const int index = __builtin_ctzll(rest);
    values[index] = values[index - 1];
  }
}

// What each sink does with a whole window; each returns the line feeds of
// the lines it took, which are those of view.ends up to where it stopped.
__attribute__((target("avx2"))) uint64_t take_window(value_store& store,
                                                     const wide_window& view) {
  int16_t values[wide_window_size];
  store_values(view, 0, values);
  for (uint64_t rest = view.ends; rest != 0; rest &= rest - 1) {
    store.put(values[__builtin_ctzll(rest)]);
  }
  return view.ends;
}

__attribute__((target("avx2,bmi"))) uint64_t take_window(
    delay_counter& counter, const wide_window& view) {
  // Digits above 1999 have 20 or more hundreds.
  const __m256i most_hundreds = _mm256_set1_epi8(max_delay / 100);
  const uint64_t over =
      at_line_feeds(bits_of(_mm256_cmpgt_epi8(view.high[0], most_hundreds),
                            _mm256_cmpgt_epi8(view.high[1], most_hundreds)),
                    view);
  uint64_t taken = view.ends;
  if (over != 0) {
    taken &= over ^ (over - 1);
    counter.stopped = true;
  }
  if (!counter.counting) return taken;
  // Slots, and a spare one for the lines that are not there: the loop
  // takes a line from each table a turn.
  int16_t slots[wide_window_size + 1];
  store_values(view, -lost_value, slots);
  slots[wide_window_size] = spare_slot;
  uint64_t rest = taken & ~over;
  do {
    for (auto& counts : counter.counts) {
      ++counts[static_cast<uint16_t>(slots[_tzcnt_u64(rest)])];
      rest = _blsr_u64(rest);
    }
  } while (rest != 0);
  return taken;
}

__attribute__((target("avx2,bmi2"))) uint64_t take_window(
    class_recorder& recorder, const wide_window& view) {
  const __m256i hundreds = _mm256_set1_epi8(recorder.late_high);
  const __m256i rest = _mm256_set1_epi8(recorder.late_low);
  __m256i late[2];
  for (int half = 0; half < 2; ++half) {
    late[half] = _mm256_or_si256(
        _mm256_cmpgt_epi8(view.high[half], hundreds),
        _mm256_and_si256(_mm256_cmpeq_epi8(view.high[half], hundreds),
                         _mm256_cmpgt_epi8(view.low[half], rest)));
  }
  const uint64_t lost =
      at_line_feeds(bits_of(view.lost[0], view.lost[1]), view);
  const uint64_t late_lost =
      at_line_feeds(bits_of(late[0], late[1]), view) & ~lost;
  recorder.network_lost += static_cast<uint32_t>(__builtin_popcountll(lost));
  recorder.late_lost += static_cast<uint32_t>(__builtin_popcountll(late_lost));
  const uint64_t bad = lost | late_lost;
  uint64_t bits;
  if (recorder.fast_bit_extract) {
    bits = _pext_u64(bad, view.ends);
  } else {
    bits = 0;
    uint64_t next = 1;
    for (uint64_t line = view.ends; line != 0; line &= line - 1, next <<= 1) {
      if ((bad & line & (0u - line)) != 0) bits |= next;
    }
  }
  recorder.append(bits, static_cast<unsigned>(__builtin_popcountll(view.ends)));
  return view.ends;
}

template <typename sink_type>
__attribute__((target("avx2,bmi,bmi2"))) size_t take_common_lines_wide(
    profile_reader& reader, size_t count, sink_type& sink) {
  const char* const data = data_of(reader);
  size_t end = reader.end;
  const bool wraps = end != 0 && holds_whole_file(reader);
  size_t begin = reader.begin;
  size_t window_start = begin;
  size_t taken = 0;
  while (taken < count) {
    if (window_start >= end) {
      if (begin != end || !wraps) break;
      wrap(reader);
      end = reader.end;
      begin = 0;
      window_start = 0;
    }
    if (window_start - begin > longest_look) break;
    wide_window view;
    const uint64_t bad = look_at_wide_window(data + window_start, view);
    // No more lines than are wanted.
    if (count - taken < wide_window_size) {
      uint64_t kept = 0;
      uint64_t rest = view.ends;
      for (size_t room = count - taken; room != 0 && rest != 0; --room) {
        kept |= rest & (0u - rest);
        rest &= rest - 1;
      }
      view.ends = kept;
      view.crlf &= kept;
    }
    if (view.ends != 0) {
      const uint64_t took = take_window(sink, view);
      taken += static_cast<size_t>(__builtin_popcountll(took));
      begin = window_start + wide_window_size -
              static_cast<size_t>(__builtin_clzll(took));
    }
    if (sink.stopped || bad != 0 || taken == count) break;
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

size_t read_classes(profile_reader& reader, int32_t jbm_delay, size_t count,
                    entry_classes& classes, bool record_lost) {
  if (record_lost) {
    // TEMPORARY: values, classified one by one.
    static int32_t values[class_batch_size];
    const size_t got =
        read_entries(reader, values, std::min(count, class_batch_size));
    classes.network_lost = 0;
    classes.late_lost = 0;
    for (size_t k = 0; k < got; ++k) {
      const entry_class kind = classify_entry(values[k], jbm_delay);
      const uint64_t bit = uint64_t{1} << (k % 64);
      if (k % 64 == 0) {
        classes.bad_bits[k / 64] = 0;
        classes.lost_bits[k / 64] = 0;
      }
      if (kind != entry_class::on_time) classes.bad_bits[k / 64] |= bit;
      if (kind == entry_class::lost) classes.lost_bits[k / 64] |= bit;
      classes.network_lost += kind == entry_class::lost;
      classes.late_lost += kind == entry_class::late;
    }
    return got;
  }
  class_recorder recorder{};
  recorder.bad_bits = classes.bad_bits;
  recorder.jbm_delay = jbm_delay;
  const auto delay = static_cast<uint32_t>(jbm_delay);
  recorder.late_high = static_cast<char>(delay < 9999 ? delay / 100 : 100);
  recorder.late_low = static_cast<char>(delay < 9999 ? delay % 100 : 99);
  recorder.fast_bit_extract = reader.fast_bit_extract;
  const size_t taken =
      take_entries(reader, std::min(count, class_batch_size), recorder);
  // The last word is complete only when it has been stored whole.
  if (recorder.held != 0) classes.bad_bits[recorder.word] = recorder.pending;
  classes.network_lost = recorder.network_lost;
  classes.late_lost = recorder.late_lost;
  return taken;
}

scan_status scan_profile(profile_reader& reader, int32_t entry_count,
                         delay_histogram* histogram, int32_t& processed_count,
                         int32_t& bad_entry) {
  // Counted by slot, so that counting needs no branch; the delays go into
  // histogram at the end.  Static: the tables are 32 KiB.
  static delay_counter counter;
  counter = delay_counter{};
  counter.counting = histogram != nullptr;
  const auto wanted = static_cast<size_t>(std::max(entry_count, 0));
  const auto taken =
      static_cast<int32_t>(take_entries(reader, wanted, counter));
  if (counter.stopped) {
    bad_entry = taken;
    return scan_status::out_of_range;
  }
  if (static_cast<size_t>(taken) < wanted) return scan_status::read_failed;
  if (histogram != nullptr) {
    for (const auto& counts : counter.counts) {
      for (int delay = 0; delay < histogram_size; ++delay) {
        histogram->counts[delay] += counts[slot_of(delay)];
      }
    }
  }
  processed_count = taken;
  return scan_status::complete;
}
