// Writes the error pattern of a profile's entries, as the reader classifies
// them.
#ifndef PROFILE2PATTERN_PATTERN_PATTERN_WRITER_H_
#define PROFILE2PATTERN_PATTERN_PATTERN_WRITER_H_

#include <cstdint>
#include <cstdio>

#include "profile/profile_reader.h"
#include "stats/burst_counter.h"
#include "stats/burst_gap_counter.h"

namespace profile2pattern {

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
// or late), runs of network losses alone, and the distorted packets' bursts
// and gaps as RFC 3611 has them, when burst_gaps is not null.
struct pass_bursts {
  burst_counter* distorted;
  burst_counter* network_loss;
  burst_gap_counter* burst_gaps;
};

enum class pattern_status { complete, read_failed, write_failed };

// The symbols of one packet: at most two frames of at most two bytes.
constexpr size_t max_packet_bytes = 4;

// Pattern bytes are gathered and written in blocks of this size.
constexpr size_t pattern_block_size = size_t{1} << 18;

// Symbols are put eight packets at a time, from one byte of class bits.
constexpr size_t symbol_group_size = 8;

// The room a pattern pass works in, large enough to be kept out of the
// stack and reused from run to run: each pass fills what it reads.
struct pattern_space {
  // The symbols of eight packets for each byte of class bits, the packet of
  // the lowest bit first.
  char groups[256][symbol_group_size * max_packet_bytes];
  entry_classes classes;
  char block[pattern_block_size];
};

// Takes entry_count entries, counts their losses into statistics and, when
// bursts is not null, their bursts; when pattern is not null, writes
// frames_per_packet symbols per entry and flushes it.  Stops at the first
// failed read or write and says which.
[[nodiscard]] pattern_status write_pattern(
    profile_reader& reader, pattern_space& space, FILE* pattern,
    pattern_format format, int32_t frames_per_packet, int32_t jbm_delay,
    int32_t entry_count, run_statistics& statistics,
    const pass_bursts* bursts = nullptr);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_PATTERN_PATTERN_WRITER_H_
