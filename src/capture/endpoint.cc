// Writes addresses by hand, so that the text is the same on every system
// and needs no socket library: the forms inet_ntop gives on glibc.
#include "capture/endpoint.h"

#include "capture/big_endian.h"

namespace profile2pattern {
namespace {

constexpr int ipv6_fields = 8;

std::string dotted_text(const uint8_t* bytes) {
  std::string text;
  for (int k = 0; k < 4; ++k) {
    if (k > 0) text += '.';
    text += std::to_string(bytes[k]);
  }
  return text;
}

std::string hex_text(uint16_t field) {
  constexpr char digits[] = "0123456789abcdef";
  std::string text;
  bool started = false;
  for (int shift = 12; shift >= 0; shift -= 4) {
    const int digit = field >> shift & 0xf;
    started = started || digit != 0 || shift == 0;
    if (started) text += digits[digit];
  }
  return text;
}

// The longest run of zero fields, the first of equal ones; length 0 when
// no run is two fields long.
void longest_zero_run(const uint16_t* fields, int& start, int& length) {
  start = 0;
  length = 0;
  for (int k = 0; k < ipv6_fields;) {
    int end = k;
    while (end < ipv6_fields && fields[end] == 0) ++end;
    if (end - k > length) {
      start = k;
      length = end - k;
    }
    k = end == k ? k + 1 : end;
  }
  if (length < 2) length = 0;
}

std::string ipv6_text(const uint8_t* bytes) {
  uint16_t fields[ipv6_fields];
  for (int k = 0; k < ipv6_fields; ++k) fields[k] = big16(bytes + 2 * k);
  int start = 0;
  int length = 0;
  longest_zero_run(fields, start, length);
  std::string text;
  for (int k = 0; k < ipv6_fields; ++k) {
    if (length > 0 && k >= start && k < start + length) {
      if (k == start) text += ':';
      continue;
    }
    if (k > 0) text += ':';
    // ::a.b.c.d and ::ffff:a.b.c.d keep their IPv4 address readable.
    if (k == 6 && start == 0 &&
        (length == 6 || (length == 5 && fields[5] == 0xffff))) {
      return text + dotted_text(bytes + 12);
    }
    text += hex_text(fields[k]);
  }
  if (length > 0 && start + length == ipv6_fields) text += ':';
  return text;
}

}  // namespace

std::string endpoint_text(const endpoint& end) {
  const std::string port = std::to_string(end.port);
  if (end.family == 6) return "[" + ipv6_text(end.address) + "]:" + port;
  return dotted_text(end.address) + ":" + port;
}

}  // namespace profile2pattern
