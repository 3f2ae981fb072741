// Gathers the entries of a run into one column per pixel of the delay trace:
// the range of the delays that arrived and the losses, in constant memory.
#include "stats/delay_envelope.h"

#include <algorithm>

namespace profile2pattern {

void start_envelope(delay_envelope& envelope, int32_t entry_count) {
  envelope.entry_count = std::max(entry_count, 0);
  envelope.column_count = std::min(envelope.entry_count, envelope_columns);
  envelope.taken = 0;
  envelope.column = 0;
  envelope.column_end = static_cast<int32_t>(column_start(envelope, 1));
  std::fill(envelope.lowest, envelope.lowest + envelope_columns, UINT16_MAX);
  std::fill(envelope.highest, envelope.highest + envelope_columns, int16_t{-1});
  std::fill(envelope.lost, envelope.lost + envelope_columns, 0u);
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
    // Kept in locals and free of branches, so that the loop vectorises; in
    // 16 bits, which every value fits, as SSE2 has min and max for 16-bit
    // lanes but not for 32-bit ones.
    uint16_t lowest = envelope.lowest[envelope.column];
    int16_t highest = envelope.highest[envelope.column];
    uint32_t lost = envelope.lost[envelope.column];
    for (size_t k = 0; k < part; ++k) {
      const auto value = static_cast<int16_t>(values[k]);
      lowest = std::min(lowest, static_cast<uint16_t>(value));
      highest = std::max(highest, value);
      lost += value < 0 ? 1u : 0u;
    }
    envelope.lowest[envelope.column] = lowest;
    envelope.highest[envelope.column] = highest;
    envelope.lost[envelope.column] = lost;
    values += part;
    count -= part;
    envelope.taken += static_cast<int32_t>(part);
    if (envelope.taken == envelope.column_end &&
        envelope.column + 1 < envelope.column_count) {
      ++envelope.column;
      envelope.column_end =
          static_cast<int32_t>(column_start(envelope, envelope.column + 1));
    }
  }
}

}  // namespace profile2pattern
