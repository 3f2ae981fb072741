// The reader is the converter's, so that a profile means to this tool what
// it means to profile2pattern, warnings and all.
#include "replay/profile_lines.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/owned_file.h"
#include "stats/delay_domain.h"

namespace profile2pattern {
namespace {

// The reader's buffer is large: kept out of the stack, made once.
profile_reader& shared_reader() {
  static const std::unique_ptr<profile_reader> reader(new profile_reader);
  return *reader;
}

bool in_range(int32_t value) {
  return value >= lost_value && value <= max_delay;
}

// Reads count entries into lines; false when the stream failed.
bool take_values(profile_reader& reader, int64_t count, profile_lines& lines) {
  lines.values.reserve(static_cast<size_t>(count));
  for (int64_t k = 0; k < count; ++k) {
    int32_t value = 0;
    if (!read_entry(reader, value)) return false;
    if (!in_range(value)) {
      lines.status = profile_lines_status::out_of_range;
      lines.bad_line = k + 1;
      lines.bad_value = value;
      return true;
    }
    lines.values.push_back(static_cast<int16_t>(value));
  }
  return true;
}

// Finds the lines of the first noted entries; false when the stream failed.
bool find_noted_lines(profile_reader& reader, profile_lines& lines) {
  const entry_notes& notes = lines.notes;
  return (notes.not_plain == 0 ||
          line_at_offset(reader, notes.first_not_plain.offset,
                         lines.not_plain_line)) &&
         (notes.split_lines == 0 ||
          line_at_offset(reader, notes.first_split.offset, lines.split_line));
}

}  // namespace

profile_lines read_profile_lines(const char* path) {
  profile_lines lines;
  owned_file file(std::fopen(path, "rb"));
  if (file == nullptr) {
    lines.status = profile_lines_status::unopenable;
    lines.system_error = errno;
    return lines;
  }
  profile_reader& reader = shared_reader();
  start_reader(reader, file.get());
  int64_t count = 0;
  if (!count_file_entries(reader, count)) {
    lines.status = profile_lines_status::unreadable;
    return lines;
  }
  if (count == 0) {
    lines.status = profile_lines_status::empty;
    return lines;
  }
  rewind_reader(reader);
  clear_notes(lines.notes);
  reader.notes = &lines.notes;
  const bool taken = take_values(reader, count, lines);
  reader.notes = nullptr;
  // The entries noted before a value out of range are warned of too.
  bool noted = true;
  if (taken) {
    rewind_reader(reader);
    noted = find_noted_lines(reader, lines);
  }
  if (!taken || !noted) lines.status = profile_lines_status::unreadable;
  return lines;
}

}  // namespace profile2pattern
