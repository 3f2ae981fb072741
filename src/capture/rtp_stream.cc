// Compares stream keys and writes an end as text, the same on every system.
#include "capture/rtp_stream.h"

#if defined(_WIN32)
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <cstring>

namespace profile2pattern {

// Compares stream keys, picks a stream's most frequent payload type and formats an endpoint.
// Equality covers all address_capacity bytes whatever the family, so bytes behind a shorter
// address must match too for two keys to be equal.
bool operator==(const stream_key& left, const stream_key& right) {
  return left.ssrc == right.ssrc && left.source.family == right.source.family &&
         left.source.port == right.source.port &&
         left.destination.port == right.destination.port &&
         std::memcmp(left.source.address, right.source.address,
                     address_capacity) == 0 &&
         std::memcmp(left.destination.address, right.destination.address,
                     address_capacity) == 0;
}

// A tie goes to the lowest type, since only a strictly larger count replaces the choice; with no
// packets counted the answer is 0.
int main_payload_type(const rtp_stream& stream) {
  int chosen = 0;
  for (int type = 1; type < payload_type_count; ++type) {
    if (stream.payload_type_packets[type] >
        stream.payload_type_packets[chosen]) {
      chosen = type;
    }
  }
  return chosen;
}

std::string endpoint_text(const endpoint& end) {
  char address[INET6_ADDRSTRLEN] = "";
  // Any family other than 6 is formatted as IPv4.
  const int family = end.family == 6 ? AF_INET6 : AF_INET;
  if (inet_ntop(family, end.address, address, sizeof address) == nullptr) {
    address[0] = '\0';
  }
  const std::string port = std::to_string(end.port);
  // The brackets keep the address's own colons apart from the one before the port.
  if (end.family == 6) return "[" + std::string(address) + "]:" + port;
  return std::string(address) + ":" + port;
}

}  // namespace profile2pattern
