// The reading of 16-byte windows that the plain and the SSE2 rooms share;
// each room brings its own way of looking at a window.
#ifndef PROFILE2PATTERN_PROFILE_NARROW_WINDOWS_H_
#define PROFILE2PATTERN_PROFILE_NARROW_WINDOWS_H_

#include <cstddef>
#include <cstdint>

#include "platform/bits.h"
#include "reader_rooms.h"

namespace profile2pattern {

constexpr size_t narrow_window_size = 16;
static_assert(longest_look == max_read_length + narrow_window_size,
              "a line is given up on a window after its longest read");
static_assert(read_buffer_front >= 4,
              "a window at the start of the data looks 4 bytes back");

// A window of the data, as take_narrow_lines sees it: for each of its
// bytes, the digits (at most 4) that end right before it.
struct narrow_window {
  uint8_t low[narrow_window_size];     // the last two of those digits, 0 to 99
  uint8_t high[narrow_window_size];    // the two before them, 0 to 99
  uint8_t digits[narrow_window_size];  // how many digits end there, 0 to 4
};

// How a room looks at a window: fills in the window that starts at text and
// returns its line feeds, one bit each, the first byte in the lowest bit.
// Reads the 4 bytes before text and the narrow_window_size bytes from it.
using window_looker = uint32_t (*)(const char* text, narrow_window& view);

// Reads the line [first, line_feed) from what the window saw before the line
// feed at index: digits, a minus and digits, each perhaps with a carriage
// return.  Returns false for any other line, an empty one too, which the
// general read takes.
inline bool read_from_window(const char* first, const char* line_feed,
                             const narrow_window& view, size_t index,
                             int32_t& value) {
  auto length = static_cast<size_t>(line_feed - first);
  if (view.digits[index] == 0 && length != 0 && line_feed[-1] == '\r') {
    if (index == 0) return false;
    --index;
    --length;
  }
  const size_t digits = view.digits[index];
  if (digits == 0) return false;
  const int32_t magnitude = view.low[index] + 100 * view.high[index];
  if (length == digits) {
    value = magnitude;
    return true;
  }
  if (length == digits + 1 && first[0] == '-') {
    value = -magnitude;
    return true;
  }
  return false;
}

// take_narrow_lines on the sink it is given.
template <window_looker look_at_window, typename sink_type>
size_t take_narrow_lines_into(profile_reader& reader, size_t count,
                              sink_type& sink) {
  // The loop keeps its state in locals: the next line feed then need not
  // wait on a store of the last one.
  const char* const data = data_of(reader);
  size_t end = reader.end;
  size_t begin = reader.begin;
  size_t looked = begin;  // the window after the current one starts here
  size_t window_start = begin;
  uint32_t line_feeds = 0;
  narrow_window view;
  size_t taken = 0;
  for (; taken < count; ++taken) {
    while (line_feeds == 0) {
      if (looked >= end) {
        if (begin != end || end == 0 || !holds_whole_file(reader)) break;
        wrap_reader(reader);
        end = reader.end;
        begin = 0;
        looked = 0;
      }
      if (looked - begin > longest_look) break;
      line_feeds = look_at_window(data + looked, view);
      window_start = looked;
      looked += narrow_window_size;
    }
    if (line_feeds == 0) break;
    const auto index = static_cast<size_t>(lowest_bit(line_feeds));
    const size_t line_feed = window_start + index;
    int32_t value;
    if (!read_from_window(data + begin, data + line_feed, view, index, value)) {
      break;
    }
    begin = line_feed + 1;
    line_feeds &= line_feeds - 1;
    if (!sink.put(value)) {
      ++taken;
      break;
    }
  }
  reader.begin = begin;
  return taken;
}

// Sinks up to this size are worked on in a local copy, which no call out of
// the loop (a wrap) can reach, so that their fields stay in registers; the
// scan's count tables are far larger, and live in memory anyway.
constexpr size_t copied_sink_size = 128;

// A room's take_lines through windows seen by look_at_window, handing the
// sink one entry at a time.
template <window_looker look_at_window, typename sink_type>
size_t take_narrow_lines(profile_reader& reader, size_t count,
                         sink_type& sink) {
  if constexpr (sizeof(sink_type) <= copied_sink_size) {
    sink_type local = sink;
    const size_t taken =
        take_narrow_lines_into<look_at_window>(reader, count, local);
    sink = local;
    return taken;
  } else {
    return take_narrow_lines_into<look_at_window>(reader, count, sink);
  }
}

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_PROFILE_NARROW_WINDOWS_H_
