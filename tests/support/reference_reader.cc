// The plain profile reader: one line read into a 64-byte buffer per entry.
#include "support/reference_reader.h"

#include <cstdlib>

namespace profile2pattern {

namespace {

// The limit passed to the line reader, the terminator included.
constexpr int read_limit = reference_line_size - 1;

bool read_line(reference_reader& reader) {
  // With this limit fgets stores at most 62 characters, so a longer line is split and its
  // remainder is read as the next entry.
  return std::fgets(reader.line, read_limit, reader.stream) != nullptr;
}

}  // namespace

bool reference_skip_shift(reference_reader& reader, int32_t shift) {
  for (int32_t skipped = 0; skipped < shift; ++skipped) {
    if (!read_line(reader)) return false;
  }
  return true;
}

bool reference_read_entry(reference_reader& reader, int32_t& value) {
  if (!read_line(reader)) {
    // Rewinding also clears the end-of-file state, so the entries repeat from the first line, not
    // from where a skipped shift ended.
    std::rewind(reader.stream);
    if (!read_line(reader)) return false;
  }
  // Text with no leading number gives 0, so a blank line is an entry of 0; strtoll saturates, so
  // 99999999999999999999 still clamps to INT32_MAX.
  const long long number = std::strtoll(reader.line, nullptr, 10);
  value = number > INT32_MAX   ? INT32_MAX
          : number < INT32_MIN ? INT32_MIN
                               : static_cast<int32_t>(number);
  return true;
}

scan_status reference_scan(reference_reader& reader, int32_t count,
                           delay_histogram& histogram, int32_t& bad_entry) {
  for (int32_t k = 1; k <= count; ++k) {
    int32_t value;
    if (!reference_read_entry(reader, value)) return scan_status::read_failed;
    if (value < lost_value || value > max_delay) {
      bad_entry = k;
      return scan_status::out_of_range;
    }
    // A lost entry uses up one of count but is not tallied; delays tallied before an early return
    // stay in histogram.
    if (value != lost_value) ++histogram.counts[value];
  }
  return scan_status::complete;
}

}  // namespace profile2pattern
