// Tells a packet capture from a profile by its first bytes, so that a
// capture given as a profile is refused rather than read as numbers.
#include "profile/capture_signature.h"

#include <cstdint>

namespace profile2pattern {

namespace {

// The pcap magic numbers: microsecond and nanosecond time stamps.
constexpr uint32_t pcap_magic = 0xa1b2c3d4;
constexpr uint32_t pcap_nanosecond_magic = 0xa1b23c4d;
// A pcapng file starts with a section header block: this block type (the
// same bytes in either byte order), its length, then this byte-order magic.
constexpr uint32_t pcapng_block_type = 0x0a0d0d0a;
constexpr uint32_t pcapng_byte_order_magic = 0x1a2b3c4d;
constexpr size_t pcapng_magic_offset = 8;

uint32_t big_endian_at(const unsigned char* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 |
         uint32_t{bytes[2]} << 8 | uint32_t{bytes[3]};
}

uint32_t swapped(uint32_t word) {
  return word >> 24 | (word >> 8 & 0xff00) | (word << 8 & 0xff0000) |
         word << 24;
}

// Whether word is magic in either byte order.
bool is_magic(uint32_t word, uint32_t magic) {
  return word == magic || word == swapped(magic);
}

}  // namespace

bool starts_as_capture(const unsigned char* bytes, size_t size) {
  if (size < 4) return false;
  const uint32_t first = big_endian_at(bytes);
  if (is_magic(first, pcap_magic) || is_magic(first, pcap_nanosecond_magic)) {
    return true;
  }
  return size >= capture_signature_size && first == pcapng_block_type &&
         is_magic(big_endian_at(bytes + pcapng_magic_offset),
                  pcapng_byte_order_magic);
}

}  // namespace profile2pattern
