// Gathers the entries of a run into one column per pixel of the delay trace:
// the range of the delays that arrived, a coarse histogram of them, and the
// losses, in constant memory.
#include "stats/delay_envelope.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "stats/delay_domain.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace profile2pattern {

namespace {

// The slot of each value from -1 (a loss, in the last slot) to max_delay,
// at the value plus one.
using slot_table = std::array<uint8_t, histogram_size + 1>;

constexpr int32_t bin_of(int32_t delay) {
  if (delay < exact_delay_bins) return delay;
  int32_t octave = 0;  // exact_delay_bins << octave <= delay
  while ((exact_delay_bins << (octave + 1)) <= delay) ++octave;
  const int32_t width = (exact_delay_bins / bins_per_octave) << octave;
  return exact_delay_bins + octave * bins_per_octave +
         (delay - (exact_delay_bins << octave)) / width;
}

constexpr slot_table make_slots() {
  slot_table slots{};
  slots[0] = envelope_delay_bins;
  for (int32_t delay = 0; delay <= max_delay; ++delay) {
    slots[delay + 1] = static_cast<uint8_t>(bin_of(delay));
  }
  return slots;
}

constexpr slot_table slots = make_slots();

static_assert(bin_of(2047) == envelope_delay_bins - 1,
              "the bins hold every delay up to 2047 ms");

// A column's lowest and highest delay and its losses, in 16 bits, which
// every value fits, as SSE2 has min and max for 16-bit lanes but not for
// 32-bit ones; the lowest is compared as unsigned, so that a loss (-1) is
// never the lowest.
struct column_range {
  uint16_t lowest;
  int16_t highest;
  uint32_t lost;
};

// Kept free of branches, so that a compiler may vectorise it.
void add_plainly(column_range& range, const int32_t* values, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    const auto value = static_cast<int16_t>(values[k]);
    range.lowest = std::min(range.lowest, static_cast<uint16_t>(value));
    range.highest = std::max(range.highest, value);
    range.lost += value < 0 ? 1u : 0u;
  }
}

#if defined(__SSE2__)
// Eight values a step, packed to 16 bits: what compilers make of the plain
// loop widens every loss to 32 bits and takes three times as long.  Losses
// are counted in 16-bit lanes, which max_sse2_count keeps from overflowing.
constexpr size_t max_sse2_count = 8 * 32767;

void add_to_range(column_range& range, const int32_t* values, size_t count) {
  while (count >= 8) {
    const size_t part = std::min(count, max_sse2_count) / 8 * 8;
    __m128i lowest = _mm_set1_epi16(static_cast<int16_t>(range.lowest));
    __m128i highest = _mm_set1_epi16(range.highest);
    __m128i lost = _mm_setzero_si128();
    for (size_t k = 0; k < part; k += 8) {
      const __m128i packed = _mm_packs_epi32(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + k)),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + k + 4)));
      highest = _mm_max_epi16(highest, packed);
      // The unsigned minimum, which SSE2 has only for bytes.
      lowest = _mm_subs_epu16(lowest, _mm_subs_epu16(lowest, packed));
      lost = _mm_sub_epi16(lost, _mm_srai_epi16(packed, 15));
    }
    alignas(16) uint16_t lanes[3][8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), lowest);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), highest);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[2]), lost);
    for (int lane = 0; lane < 8; ++lane) {
      range.lowest = std::min(range.lowest, lanes[0][lane]);
      range.highest =
          std::max(range.highest, static_cast<int16_t>(lanes[1][lane]));
      range.lost += lanes[2][lane];
    }
    values += part;
    count -= part;
  }
  add_plainly(range, values, count);
}
#else
void add_to_range(column_range& range, const int32_t* values, size_t count) {
  add_plainly(range, values, count);
}
#endif

// Moves the counts of the tables into the column's bins and the run's
// counts, over the column's delays only, and empties them.
void fold_tables(delay_envelope& envelope) {
  envelope.tabled = false;
  const int32_t highest = envelope.highest[envelope.column];
  for (int32_t slot = envelope.lowest[envelope.column] + 1; slot <= highest + 1;
       ++slot) {
    uint32_t count = 0;
    for (auto& table : envelope.tables) {
      count += table[slot];
      table[slot] = 0;
    }
    envelope.run_counts[slot] += count;
    envelope.column_bins[slots[slot]] += count;
  }
}

// Moves the counts of the column being added to into its bins, writing only
// those its delays fall in, and empties what it counted in.
void close_column(delay_envelope& envelope) {
  if (envelope.tabled) fold_tables(envelope);
  const bin_range range = column_bins(envelope, envelope.column);
  if (range.first > range.last) return;
  const size_t size = sizeof(uint32_t) * (range.last - range.first + 1);
  uint32_t* const counted = envelope.column_bins + range.first;
  std::memcpy(envelope.bins[envelope.column] + range.first, counted, size);
  std::memset(counted, 0, size);
}

// Counts count values by value into the tables, one after the other, or
// when there are fewer than min_tabled_count, straight into the column's
// bins and the run's counts.
void count_values(delay_envelope& envelope, const int32_t* values,
                  size_t count) {
  constexpr size_t turn = envelope_count_tables;
  if (count < min_tabled_count) {
    // Indexed by the value itself, so that -1 needs no add.
    const uint8_t* const slot_of_value = slots.data() + 1;
    for (size_t k = 0; k < count; ++k) {
      ++envelope.run_counts[values[k] + 1];
      ++envelope.column_bins[slot_of_value[values[k]]];
    }
    return;
  }
  envelope.tabled = true;
  auto& tables = envelope.tables;
  size_t k = 0;
  for (; k + turn <= count; k += turn) {
    for (size_t table = 0; table < turn; ++table) {
      ++tables[table][values[k + table] + 1];
    }
  }
  for (; k < count; ++k) ++tables[0][values[k] + 1];
}

