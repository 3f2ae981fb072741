// Tells a packet capture from a profile by its first bytes, so that a
// capture given as a profile is refused rather than read as numbers.
#ifndef PROFILE2PATTERN_PROFILE_CAPTURE_SIGNATURE_H_
#define PROFILE2PATTERN_PROFILE_CAPTURE_SIGNATURE_H_

#include <cstddef>

namespace profile2pattern {

// The first bytes that tell a capture: a pcapng section header's block type
// and byte-order magic, 12 bytes; a pcap header's magic, 4 of them.
constexpr size_t capture_signature_size = 12;

// Whether the size first bytes of a file are those of a pcap capture (its
// magic number in either byte order, of microseconds or nanoseconds) or of
// a pcapng one (a section header block of either byte order).
bool starts_as_capture(const unsigned char* bytes, size_t size);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_PROFILE_CAPTURE_SIGNATURE_H_
