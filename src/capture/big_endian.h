// Reads the big-endian fields of network headers from unaligned bytes, the
// same on every processor and without the system's socket headers.
#ifndef PROFILE2PATTERN_CAPTURE_BIG_ENDIAN_H_
#define PROFILE2PATTERN_CAPTURE_BIG_ENDIAN_H_

#include <cstdint>

namespace profile2pattern {

// The 16-bit field at bytes, most significant byte first.
inline uint16_t big16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

// The 32-bit field at bytes, most significant byte first.
inline uint32_t big32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 |
         uint32_t{bytes[2]} << 8 | bytes[3];
}

// The 32-bit field at bytes, least significant byte first: BSD loopback
// headers carry the capturing machine's own order.
inline uint32_t little32(const uint8_t* bytes) {
  return uint32_t{bytes[3]} << 24 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[1]} << 8 | bytes[0];
}

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_CAPTURE_BIG_ENDIAN_H_
