// Compares stream keys and finds a stream's main payload type.
#include "streams/rtp_stream.h"

#include <cstring>

namespace profile2pattern {

bool operator==(const stream_key& left, const stream_key& right) {
  // The cheap integer comparisons come first. The addresses are compared over their full capacity
  // whatever the family, so bytes a shorter address leaves unused must match too.
  return left.ssrc == right.ssrc && left.source.family == right.source.family &&
         left.source.port == right.source.port &&
         left.destination.port == right.destination.port &&
         std::memcmp(left.source.address, right.source.address,
                     address_capacity) == 0 &&
         std::memcmp(left.destination.address, right.destination.address,
                     address_capacity) == 0;
}

int main_payload_type(const rtp_stream& stream) {
  int chosen = 0;
  for (int type = 1; type < payload_type_count; ++type) {
    // Strictly greater, so an equal count leaves the earlier type: 50 packets each of types 8 and
    // 101 give 8. With no packets the result is 0.
    if (stream.payload_type_packets[type] >
        stream.payload_type_packets[chosen]) {
      chosen = type;
    }
  }
  return chosen;
}

}  // namespace profile2pattern
