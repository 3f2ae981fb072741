// The room of 64-byte windows through AVX2 and BMI2, for processors that
// have them, in builds with wide windows.
#include "room_config.h"

#if defined(PROFILE2PATTERN_AVX2_ROOM)
#include <immintrin.h>

#include "reader_rooms.h"

namespace profile2pattern {

namespace {

// Each window is seen as two halves of one AVX2 register.  Here the window
// itself also tells which line feeds end a common line, and the digits
// before each, so that the sink can take a whole window at once.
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

PROFILE2PATTERN_TARGET_AVX2 inline __m256i bytes_equal(__m256i bytes, char c) {
  return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(c));
}

// One bit for each byte of the halves, from their highest bits.
PROFILE2PATTERN_TARGET_AVX2 inline uint64_t bits_of(__m256i first,
                                                    __m256i second) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(first)) |
         uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(second))} << 32;
}

// Digits are at most 9, so shifting 16-bit lanes moves no bit into the next
// byte.
PROFILE2PATTERN_TARGET_AVX2 inline __m256i times_ten(__m256i digits) {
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
PROFILE2PATTERN_TARGET_AVX2 inline half_window look_at_half(const char* text,
                                                            wide_window& view,
                                                            int half) {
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
  // A common line ends here when exactly k digits, one at least, come after
  // a line feed, or when it is -1, the lost packet; other negative numbers
  // are out of range and rare, and left to the general read, and so are
  // empty lines, which are no plain number.
  const __m256i lost = _mm256_and_si256(
      _mm256_and_si256(bytes_equal(bytes[1], '1'), bytes_equal(bytes[2], '-')),
      bytes_equal(bytes[3], '\n'));
  __m256i ends = lost;
  for (int k = 1; k <= 4; ++k) {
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
PROFILE2PATTERN_TARGET_AVX2 inline uint64_t look_at_wide_window(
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
PROFILE2PATTERN_TARGET_AVX2 inline __m256i value_of(__m256i pairs,
                                                    __m256i lost) {
  const __m256i weights = _mm256_set1_epi16(100 << 8 | 1);
  return _mm256_or_si256(_mm256_maddubs_epi16(pairs, weights), lost);
}

// The value of the line that ends at each of the window's line feeds in
// one of its quarters, in 16-bit lanes in the order of the bytes; other
// lanes hold what their bytes say, and so do those of the line feeds after
// a carriage return.
PROFILE2PATTERN_TARGET_AVX2 inline __m256i values_of_quarter(
    const wide_window& view, int quarter) {
  const int half = quarter / 2;
  // Quarters reordered so that unpacking gives the bytes in order.
  const __m256i low = _mm256_permute4x64_epi64(view.low[half], 0xd8);
  const __m256i high = _mm256_permute4x64_epi64(view.high[half], 0xd8);
  const __m256i lost = _mm256_permute4x64_epi64(view.lost[half], 0xd8);
  if (quarter % 2 == 0) {
    return value_of(_mm256_unpacklo_epi8(low, high),
                    _mm256_unpacklo_epi8(lost, lost));
  }
  return value_of(_mm256_unpackhi_epi8(low, high),
                  _mm256_unpackhi_epi8(lost, lost));
}

// Stores the value of the line that ends at each of the window's line
// feeds, plus bias, at that line feed's index; other slots get what their
// bytes say.
PROFILE2PATTERN_TARGET_AVX2 inline void store_values(const wide_window& view,
                                                     int16_t bias,
                                                     int16_t* values) {
  const __m256i biases = _mm256_set1_epi16(bias);
  for (int quarter = 0; quarter < 4; ++quarter) {
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(values + 16 * quarter),
        _mm256_add_epi16(values_of_quarter(view, quarter), biases));
  }
  for (uint64_t rest = view.crlf; rest != 0; rest &= rest - 1) {
    const int index = lowest_bit(rest);
    values[index] = values[index - 1];
  }
}

// What each sink does with a whole window; each returns the line feeds of
// the lines it took, which are those of view.ends up to where it stopped.
PROFILE2PATTERN_TARGET_AVX2 uint64_t take_window(value_store& store,
                                                 const wide_window& view) {
  int16_t values[wide_window_size];
  store_values(view, 0, values);
  for (uint64_t rest = view.ends; rest != 0; rest &= rest - 1) {
    store.put(values[lowest_bit(rest)]);
  }
  return view.ends;
}

// The lines of the window up to the first one out of range, that one
// included, and in over the lines out of range; stopped is set when there
// is one.
PROFILE2PATTERN_TARGET_AVX2 inline uint64_t lines_in_range(
    const wide_window& view, uint64_t& over, bool& stopped) {
  // Digits above 1999 have 20 or more hundreds.
  const __m256i most_hundreds = _mm256_set1_epi8(max_delay / 100);
  over = at_line_feeds(bits_of(_mm256_cmpgt_epi8(view.high[0], most_hundreds),
                               _mm256_cmpgt_epi8(view.high[1], most_hundreds)),
                       view);
  uint64_t taken = view.ends;
  if (over != 0) {
    taken &= over ^ (over - 1);
    stopped = true;
  }
  return taken;
}

PROFILE2PATTERN_TARGET_AVX2 uint64_t take_window(delay_counter& counter,
                                                 const wide_window& view) {
  uint64_t over = 0;
  const uint64_t taken = lines_in_range(view, over, counter.stopped);
  if (!counter.counting) return taken;
  // Slots, and a spare one for the lines that are not there: the loop
  // takes a line from each table a turn.
  int16_t slots[wide_window_size + 1];
  store_values(view, -lost_value, slots);
  slots[wide_window_size] = spare_slot;
  uint64_t rest = taken & ~over;
  do {
    for (size_t table = 0; table < count_tables; ++table) {
      ++counter.counts[table][static_cast<uint16_t>(slots[_tzcnt_u64(rest)])];
      rest = _blsr_u64(rest);
    }
  } while (rest != 0);
  return taken;
}

// For each byte of a mask, the shuffle that moves the 16-bit lanes of its
// set bits, of eight, to the front in order.
struct lane_packing {
  uint8_t shuffles[256][16];
};

constexpr lane_packing make_lane_packing() {
  lane_packing packing{};
  for (int mask = 0; mask < 256; ++mask) {
    int next = 0;
    for (int lane = 0; lane < 8; ++lane) {
      if ((mask >> lane & 1) == 0) continue;
      packing.shuffles[mask][2 * next] = static_cast<uint8_t>(2 * lane);
      packing.shuffles[mask][2 * next + 1] = static_cast<uint8_t>(2 * lane + 1);
      ++next;
    }
  }
  return packing;
}

alignas(16) constexpr lane_packing packing = make_lane_packing();

// Stores the lanes of lanes at the set bits of which, in order, from out,
// and returns one past the last; writes anything up to out[63].
PROFILE2PATTERN_TARGET_AVX2 inline uint16_t* pack_lanes(
    const __m256i (&lanes)[4], uint64_t which, uint16_t* out) {
  for (int quarter = 0; quarter < 4; ++quarter) {
    const __m128i halves[2] = {_mm256_castsi256_si128(lanes[quarter]),
                               _mm256_extracti128_si256(lanes[quarter], 1)};
    for (int half = 0; half < 2; ++half) {
      const auto mask =
          static_cast<uint8_t>(which >> (16 * quarter + 8 * half));
      const __m128i shuffle = _mm_load_si128(
          reinterpret_cast<const __m128i*>(packing.shuffles[mask]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                       _mm_shuffle_epi8(halves[half], shuffle));
      out += bit_count(mask);
    }
  }
  return out;
}

PROFILE2PATTERN_TARGET_AVX2 uint64_t take_window(pair_counter& counter,
                                                 const wide_window& view) {
  uint64_t over = 0;
  const uint64_t taken = lines_in_range(view, over, counter.stopped);
  const uint64_t lines = taken & ~over;
  // A line that ends in a carriage return has its value there.
  const uint64_t value_lanes =
      (lines & ~view.crlf) | ((lines & view.crlf) >> 1);
  // The keys, packed after those held; the batch is counted first when a
  // window's might not fit.
  __m256i keys[4];
  for (int quarter = 0; quarter < 4; ++quarter) {
    keys[quarter] = _mm256_and_si256(values_of_quarter(view, quarter),
                                     _mm256_set1_epi16(lost_key));
  }
  if (counter.held > pair_batch_size - wide_window_size) count_pairs(counter);
  uint16_t* const held = counter.tables->keys + counter.held;
  counter.held +=
      static_cast<size_t>(pack_lanes(keys, value_lanes, held) - held);
  return taken;
}

// Packs the bits of bits at the line feeds of ends into one bit per line,
// the first line's in the lowest bit.
PROFILE2PATTERN_TARGET_AVX2 inline uint64_t bits_per_line(uint64_t bits,
                                                          uint64_t ends,
                                                          bool fast) {
  if (fast) return _pext_u64(bits, ends);
  uint64_t packed = 0;
  uint64_t next = 1;
  for (uint64_t line = ends; line != 0; line &= line - 1, next <<= 1) {
    if ((bits & line & (0u - line)) != 0) packed |= next;
  }
  return packed;
}

template <bool record_lost>
PROFILE2PATTERN_TARGET_AVX2 uint64_t
take_window(class_recorder<record_lost>& recorder, const wide_window& view) {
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
  recorder.network_lost += static_cast<uint32_t>(bit_count(lost));
  recorder.late_lost += static_cast<uint32_t>(bit_count(late_lost));
  const bool fast = recorder.fast_bit_extract;
  const uint64_t bad = bits_per_line(lost | late_lost, view.ends, fast);
  uint64_t lost_lines = 0;
  if constexpr (record_lost) lost_lines = bits_per_line(lost, view.ends, fast);
  recorder.append(bad, lost_lines, static_cast<unsigned>(bit_count(view.ends)));
  return view.ends;
}

}  // namespace

template <typename sink_type>
PROFILE2PATTERN_TARGET_AVX2 size_t take_lines_avx2(profile_reader& reader,
                                                   size_t count,
                                                   sink_type& sink) {
  const char* const data = data_of(reader);
  size_t end = reader.end;
  const bool wraps = end != 0 && holds_whole_file(reader);
  size_t begin = reader.begin;
  size_t window_start = begin;
  size_t taken = 0;
  while (taken < count) {
    if (window_start >= end) {
      if (begin != end || !wraps) break;
      wrap_reader(reader);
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
      taken += static_cast<size_t>(bit_count(took));
      begin = window_start + wide_window_size -
              static_cast<size_t>(leading_zeros(took));
    }
    if (sink.stopped || bad != 0 || taken == count) break;
    window_start += wide_window_size;
  }
  reader.begin = begin;
  return taken;
}

template size_t take_lines_avx2(profile_reader&, size_t, value_store&);
template size_t take_lines_avx2(profile_reader&, size_t, delay_counter&);
template size_t take_lines_avx2(profile_reader&, size_t, pair_counter&);
template size_t take_lines_avx2(profile_reader&, size_t,
                                class_recorder<false>&);
template size_t take_lines_avx2(profile_reader&, size_t, class_recorder<true>&);

}  // namespace profile2pattern

#endif
