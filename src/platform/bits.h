// Bit scans and counts, kept in one place so that another compiler changes
// only this header.
#ifndef PROFILE2PATTERN_PLATFORM_BITS_H_
#define PROFILE2PATTERN_PLATFORM_BITS_H_

#include <cstdint>

namespace profile2pattern {

// The index of the lowest set bit; bits must not be 0.
inline int lowest_bit(uint32_t bits) { return __builtin_ctz(bits); }
inline int lowest_bit(uint64_t bits) { return __builtin_ctzll(bits); }

// How many bits above the highest set bit; bits must not be 0.
inline int leading_zeros(uint64_t bits) { return __builtin_clzll(bits); }

// How many bits are set.
inline int bit_count(uint64_t bits) { return __builtin_popcountll(bits); }

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_PLATFORM_BITS_H_
