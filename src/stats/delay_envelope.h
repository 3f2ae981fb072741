// Gathers the entries of a run into one column per pixel of the delay trace:
// the range of the delays that arrived, a coarse histogram of them, and the
// losses, in constant memory.
#ifndef PROFILE2PATTERN_STATS_DELAY_ENVELOPE_H_
#define PROFILE2PATTERN_STATS_DELAY_ENVELOPE_H_

#include <cstddef>
#include <cstdint>

#include "stats/delay_domain.h"

namespace profile2pattern {

// The trace's width in px: the most columns an envelope has.
constexpr int envelope_columns = 1080;

// A column's delays are counted in bins: one per ms below
// exact_delay_bins ms, then bins_per_octave to each doubling, which holds
// every delay up to 2047 ms in envelope_delay_bins bins.  A bin is at most
// 1/16 of its delays wide.
constexpr int exact_delay_bins = 32;
constexpr int bins_per_octave = 16;
constexpr int envelope_delay_bins = 128;

// The tables an addition of many entries to a column is counted in, taken
// in turn, and the fewest entries an addition must have to be counted
// there: moving the tables when the column closes costs a step per delay
// from its lowest to its highest, and a column of a few entries is cheaper
// counted straight into its bins.
constexpr int envelope_count_tables = 4;
constexpr int min_tabled_count = 64;

// The entries of a run, column by column.  With entry_count entries and C
// columns (entry_count when it is below envelope_columns, or else
// envelope_columns), column c holds the entries from column_start(c) up to
// column_start(c + 1).  A column where no entry arrived has highest < 0.
// A column's bins are counted once its last entry has been added.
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
  // A column's counts by bin: only those from the bin of its lowest delay
  // to that of its highest (column_bins) are its own, the others may hold
  // anything, so that closing a column writes only the bins it used.
  uint32_t bins[envelope_columns][envelope_delay_bins];
  // The column being added to.  An addition of min_tabled_count entries or
  // more is counted by value in tables taken in turn, so that entries of
  // one delay do not wait on each other, and moved into the bins and the
  // run's counts when the column closes; a shorter one, straight into both.
  // Counts by value are at the value plus one, and by bin at the bin, with
  // a last slot for losses: counting needs no branch, and losses counted
  // there are never read.
  bool tabled;  // the tables hold counts of the column
  uint32_t tables[envelope_count_tables][histogram_size + 1];
  uint32_t column_bins[envelope_delay_bins + 1];
  // The entries of the run by value plus one, so that a run that draws need
  // not count its delays twice.
  uint32_t run_counts[histogram_size + 1];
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

// The delays of the entries added, counted as a scan counts them, once the
// last entry has been added.
delay_histogram histogram_of(const delay_envelope& envelope);

// The bin that counts delay (0 to 2047 ms).
int32_t delay_bin(int32_t delay);

// The lowest delay bin counts; bin envelope_delay_bins gives 2048.
int32_t bin_start(int32_t bin);

// The bins that hold column's delays, from first to last: the only ones
// to read; none (first > last) when no entry of it arrived.
struct bin_range {
  int32_t first;
  int32_t last;
};
bin_range column_bins(const delay_envelope& envelope, int32_t column);

// The delay below which a share (0 to 1) of column's arrived delays lie,
// read from its bins with the delays spread evenly from each bin's first
// delay to its last, and held to the column's lowest and highest delay; -1
// when none arrived.
double column_delay_at(const delay_envelope& envelope, int32_t column,
                       double share);

// How many of column's arrived delays are above delay, read from its bins
// as column_delay_at reads them, and at least 1 when its highest is: exact
// when no bin holds both delay and a delay above it, as for delays below
// exact_delay_bins.
double column_count_above(const delay_envelope& envelope, int32_t column,
                          int32_t delay);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_STATS_DELAY_ENVELOPE_H_
