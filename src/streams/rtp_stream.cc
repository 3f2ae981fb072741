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

int main_payload_type(const rtp_stream& stream,
                      const payload_type_set& events) {
  int chosen = 0;
  int chosen_apart = -1;  // of the types not in events
  for (int type = 0; type < payload_type_count; ++type) {
    const uint32_t packets = stream.payload_type_packets[type];
    if (packets > stream.payload_type_packets[chosen]) chosen = type;
    if (packets > 0 && !events.test(static_cast<size_t>(type)) &&
        (chosen_apart < 0 ||
         packets > stream.payload_type_packets[chosen_apart])) {
      chosen_apart = type;
    }
  }
  return chosen_apart >= 0 ? chosen_apart : chosen;
}

}  // namespace profile2pattern
