// ITU-T G.107's E-model for a call through a jitter buffer: the rating R
// from the mouth-to-ear delay and the effective packet loss, and its MOS.
#include "stats/e_model.h"

#include <cmath>
#include <cstring>

namespace profile2pattern {

namespace {

// G.107's default values (its Table 3) for all it is not told: levels in
// dB, the loudness ratings of send, receive and sidetone, and the noise.
constexpr double send_loudness = 8.0;              // SLR
constexpr double receive_loudness = 2.0;           // RLR
constexpr double sidetone_masking = 15.0;          // STMR
constexpr double listener_sidetone = 18.0;         // LSTR
constexpr double send_d_factor = 3.0;              // Ds
constexpr double talker_echo_loudness = 65.0;      // TELR
constexpr double weighted_echo_path_loss = 110.0;  // WEPL
constexpr double quantizing_units = 1.0;           // qdu
constexpr double circuit_noise = -70.0;            // Nc
constexpr double noise_floor = -64.0;              // Nfor
constexpr double send_room_noise = 35.0;           // Ps
constexpr double receive_room_noise = 35.0;        // Pr

// The impairment that loss cannot take a codec past (equation 7-29).
constexpr double loss_ceiling = 95.0;

double lg(double value) { return std::log10(value); }

double power_of_ten(double exponent) { return std::pow(10.0, exponent); }

// The noise of every source together, No (equations 7-3 to 7-6).
double total_noise() {
  const double overall_loudness = send_loudness + receive_loudness;
  const double floor_noise = noise_floor + receive_loudness;
  const double room_receive =
      receive_room_noise +
      10.0 * lg(1.0 + power_of_ten((10.0 - listener_sidetone) / 10.0));
  const double receive_noise = receive_loudness - 121.0 + room_receive +
                               0.008 * std::pow(room_receive - 35.0, 2);
  const double send_noise =
      send_room_noise - send_loudness - send_d_factor - 100.0 +
      0.004 * std::pow(
                  send_room_noise - overall_loudness - send_d_factor - 14.0, 2);
  return 10.0 * lg(power_of_ten(circuit_noise / 10.0) +
                   power_of_ten(send_noise / 10.0) +
                   power_of_ten(receive_noise / 10.0) +
                   power_of_ten(floor_noise / 10.0));
}

// The sidetone's impairment Ist at an echo path of echo_ms (7-10, 7-11).
double sidetone_impairment(double echo_ms) {
  const double masking =
      -10.0 *
      lg(power_of_ten(-sidetone_masking / 10.0) +
         std::exp(-echo_ms / 4.0) * power_of_ten(-talker_echo_loudness / 10.0));
  return 12.0 * std::pow(1.0 + std::pow((masking - 13.0) / 6.0, 8), 1.0 / 8) -
         28.0 * std::pow(1.0 + std::pow((masking + 1.0) / 19.4, 35), 1.0 / 35) -
         13.0 * std::pow(1.0 + std::pow((masking - 3.0) / 33.0, 13), 1.0 / 13) +
         29.0;
}

// The loudness and quantizing parts of the simultaneous impairment Is
// (7-8, 7-9, 7-12 to 7-17), which depend on no delay.
double fixed_simultaneous_impairment(double noise, double basic_ratio) {
  const double overall_loudness = send_loudness + receive_loudness;
  const double x_olr =
      overall_loudness + 0.2 * (64.0 + noise - receive_loudness);
  const double loudness =
      20.0 * (std::pow(1.0 + std::pow(x_olr / 8.0, 8), 1.0 / 8) - x_olr / 8.0);
  const double q = 37.0 - 15.0 * lg(quantizing_units);
  const double g = 1.07 + 0.258 * q + 0.0602 * q * q;
  const double y = (basic_ratio - 100.0) / 15.0 + 46.0 / 8.4 - g / 9.0;
  const double z = 46.0 / 30.0 - g / 40.0;
  const double quantizing = 15.0 * lg(1.0 + power_of_ten(y) + power_of_ten(z));
  return loudness + quantizing;
}

// What G.107's defaults make the same for every call.
struct fixed_terms {
  double noise;         // No
  double basic_ratio;   // Ro
  double simultaneous;  // Is but for the sidetone's part
};

const fixed_terms& terms() {
  static const fixed_terms computed = [] {
    const double noise = total_noise();
    const double basic_ratio = 15.0 - 1.5 * (send_loudness + noise);
    return fixed_terms{noise, basic_ratio,
                       fixed_simultaneous_impairment(noise, basic_ratio)};
  }();
  return computed;
}

// Talker echo, Idte (7-18 to 7-23).  STMR's default lies between 9 and 20,
// where the sidetone changes neither TERV nor Idte.
double talker_echo_impairment(double noise, double echo_ms) {
  if (echo_ms < 1.0) return 0.0;
  const double echo_rating = -1.5 * (noise - receive_loudness);
  const double terv =
      talker_echo_loudness -
      40.0 * lg((1.0 + echo_ms / 10.0) / (1.0 + echo_ms / 150.0)) +
      6.0 * std::exp(-0.3 * echo_ms * echo_ms);
  const double re = 80.0 + 2.5 * (terv - 14.0);
  const double half = (echo_rating - re) / 2.0;
  return (half + std::sqrt(half * half + 100.0) - 1.0) *
         (1.0 - std::exp(-echo_ms));
}

// Listener echo, Idle (7-24, 7-25), over a round trip of round_trip_ms.
double listener_echo_impairment(double basic_ratio, double round_trip_ms) {
  const double rle = 10.5 * (weighted_echo_path_loss + 7.0) *
                     std::pow(round_trip_ms + 1.0, -0.25);
  const double half = (basic_ratio - rle) / 2.0;
  return half + std::sqrt(half * half + 169.0);
}

struct class_shape {
  double sharpness;  // sT
  double onset_ms;   // mT
};

class_shape shape_of(delay_class sensitivity) {
  switch (sensitivity) {
    case delay_class::standard:
      return {1.0, 100.0};
    case delay_class::low:
      return {0.55, 120.0};
    case delay_class::very_low:
      return {0.4, 150.0};
  }
  return {1.0, 100.0};
}

// The absolute delay's impairment, Idd (7-26 to 7-28, the 2015 form).
double absolute_delay_impairment(double mouth_to_ear_ms,
                                 delay_class sensitivity) {
  const class_shape shape = shape_of(sensitivity);
  if (mouth_to_ear_ms <= shape.onset_ms) return 0.0;
  const double x = std::log2(mouth_to_ear_ms / shape.onset_ms);
  const double power = 6.0 * shape.sharpness;
  return 25.0 *
         (std::pow(1.0 + std::pow(x, power), 1.0 / power) -
          3.0 * std::pow(1.0 + std::pow(x / 3.0, power), 1.0 / power) + 2.0);
}

// The effective equipment impairment Ie,eff (7-29).
double effective_impairment(const codec_values& codec, double ppl,
                            double burst_ratio) {
  if (ppl == 0.0) return codec.ie;
  return codec.ie +
         (loss_ceiling - codec.ie) * ppl / (ppl / burst_ratio + codec.bpl);
}

struct delay_class_name_entry {
  const char* name;
  delay_class sensitivity;
};
constexpr delay_class_name_entry delay_class_names[] = {
    {"default", delay_class::standard},
    {"low", delay_class::low},
    {"very-low", delay_class::very_low},
};

}  // namespace

const char* delay_class_name(delay_class sensitivity) {
  for (const delay_class_name_entry& entry : delay_class_names) {
    if (entry.sensitivity == sensitivity) return entry.name;
  }
  return delay_class_names[0].name;
}

bool find_delay_class(const char* name, delay_class& found) {
  for (const delay_class_name_entry& entry : delay_class_names) {
    if (std::strcmp(entry.name, name) == 0) {
      found = entry.sensitivity;
      return true;
    }
  }
  return false;
}

bool find_codec(const char* name, codec_values& found) {
  for (const named_codec& codec : known_codecs) {
    if (std::strcmp(codec.name, name) == 0) {
      found = codec.values;
      return true;
    }
  }
  return false;
}

quality_rating rate_call(double mouth_to_ear_ms, double ppl, double burst_ratio,
                         const codec_values& codec, delay_class sensitivity) {
  // G.107 leaves the echo paths open; T = Ta and Tr = 2 Ta is the common
  // practice, and the one behind G.114's curve.
  const double echo_ms = mouth_to_ear_ms;
  const double round_trip_ms = 2.0 * mouth_to_ear_ms;
  const fixed_terms& fixed = terms();
  quality_rating rating{};
  rating.mouth_to_ear_ms = mouth_to_ear_ms;
  rating.ppl = ppl;
  rating.burst_ratio = burst_ratio;
  rating.talker_echo = talker_echo_impairment(fixed.noise, echo_ms);
  rating.listener_echo =
      listener_echo_impairment(fixed.basic_ratio, round_trip_ms);
  rating.absolute_delay =
      absolute_delay_impairment(mouth_to_ear_ms, sensitivity);
  rating.id = rating.talker_echo + rating.listener_echo + rating.absolute_delay;
  rating.ie_eff = effective_impairment(codec, ppl, burst_ratio);
  // The advantage factor A is 0: a wire-bound call.
  rating.r = fixed.basic_ratio - fixed.simultaneous -
             sidetone_impairment(echo_ms) - rating.id - rating.ie_eff;
  rating.mos = mos_of_rating(rating.r);
  return rating;
}

double mos_of_rating(double r) {
  if (r <= 0.0) return 1.0;
  if (r >= 100.0) return 4.5;
  // The polynomial dips below 1 near R = 3.
  return std::fmax(1.0, 1.0 + 0.035 * r + r * (r - 60.0) * (100.0 - r) * 7e-6);
}

double burst_ratio_of(uint64_t arrived_to_lost, uint64_t from_arrived,
                      uint64_t lost_to_arrived, uint64_t from_lost) {
  if (from_arrived == 0 || from_lost == 0) return 1.0;
  const double p =
      static_cast<double>(arrived_to_lost) / static_cast<double>(from_arrived);
  const double q =
      static_cast<double>(lost_to_arrived) / static_cast<double>(from_lost);
  // Below 1 the loss is less bursty than random: G.107 does not go there.
  return std::fmax(1.0, 1.0 / (p + q));
}

}  // namespace profile2pattern
