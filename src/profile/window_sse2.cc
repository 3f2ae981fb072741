// The room of 16-byte windows through SSE2, for x86 processors without the
// AVX2 room and builds without it.
#include "room_config.h"

#if defined(PROFILE2PATTERN_SSE2_ROOM)
#include <emmintrin.h>

#include "narrow_windows.h"

namespace profile2pattern {

namespace {

uint32_t look_at_sse2_window(const char* text, narrow_window& view) {
  const __m128i nine = _mm_set1_epi8(9);
  const __m128i ascii_zero = _mm_set1_epi8('0');
  // before[k] holds, for every byte, the byte k + 1 places before it.
  __m128i before[4];
  __m128i run = _mm_set1_epi8(-1);
  __m128i count = _mm_setzero_si128();
  for (int k = 0; k < 4; ++k) {
    const __m128i digit = _mm_sub_epi8(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(text - k - 1)),
        ascii_zero);
    run = _mm_and_si128(run, _mm_cmpeq_epi8(_mm_min_epu8(digit, nine), digit));
    count = _mm_sub_epi8(count, run);
    before[k] = _mm_and_si128(digit, run);
  }
  // Digits are at most 9, so shifting 16-bit lanes moves no bit into the
  // next byte.
  const auto times_ten = [](__m128i digit) {
    return _mm_add_epi8(_mm_slli_epi16(digit, 3), _mm_slli_epi16(digit, 1));
  };
  _mm_storeu_si128(reinterpret_cast<__m128i*>(view.low),
                   _mm_add_epi8(before[0], times_ten(before[1])));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(view.high),
                   _mm_add_epi8(before[2], times_ten(before[3])));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(view.digits), count);
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
  return static_cast<uint32_t>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
}

}  // namespace

template <typename sink_type>
size_t take_lines_sse2(profile_reader& reader, size_t count, sink_type& sink) {
  return take_narrow_lines<look_at_sse2_window>(reader, count, sink);
}

template size_t take_lines_sse2(profile_reader&, size_t, value_store&);
template size_t take_lines_sse2(profile_reader&, size_t, delay_counter&);
template size_t take_lines_sse2(profile_reader&, size_t, pair_counter&);
template size_t take_lines_sse2(profile_reader&, size_t,
                                class_recorder<false>&);
template size_t take_lines_sse2(profile_reader&, size_t, class_recorder<true>&);

}  // namespace profile2pattern

#endif
