// The one interface of the reader's rooms of window reading, one room per
// instruction set, and what of the buffer they share with the general read.
#ifndef PROFILE2PATTERN_PROFILE_READER_ROOMS_H_
#define PROFILE2PATTERN_PROFILE_READER_ROOMS_H_

#include <cstddef>
#include <cstdio>

#include "platform/bits.h"
#include "profile/profile_reader.h"
#include "reader_sinks.h"
#include "room_config.h"

namespace profile2pattern {

// The first byte of the reader's data.
inline char* data_of(profile_reader& reader) {
  return reader.bytes + read_buffer_front;
}

// Whether the buffer holds the whole file, so that a wrap need not read.
inline bool holds_whole_file(const profile_reader& reader) {
  return reader.holds_start && reader.at_end &&
         (reader.stream == nullptr || !std::ferror(reader.stream));
}

// Goes back to the first line at the end of the data, in the middle of a
// pass: past the shift, so the file may be repeated from here on.
void wrap_reader(profile_reader& reader);

// Past this many bytes beyond the last line taken, a room leaves a line with
// no line feed in sight to the general read: a read's length, and a 16-byte
// window's.
constexpr size_t longest_look = max_read_length + 16;

// Each room takes up to count entries into sink while they are common lines
// (up to four digits or -1, perhaps with a carriage return), as read_entry
// would read them, and returns how many it took.  It stops at any other
// line, which it leaves for read_entry, at the end of data it cannot wrap,
// or where sink refuses an entry (which counts as taken).  Each room is
// built for every sink of reader_sinks.h, and only where room_config.h says.

// 16-byte windows, a byte at a time: for processors without SSE2.
template <typename sink_type>
size_t take_lines_plain(profile_reader& reader, size_t count, sink_type& sink);

// 16-byte windows through SSE2.
template <typename sink_type>
size_t take_lines_sse2(profile_reader& reader, size_t count, sink_type& sink);

// 64-byte windows through AVX2, BMI1 and BMI2, each taken whole by the sink.
// The target is declared here too: the room's instantiations take it from
// this first declaration, and its helpers inline only into that target.
template <typename sink_type>
PROFILE2PATTERN_TARGET_AVX2 size_t take_lines_avx2(profile_reader& reader,
                                                   size_t count,
                                                   sink_type& sink);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_PROFILE_READER_ROOMS_H_
