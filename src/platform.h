// What the tool asks of the compiler and the processor, kept in one place
// so that another compiler or instruction set changes only this header.
#ifndef PROFILE2PATTERN_PLATFORM_H_
#define PROFILE2PATTERN_PLATFORM_H_

#include <cstdint>

// The rooms of window reading this build holds, one file each: the 16-byte
// SSE2 room where the compiler targets SSE2, else the plain one; and the
// 64-byte AVX2 room when the build asks for wide windows (CMake's
// PROFILE2PATTERN_WIDE_WINDOWS, set on x86 only).  Macros, as they decide
// which files compile at all.
#if defined(__SSE2__)
#define PROFILE2PATTERN_SSE2_ROOM 1
#else
#define PROFILE2PATTERN_PLAIN_ROOM 1
#endif
#if defined(PROFILE2PATTERN_WIDE_WINDOWS)
#define PROFILE2PATTERN_AVX2_ROOM 1
#endif

// Marks a function of the AVX2 room: it may use AVX2, BMI1 and BMI2
// whatever the rest of the build targets.  An attribute, so only a macro;
// empty in a build without the room, whose compiler may not know the names.
#if defined(PROFILE2PATTERN_AVX2_ROOM)
#define PROFILE2PATTERN_TARGET_AVX2 __attribute__((target("avx2,bmi,bmi2")))
#else
#define PROFILE2PATTERN_TARGET_AVX2
#endif

// The index of the lowest set bit; bits must not be 0.
inline int lowest_bit(uint32_t bits) { return __builtin_ctz(bits); }
inline int lowest_bit(uint64_t bits) { return __builtin_ctzll(bits); }

// How many bits above the highest set bit; bits must not be 0.
inline int leading_zeros(uint64_t bits) { return __builtin_clzll(bits); }

// How many bits are set.
inline int bit_count(uint64_t bits) { return __builtin_popcountll(bits); }

// Whether this processor runs the AVX2 room: AVX2, BMI1 and BMI2.  Always
// false in a build without that room.
inline bool processor_runs_avx2_room() {
#if defined(PROFILE2PATTERN_AVX2_ROOM)
  return __builtin_cpu_supports("avx2") != 0 &&
         __builtin_cpu_supports("bmi") != 0 &&
         __builtin_cpu_supports("bmi2") != 0;
#else
  return false;
#endif
}

// Whether pext takes a few cycles here.  AMD processors before Zen 3 run it
// as a microcode loop, slower than a loop over the bits.
inline bool processor_has_fast_bit_extract() {
#if defined(PROFILE2PATTERN_AVX2_ROOM)
  return __builtin_cpu_is("znver1") == 0 && __builtin_cpu_is("znver2") == 0;
#else
  return false;
#endif
}

#endif  // PROFILE2PATTERN_PLATFORM_H_
