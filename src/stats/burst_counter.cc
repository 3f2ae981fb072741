// Counts bursts: maximal runs of consecutive packets marked in a stream of
// bits that arrives in pieces, by length.
#include "stats/burst_counter.h"

#include <algorithm>
#include <cstring>

#include "platform/bits.h"

namespace profile2pattern {

namespace {

// Takes a length that is final and at least 1, as callers pass only an open_length that is not 0;
// short_counts[0] therefore stays 0.
void record_burst(burst_counter& counter, uint32_t length) {
  ++counter.bursts;
  counter.total_length += length;
  counter.longest = std::max(counter.longest, length);
  if (length < short_burst_limit) {
    ++counter.short_counts[length];
    return;
  }
  burst_length_count* const first = counter.long_counts;
  burst_length_count* const last = first + counter.long_kinds;
  // The first held length not below the wanted one. Inserting there keeps the table rising: with
  // 65536 and 65541 held, 65540 goes between them.
  burst_length_count* const place = std::lower_bound(
      first, last, length, [](const burst_length_count& held, uint32_t wanted) {
        return held.length < wanted;
      });
  if (place != last && place->length == length) {
    ++place->count;
    return;
  }
  // Each long burst is short_burst_limit packets or more, so the table
  // cannot fill: see long_burst_capacity.
  std::memmove(place + 1, place,
               static_cast<size_t>(last - place) * sizeof *place);
  *place = {length, 1};
  ++counter.long_kinds;
}

// Takes the lowest width bits of bits, all bits above them being zero.
void add_word(burst_counter& counter, uint64_t bits, unsigned width) {
  unsigned at = 0;
  while (at < width) {
    // While a burst is open, zeros must not be skipped: a 0 at bit 0 gives ones == 0 below, which
    // ends that burst with its length unchanged.
    if (counter.open_length == 0) {
      const uint64_t rest = bits >> at;
      if (rest == 0) return;
      at += static_cast<unsigned>(lowest_bit(rest));
    }
    // The zeros above width are ones here, so the run stops at width.
    const uint64_t gaps = ~bits >> at;
    // For bits 0110 and width 4, at skips to 1, the lowest one in gaps is at 2, and a burst of 2
    // ends at bit 3. A run up to bit 63 leaves gaps 0, with no bit to find.
    const unsigned ones =
        gaps == 0 ? 64 - at : static_cast<unsigned>(lowest_bit(gaps));
    counter.open_length += ones;
    at += ones;
    // A run that reaches width may go on in the next word, so it stays in open_length.
    if (at < width) {
      record_burst(counter, counter.open_length);
      counter.open_length = 0;
    }
  }
}

}  // namespace

void clear_bursts(burst_counter& counter) {
  // No short count above longest was raised, so with longest 3 clearing entries 0 to 3 is enough.
  // longest must be read before its reset; old long_counts entries stay, hidden by long_kinds = 0.
  const uint32_t used = std::min(counter.longest, short_burst_limit - 1);
  std::memset(counter.short_counts, 0, (used + 1) * sizeof(uint32_t));
  counter.bursts = 0;
  counter.total_length = 0;
  counter.longest = 0;
  counter.open_length = 0;
  counter.long_kinds = 0;
}

void add_burst_bits(burst_counter& counter, const uint64_t* bits,
                    size_t count) {
  for (size_t first = 0; first < count; first += 64) {
    const size_t width = std::min<size_t>(64, count - first);
    // A shift by 64 is undefined, so a full word gets its mask separately.
    const uint64_t mask =
        width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
    add_word(counter, bits[first / 64] & mask, static_cast<unsigned>(width));
  }
}

void end_bursts(burst_counter& counter) {
  if (counter.open_length == 0) return;
  record_burst(counter, counter.open_length);
  counter.open_length = 0;
}

bool next_burst_length(const burst_counter& counter, uint32_t after,
                       burst_length_count& next) {
  // No length past longest has a count, so the walk can stop there.
  const uint32_t short_end = std::min(counter.longest + 1, short_burst_limit);
  for (uint32_t length = after + 1; length < short_end; ++length) {
    if (counter.short_counts[length] != 0) {
      next = {length, counter.short_counts[length]};
      return true;
    }
  }
  const burst_length_count* const first = counter.long_counts;
  const burst_length_count* const last = first + counter.long_kinds;
  const burst_length_count* const found = std::upper_bound(
      first, last, after, [](uint32_t wanted, const burst_length_count& held) {
        return wanted < held.length;
      });
  if (found == last) return false;
  next = *found;
  return true;
}

}  // namespace profile2pattern
