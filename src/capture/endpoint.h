// One end of a UDP datagram, and its text as a list or a summary shows it.
#ifndef PROFILE2PATTERN_CAPTURE_ENDPOINT_H_
#define PROFILE2PATTERN_CAPTURE_ENDPOINT_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace profile2pattern {

// Room for an IPv6 address; an IPv4 one takes the first 4 bytes.
constexpr size_t address_capacity = 16;

// One end of a UDP datagram.
struct endpoint {
  uint8_t address[address_capacity];
  uint8_t family;  // 4 or 6
  uint16_t port;
};

// The text of an end: 192.0.2.1:5004, or [2001:db8::1]:5004 for IPv6, its
// address written as RFC 5952 recommends (the longest run of two or more
// zero fields as ::, the first of equal runs), with an IPv4-mapped or
// IPv4-compatible address's last 32 bits in dotted form.
std::string endpoint_text(const endpoint& end);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_CAPTURE_ENDPOINT_H_
