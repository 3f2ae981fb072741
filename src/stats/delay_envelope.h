// Gathers the entries of a run into one column per pixel of the delay trace:
// the range of the delays that arrived and the losses, in constant memory.
#ifndef PROFILE2PATTERN_STATS_DELAY_ENVELOPE_H_
#define PROFILE2PATTERN_STATS_DELAY_ENVELOPE_H_

#include <cstddef>
#include <cstdint>

namespace profile2pattern {

// The trace's width in px: the most columns an envelope has.
constexpr int envelope_columns = 1080;

// The entries of a run, column by column.  With entry_count entries and C
// columns (entry_count when it is below envelope_columns, or else
// envelope_columns), column c holds the entries from column_start(c) up to
// column_start(c + 1).  A column where no entry arrived has highest < 0.
struct delay_envelope {
  int32_t entry_count;   // entries the run takes
  int32_t column_count;  // columns in use
  int32_t taken;         // entries added so far
  int32_t column;        // the column the next entry goes to
  int32_t column_end;    // the entry that starts the column after it
  // Delays in 16 bits, where the lowest are compared as unsigned, so that a
  // loss (-1) is never the lowest.
  uint16_t lowest[envelope_columns];
  int16_t highest[envelope_columns];
  uint32_t lost[envelope_columns];
};

// Empties envelope for a run of entry_count entries; 0 or less takes none.
void start_envelope(delay_envelope& envelope, int32_t entry_count);

// The ordinal (from 0) of the first entry of column; column_count gives
// entry_count.
int64_t column_start(const delay_envelope& envelope, int32_t column);

// Adds count entries (-1 for lost, or a delay of 0 to 1999 ms) in the order
// the run takes them.  Entries past entry_count are not taken.
void add_to_envelope(delay_envelope& envelope, const int32_t* values,
                     size_t count);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_STATS_DELAY_ENVELOPE_H_