// The arrived delays of column, which its bins count: the entries it
// holds, but the losses.
int64_t arrived_in(const delay_envelope& envelope, int32_t column) {
  return column_start(envelope, column + 1) - column_start(envelope, column) -
         envelope.lost[column];
}

}  // namespace

void start_envelope(delay_envelope& envelope, int32_t entry_count) {
  envelope.entry_count = std::max(entry_count, 0);
  envelope.column_count = std::min(envelope.entry_count, envelope_columns);
  envelope.taken = 0;
  envelope.column = 0;
  envelope.column_end = static_cast<int32_t>(column_start(envelope, 1));
  std::fill(envelope.lowest, envelope.lowest + envelope_columns, UINT16_MAX);
  std::fill(envelope.highest, envelope.highest + envelope_columns, int16_t{-1});
  std::fill(envelope.lost, envelope.lost + envelope_columns, 0u);
  // What the column is counted in whole, as a run that stopped may have
  // left one there.
  envelope.tabled = false;
  std::memset(envelope.tables, 0, sizeof envelope.tables);
  std::memset(envelope.column_bins, 0, sizeof envelope.column_bins);
  std::memset(envelope.run_counts, 0, sizeof envelope.run_counts);
}

int64_t column_start(const delay_envelope& envelope, int32_t column) {
  if (envelope.column_count == 0) return 0;
  // In 64 bits: column times 2^31 - 1 entries does not fit 32.
  return int64_t{column} * envelope.entry_count / envelope.column_count;
}

void add_to_envelope(delay_envelope& envelope, const int32_t* values,
                     size_t count) {
  count = std::min(count,
                   static_cast<size_t>(envelope.entry_count - envelope.taken));
  while (count > 0) {
    const size_t part = std::min(
        count, static_cast<size_t>(envelope.column_end - envelope.taken));
    column_range range{envelope.lowest[envelope.column],
                       envelope.highest[envelope.column],
                       envelope.lost[envelope.column]};
    add_to_range(range, values, part);
    envelope.lowest[envelope.column] = range.lowest;
    envelope.highest[envelope.column] = range.highest;
    envelope.lost[envelope.column] = range.lost;
    count_values(envelope, values, part);
    values += part;
    count -= part;
    envelope.taken += static_cast<int32_t>(part);
    if (envelope.taken == envelope.column_end) {
      close_column(envelope);
      if (envelope.column + 1 < envelope.column_count) {
        ++envelope.column;
        envelope.column_end =
            static_cast<int32_t>(column_start(envelope, envelope.column + 1));
      }
    }
  }
}

delay_histogram histogram_of(const delay_envelope& envelope) {
  delay_histogram histogram;
  std::memcpy(histogram.counts, envelope.run_counts + 1,
              sizeof histogram.counts);
  return histogram;
}

int32_t delay_bin(int32_t delay) { return bin_of(delay); }

bin_range column_bins(const delay_envelope& envelope, int32_t column) {
  if (envelope.highest[column] < 0) return {0, -1};
  // The slots hold the bins of the delays, at the delay plus one.
  return {slots[envelope.lowest[column] + 1u],
          slots[envelope.highest[column] + 1]};
}

int32_t bin_start(int32_t bin) {
  if (bin < exact_delay_bins) return bin;
  const int32_t octave = (bin - exact_delay_bins) / bins_per_octave;
  const int32_t step = (bin - exact_delay_bins) % bins_per_octave;
  return (exact_delay_bins << octave) +
         step * ((exact_delay_bins / bins_per_octave) << octave);
}

double column_delay_at(const delay_envelope& envelope, int32_t column,
                       double share) {
  const int32_t highest = envelope.highest[column];
  if (highest < 0) return -1.0;
  const double lowest = envelope.lowest[column];
  const double rank = std::clamp(share, 0.0, 1.0) *
                      static_cast<double>(arrived_in(envelope, column));
  const bin_range range = column_bins(envelope, column);
  double below = 0.0;
  for (int32_t bin = range.first; bin <= range.last; ++bin) {
    const double count = envelope.bins[column][bin];
    if (count == 0.0 || below + count < rank) {
      below += count;
      continue;
    }
    // Spread from the bin's first delay to its last: a bin of one delay
    // gives that delay.
    const double start = bin_start(bin);
    const double width = bin_start(bin + 1) - 1 - start;
    const double delay = start + (rank - below) / count * width;
    return std::clamp(delay, lowest, static_cast<double>(highest));
  }
  return highest;
}

double column_count_above(const delay_envelope& envelope, int32_t column,
                          int32_t delay) {
  if (envelope.highest[column] <= delay) return 0.0;
  if (delay < 0) return static_cast<double>(arrived_in(envelope, column));
  const int32_t split = delay_bin(std::min(delay, 2047));
  const bin_range range = column_bins(envelope, column);
  double above = 0.0;
  for (int32_t bin = std::max(split + 1, range.first); bin <= range.last;
       ++bin) {
    above += envelope.bins[column][bin];
  }
  // The bin holding delay: its delays spread evenly, those past delay and
  // no higher than the column's highest, which leaves out a split below
  // the column's bins.
  const double start = bin_start(split);
  const double end =
      std::min<double>(bin_start(split + 1), envelope.highest[column] + 1.0);
  const double low = std::max<double>(start, envelope.lowest[column]);
  if (end > low && delay + 1.0 < end) {
    above += envelope.bins[column][split] * (end - std::max(delay + 1.0, low)) /
             (end - low);
  }
  // The highest delay is above delay: one at least.
  return std::max(above, 1.0);
}

}  // namespace profile2pattern
