// Writes the error pattern of a profile's entries, as the reader classifies
// them.
#include "pattern/pattern_writer.h"

#include <algorithm>
#include <cstring>

namespace profile2pattern {

namespace {

struct packet_symbols {
  char of[2][max_packet_bytes];  // [0] on time, [1] lost or late
  size_t length;
};

packet_symbols symbols_for(pattern_format format, int32_t frames_per_packet) {
  const char* good = "0";
  const char* bad = "1";
  switch (format) {
    case pattern_format::text:
      break;
    case pattern_format::text_lines:
      good = "0\n";
      bad = "1\n";
      break;
    case pattern_format::g192_byte:
      good = "\x21";
      bad = "\x20";
      break;
    case pattern_format::g192_word:
      good = "\x21\x6b";  // 0x6B21, low byte first
      bad = "\x20\x6b";   // 0x6B20, low byte first
      break;
  }
  packet_symbols symbols{};
  const size_t frame_length = std::strlen(good);
  for (int32_t frame = 0; frame < frames_per_packet; ++frame) {
    std::memcpy(symbols.of[0] + symbols.length, good, frame_length);
    std::memcpy(symbols.of[1] + symbols.length, bad, frame_length);
    symbols.length += frame_length;
  }
  return symbols;
}

// A batch of entries adds at most this many bytes to the block.
constexpr size_t batch_bytes = class_batch_size * max_packet_bytes;

constexpr size_t group_size = symbol_group_size;
static_assert(class_batch_size % group_size == 0,
              "a batch's last group must end inside batch_bytes");

bool write_block(FILE* pattern, const pattern_space& space, size_t length) {
  return std::fwrite(space.block, 1, length, pattern) == length;
}

void fill_groups(const packet_symbols& symbols, pattern_space& space) {
  for (size_t bits = 0; bits < 256; ++bits) {
    for (size_t k = 0; k < group_size; ++k) {
      std::memcpy(space.groups[bits] + k * symbols.length,
                  symbols.of[(bits >> k) & 1], symbols.length);
    }
  }
}

// Puts the symbols of count packets at out, a group at a time: one copy
// of a size the compiler knows.  Writes up to a group's worth past the last
// packet, which batch_bytes leaves room for.
template <size_t packet_length>
void put_symbols(const pattern_space& space, size_t count, char* out) {
  for (size_t first = 0; first < count; first += group_size) {
    const auto bits = static_cast<uint8_t>(space.classes.bad_bits[first / 64] >>
                                           (first % 64));
    std::memcpy(out + first * packet_length, space.groups[bits],
                group_size * packet_length);
  }
}

// Puts the symbols of count packets at out, by the length of a packet's.
void put_packets(const pattern_space& space, size_t symbols_length,
                 size_t count, char* out) {
  switch (symbols_length) {
    case 1:
      put_symbols<1>(space, count, out);
      break;
    case 2:
      put_symbols<2>(space, count, out);
      break;
    default:
      put_symbols<4>(space, count, out);
      break;
  }
}

}  // namespace

pattern_format choose_pattern_format(bool byte_flag, bool word_flag,
                                     bool line_feed_flag) {
  if (word_flag) return pattern_format::g192_word;
  if (byte_flag) return pattern_format::g192_byte;
  if (line_feed_flag) return pattern_format::text_lines;
  return pattern_format::text;
}

pattern_status write_pattern(profile_reader& reader, pattern_space& space,
                             FILE* pattern, pattern_format format,
                             int32_t frames_per_packet, int32_t jbm_delay,
                             int32_t entry_count, run_statistics& statistics,
                             const pass_bursts* bursts) {
  const packet_symbols symbols = symbols_for(format, frames_per_packet);
  if (pattern != nullptr) fill_groups(symbols, space);
  entry_classes& classes = space.classes;
  size_t held = 0;
  pattern_status status = pattern_status::complete;
  for (int32_t taken = 0;
       taken < entry_count && status == pattern_status::complete;) {
    const auto wanted = static_cast<size_t>(
        std::min<int64_t>(class_batch_size, int64_t{entry_count} - taken));
    const size_t got =
        read_classes(reader, jbm_delay, wanted, classes, bursts != nullptr);
    if (got < wanted) status = pattern_status::read_failed;
    taken += static_cast<int32_t>(got);
    statistics.network_lost += classes.network_lost;
    statistics.late_lost += classes.late_lost;
    if (bursts != nullptr) {
      add_burst_bits(*bursts->distorted, classes.bad_bits, got);
      add_burst_bits(*bursts->network_loss, classes.lost_bits, got);
      if (bursts->burst_gaps != nullptr) {
        add_burst_gap_bits(*bursts->burst_gaps, classes.bad_bits, got);
      }
    }
    if (pattern == nullptr) continue;
    if (held + batch_bytes > pattern_block_size) {
      if (!write_block(pattern, space, held)) {
        return pattern_status::write_failed;
      }
      held = 0;
    }
    put_packets(space, symbols.length, got, space.block + held);
    held += got * symbols.length;
  }
  if (bursts != nullptr) {
    end_bursts(*bursts->distorted);
    end_bursts(*bursts->network_loss);
    if (bursts->burst_gaps != nullptr) end_burst_gaps(*bursts->burst_gaps);
  }
  // What was written before a failed read stays in the file.
  if (pattern != nullptr &&
      (!write_block(pattern, space, held) || std::fflush(pattern) != 0) &&
      status == pattern_status::complete) {
    return pattern_status::write_failed;
  }
  return status;
}

}  // namespace profile2pattern
