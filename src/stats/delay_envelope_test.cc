// Tests gathering a run's entries into the columns of the delay trace.
#include "stats/delay_envelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "stats/delay_domain.h"

namespace profile2pattern {

namespace {

// The envelope's bins alone take 1080 * 128 * 4 = 552960 bytes, so it has static storage instead
// of a place on the stack. The tests that call this share one object, which keeps what the
// previous run left in it; each must call start_envelope before it adds or reads anything.
delay_envelope& shared_envelope() {
  static delay_envelope envelope;
  return envelope;
}

// Adds values in batches of batch, as a reading pass hands them over.
void add_in_batches(delay_envelope& envelope,
                    const std::vector<int32_t>& values, size_t batch) {
  // The last batch is cut to what is left: 10 values in batches of 3 go over as 3, 3, 3 and 1.
  // batch must be above 0, or first would never advance.
  for (size_t first = 0; first < values.size(); first += batch) {
    add_to_envelope(envelope, values.data() + first,
                    std::min(batch, values.size() - first));
  }
}

// Entries of a jittery profile: any delay a profile may hold, a tenth lost.
std::vector<int32_t> jittery_values(size_t count) {
  // The fixed seed makes each call draw the same sequence, so a failure repeats, and a shorter
  // result is the beginning of a longer one.
  std::mt19937 generator(7);
  std::uniform_int_distribution<int32_t> delay(0, max_delay);
  std::vector<int32_t> values(count);
  for (int32_t& value : values) {
    value = generator() % 10 == 0 ? lost_value : delay(generator);
  }
  return values;
}

// Compares the whole arrays byte by byte. This works only while counts is an array inside the
// struct, as sizeof would give the size of a pointer otherwise.
bool same_counts(const delay_histogram& a, const delay_histogram& b) {
  return std::memcmp(a.counts, b.counts, sizeof a.counts) == 0;
}

// What a column should hold, worked out entry by entry.
struct expected_column {
  int32_t lowest = -1;  // -1 when no entry arrived
  int32_t highest = -1;
  uint32_t lost = 0;
  // The parentheses matter: in braces, envelope_delay_bins would become the single element of the
  // vector instead of its size.
  std::vector<uint32_t> bins = std::vector<uint32_t>(envelope_delay_bins);
};

// Covers the entries from first up to but not including end. The bins come from delay_bin itself,
// so comparing with them checks the counting and not the bin boundaries, which DelayBinTest
// covers.
expected_column column_of(const std::vector<int32_t>& values, int64_t first,
                          int64_t end) {
  expected_column column;
  for (int64_t k = first; k < end; ++k) {
    const int32_t value = values[static_cast<size_t>(k)];
    if (value == lost_value) {
      ++column.lost;
    } else {
      // The first delay has to replace the -1, which std::min would otherwise keep for good. The
      // highest needs no such case, as every delay is above -1.
      column.lowest =
          column.lowest < 0 ? value : std::min(column.lowest, value);
      column.highest = std::max(column.highest, value);
      ++column.bins[static_cast<size_t>(delay_bin(value))];
    }
  }
  return column;
}

TEST(DelayEnvelopeTest, FewerEntriesThanColumnsGetAColumnEach) {
  const std::vector<int32_t> worked = {20, 40,  40,  60, 80,
                                       -1, 100, 120, 20, 40};
  delay_envelope& envelope = shared_envelope();
  start_envelope(envelope, 10);
  add_in_batches(envelope, worked, 3);
  ASSERT_EQ(envelope.column_count, 10);
  EXPECT_EQ(envelope.taken, 10);
  for (int32_t column = 0; column < 10; ++column) {
    EXPECT_EQ(column_start(envelope, column), column);
    const int32_t value = worked[column];
    // This holds for the lost entry too: its column must read exactly -1.
    EXPECT_EQ(envelope.highest[column], value) << column;
    EXPECT_EQ(envelope.lost[column], value == lost_value ? 1u : 0u) << column;
    // A column whose only entry was lost has no lowest delay to compare.
    if (value != lost_value) {
      EXPECT_EQ(envelope.lowest[column], static_cast<uint16_t>(value));
    }
  }
}

TEST(DelayEnvelopeTest, MoreEntriesThanColumnsSpreadEvenlyToTheLastColumn) {
  struct spread_case {
    int32_t entry_count;
    size_t batch;
  };
  // With 1081 entries the extra one falls to the last column, which runs from 1079 * 1081 / 1080 =
  // 1079 up to 1081. With 7500 in batches of 4096, column 589 holds entries 4090 to 4096 and so is
  // filled by two calls. Only 100003 entries give columns of min_tabled_count or more, 92 or 93
  // each.
  const spread_case cases[] = {
      {envelope_columns, 1},
      {envelope_columns + 1, 7},
      {2 * envelope_columns, 4096},
      {2 * envelope_columns + 7, 5},
      {7500, 4096},
      {7500, 7500},
      {100003, 1000},
  };
  delay_envelope& envelope = shared_envelope();
  for (const spread_case& c : cases) {
    const std::vector<int32_t> values =
        jittery_values(static_cast<size_t>(c.entry_count));
    start_envelope(envelope, c.entry_count);
    add_in_batches(envelope, values, c.batch);
    ASSERT_EQ(envelope.column_count, envelope_columns) << c.entry_count;
    EXPECT_EQ(envelope.taken, c.entry_count);
    const int64_t fewest = c.entry_count / envelope_columns;
    uint32_t lost = 0;
    for (int32_t column = 0; column < envelope_columns; ++column) {
      // The boundaries are worked out here again, rounded down, so that column_start is checked
      // against the formula and the contents against the same boundaries.
      const int64_t first = int64_t{column} * c.entry_count / envelope_columns;
      const int64_t end =
          int64_t{column + 1} * c.entry_count / envelope_columns;
      ASSERT_EQ(column_start(envelope, column), first);
      EXPECT_TRUE(end - first == fewest || end - first == fewest + 1);
      const expected_column expected = column_of(values, first, end);
      EXPECT_EQ(envelope.highest[column], expected.highest)
          << c.entry_count << " column " << column;
      if (expected.lowest >= 0) {
        EXPECT_EQ(envelope.lowest[column],
                  static_cast<uint16_t>(expected.lowest))
            << c.entry_count << " column " << column;
      }
      EXPECT_EQ(envelope.lost[column], expected.lost)
          << c.entry_count << " column " << column;
      // Only the column's own bins are read; the others stay empty in
      // what is expected.
      const bin_range own = column_bins(envelope, column);
      // A column without arrivals has bins 0 to -1, which makes both ranges empty and the
      // comparison true.
      EXPECT_TRUE(std::equal(expected.bins.begin() + own.first,
                             expected.bins.begin() + own.last + 1,
                             envelope.bins[column] + own.first))
          << c.entry_count << " column " << column;
      // Summed over all columns, the losses must match those in values, so none is dropped or
      // counted twice where columns or batches meet.
      lost += envelope.lost[column];
    }
    EXPECT_EQ(column_start(envelope, envelope_columns), c.entry_count);
    EXPECT_EQ(lost, static_cast<uint32_t>(
                        std::count(values.begin(), values.end(), lost_value)));
  }
}

// From 32 ms on, each doubling has 16 equal bins. For 100 ms the octave starts at 64 with bin 48
// and its bins are 4 ms wide: (100 - 64) / 4 = 9, which gives bin 57, starting at 64 + 9 * 4 =
// 100. For 1000 ms it starts at 512 with bin 96 and bins of 32 ms: 488 / 32 rounds down to 15,
// which gives bin 111, starting at 992.
TEST(DelayBinTest, CountsEachMsBelow32ThenSixteenBinsAnOctave) {
  const struct {
    int32_t delay;
    int32_t bin;
    int32_t start;  // of the bin
    int32_t end;    // the next bin's start
  } cases[] = {
      {0, 0, 0, 1},
      {31, 31, 31, 32},
      {32, 32, 32, 34},
      {33, 32, 32, 34},
      {63, 47, 62, 64},
      {64, 48, 64, 68},
      {100, 57, 100, 104},
      {1000, 111, 992, 1024},
      {1999, 127, 1984, 2048},
      {2047, 127, 1984, 2048},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(delay_bin(c.delay), c.bin) << c.delay;
    EXPECT_EQ(bin_start(c.bin), c.start) << c.delay;
    // For bin 127 this asks for bin 128, one past the last, which must still give an end: 2048.
    EXPECT_EQ(bin_start(c.bin + 1), c.end) << c.delay;
  }
  // Every delay lies in its bin, and no bin is wider than 1/16 of it.
  for (int32_t delay = 0; delay <= max_delay; ++delay) {
    const int32_t bin = delay_bin(delay);
    ASSERT_LE(bin_start(bin), delay);
    ASSERT_GT(bin_start(bin + 1), delay);
    // The floor of 16 admits the 1 ms bins of delays below 16, which cannot be any narrower. At 32
    // ms the limit is met exactly: 2 * 16 = 32.
    ASSERT_LE((bin_start(bin + 1) - bin_start(bin)) * 16, std::max(delay, 16));
  }
}

TEST(DelayEnvelopeTest, ReadsSharesAndCountsAboveADelayFromTheBins) {
  // 100 delays: 90 of 20 ms, 5 of 100 to 103 ms, 5 of 1000 ms; one loss.
  std::vector<int32_t> values(90, 20);
  // Gives 100, 101, 102, 103 and 100 again, all in bin 57, so that reading a share must
  // interpolate inside one bin.
  for (int32_t k = 0; k < 5; ++k) values.push_back(100 + k % 4);
  values.insert(values.end(), 5, 1000);
  values.push_back(lost_value);
  delay_envelope& envelope = shared_envelope();
  // A run of one entry has one column, and its only delay is the answer at a share of one half.
  start_envelope(envelope, 1);
  add_in_batches(envelope, std::vector<int32_t>(1, 20), 1);
  EXPECT_EQ(column_delay_at(envelope, 0, 0.5), 20.0);
  // Columns of 101 entries: the first holds values.
  start_envelope(envelope,
                 static_cast<int32_t>(values.size()) * envelope_columns);
  // These 101 entries fill column 0 exactly, which closes it and makes its bins readable, while
  // column 1 stays empty.
  add_in_batches(envelope, values, 7);
  const struct {
    double share;
    double delay;
  } shares[] = {{0.0, 20}, {0.5, 20}, {0.9, 20}, {0.925, 101.5}, {1.0, 1000}};
  // A share of 0.925 is 92.5 of the 100 delays: 90 lie at 20 ms, and the other 2.5 are half of the
  // 5 in the bin of 100 to 103 ms, so the answer is 100 + 0.5 * 3 = 101.5. At 1.0 the highest
  // delay caps the answer at 1000, although its bin reaches to 1023.
  for (const auto& c : shares) {
    EXPECT_DOUBLE_EQ(column_delay_at(envelope, 0, c.share), c.delay) << c.share;
  }
  const struct {
    int32_t delay;
    double above;
  } counts[] = {{-1, 100},
                {19, 100},
                {20, 10},
                {99, 10},
                {101, 7.5},
                {103, 5},
                // Spread over 992 to 1000 ms, the bin's 5 would put 0.6 above
                // 999; the highest delay, 1000, is one at least.
                {999, 1},
                {1000, 0},
                {1999, 0}};
  // Above 101 ms lie the 5 delays of 1000 ms and, of the bin of 100 to 103 ms, the share of its
  // two upper delays: 5 * 2 / 4 = 2.5, together 7.5. The true number is 7, as the bins do not keep
  // where in them a delay lay.
  for (const auto& c : counts) {
    EXPECT_DOUBLE_EQ(column_count_above(envelope, 0, c.delay), c.above)
        << c.delay;
  }
  // The run never reached column 1, so it must read as a column without arrivals.
  EXPECT_EQ(column_delay_at(envelope, 1, 0.5), -1.0);
}

TEST(DelayEnvelopeTest, CountsALongColumnHandedOverAtOnce) {
  // More losses in one call than 16-bit counters hold, eight lanes wide.
  constexpr int32_t column_size = 300000;
  std::vector<int32_t> values(column_size + 3, lost_value);
  // Every third entry arrives, so the first column has 100000 delays, from 5 to 1994 ms, and
  // 200000 losses. The three entries after it are a delay of 5 + 300000 % 1990 = 1505 ms and two
  // losses.
  for (size_t k = 0; k < values.size(); k += 3) {
    values[k] = static_cast<int32_t>(5 + k % 1990);
  }
  delay_envelope& envelope = shared_envelope();
  start_envelope(envelope, column_size * envelope_columns);
  // One call both closes column 0 and begins column 1, so the split at entry 300000 has to happen
  // inside it.
  add_to_envelope(envelope, values.data(), values.size());
  const expected_column first = column_of(values, 0, column_size);
  const expected_column second =
      column_of(values, column_size, column_size + 3);
  EXPECT_EQ(envelope.lost[0], first.lost);
  EXPECT_EQ(envelope.lowest[0], static_cast<uint16_t>(first.lowest));
  EXPECT_EQ(envelope.highest[0], first.highest);
  EXPECT_EQ(envelope.highest[1], second.highest);
  // taken counts the entries handed over, not the 324000000 the run was started for.
  EXPECT_EQ(envelope.taken, column_size + 3);
}

TEST(DelayEnvelopeTest, AColumnsOwnBinsRunFromItsLowestDelayToItsHighest) {
  // Losses alone give the empty range 0 to -1, and losses beside delays leave the range as it is.
  // 33 and 40 ms fall in bins 32 and 36, as bins are 2 ms wide there.
  const struct {
    std::vector<int32_t> values;  // of the one column
    int32_t first;
    int32_t last;
  } cases[] = {
      {{-1, -1}, 0, -1},
      {{20}, 20, 20},
      {{-1, 40, 33, -1}, delay_bin(33), delay_bin(40)},
      {{1999, 0, 1000}, 0, envelope_delay_bins - 1},
  };
  delay_envelope& envelope = shared_envelope();
  for (const auto& c : cases) {
    // One column holds all the values.
    start_envelope(envelope,
                   static_cast<int32_t>(c.values.size()) * envelope_columns);
    // With n values in a run of n * 1080 entries, column 0 ends at entry n. This call therefore
    // adds its last entry, after which its bins may be read.
    add_to_envelope(envelope, c.values.data(), c.values.size());
    const bin_range own = column_bins(envelope, 0);
    EXPECT_EQ(own.first, c.first) << c.values.size();
    EXPECT_EQ(own.last, c.last) << c.values.size();
  }
}

// What the picture reads of a column.
struct column_reading {
  uint16_t lowest;
  int16_t highest;
  uint32_t lost;
  // Left empty when nothing arrived. The bins outside the column's own range may differ between
  // equal envelopes and must not be compared.
  std::vector<uint32_t> own_bins;
  std::vector<double> delays_at;
  std::vector<double> counts_above;
};

column_reading reading_of(const delay_envelope& envelope, int32_t column) {
  column_reading reading{envelope.lowest[column], envelope.highest[column],
                         envelope.lost[column]};
  const bin_range own = column_bins(envelope, column);
  // An empty column is only promised to have first above last, so its bounds must not be used as a
  // range to copy.
  if (own.first <= own.last) {
    reading.own_bins.assign(envelope.bins[column] + own.first,
                            envelope.bins[column] + own.last + 1);
  }
  for (const double share : {0.0, 0.05, 0.5, 0.95, 1.0}) {
    reading.delays_at.push_back(column_delay_at(envelope, column, share));
  }
  // -1 and 1999 are the two ends: every arrived delay is above the one, and none above the other.
  for (const int32_t delay : {-1, 0, 31, 40, 100, 150, 1000, 1999}) {
    reading.counts_above.push_back(column_count_above(envelope, column, delay));
  }
  return reading;
}

// The doubles are compared without a tolerance, since equal counts read by the same arithmetic
// must give equal results. lowest is compared even for a column without arrivals, so what it holds
// there must not depend on earlier runs.
bool operator==(const column_reading& a, const column_reading& b) {
  return a.lowest == b.lowest && a.highest == b.highest && a.lost == b.lost &&
         a.own_bins == b.own_bins && a.delays_at == b.delays_at &&
         a.counts_above == b.counts_above;
}

// A run of the values in batches of batch; one that stops hands over only
// the first taken of them.
struct envelope_run {
  // The size of values is the length the run is started with, even when taken makes it stop
  // earlier.
  std::vector<int32_t> values;
  size_t batch;
  // The default exceeds any size, so gather_run cuts it to all the values.
  size_t taken = SIZE_MAX;
};

void gather_run(delay_envelope& envelope, const envelope_run& run) {
  start_envelope(envelope, static_cast<int32_t>(run.values.size()));
  const size_t taken = std::min(run.taken, run.values.size());
  add_in_batches(
      envelope,
      std::vector<int32_t>(run.values.begin(), run.values.begin() + taken),
      run.batch);
}

// Gathers each run in an envelope used before, in a zeroed one and in one full of garbage, and
// expects the same readings from all three. This shows that nothing left over is read; whether the
// readings are right is for the other tests.
TEST(DelayEnvelopeTest, AnEnvelopeUsedBeforeReadsAsAFreshOne) {
  // Columns of delays over the whole range, of a few delays, of one entry,
  // and of losses only.
  const std::vector<int32_t> wide = jittery_values(20 * envelope_columns);
  const std::vector<int32_t> narrow(7 * envelope_columns + 5, 40);
  const std::vector<int32_t> single = jittery_values(envelope_columns);
  const std::vector<int32_t> lost(3 * envelope_columns, lost_value);
  std::vector<int32_t> mixed = jittery_values(9 * envelope_columns);
  // Every even entry becomes a delay of 100 to 106 ms, so that the columns have several delays in
  // neighbouring bins besides scattered ones.
  for (size_t k = 0; k < mixed.size(); k += 2) {
    mixed[k] = static_cast<int32_t>(100 + k % 7);
  }
  // The run that stops hands over 20 * 500 + 11 = 10011 entries in columns of 20, which leaves
  // column 500 with 11 of its 20. The next start must discard these unfinished counts.
  const struct {
    const char* name;
    envelope_run before;  // what the envelope gathered first
    envelope_run run;
  } cases[] = {
      {"narrow columns after wide ones", {wide, 4096}, {narrow, 4096}},
      {"wide columns after narrow ones", {narrow, 3}, {wide, 97}},
      {"after a run that stopped inside a column",
       {wide, 4096, 20 * 500 + 11},
       {narrow, 1}},
      {"a column of several after columns of one", {single, 1}, {mixed, 4096}},
      {"losses only after delays", {mixed, 8}, {lost, 4096}},
      {"delays after losses only", {lost, 4096}, {single, 5}},
  };
  // reused is never cleared, so it also carries the runs of the earlier cases into the later ones.
  static delay_envelope reused;
  static delay_envelope fresh;
  static delay_envelope littered;
  for (const auto& c : cases) {
    gather_run(reused, c.before);
    gather_run(reused, c.run);
    // fresh is static too and has to be zeroed for each case, or it would hold the case before.
    std::memset(&fresh, 0, sizeof fresh);
    gather_run(fresh, c.run);
    // With 0xa5 in every byte no counter starts at zero, so one that is neither reset nor
    // overwritten before it is read shows up as a difference.
    std::memset(&littered, 0xa5, sizeof littered);
    gather_run(littered, c.run);
    ASSERT_EQ(reused.column_count, fresh.column_count) << c.name;
    // histogram_of may be called here because each second run hands over all its entries.
    const delay_histogram delays = histogram_of(fresh);
    EXPECT_TRUE(same_counts(histogram_of(reused), delays)) << c.name;
    EXPECT_TRUE(same_counts(histogram_of(littered), delays)) << c.name;
    for (int32_t column = 0; column < fresh.column_count; ++column) {
      const column_reading expected = reading_of(fresh, column);
      EXPECT_TRUE(reading_of(reused, column) == expected)
          << c.name << ", column " << column;
      EXPECT_TRUE(reading_of(littered, column) == expected)
          << c.name << ", column " << column;
    }
  }
}

TEST(DelayEnvelopeTest, CountsTheRunsDelaysAsAScanDoes) {
  // Columns of one entry, of a few, of many; handed over one at a time, in
  // additions too short for the tables, just long enough, or long.
  const struct {
    // 216013 entries make columns of 200 or 201. Batches of 63 never bring a column enough entries
    // for the tables, while 64 is just enough when a batch falls within one column. 67 is 16
    // rounds of the four tables with 3 entries left over, the longest remainder there is.
    int32_t entry_count;
    size_t batch;
  } cases[] = {
      {500, 1},
      {envelope_columns * 3, 4096},
      {envelope_columns * 200 + 13, min_tabled_count - 1},
      {envelope_columns * 200 + 13, min_tabled_count},
      {envelope_columns * 200 + 13,
       min_tabled_count + envelope_count_tables - 1},
      {envelope_columns * 200 + 13, 4096},
  };
  delay_envelope& envelope = shared_envelope();
  for (const auto& c : cases) {
    const std::vector<int32_t> values =
        jittery_values(static_cast<size_t>(c.entry_count));
    start_envelope(envelope, c.entry_count);
    add_in_batches(envelope, values, c.batch);
    delay_histogram expected{};
    for (const int32_t value : values) {
      // A loss must be skipped, as -1 would index before the array.
      if (value != lost_value) ++expected.counts[value];
    }
    EXPECT_TRUE(same_counts(histogram_of(envelope), expected))
        << c.entry_count << " in batches of " << c.batch;
  }
}

TEST(DelayEnvelopeTest, AColumnWhereEverythingWasLostHasNoDelay) {
  const std::vector<int32_t> values(3 * envelope_columns, lost_value);
  delay_envelope& envelope = shared_envelope();
  start_envelope(envelope, 3 * envelope_columns);
  add_in_batches(envelope, values, 4096);
  // The shared envelope may still hold delays of an earlier test, so a highest below 0 also shows
  // that they are gone.
  for (int32_t column = 0; column < envelope_columns; ++column) {
    EXPECT_LT(envelope.highest[column], 0);
    EXPECT_EQ(envelope.lost[column], 3u);
  }
}

TEST(DelayEnvelopeTest, TakesNoEntryPastTheCount) {
  delay_envelope& envelope = shared_envelope();
  start_envelope(envelope, 5);
  const std::vector<int32_t> values = {10, 20, 30, 40, 50, 1999, -1, 0};
  // The second batch is 40, 50 and 1999, so the run ends inside it: the first two are taken and
  // the third is not.
  add_in_batches(envelope, values, 3);
  // The run is already full, so this whole batch must be ignored. A stray entry in column 4 would
  // show below: 1999 as the highest, 10 as the lowest, or -1 as a loss.
  add_in_batches(envelope, values, 8);
  EXPECT_EQ(envelope.taken, 5);
  EXPECT_EQ(envelope.column_count, 5);
  EXPECT_EQ(envelope.highest[4], 50);
  EXPECT_EQ(envelope.lowest[4], 50u);
  EXPECT_EQ(envelope.lost[4], 0u);
}

TEST(DelayEnvelopeTest, NoEntriesGiveNoColumns) {
  delay_envelope& envelope = shared_envelope();
  const int32_t values[] = {10, -1};
  for (int32_t entry_count : {0, -1, INT32_MIN}) {
    start_envelope(envelope, entry_count);
    add_to_envelope(envelope, values, 2);
    EXPECT_EQ(envelope.entry_count, 0);
    EXPECT_EQ(envelope.column_count, 0);
    EXPECT_EQ(envelope.taken, 0);
    // Column 0 is also column_count here, so the answer is entry_count, 0. Dividing by
    // column_count without a check would divide by zero.
    EXPECT_EQ(column_start(envelope, 0), 0);
    // Column 0 must read as empty even though no column is in use.
    EXPECT_LT(envelope.highest[0], 0);
    EXPECT_EQ(envelope.lost[0], 0u);
  }
}

TEST(DelayEnvelopeTest, TheLargestCountSpreadsEvenlyWithoutOverflow) {
  delay_envelope& envelope = shared_envelope();
  start_envelope(envelope, INT32_MAX);
  ASSERT_EQ(envelope.column_count, envelope_columns);
  // 2147483647 / 1080 is 1988410.78: columns of 1988410 or 1988411.
  for (int32_t column = 0; column < envelope_columns; ++column) {
    // 1080 * 1988410 leaves 847 of the entries over, so 847 columns have one more. The product of
    // column and entry_count reaches about 2.3 * 10^12, which needs 64 bits.
    const int64_t size =
        column_start(envelope, column + 1) - column_start(envelope, column);
    ASSERT_TRUE(size == 1988410 || size == 1988411) << column;
  }
  EXPECT_EQ(column_start(envelope, envelope_columns), INT32_MAX);
  // The first column ends where column_start says: its last entry stays in
  // it, the next one starts column 1.
  const auto first_size = static_cast<size_t>(column_start(envelope, 1));
  std::vector<int32_t> values(first_size + 1, 30);
  // The two marked entries sit on either side of the boundary. A column closed one entry early or
  // late would put 1500 or 7 into the wrong one.
  values[first_size - 1] = 1500;
  values[first_size] = 7;
  // The last batch holds 1851 entries and contains the boundary, so a single call has to split it
  // between columns 0 and 1.
  add_in_batches(envelope, values, 4096);
  EXPECT_EQ(envelope.highest[0], 1500);
  EXPECT_EQ(envelope.lowest[0], 30u);
  EXPECT_EQ(envelope.highest[1], 7);
  EXPECT_EQ(envelope.lowest[1], 7u);
  EXPECT_LT(envelope.highest[2], 0);
}

}  // namespace

}  // namespace profile2pattern
