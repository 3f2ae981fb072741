// Keeps each address, port and payload type's formats in the order the
// capture described them, so that a call that renegotiates, or a port a
// later call takes again, gives each stream the format in force then.
#include "signalling/sdp_rates.h"

namespace profile2pattern {
namespace {

// The key of a destination and payload type: its family, address, port
// and type as bytes.
std::string key_of(const endpoint& destination, int payload_type) {
  std::string key(reinterpret_cast<const char*>(destination.address),
                  address_capacity);
  key += static_cast<char>(destination.family);
  key += static_cast<char>(destination.port >> 8);
  key += static_cast<char>(destination.port & 0xff);
  key += static_cast<char>(payload_type);
  return key;
}

}  // namespace

void sdp_rates::add(const std::vector<sdp_format>& formats,
                    int64_t described_ns) {
  for (const sdp_format& format : formats) {
    std::vector<described_format>& known =
        formats_[key_of(format.destination, format.payload_type)];
    if (!known.empty() && known.back().encoding == format.encoding &&
        known.back().clock_rate == format.clock_rate) {
      continue;
    }
    known.push_back({described_ns, format.encoding, format.clock_rate});
  }
}

const described_format* sdp_rates::find(const endpoint& destination,
                                        int payload_type,
                                        int64_t first_ns) const {
  const auto found = formats_.find(key_of(destination, payload_type));
  if (found == formats_.end()) return nullptr;
  const described_format* chosen = &found->second.front();
  for (const described_format& format : found->second) {
    if (format.described_ns <= first_ns) chosen = &format;
  }
  return chosen;
}

}  // namespace profile2pattern
