// ITU-T G.107's E-model for a call through a jitter buffer: the rating R
// from the mouth-to-ear delay and the effective packet loss, and its MOS.
#ifndef PROFILE2PATTERN_STATS_E_MODEL_H_
#define PROFILE2PATTERN_STATS_E_MODEL_H_

#include <cstdint>

namespace profile2pattern {

// A codec's equipment impairment factor Ie and packet-loss robustness
// factor Bpl.
struct codec_values {
  double ie;
  double bpl;
};

// The codecs whose values G.113 Appendix I gives, by the names the
// command line takes.
struct named_codec {
  const char* name;
  codec_values values;
};
constexpr named_codec known_codecs[] = {
    {"g711", {0.0, 4.3}},
    {"g711-plc", {0.0, 25.1}},
    {"g729a", {11.0, 19.0}},
    {"g723.1", {15.0, 16.1}},
};

// The codec when none is named: G.711 with Appendix I concealment.
constexpr codec_values default_codec = {0.0, 25.1};

// G.107's delay-sensitivity classes (its Table 1): default suits telephony
// and users not known; the others let quality fall later and slower.
enum class delay_class { standard, low, very_low };

// The names of the delay classes, as the command line and the JSON give
// them.
const char* delay_class_name(delay_class sensitivity);

// The class named name, or false when there is none of that name.
[[nodiscard]] bool find_delay_class(const char* name, delay_class& found);

// The codec named name in known_codecs, or false when there is none.
[[nodiscard]] bool find_codec(const char* name, codec_values& found);

// What the model takes beyond G.107's defaults.
struct quality_settings {
  codec_values codec;
  delay_class sensitivity;
  double extra_delay_ms;  // the delays the profile does not hold
};

// A rating and the figures it comes from.
struct quality_rating {
  double mouth_to_ear_ms;  // Ta; the echo path T is Ta and Tr is 2 Ta
  double ppl;              // packets lost or late, in percent
  double burst_ratio;
  double talker_echo;     // Idte
  double listener_echo;   // Idle
  double absolute_delay;  // Idd
  double id;              // the three together
  double ie_eff;
  double r;
  double mos;
};

// Rates a call with G.107's defaults but for the codec, the class, the
// mouth-to-ear delay in ms, ppl in percent and the burst ratio.
quality_rating rate_call(double mouth_to_ear_ms, double ppl, double burst_ratio,
                         const codec_values& codec, delay_class sensitivity);

// The MOS of a rating (G.107 Annex B), from 1 to 4.5.
double mos_of_rating(double r);

// The burst ratio 1/(p + q) of a two-state model of loss, from the pairs of
// consecutive packets: p is the share of those from an arrived packet that
// go to a lost one, q of those from a lost one that go to an arrived one.
// 1 where p or q has no pair to be estimated from, or the ratio is below 1.
double burst_ratio_of(uint64_t arrived_to_lost, uint64_t from_arrived,
                      uint64_t lost_to_arrived, uint64_t from_lost);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_STATS_E_MODEL_H_
