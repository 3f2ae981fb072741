// Tests the E-model's rating against G.107's check values: the delays with
// T = Ta and Tr = 2 Ta, the delay classes, the losses, and the MOS.
#include "stats/e_model.h"

#include <gtest/gtest.h>

namespace profile2pattern {

namespace {

// Checks rate_call and mos_of_rating against tables of expected figures, and the codec and delay
// class lookups against their names. The figures are written to three decimals, so a computed
// value may differ by half a unit of the last one, 0.0005. The lookups copy constants without
// arithmetic, so their results are compared exactly.
constexpr double three_decimals = 0.0005;

TEST(RateCallTest, AgreesWithTheCheckValuesOfEveryDelayClassAndLoss) {
  // Used only in rows without loss, where the effective impairment is ie itself and bpl has no
  // effect.
  const codec_values defaults = {0.0, 4.3};
  // Used in the rows with loss. At 2% and burst ratio 1 the impairment is 95 * 2 / (2 + 25.1) =
  // 7.011, which takes R from 93.206 to 86.195.
  const codec_values concealed = {0.0, 25.1};
  // Columns the table does not give are negative: not checked.
  const struct {
    double mouth_to_ear_ms;
    delay_class sensitivity;
    codec_values codec;
    double ppl;
    double burst_ratio;
    // A negative value can mark an unchecked column because no figure expected here is below 0.
    double talker_echo, listener_echo, absolute_delay, id, r, mos;
  } cases[] = {
      {0, delay_class::standard, defaults, 0, 1, 0.000, 0.149, 0.000, 0.149,
       93.206, 4.409},
      {50, delay_class::standard, defaults, 0, 1, 1.023, 0.576, 0.000, 1.599,
       91.756, 4.380},
      {100, delay_class::standard, defaults, 0, 1, 1.964, 0.728, 0.000, 2.692,
       90.664, 4.355},
      {150, delay_class::standard, defaults, 0, 1, 2.812, 0.841, 0.164, 3.816,
       89.539, 4.328},
      {200, delay_class::standard, defaults, 0, 1, 3.571, 0.935, 3.044, 7.551,
       85.805, 4.223},
      {300, delay_class::standard, defaults, 0, 1, 4.834, 1.094, 14.761, 20.689,
       72.666, 3.719},
      {500, delay_class::standard, defaults, 0, 1, 6.564, 1.352, 30.636, 38.552,
       54.803, 2.828},
      {200, delay_class::low, defaults, 0, 1, -1, -1, 2.253, -1, -1, -1},
      {200, delay_class::very_low, defaults, 0, 1, -1, -1, 0.950, -1, -1, -1},
      {300, delay_class::low, defaults, 0, 1, -1, -1, 10.094, -1, -1, -1},
      {300, delay_class::very_low, defaults, 0, 1, -1, -1, 6.179, -1, -1, -1},
      {500, delay_class::low, defaults, 0, 1, -1, -1, 21.875, -1, -1, -1},
      {500, delay_class::very_low, defaults, 0, 1, -1, -1, 15.067, -1, -1, -1},
      {0, delay_class::standard, concealed, 1, 1, -1, -1, -1, -1, 89.566, -1},
      {0, delay_class::standard, concealed, 1, 2, -1, -1, -1, -1, 89.495, -1},
      {0, delay_class::standard, concealed, 2, 1, -1, -1, -1, -1, 86.195, -1},
      {0, delay_class::standard, concealed, 2, 2, -1, -1, -1, -1, 85.927, -1},
      {0, delay_class::standard, concealed, 5, 1, -1, -1, -1, -1, 77.425, -1},
      {0, delay_class::standard, concealed, 5, 2, -1, -1, -1, -1, 75.996, -1},
      {0, delay_class::standard, concealed, 10, 1, -1, -1, -1, -1, 66.141, -1},
      {0, delay_class::standard, concealed, 10, 2, -1, -1, -1, -1, 61.645, -1},
  };
  for (const auto& c : cases) {
    const quality_rating rating = rate_call(
        c.mouth_to_ear_ms, c.ppl, c.burst_ratio, c.codec, c.sensitivity);
    // The message names the row's inputs, since the rows have no names of their own.
    const auto expect_near = [&c](double got, double wanted, const char* what) {
      if (wanted < 0) return;
      EXPECT_NEAR(got, wanted, three_decimals)
          << what << " at Ta " << c.mouth_to_ear_ms << " ms, class "
          << delay_class_name(c.sensitivity) << ", Ppl " << c.ppl << ", BurstR "
          << c.burst_ratio;
    };
    expect_near(rating.talker_echo, c.talker_echo, "Idte");
    expect_near(rating.listener_echo, c.listener_echo, "Idle");
    expect_near(rating.absolute_delay, c.absolute_delay, "Idd");
    // Id has its own column because rounded parts need not add up: at 150 ms they give 3.817, not
    // 3.816.
    expect_near(rating.id, c.id, "Id");
    expect_near(rating.r, c.r, "R");
    expect_near(rating.mos, c.mos, "MOS");
  }
}

// R = 3 covers the lower clamp inside the range: the polynomial gives about 0.989 there, which is
// raised to 1. At R = 100 it reaches 4.5 by itself, so the upper limit joins without a step.
TEST(MosOfRatingTest, KeepsToOneAndFourAndAHalfAndMeetsTheCategoryLimits) {
  // At the limits of the quality categories, Annex B's 2.58, 3.10, 3.60,
  // 4.03 and 4.34, which round the polynomial (up, at R 80).
  const struct {
    double r;
    double mos;
  } cases[] = {
      {-5, 1.0},   {0, 1.0},    {3, 1.0},    {50, 2.575}, {60, 3.1},
      {70, 3.597}, {80, 4.024}, {90, 4.339}, {100, 4.5},  {120, 4.5},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(mos_of_rating(c.r), c.mos, three_decimals) << "R " << c.r;
  }
}

TEST(FindCodecTest, KnowsTheFourCodecsOfG113AndNothingElse) {
  codec_values found{};
  // A failed lookup leaves found as it was, so the test stops here rather than compare stale
  // values.
  ASSERT_TRUE(find_codec("g729a", found));
  EXPECT_EQ(found.ie, 11.0);
  EXPECT_EQ(found.bpl, 19.0);
  ASSERT_TRUE(find_codec("g711-plc", found));
  // The header writes default_codec apart from the table; this fails if the two bpl values drift
  // apart.
  EXPECT_EQ(found.bpl, default_codec.bpl);
  // Names match by exact case.
  EXPECT_FALSE(find_codec("G711", found));
  EXPECT_FALSE(find_codec("", found));
  // Starts as another class, so the check below shows that the lookup wrote its result.
  delay_class sensitivity = delay_class::standard;
  ASSERT_TRUE(find_delay_class("very-low", sensitivity));
  EXPECT_EQ(sensitivity, delay_class::very_low);
  EXPECT_STREQ(delay_class_name(delay_class::low), "low");
  // The name has a hyphen; the enumerator's spelling is not accepted.
  EXPECT_FALSE(find_delay_class("very_low", sensitivity));
}

}  // namespace

}  // namespace profile2pattern
