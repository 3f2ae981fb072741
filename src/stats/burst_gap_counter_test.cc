// Tests RFC 3611's bursts and gaps on sequences made by hand, taken whole
// and in pieces.
#include "stats/burst_gap_counter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace profile2pattern {

namespace {

// The metrics of a sequence of '.' (received) and 'x' (lost or discarded),
// handed over piece bits at a time.
burst_gap_metrics metrics_for(const std::string& sequence, size_t piece) {
  // The counter's fields have no set values until clear_burst_gaps assigns them, so that call must
  // come first.
  burst_gap_counter counter;
  clear_burst_gaps(counter);
  // piece must not be 0, or first would never move.
  for (size_t first = 0; first < sequence.size(); first += piece) {
    const size_t count = std::min(piece, sequence.size() - first);
    // Starts as ones and clears only the received packets, so bits past count stay set and would
    // change the metrics if they were read as losses.
    std::vector<uint64_t> bits((count + 63) / 64, ~uint64_t{0});
    for (size_t k = 0; k < count; ++k) {
      if (sequence[first + k] == '.') bits[k / 64] &= ~(uint64_t{1} << k % 64);
    }
    add_burst_gap_bits(counter, bits.data(), count);
  }
  end_burst_gaps(counter);
  return metrics_of(counter);
}

std::string received(size_t count) { return std::string(count, '.'); }

TEST(BurstGapCounterTest, FindsTheBurstsAndGapsOfRfc3611) {
  // Expected figures are written as quotients: two losses 15 apart span 17 packets, which gives
  // 200.0 / 17 percent, and the 20 packets on either side are two gaps with a mean of 20.
  const struct {
    const char* name;
    std::string sequence;
    uint64_t bursts;
    uint64_t gaps;
    double burst_density;  // in percent; negative: no burst
    double gap_density;    // negative: no gap
    double burst_mean;
    double gap_mean;
  } cases[] = {
      {"an isolated loss inside 16 arrivals", received(16) + "x" + received(16),
       0, 1, -1, 100.0 / 33, 0, 33},
      {"two losses 15 apart form one burst",
       received(20) + "x" + received(15) + "x" + received(20), 1, 2, 200.0 / 17,
       0, 17, 20},
      {"two losses 16 apart are two gap losses",
       received(20) + "x" + received(16) + "x" + received(20), 0, 1, -1,
       200.0 / 58, 0, 58},
      {"a lone loss at each end is a gap loss", "x" + received(30) + "x", 0, 1,
       -1, 200.0 / 32, 0, 32},
      {"bursts at both ends and a gap loss between",
       "xx.x" + received(20) + "x" + received(20) + "x.x", 2, 1, 500.0 / 7,
       100.0 / 41, 3.5, 41},
      {"all lost", "xxxxx", 1, 0, 100, -1, 5, 0},
      {"none lost", received(40), 0, 1, -1, 0, 0, 40},
  };
  for (const auto& c : cases) {
    // No sequence is longer than 58 packets, so 64 and 100 hand each one over whole, while 1 and 5
    // split clusters across calls.
    for (const size_t piece : {size_t{1}, size_t{5}, size_t{64}, size_t{100}}) {
      const burst_gap_metrics got = metrics_for(c.sequence, piece);
      EXPECT_EQ(got.bursts, c.bursts) << c.name;
      EXPECT_EQ(got.gaps, c.gaps) << c.name;
      // Only a negative density stands for an absent figure; 0 is a real one, as for the gap
      // density of the session without losses.
      EXPECT_EQ(got.has_bursts, c.burst_density >= 0) << c.name;
      EXPECT_EQ(got.has_gaps, c.gap_density >= 0) << c.name;
      // The mean listed for an absent figure is a filler and is not compared.
      if (got.has_bursts) {
        EXPECT_DOUBLE_EQ(got.burst_density, c.burst_density) << c.name;
        EXPECT_DOUBLE_EQ(got.burst_mean_packets, c.burst_mean) << c.name;
      }
      if (got.has_gaps) {
        EXPECT_DOUBLE_EQ(got.gap_density, c.gap_density) << c.name;
        EXPECT_DOUBLE_EQ(got.gap_mean_packets, c.gap_mean) << c.name;
      }
    }
  }
}

}  // namespace

}  // namespace profile2pattern
