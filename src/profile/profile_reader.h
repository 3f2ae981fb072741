// Reads a delay and error profile entry by entry, wrapping at its end:
// scans it into a histogram of delays, and classifies its entries.
#ifndef PROFILE2PATTERN_PROFILE_PROFILE_READER_H_
#define PROFILE2PATTERN_PROFILE_PROFILE_READER_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "stats/delay_domain.h"
#include "stats/loss_transitions.h"

namespace profile2pattern {

// One read takes at most this many bytes, as a line read into a 64-byte
// buffer with a 63-byte limit does: a longer line is several entries.
constexpr size_t max_read_length = 62;

// Bytes the reader holds at once; a profile no larger than this is read
// from the stream once and wraps inside the buffer.
constexpr size_t read_buffer_size = size_t{1} << 18;

// Zero bytes kept after the data, so that read_entries may look at a whole
// window of bytes anywhere in the data and finds no line feed past its end.
constexpr size_t read_buffer_slack = 64;

// Line feeds kept before the data, so that read_entries may look at the
// bytes before a line even at the start of the data.
constexpr size_t read_buffer_front = 8;

// Tables the scan counts into, in turn: a run of equal delays then need
// not wait on the last count of the same slot.
constexpr size_t count_tables = 4;

// Where the scan counts a value: lost entries in slot 0, delays from slot
// 1, and one spare slot past them for the values out of range.
constexpr size_t count_slots = max_delay - lost_value + 2;

// The scan with pairs counts each value once, in one of these slots of
// its loss key: how many of its two pairs, with the value before and the
// one after, have it as their lower key (0 to 2), so that one count tells
// both its delay and its lower keys.
constexpr uint32_t pair_slots_per_key = 4;

// The first slot of the spare key, past every other key's, where a count
// means nothing; and the slots of all the keys.
constexpr uint32_t spare_pair_slot = spare_key * pair_slots_per_key;
constexpr size_t pair_slots = spare_pair_slot + pair_slots_per_key;

// Keys the scan with pairs holds before it counts them, and room past them
// for the key that ends the scan and the spare slots of a last turn.
constexpr size_t pair_batch_size = 2048;
constexpr size_t pair_batch_slack = count_tables;

// Values a scan with an observer reads at once.
constexpr size_t observed_batch_size = 4096;

// Room the scan works in: its count tables, those of a scan with pairs and
// the keys it holds, and the batch of values it hands an observer.
struct scan_tables {
  uint32_t counts[count_tables][count_slots];
  uint32_t pair_counts[count_tables][pair_slots];
  uint16_t keys[pair_batch_size + pair_batch_slack];       // held, in order
  uint16_t key_slots[pair_batch_size + pair_batch_slack];  // slots of those
  int32_t values[observed_batch_size];
};

// The first of the entries an entry_note counts.
struct noted_entry {
  int64_t offset;  // of its read in the file
  int32_t value;   // as it was read
  size_t length;   // of its read, its line feed included
  char text[max_read_length];
};

// What the general read noticed of the entries it took: those whose text is
// not a plain whole number (blanks, a sign, digits, a carriage return and
// the line end), and lines longer than a read, split into several entries.
// The rooms take only plain lines, so plain profiles cost nothing more.
struct entry_notes {
  uint64_t not_plain;    // entries, counted each time they are taken
  uint64_t split_lines;  // lines, counted each time they are taken
  noted_entry first_not_plain;
  noted_entry first_split;
  int64_t split_end;  // where the last split read ended in the file, or -1
};

// Starts notes anew.
void clear_notes(entry_notes& notes);

// The reader's state over an open stream; the buffer makes it large, so
// keep it in static storage, where pages it never touches cost nothing.
// Fields are the reader's own.
struct profile_reader {
  FILE* stream;  // null when the profile is held in memory
  // A profile held in memory: its bytes and how many of them were read.
  const char* held;
  size_t held_size;
  size_t held_read;
  // The data starts read_buffer_front bytes into bytes.
  size_t begin;           // next unread byte of the data
  size_t end;             // one past the last byte of the data
  bool at_end;            // the stream has nothing more to give
  bool holds_start;       // the data starts with the first byte of the file
  size_t file_size;       // where copies of the file follow it, its size; or 0
  bool wide_windows;      // read 64-byte windows: AVX2, BMI1 and BMI2 are here
  bool fast_bit_extract;  // pext takes a few cycles, not a microcode loop
  bool wrapped;           // the pass went back to the start of the data
  int64_t data_offset;    // where in the file the data starts
  entry_notes* notes;     // where the general read notes entries, or null
  char bytes[read_buffer_front + read_buffer_size + read_buffer_slack];
  scan_tables scan;
};

// Starts reading stream, which must be at the start of the file, with
// nothing left of an earlier pass or run.
void start_reader(profile_reader& reader, FILE* stream);

// Starts reading a profile of size bytes held in memory, which must stay
// there while the reader reads it.
void start_reader(profile_reader& reader, const char* bytes, size_t size);

// Finds the line of the file at offset: 1 plus the line feeds before it.
// Returns false when the stream cannot be read.  Leaves the reader
// anywhere: call rewind_reader next.
[[nodiscard]] bool line_at_offset(profile_reader& reader, int64_t offset,
                                  int64_t& line);

// Sets the reader back to the start of the file, rereading the stream only
// when the file is larger than the buffer.
void rewind_reader(profile_reader& reader);

// Whether the pass since the last start_reader or rewind_reader has gone
// back to the first line of the file at least once.
bool pass_wrapped(const profile_reader& reader);

// Counts the entries (reads, by the 62-character rule) of the whole file,
// from its first line to its end, without wrapping; reads nothing from the
// stream when the buffer holds the file.  Returns false when the stream
// cannot be read.  Leaves the reader anywhere: call rewind_reader next.
[[nodiscard]] bool count_file_entries(profile_reader& reader, int64_t& count);

// Reads and discards shift entries (none when shift is 0 or less) from the
// start of the file.  Returns false when the file ends before shift entries
// have been read.
[[nodiscard]] bool skip_shift(profile_reader& reader, int32_t shift);

enum class scan_status { complete, read_failed, out_of_range };

// Receives the values a scan takes, in the order taken, a batch at a time;
// every value lies in -1 to max_delay.
struct value_observer {
  void (*take)(void* context, const int32_t* values, size_t count);
  void* context;
};

// Takes entry_count entries, checks each lies in -1 to max_delay and, when
// histogram is not null, counts the delays into it; when observer is not
// null, hands it every value up to the first bad one; when transitions is
// not null (histogram must not be), adds the values to it, which must have
// been cleared.  On out_of_range, bad_entry is the 1-based ordinal of the
// first bad entry; processed_count is set and histogram counted into only
// when complete.
[[nodiscard]] scan_status scan_profile(profile_reader& reader,
                                       int32_t entry_count,
                                       delay_histogram* histogram,
                                       int32_t& processed_count,
                                       int32_t& bad_entry,
                                       const value_observer* observer = nullptr,
                                       loss_transitions* transitions = nullptr);

// Reads the next entry's value, going back to the first line when the file
// is at its end.  Returns false when nothing can be read even from there.
[[nodiscard]] bool read_entry(profile_reader& reader, int32_t& value);

// Reads the next entry as read_entry does, and gives the text of its read:
// at most max_read_length bytes, its line feed included.
[[nodiscard]] bool read_entry_text(profile_reader& reader, int32_t& value,
                                   std::string& text);

// Reads up to count entries into values as read_entry would, but faster:
// the common short lines are read in a tight loop.  Returns how many were
// read: fewer than count when an entry cannot be read even from the start.
size_t read_entries(profile_reader& reader, int32_t* values, size_t count);

enum class entry_class { lost, late, on_time };

// Classifies one entry; delays are compared with jbm_delay as unsigned
// numbers, so a negative jbm_delay makes no entry late.
inline entry_class classify_entry(int32_t value, int32_t jbm_delay) {
  if (value == lost_value) return entry_class::lost;
  if (static_cast<uint32_t>(value) > static_cast<uint32_t>(jbm_delay)) {
    return entry_class::late;
  }
  return entry_class::on_time;
}

// read_classes takes at most this many entries at once.
constexpr size_t class_batch_size = 4096;

// Entries as the pattern pass needs them: bit k % 64 of bad_bits[k / 64]
// is set when entry k is lost or late, and the same bit of lost_bits when
// it is lost (-1); and how many were lost and late.
struct entry_classes {
  uint64_t bad_bits[class_batch_size / 64];
  uint64_t lost_bits[class_batch_size / 64];
  uint32_t network_lost;
  uint32_t late_lost;
};

// Reads up to count entries as read_entries would, but no more than
// class_batch_size, and classifies each against jbm_delay as classify_entry
// does; fills lost_bits only when record_lost, else leaves it untouched.
// Returns how many were read, fewer when one cannot be read even from the
// start; the words past those entries' bits are left as they were.
size_t read_classes(profile_reader& reader, int32_t jbm_delay, size_t count,
                    entry_classes& classes, bool record_lost = false);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_PROFILE_PROFILE_READER_H_
