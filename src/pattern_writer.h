// Writes the error pattern of a profile's entries, as the reader classifies
// them, and the report of a run.
#ifndef PROFILE2PATTERN_PATTERN_WRITER_H_
#define PROFILE2PATTERN_PATTERN_WRITER_H_

#include <cstdint>
#include <cstdio>

#include "burst_counter.h"
#include "profile_reader.h"

// The forms of an error pattern: "0" and "1" characters, the same one per
// line, and the byte- and word-oriented frame-erasure forms of ITU-T G.192.
enum class pattern_format { text, text_lines, g192_byte, g192_word };

// The form the flags ask for: -w wins over -b, and both over -c.
pattern_format choose_pattern_format(bool byte_flag, bool word_flag,
                                     bool line_feed_flag);

// Losses counted over a pattern pass.
struct run_statistics {
  uint32_t network_lost;
  uint32_t late_lost;
};

// Where a pattern pass counts its bursts: runs of distorted packets (lost
// or late), and runs of network losses alone.
struct pass_bursts {
  burst_counter* distorted;
  burst_counter* network_loss;
};

enum class pattern_status { complete, read_failed, write_failed };

// Takes entry_count entries, counts their losses into statistics and, when
// bursts is not null, their bursts; when pattern is not null, writes
// frames_per_packet symbols per entry and flushes it.  Stops at the first
// failed read or write and says which.
pattern_status write_pattern(profile_reader& reader, FILE* pattern,
                             pattern_format format, int32_t frames_per_packet,
                             int32_t jbm_delay, int32_t entry_count,
                             run_statistics& statistics,
                             const pass_bursts* bursts = nullptr);

// count in percent of processed_count, or 0 when nothing was processed.
double percent_of_processed(uint32_t count, int32_t processed_count);

// The frames of the lost and late packets.
uint64_t distorted_frames(const run_statistics& statistics,
                          int32_t frames_per_packet);

// Prints the four report lines; rates are in percent of processed_count
// (0.000% when nothing was processed), distorted frames count frames.
void print_report(FILE* report, const run_statistics& statistics,
                  int32_t processed_count, int32_t frames_per_packet);

#endif  // PROFILE2PATTERN_PATTERN_WRITER_H_
