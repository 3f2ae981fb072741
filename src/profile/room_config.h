// Which rooms of window reading this build of the reader holds, private to
// the reader: the build's choice must not reach any other library.
#ifndef PROFILE2PATTERN_PROFILE_ROOM_CONFIG_H_
#define PROFILE2PATTERN_PROFILE_ROOM_CONFIG_H_

// The 16-byte SSE2 room where the compiler targets SSE2, else the plain
// one; and the 64-byte AVX2 room when the build asks for wide windows
// (CMake's PROFILE2PATTERN_WIDE_WINDOWS, set on x86 only).  Macros, as they
// decide which files compile at all.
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

namespace profile2pattern {

// Whether this build holds the AVX2 room at all.
#if defined(PROFILE2PATTERN_AVX2_ROOM)
constexpr bool build_has_avx2_room = true;
#else
constexpr bool build_has_avx2_room = false;
#endif

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_PROFILE_ROOM_CONFIG_H_
