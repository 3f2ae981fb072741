// Tests counting bursts from bits that arrive in pieces.
#include "stats/burst_counter.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace profile2pattern {

namespace {

// One counter serves all the tests here, as it takes about 512 KiB. Static storage gives the zeros
// the first clear_bursts relies on, since that clears short counts only up to longest.
burst_counter& shared_counter() {
  static burst_counter counter;
  return counter;
}

// The bursts of marks ('1' marked, '0' not) counted one mark at a time.
std::map<uint32_t, uint32_t> bursts_by_hand(const std::string& marks) {
  std::map<uint32_t, uint32_t> lengths;
  uint32_t run = 0;
  for (char mark : marks) {
    if (mark == '1') {
      ++run;
    } else if (run != 0) {
      ++lengths[run];
      run = 0;
    }
  }
  if (run != 0) ++lengths[run];
  return lengths;
}

// Reads the lengths back by asking each time for the next one above the last found, starting from
// 0, which no burst has.
std::map<uint32_t, uint32_t> lengths_of(const burst_counter& counter) {
  std::map<uint32_t, uint32_t> lengths;
  burst_length_count next{0, 0};
  while (next_burst_length(counter, next.length, next)) {
    lengths[next.length] = next.count;
  }
  return lengths;
}

// Counts marks, handed over in pieces that end at each of cuts; the bits
// past each piece's end are set, to show they are not read.
const burst_counter& count_in_pieces(const std::string& marks,
                                     const std::vector<size_t>& cuts) {
  // The result refers to the shared counter, so it must be checked before the next call counts
  // anew.
  burst_counter& counter = shared_counter();
  clear_bursts(counter);
  size_t first = 0;
  // Cuts must not decrease or pass the end of marks; a repeated cut makes an empty piece.
  std::vector<size_t> ends = cuts;
  ends.push_back(marks.size());
  for (size_t end : ends) {
    // One word more than the full words keeps the vector from being empty, so even a piece of 0 or
    // 64 bits has set bits past its end.
    std::vector<uint64_t> bits((end - first) / 64 + 1, ~uint64_t{0});
    for (size_t k = first; k < end; ++k) {
      const uint64_t bit = uint64_t{1} << ((k - first) % 64);
      if (marks[k] == '0') bits[(k - first) / 64] &= ~bit;
    }
    add_burst_bits(counter, bits.data(), end - first);
    first = end;
  }
  end_bursts(counter);
  return counter;
}

void expect_counts(const burst_counter& counter, const std::string& marks,
                   const std::string& name) {
  const std::map<uint32_t, uint32_t> expected = bursts_by_hand(marks);
  EXPECT_EQ(lengths_of(counter), expected) << name;
  uint64_t bursts = 0;
  uint64_t total = 0;
  uint32_t longest = 0;
  for (const auto& [length, count] : expected) {
    bursts += count;
    total += uint64_t{length} * count;
    // The map goes by rising length, so the last one seen is the longest.
    longest = length;
  }
  EXPECT_EQ(counter.bursts, bursts) << name;
  EXPECT_EQ(counter.total_length, total) << name;
  EXPECT_EQ(counter.longest, longest) << name;
}

TEST(BurstCounterTest, RunsGoOnAcrossWordsAndPieces) {
  struct pieces_case {
    const char* name;
    std::string marks;
    std::vector<size_t> cuts;
  };
  // Cuts are places in marks, not piece sizes: {1, 63, 64, 65, 128, 200} hands 300 marks over in
  // pieces of 1, 62, 1, 1, 63, 72 and 100 bits, and one burst must stay open through all of them.
  const pieces_case cases[] = {
      {"nothing", "", {}},
      {"one packet, marked", "1", {}},
      {"one packet, not marked", "0", {}},
      {"all good", std::string(200, '0'), {64, 100}},
      {"all bad, one burst through every piece",
       std::string(300, '1'),
       {1, 63, 64, 65, 128, 200}},
      {"a burst ends at a word's last bit",
       std::string(63, '0') + "1" + std::string(10, '0'),
       {}},
      {"a burst starts at a word's first bit",
       std::string(64, '0') + "11" + std::string(10, '0'),
       {}},
      {"a burst across a word edge",
       std::string(62, '0') + "1111" + std::string(10, '0'),
       {}},
      {"a burst across a piece edge",
       "0011"
       "1100",
       {4}},
      {"a burst that is a whole piece",
       "0"
       "111"
       "0",
       {1, 4}},
      {"a piece that ends a burst at its first bit",
       "111"
       "0111",
       {3}},
      {"empty pieces", "1101", {0, 2, 2, 2}},
      {"alternating",
       std::string(50, '1') + "0101010101" + std::string(3, '1'),
       {7, 51, 52}},
  };
  for (const pieces_case& c : cases) {
    expect_counts(count_in_pieces(c.marks, c.cuts), c.marks, c.name);
  }
}

TEST(BurstCounterTest, RandomMarksInRandomPieces) {
  // The seed is fixed, so with the same standard library a trial number names the same marks and
  // cuts again.
  std::mt19937 random(2026);
  for (int trial = 0; trial < 200; ++trial) {
    std::string marks(std::uniform_int_distribution<size_t>(0, 700)(random),
                      '0');
    const double share = std::uniform_real_distribution<double>(0, 1)(random);
    for (char& mark : marks) {
      if (std::uniform_real_distribution<double>(0, 1)(random) < share) {
        mark = '1';
      }
    }
    std::vector<size_t> cuts;
    for (size_t at = 0; at < marks.size();) {
      // A step of 0 makes an empty piece. A cut at the end is left out, as count_in_pieces adds
      // that one itself.
      at += std::uniform_int_distribution<size_t>(0, 150)(random);
      if (at < marks.size()) cuts.push_back(at);
    }
    expect_counts(count_in_pieces(marks, cuts), marks,
                  "trial " + std::to_string(trial));
  }
}

TEST(BurstCounterTest, LongBurstsAreCountedByLengthInOrder) {
  // The lengths come as 65541, 65535, 65536, 65541 and 2. 65535 is the longest counted by index,
  // 65536 must be put before the 65541 already held, and the second 65541 only raises a count.
  const uint32_t at_limit = short_burst_limit;
  const std::string marks = std::string(at_limit + 5, '1') + "0" +
                            std::string(at_limit - 1, '1') + "0" +
                            std::string(at_limit, '1') + "0" +
                            std::string(at_limit + 5, '1') + "0" + "11";
  // The cuts fall inside the first and the second burst, so each of these is joined from two
  // pieces.
  const burst_counter& counter = count_in_pieces(marks, {4096, 70000});
  const std::map<uint32_t, uint32_t> expected = {
      {2, 1}, {at_limit - 1, 1}, {at_limit, 1}, {at_limit + 5, 2}};
  EXPECT_EQ(lengths_of(counter), expected);
  EXPECT_EQ(counter.longest, at_limit + 5);
}

TEST(BurstCounterTest, ClearingForgetsEveryLength) {
  // This leaves a length in each table, 4 and 65537. The next stream has only a burst of 2, so a
  // long length still held would show in lengths_of.
  count_in_pieces(std::string(short_burst_limit + 1, '1') + "0" + "1111", {});
  expect_counts(count_in_pieces("0110", {}), "0110", "after clearing");
}

TEST(BurstCounterTest, ABurstLeftOpenIsNotCountedUntilEnded) {
  burst_counter& counter = shared_counter();
  clear_bursts(counter);
  // Bits 1 and 2 are set, so the first call ends a burst of 2 at bit 3.
  const uint64_t bits = 0b0110;
  add_burst_bits(counter, &bits, 4);
  add_burst_bits(counter, &bits, 2);  // "01": a burst opens at the end
  EXPECT_EQ(counter.bursts, 1u);
  EXPECT_EQ(counter.open_length, 1u);
  end_bursts(counter);
  EXPECT_EQ(counter.bursts, 2u);
}

}  // namespace

}  // namespace profile2pattern
