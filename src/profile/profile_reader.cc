// Reads a delay and error profile entry by entry, wrapping at its end:
// scans it into a histogram of delays, and classifies its entries.  The
// buffer, the general read and the passes are here; the rooms of window
// reading, one per instruction set, are in the window_*.cc files.
#include "profile/profile_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/processor.h"
#include "reader_rooms.h"
#include "reader_sinks.h"
#include "room_config.h"
#include "text/leading_integer.h"

namespace profile2pattern {

namespace {

// Reads up to size bytes of the profile into to; returns how many.
size_t read_source(profile_reader& reader, char* to, size_t size) {
  if (reader.stream != nullptr) return std::fread(to, 1, size, reader.stream);
  const size_t got = std::min(size, reader.held_size - reader.held_read);
  if (got != 0) std::memcpy(to, reader.held + reader.held_read, got);
  reader.held_read += got;
  return got;
}

// Whether the profile has no byte left to give.
bool source_ended(profile_reader& reader) {
  if (reader.stream == nullptr) return reader.held_read == reader.held_size;
  const int next = std::getc(reader.stream);
  if (next == EOF) return true;
  std::ungetc(next, reader.stream);
  return false;
}

void rewind_source(profile_reader& reader) {
  if (reader.stream != nullptr) {
    std::rewind(reader.stream);
  } else {
    reader.held_read = 0;
  }
}

bool source_failed(const profile_reader& reader) {
  return reader.stream != nullptr && std::ferror(reader.stream);
}

// Tops the buffer up so that a whole read's worth of bytes is held, unless
// the stream ends first.
void fill(profile_reader& reader) {
  const size_t held = reader.end - reader.begin;
  if (reader.begin != 0) {
    std::memmove(data_of(reader), data_of(reader) + reader.begin, held);
    reader.data_offset += static_cast<int64_t>(reader.begin);
    reader.holds_start = false;
    reader.begin = 0;
    reader.end = held;
  }
  while (reader.end < read_buffer_size && !reader.at_end) {
    const size_t got = read_source(reader, data_of(reader) + reader.end,
                                   read_buffer_size - reader.end);
    reader.end += got;
    if (got == 0) reader.at_end = true;
  }
  // A buffer filled to the last byte has not yet seen the end of the file;
  // without a look one byte on, a file of exactly the buffer's size would
  // never count as held whole, and be read again at every wrap.
  if (reader.end == read_buffer_size && !reader.at_end) {
    reader.at_end = source_ended(reader);
  }
  std::memset(data_of(reader) + reader.end, 0, read_buffer_slack);
}

// Finds the next read: up to and including a line feed, at most
// max_read_length bytes, or what is left before the end of the file.
// Returns false at the end of the file, as a line read that gets nothing.
bool next_read(profile_reader& reader, const char*& first, const char*& last) {
  if (reader.end - reader.begin < max_read_length && !reader.at_end) {
    fill(reader);
  }
  const size_t held = reader.end - reader.begin;
  if (held == 0) return false;
  const size_t limit = held < max_read_length ? held : max_read_length;
  first = data_of(reader) + reader.begin;
  const void* line_feed = std::memchr(first, '\n', limit);
  last = line_feed != nullptr ? static_cast<const char*>(line_feed) + 1
                              : first + limit;
  reader.begin += static_cast<size_t>(last - first);
  return true;
}

// Empties the buffer, as for a stream at the start of the file.
void empty_buffer(profile_reader& reader) {
  reader.begin = 0;
  reader.end = 0;
  reader.at_end = false;
  reader.holds_start = true;
  reader.file_size = 0;
  reader.data_offset = 0;
  std::memset(reader.bytes, '\n', read_buffer_front);
  std::memset(data_of(reader), 0, read_buffer_slack);
}

// Where the buffer holds the whole file and it ends with a line feed, lays
// as many copies of it after it as fit: reading on into the next copy is
// reading on from the first line, so a short profile wraps far less often.
void repeat_file(profile_reader& reader) {
  char* const data = data_of(reader);
  const size_t size = reader.end;
  if (size == 0 || size > read_buffer_size / 2 || data[size - 1] != '\n') {
    return;
  }
  reader.file_size = size;
  while (reader.end + size <= read_buffer_size) {
    std::memcpy(data + reader.end, data, size);
    reader.end += size;
  }
  std::memset(data + reader.end, 0, read_buffer_slack);
}

// The reads of a line of length bytes, its line feed included.
size_t reads_of(size_t length) {
  return (length + max_read_length - 1) / max_read_length;
}

// The reads of the lines [first, last), which starts where a read starts
// and ends right after a line feed.
int64_t reads_of_lines(const char* first, const char* last) {
  // Lines are mostly one read each: the line feeds are counted a block at a
  // time.  A line of more than one read holds 62 bytes without a line feed,
  // and so a whole block without one: only such a block's line is measured.
  constexpr size_t block_size = 16;
  int64_t reads = 0;
  const char* block = first;
  while (static_cast<size_t>(last - block) >= block_size) {
    unsigned line_feeds = 0;
    for (size_t k = 0; k < block_size; ++k) line_feeds += block[k] == '\n';
    if (line_feeds != 0) {
      reads += line_feeds;
      block += block_size;
      continue;
    }
    // The block before had a line feed, or this is the first: its line
    // starts at most a block back, and its line feed is before last.
    const char* line = block;
    while (line != first && line[-1] != '\n') --line;
    const auto* line_feed = static_cast<const char*>(
        std::memchr(block, '\n', static_cast<size_t>(last - block)));
    reads += static_cast<int64_t>(
        reads_of(static_cast<size_t>(line_feed + 1 - line)));
    block = line_feed + 1;
  }
  for (; block != last; ++block) reads += *block == '\n';
  return reads;
}

// Goes back to the start of the file, rereading the stream only when the
// buffer does not hold the file.
void go_to_start(profile_reader& reader) {
  // A read error leaves the buffer short of the file: read it again.
  if (holds_whole_file(reader)) {
    reader.begin = 0;
    return;
  }
  rewind_source(reader);
  empty_buffer(reader);
}

// Where in the file the read at first starts: in the first copy of a file
// the buffer repeats.
int64_t offset_of(profile_reader& reader, const char* first) {
  const int64_t offset = reader.data_offset + (first - data_of(reader));
  if (reader.file_size == 0) return offset;
  return offset % static_cast<int64_t>(reader.file_size);
}

void note_first(noted_entry& noted, int64_t offset, const char* first,
                const char* last, int32_t value) {
  noted.offset = offset;
  noted.value = value;
  noted.length = static_cast<size_t>(last - first);
  std::memcpy(noted.text, first, noted.length);
}

// Notes the read [first, last) with its value, when it is no plain number
// or a piece of a line longer than a read.
void note_entry(profile_reader& reader, const char* first, const char* last,
                int32_t value) {
  entry_notes& notes = *reader.notes;
  const int64_t offset = offset_of(reader, first);
  const bool continued = offset == notes.split_end;
  const bool split =
      static_cast<size_t>(last - first) == max_read_length && last[-1] != '\n';
  notes.split_end = split ? offset + static_cast<int64_t>(max_read_length) : -1;
  if (continued) return;
  if (split) {
    if (notes.split_lines++ == 0) {
      note_first(notes.first_split, offset, first, last, value);
    }
  } else if (!is_plain_integer(first, last)) {
    if (notes.not_plain++ == 0) {
      note_first(notes.first_not_plain, offset, first, last, value);
    }
  }
}

}  // namespace

void clear_notes(entry_notes& notes) {
  notes.not_plain = 0;
  notes.split_lines = 0;
  notes.split_end = -1;
}

bool line_at_offset(profile_reader& reader, int64_t offset, int64_t& line) {
  line = 1;
  if (holds_whole_file(reader)) {
    const char* const data = data_of(reader);
    line += std::count(data, data + offset, '\n');
    return true;
  }
  rewind_source(reader);
  char block[4096];
  for (int64_t left = offset; left > 0;) {
    const size_t wanted =
        static_cast<size_t>(std::min<int64_t>(left, sizeof block));
    const size_t got = read_source(reader, block, wanted);
    line += std::count(block, block + got, '\n');
    if (got < wanted) return false;
    left -= static_cast<int64_t>(got);
  }
  return true;
}

void wrap_reader(profile_reader& reader) {
  if (reader.file_size == 0 && holds_whole_file(reader)) repeat_file(reader);
  go_to_start(reader);
  reader.wrapped = true;
}

void start_reader(profile_reader& reader, FILE* stream) {
  reader.stream = stream;
  reader.held = nullptr;
  reader.held_size = 0;
  reader.held_read = 0;
  reader.wide_windows = build_has_avx2_room && processor_has_avx2_bmi();
  reader.fast_bit_extract =
      build_has_avx2_room && processor_has_fast_bit_extract();
  reader.wrapped = false;
  reader.notes = nullptr;
  empty_buffer(reader);
}

void start_reader(profile_reader& reader, const char* bytes, size_t size) {
  start_reader(reader, nullptr);
  reader.held = bytes;
  reader.held_size = size;
}

void rewind_reader(profile_reader& reader) {
  go_to_start(reader);
  reader.wrapped = false;
}

bool pass_wrapped(const profile_reader& reader) {
  // Reading on past the file into its first copy is a wrap too; a read ends
  // at the file's last line feed at the latest, so one that starts in the
  // copy has started at its first line.
  return reader.wrapped ||
         (reader.file_size != 0 && reader.begin > reader.file_size);
}

bool count_file_entries(profile_reader& reader, int64_t& count) {
  rewind_reader(reader);
  // The copies of a repeated file are not part of it.
  const size_t end = reader.end;
  const bool repeated = reader.file_size != 0;
  if (repeated) reader.end = reader.file_size;
  count = 0;
  for (;;) {
    if (reader.end - reader.begin < max_read_length && !reader.at_end) {
      fill(reader);
    }
    const size_t held = reader.end - reader.begin;
    if (held == 0) break;
    const char* const first = data_of(reader) + reader.begin;
    size_t lines = held;  // the bytes up to the last line feed held
    while (lines != 0 && first[lines - 1] != '\n') --lines;
    size_t length = lines;
    if (lines != 0) {
      count += reads_of_lines(first, first + lines);
    } else {
      // A line goes on past the data held, which is at least one read
      // unless the file ends there: take its whole reads, and the rest
      // after the next fill.
      length = reader.at_end ? held : held / max_read_length * max_read_length;
      count += static_cast<int64_t>(reads_of(length));
    }
    reader.begin += length;
  }
  if (repeated) reader.end = end;
  return !source_failed(reader);
}

bool skip_shift(profile_reader& reader, int32_t shift) {
  // A shift never wraps: it must not read on into copies of the file,
  // which are all in the buffer, so that nothing is read from the stream.
  const size_t end = reader.end;
  const bool repeated = reader.file_size != 0;
  if (repeated) reader.end = reader.file_size;
  const char* first;
  const char* last;
  bool skipped = true;
  for (int32_t count = 0; count < shift && skipped; ++count) {
    skipped = next_read(reader, first, last);
  }
  if (repeated) reader.end = end;
  return skipped;
}

namespace {

// Finds the next entry's read, going back to the first line at the end.
bool next_entry(profile_reader& reader, const char*& first, const char*& last) {
  if (next_read(reader, first, last)) return true;
  wrap_reader(reader);
  return next_read(reader, first, last);
}

}  // namespace

bool read_entry(profile_reader& reader, int32_t& value) {
  const char* first;
  const char* last;
  if (!next_entry(reader, first, last)) return false;
  // A value that does not fit is clamped, which is out of range anyway.
  read_leading_integer(first, last, value);
  if (reader.notes != nullptr) note_entry(reader, first, last, value);
  return true;
}

bool read_entry_text(profile_reader& reader, int32_t& value,
                     std::string& text) {
  const char* first;
  const char* last;
  if (!next_entry(reader, first, last)) return false;
  read_leading_integer(first, last, value);
  text.assign(first, last);
  return true;
}

namespace {

// The one place that chooses a room: the AVX2 one where start_reader found
// the processor runs it, else the 16-byte one this build holds.
template <typename sink_type>
size_t take_common_lines(profile_reader& reader, size_t count,
                         sink_type& sink) {
#if defined(PROFILE2PATTERN_AVX2_ROOM)
  if (reader.wide_windows) return take_lines_avx2(reader, count, sink);
#endif
#if defined(PROFILE2PATTERN_SSE2_ROOM)
  return take_lines_sse2(reader, count, sink);
#else
  return take_lines_plain(reader, count, sink);
#endif
}

// Takes up to count entries into sink, as read_entry would read them, and
// returns how many it took: fewer when an entry cannot be read even from the
// start of the file, or when sink refused the last one.
template <typename sink_type>
size_t take_entries(profile_reader& reader, size_t count, sink_type& sink) {
  size_t taken = 0;
  while (taken < count) {
    taken += take_common_lines(reader, count - taken, sink);
    if (taken == count || sink.stopped) break;
    int32_t value;
    if (!read_entry(reader, value)) break;
    ++taken;
    if (!sink.put(value)) break;
  }
  return taken;
}

}  // namespace

void count_pairs(pair_counter& counter) {
  scan_tables& tables = *counter.tables;
  const uint16_t* const keys = tables.keys;
  const size_t held = counter.held;
  // The slot of each value from the second held to the one before the
  // last: one more when it is not above the value before, and one more
  // when the value after is above it.
  uint16_t* const slots = tables.key_slots;
  for (size_t k = 1; k + 1 < held; ++k) {
    slots[k] = static_cast<uint16_t>(keys[k] * pair_slots_per_key + 1 -
                                     (keys[k] > keys[k - 1]) +
                                     (keys[k + 1] > keys[k]));
  }
  // Counted into a table each a turn, the last turn filled with spare slots.
  size_t end = held - 1;
  for (; (end - 1) % count_tables != 0; ++end) slots[end] = spare_pair_slot;
  uint32_t(*const counts)[pair_slots] = tables.pair_counts;
  for (size_t k = 1; k < end; k += count_tables) {
    for (size_t table = 0; table < count_tables; ++table) {
      ++counts[table][slots[k + table]];
    }
  }
  tables.keys[0] = keys[held - 2];
  tables.keys[1] = keys[held - 1];
  counter.held = 2;
}

size_t read_entries(profile_reader& reader, int32_t* values, size_t count) {
  value_store store{values};
  return take_entries(reader, count, store);
}

namespace {

template <bool record_lost>
size_t read_classes_as(profile_reader& reader, int32_t jbm_delay, size_t count,
                       entry_classes& classes) {
  class_recorder<record_lost> recorder{};
  recorder.bad_bits = classes.bad_bits;
  recorder.lost_bits = classes.lost_bits;
  recorder.jbm_delay = jbm_delay;
  const auto delay = static_cast<uint32_t>(jbm_delay);
  recorder.late_high = static_cast<char>(delay < 9999 ? delay / 100 : 100);
  recorder.late_low = static_cast<char>(delay < 9999 ? delay % 100 : 99);
  recorder.fast_bit_extract = reader.fast_bit_extract;
  const size_t taken =
      take_entries(reader, std::min(count, class_batch_size), recorder);
  recorder.finish();
  classes.network_lost = recorder.network_lost;
  classes.late_lost = recorder.late_lost;
  return taken;
}

}  // namespace

size_t read_classes(profile_reader& reader, int32_t jbm_delay, size_t count,
                    entry_classes& classes, bool record_lost) {
  if (record_lost) {
    return read_classes_as<true>(reader, jbm_delay, count, classes);
  }
  return read_classes_as<false>(reader, jbm_delay, count, classes);
}

namespace {

// The first of the count values out of range, or count when none is.
size_t first_out_of_range(const int32_t* values, size_t count) {
  size_t k = 0;
  while (k < count && slot_of(values[k]) <= max_slot) ++k;
  return k;
}

// Counts the count values by slot into the tables, taken in turn; a value
// out of range is counted in the spare slot.  Returns whether one was.
bool count_slots_of(uint32_t (&counts)[count_tables][count_slots],
                    const int32_t* values, size_t count) {
  const auto count_slot = [](int32_t value) {
    return std::min(slot_of(value), uint32_t{spare_slot});
  };
  size_t k = 0;
  for (; k + count_tables <= count; k += count_tables) {
    for (size_t table = 0; table < count_tables; ++table) {
      ++counts[table][count_slot(values[k + table])];
    }
  }
  for (; k < count; ++k) ++counts[0][count_slot(values[k])];
  return counts[0][spare_slot] + counts[1][spare_slot] + counts[2][spare_slot] +
             counts[3][spare_slot] !=
         0;
}

// Whether one of the count values is out of range, in a loop without
// branches that a compiler vectorises with SSE2, which compares signed
// lanes only: an unsigned maximum of slots would wait on itself.
bool any_out_of_range(const int32_t* values, size_t count) {
  int32_t out = 0;
  for (size_t k = 0; k < count; ++k) {
    out |= static_cast<int32_t>(values[k] < lost_value) |
           static_cast<int32_t>(values[k] > max_delay);
  }
  return out != 0;
}

// The scan with an observer: the values are read in batches, counted where
// histogram asks for it, checked in a plain loop, and handed on up to the
// first bad one.
scan_status observed_scan(profile_reader& reader, size_t wanted,
                          delay_histogram* histogram, int32_t& processed_count,
                          int32_t& bad_entry, const value_observer& observer,
                          loss_transitions* transitions) {
  int32_t* const values = reader.scan.values;
  // Counted by slot in tables taken in turn, as the scan without an
  // observer counts, and into histogram only once complete.  The scan ends
  // at a value out of range, so what is counted after it does not matter.
  uint32_t(&counts)[count_tables][count_slots] = reader.scan.counts;
  if (histogram != nullptr) std::memset(counts, 0, sizeof counts);
  size_t taken = 0;
  while (taken < wanted) {
    const size_t asked = std::min(observed_batch_size, wanted - taken);
    const size_t got = read_entries(reader, values, asked);
    const bool out_of_range = histogram != nullptr
                                  ? count_slots_of(counts, values, got)
                                  : any_out_of_range(values, got);
    const size_t good = out_of_range ? first_out_of_range(values, got) : got;
    if (good != 0) observer.take(observer.context, values, good);
    if (transitions != nullptr) {
      add_transition_values(*transitions, values, good);
    }
    taken += good;
    if (good < got) {
      bad_entry = static_cast<int32_t>(taken + 1);
      return scan_status::out_of_range;
    }
    if (got < asked) return scan_status::read_failed;
  }
  if (histogram != nullptr) {
    for (const auto& table : counts) {
      for (int delay = 0; delay < histogram_size; ++delay) {
        histogram->counts[delay] += table[slot_of(delay)];
      }
    }
  }
  processed_count = static_cast<int32_t>(taken);
  return scan_status::complete;
}

// Adds what the pair tables counted to the first of the scan's count
// tables and of the transitions' lower keys; the keys between max_delay
// and lost_key never come.
void fold_pairs(scan_tables& scan, loss_transitions& transitions) {
  for (int32_t value = lost_value; value <= max_delay; ++value) {
    const uint32_t key = loss_key(value);
    // The values of key that are the lower key of none of their pairs, of
    // one and of two.
    uint32_t lower_of[3] = {};
    for (const auto& table : scan.pair_counts) {
      for (uint32_t pairs = 0; pairs < 3; ++pairs) {
        lower_of[pairs] += table[key * pair_slots_per_key + pairs];
      }
    }
    scan.counts[0][slot_of(value)] += lower_of[0] + lower_of[1] + lower_of[2];
    transitions.lower_keys[0][key] += lower_of[1] + 2 * lower_of[2];
  }
}

// Takes wanted entries into the scan's tables and the transitions' with a
// pair_counter; returns how many were taken, and says in stopped whether
// one was out of range.
size_t take_pairs(profile_reader& reader, size_t wanted,
                  loss_transitions& transitions, bool& stopped) {
  scan_tables& tables = reader.scan;
  std::memset(tables.pair_counts, 0, sizeof tables.pair_counts);
  // Before the first value, keys above every other: its pair with them
  // counts nothing, and they count in the spare key's slots.
  tables.keys[0] = spare_key;
  tables.keys[1] = spare_key;
  pair_counter counter{&tables, 2, false};
  // The first entry alone, so that its key is known.
  size_t taken = take_entries(reader, std::min<size_t>(wanted, 1), counter);
  if (taken == 1 && !counter.stopped) {
    transitions.first_key = tables.keys[2];
    taken += take_entries(reader, wanted - 1, counter);
  }
  const uint32_t last_key = tables.keys[counter.held - 1];
  // The last value has no pair after it: the key 0 after it is no higher.
  tables.keys[counter.held++] = 0;
  count_pairs(counter);
  fold_pairs(tables, transitions);
  stopped = counter.stopped;
  transitions.values = counter.stopped ? 0 : taken;
  transitions.last_key = last_key == spare_key ? lost_key : last_key;
  return taken;
}

}  // namespace

scan_status scan_profile(profile_reader& reader, int32_t entry_count,
                         delay_histogram* histogram, int32_t& processed_count,
                         int32_t& bad_entry, const value_observer* observer,
                         loss_transitions* transitions) {
  if (observer != nullptr) {
    return observed_scan(reader, static_cast<size_t>(std::max(entry_count, 0)),
                         histogram, processed_count, bad_entry, *observer,
                         transitions);
  }
  // Counted by slot, so that counting needs no branch; the delays go into
  // histogram at the end.
  std::memset(reader.scan.counts, 0, sizeof reader.scan.counts);
  const auto wanted = static_cast<size_t>(std::max(entry_count, 0));
  bool stopped = false;
  int32_t taken = 0;
  if (transitions != nullptr) {
    taken =
        static_cast<int32_t>(take_pairs(reader, wanted, *transitions, stopped));
  } else {
    delay_counter counter{reader.scan.counts, histogram != nullptr, false};
    taken = static_cast<int32_t>(take_entries(reader, wanted, counter));
    stopped = counter.stopped;
  }
  if (stopped) {
    bad_entry = taken;
    return scan_status::out_of_range;
  }
  if (static_cast<size_t>(taken) < wanted) return scan_status::read_failed;
  if (histogram != nullptr) {
    for (const auto& counts : reader.scan.counts) {
      for (int delay = 0; delay < histogram_size; ++delay) {
        histogram->counts[delay] += counts[slot_of(delay)];
      }
    }
  }
  processed_count = taken;
  return scan_status::complete;
}

}  // namespace profile2pattern
