// Tests the quality at every JBM delay: the rating of a run at its delay,
// and the delay of the best rating.
#include "stats/quality_curve.h"

#include <gtest/gtest.h>

#include <vector>

namespace profile2pattern {

namespace {

// The curve of values (large: keep the result static).
void trace(const std::vector<int32_t>& values, const quality_settings& settings,
           quality_curve& curve) {
  static delay_histogram histogram;
  static loss_transitions transitions;
  histogram = delay_histogram{};
  for (const int32_t value : values) {
    if (value != lost_value) ++histogram.counts[value];
  }
  clear_transitions(transitions);
  add_transition_values(transitions, values.data(), values.size());
  trace_quality(histogram, transitions, static_cast<int32_t>(values.size()),
                settings, curve);
}

const std::vector<int32_t> worked = {20, 40, 40, 60, 80, -1, 100, 120, 20, 40};

TEST(RatingAtTest, RatesTheRunAtItsDelayAsTheModelRatesItsFigures) {
  const quality_settings settings{{11.0, 19.0}, delay_class::low, 40.0};
  static quality_curve curve;
  trace(worked, settings, curve);
  // At 100 ms the sixth and the eighth packets are lost: Ppl 20 %; p = 2/7
  // and q = 1, whose ratio, below 1, is 1.
  const struct {
    int32_t jbm_delay;
    double mouth_to_ear_ms;
    double ppl;
  } cases[] = {
      {100, 140.0, 20.0},
      {119, 159.0, 20.0},
      {120, 160.0, 10.0},
      {5000, 5040.0, 10.0},
      // Negative, read as unsigned: above every delay, and as many ms.
      {-5, 4294967291.0 + 40.0, 10.0},
  };
  for (const auto& c : cases) {
    const quality_rating got = rating_at(curve, c.jbm_delay, settings);
    const quality_rating want = rate_call(c.mouth_to_ear_ms, c.ppl, 1.0,
                                          settings.codec, settings.sensitivity);
    EXPECT_DOUBLE_EQ(got.mouth_to_ear_ms, want.mouth_to_ear_ms) << c.jbm_delay;
    EXPECT_DOUBLE_EQ(got.ppl, c.ppl) << c.jbm_delay;
    EXPECT_DOUBLE_EQ(got.burst_ratio, 1.0) << c.jbm_delay;
    EXPECT_DOUBLE_EQ(got.r, want.r) << c.jbm_delay;
  }
}

TEST(TraceQualityTest, ChoosesTheBestRatingAboveZeroAndNoneLostWithoutPackets) {
  const quality_settings settings{default_codec, delay_class::standard, 0.0};
  static quality_curve curve;
  // Every packet at 0 ms: 0 would lose none, but makes no pattern.
  trace({0, 0, 0}, settings, curve);
  EXPECT_EQ(curve.best_delay, 1);
  // The late packet at 120 ms costs more than 20 ms more of delay.
  trace(worked, settings, curve);
  EXPECT_EQ(curve.best_delay, 120);
  for (int32_t delay = first_quality_delay; delay < histogram_size; ++delay) {
    EXPECT_LE(curve.ratings[delay], curve.ratings[curve.best_delay]) << delay;
  }
  trace({}, settings, curve);
  EXPECT_EQ(curve.ppl[50], 0.0);
  EXPECT_EQ(curve.best_delay, 1);
}

}  // namespace

}  // namespace profile2pattern
