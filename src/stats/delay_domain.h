// The values a delay and error profile holds, and the histogram of its
// delays that the statistics, the delay selection and the picture share.
#ifndef PROFILE2PATTERN_STATS_DELAY_DOMAIN_H_
#define PROFILE2PATTERN_STATS_DELAY_DOMAIN_H_

#include <cstdint>

namespace profile2pattern {

// The lowest and highest values a profile entry may hold: -1 marks a packet
// lost in the network, 0 to 1999 a delay in milliseconds.
constexpr int32_t lost_value = -1;
constexpr int32_t max_delay = 1999;
constexpr int histogram_size = max_delay + 1;

// Entries counted by delay; lost entries are not counted.
struct delay_histogram {
  uint32_t counts[histogram_size];
};

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_STATS_DELAY_DOMAIN_H_
