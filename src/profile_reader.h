// Reads a delay and error profile entry by entry, wrapping at its end, and
// scans it into a histogram of delays.
#ifndef PROFILE2PATTERN_PROFILE_READER_H_
#define PROFILE2PATTERN_PROFILE_READER_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

// One read takes at most this many bytes, as a line read into a 64-byte
// buffer with a 63-byte limit does: a longer line is several entries.
constexpr size_t max_read_length = 62;

// Bytes the reader holds at once; a profile no larger than this is read
// from the stream once per pass and wraps inside the buffer.
constexpr size_t read_buffer_size = size_t{1} << 18;

// The lowest and highest values a profile entry may hold: -1 marks a packet
// lost in the network, 0 to 1999 a delay in milliseconds.
constexpr int32_t lost_value = -1;
constexpr int32_t max_delay = 1999;
constexpr int histogram_size = max_delay + 1;

// The reader's state over an open stream; the buffer makes it large, so
// keep it in static storage.  Fields are the reader's own.
struct profile_reader {
  FILE* stream;
  size_t begin;      // next unread byte in buffer
  size_t end;        // one past the last byte read into buffer
  bool at_end;       // the stream has nothing more to give
  bool holds_start;  // buffer[0] is the first byte of the file
  char buffer[read_buffer_size];
};

// Entries counted by delay; lost entries are not counted.
struct delay_histogram {
  uint32_t counts[histogram_size];
};

// Starts reading stream, which must be at the start of the file.
void start_reader(profile_reader& reader, FILE* stream);

// Sets the reader back to the start of the file, rereading the stream only
// when the file is larger than the buffer.
void rewind_reader(profile_reader& reader);

// Reads and discards shift entries (none when shift is 0 or less).
// Returns false when the file ends before shift entries have been read.
bool skip_shift(profile_reader& reader, int32_t shift);

enum class scan_status { complete, read_failed, out_of_range };

// Takes entry_count entries, checks each lies in -1 to max_delay and counts
// the delays into histogram.  On out_of_range, bad_entry is the 1-based
// ordinal of the first bad entry; processed_count is set only when complete.
scan_status scan_profile(profile_reader& reader, int32_t entry_count,
                         delay_histogram& histogram, int32_t& processed_count,
                         int32_t& bad_entry);

// Reads any entry; read_entry below calls it for all but the common line.
bool read_entry_general(profile_reader& reader, int32_t& value);

// Reads the next entry's value, going back to the first line when the file
// is at its end.  Returns false when nothing can be read even from there.
// A short number and a line feed, the common line, is read here without a
// call; the margin keeps every byte looked at inside the buffer.
inline bool read_entry(profile_reader& reader, int32_t& value) {
  constexpr size_t margin = 16;
  constexpr int max_digits = 9;  // cannot overflow
  if (reader.end - reader.begin >= margin) {
    const char* p = reader.buffer + reader.begin;
    const bool negative = *p == '-';
    p += negative;
    if (static_cast<unsigned char>(*p - '0') < 10) {
      int32_t magnitude = *p++ - '0';
      for (int digits = 1;
           digits < max_digits && static_cast<unsigned char>(*p - '0') < 10;
           ++digits) {
        magnitude = magnitude * 10 + (*p++ - '0');
      }
      p += *p == '\r' && p[1] == '\n';
      if (*p == '\n') {
        value = negative ? -magnitude : magnitude;
        reader.begin = static_cast<size_t>(p + 1 - reader.buffer);
        return true;
      }
    }
  }
  return read_entry_general(reader, value);
}

#endif  // PROFILE2PATTERN_PROFILE_READER_H_
