// The room of 16-byte windows read a byte at a time, for processors without
// SSE2.
#include "room_config.h"

#if defined(PROFILE2PATTERN_PLAIN_ROOM)
#include "narrow_windows.h"

namespace profile2pattern {

namespace {

// Looks back from each byte on its own, so the window's first bytes read up to 4 bytes before
// text, which must be readable.
uint32_t look_at_plain_window(const char* text, narrow_window& view) {
  uint32_t line_feeds = 0;
  for (size_t k = 0; k < narrow_window_size; ++k) {
    uint32_t value = 0;
    uint32_t scale = 1;
    uint8_t digits = 0;
    // A run of five or more digits also gives 4, so the count alone does not bound the number's
    // length.
    while (digits < 4) {
      // The index is signed as it can go below zero; the cast makes bytes under '0' wrap past 9, a
      // line feed to 218.
      const auto digit = static_cast<uint8_t>(
          text[static_cast<ptrdiff_t>(k) - digits - 1] - '0');
      if (digit > 9) break;
      value += digit * scale;
      scale *= 10;
      ++digits;
    }
    // After "1234", value is 1234: low gets 34 and high 12.
    view.low[k] = static_cast<uint8_t>(value % 100);
    view.high[k] = static_cast<uint8_t>(value / 100);
    view.digits[k] = digits;
    line_feeds |= uint32_t{text[k] == '\n'} << k;
  }
  return line_feeds;
}

}  // namespace

template <typename sink_type>
size_t take_lines_plain(profile_reader& reader, size_t count, sink_type& sink) {
  return take_narrow_lines<look_at_plain_window>(reader, count, sink);
}

// The template's body is visible only here, so each sink type used elsewhere needs its own
// instantiation.
template size_t take_lines_plain(profile_reader&, size_t, value_store&);
template size_t take_lines_plain(profile_reader&, size_t, delay_counter&);
template size_t take_lines_plain(profile_reader&, size_t, pair_counter&);
template size_t take_lines_plain(profile_reader&, size_t,
                                 class_recorder<false>&);
template size_t take_lines_plain(profile_reader&, size_t,
                                 class_recorder<true>&);

}  // namespace profile2pattern

#endif
