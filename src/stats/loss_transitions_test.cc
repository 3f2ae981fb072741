// Tests counting the pairs of losses for every JBM delay at once: against
// each delay counted on its own, and the burst ratio they give.
#include "stats/loss_transitions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stats/e_model.h"

namespace profile2pattern {

namespace {

struct counted {
  delay_histogram histogram;
  loss_transitions transitions;
  loss_pairs pairs[histogram_size];
};

// Counts values (large: keep the result static), handing them over in
// pieces of at most piece values.
void count(const std::vector<int32_t>& values, size_t piece, counted& out) {
  out.histogram = delay_histogram{};
  for (const int32_t value : values) {
    if (value != lost_value) ++out.histogram.counts[value];
  }
  clear_transitions(out.transitions);
  for (size_t first = 0; first < values.size(); first += piece) {
    add_transition_values(out.transitions, values.data() + first,
                          std::min(piece, values.size() - first));
  }
  count_loss_pairs(out.transitions, out.histogram, out.pairs);
}

// The pairs at delay, one by one, as the pattern pass would see them.
loss_pairs pairs_at(const std::vector<int32_t>& values, int32_t delay) {
  loss_pairs pairs{};
  const auto lost = [delay](int32_t value) {
    return value == lost_value || value > delay;
  };
  for (size_t k = 1; k < values.size(); ++k) {
    const bool from = lost(values[k - 1]);
    const bool to = lost(values[k]);
    if (from) {
      ++pairs.from_lost;
      pairs.lost_to_arrived += !to;
    } else {
      ++pairs.from_arrived;
      pairs.arrived_to_lost += to;
    }
  }
  return pairs;
}

TEST(CountLossPairsTest, AgreesWithEachDelayCountedOnItsOwn) {
  // Delays spread over the whole domain, runs of equal ones, losses in
  // bursts, and sequences that start and end either way.
  std::vector<std::vector<int32_t>> sequences = {
      {},
      {40},
      {-1},
      {-1, -1, 0, 1999, 1999, -1},
      {0, 0, 0, 5, 5, -1, -1, 5, 0},
  };
  uint32_t state = 12345;
  std::vector<int32_t> random;
  for (int k = 0; k < 3000; ++k) {
    state = state * 1103515245u + 12345u;
    const uint32_t draw = state >> 16;
    random.push_back(draw % 11 == 0 ? lost_value
                                    : static_cast<int32_t>(draw % 300));
  }
  sequences.push_back(random);
  static counted result;
  for (const std::vector<int32_t>& values : sequences) {
    for (const size_t piece : {size_t{1}, size_t{7}, size_t{4096}}) {
      count(values, piece, result);
      for (int32_t delay = 0; delay < histogram_size; ++delay) {
        const loss_pairs want = pairs_at(values, delay);
        const loss_pairs& got = result.pairs[delay];
        ASSERT_EQ(got.from_arrived, want.from_arrived) << delay;
        ASSERT_EQ(got.arrived_to_lost, want.arrived_to_lost) << delay;
        ASSERT_EQ(got.from_lost, want.from_lost) << delay;
        ASSERT_EQ(got.lost_to_arrived, want.lost_to_arrived) << delay;
      }
    }
  }
}

TEST(CountLossPairsTest, GivesTheBurstRatioOfSequencesKnownByHand) {
  // At a JBM delay of 50 ms: '.' arrives (20 ms), 'x' is lost (-1) and 'l'
  // is late (80 ms), which counts as lost.
  const struct {
    const char* name;
    const char* sequence;
    double ratio;
  } cases[] = {
      // p = 1/2 (.. .x), q = 1/2 (x. xx): 1/(p + q) = 1.
      {"random", "x..lx", 1.0},
      // p = 1/7, q = 1/4.
      {"bursty", "....xlxl....", 28.0 / 11.0},
      // p = q = 1: below 1, so 1.
      {"alternating", ".x.l.x", 1.0},
      // No pair from an arrived packet, or none from a lost one: no p, no q.
      {"all lost", "xlxx", 1.0},
      {"none lost", "....", 1.0},
  };
  static counted result;
  for (const auto& c : cases) {
    std::vector<int32_t> values;
    for (const char* mark = c.sequence; *mark != '\0'; ++mark) {
      values.push_back(*mark == '.' ? 20 : *mark == 'x' ? lost_value : 80);
    }
    count(values, 3, result);
    const loss_pairs& at = result.pairs[50];
    EXPECT_DOUBLE_EQ(burst_ratio_of(at.arrived_to_lost, at.from_arrived,
                                    at.lost_to_arrived, at.from_lost),
                     c.ratio)
        << c.name;
  }
}

}  // namespace

}  // namespace profile2pattern
