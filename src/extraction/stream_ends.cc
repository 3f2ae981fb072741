// An index of streams by their ends: each pair of ends under a key of SSRC
// 0, so that keys compare as the streams' ends do.
#include "extraction/stream_ends.h"

#include <cstdint>

namespace profile2pattern {
namespace {

// FNV-1a, a byte at a time: the ends of a capture's streams differ mostly
// in a port or the last bytes of an address.
constexpr uint64_t fnv_offset = 0xcbf29ce484222325u;
constexpr uint64_t fnv_prime = 0x100000001b3u;

uint64_t mixed(uint64_t hash, const endpoint& end) {
  for (uint8_t byte : end.address) hash = (hash ^ byte) * fnv_prime;
  hash = (hash ^ end.family) * fnv_prime;
  hash = (hash ^ (end.port & 0xffu)) * fnv_prime;
  return (hash ^ (end.port >> 8)) * fnv_prime;
}

stream_key ends_of(const endpoint& source, const endpoint& destination) {
  return {source, destination, 0};
}

}  // namespace

size_t ends_hash::operator()(const stream_key& ends) const {
  return static_cast<size_t>(
      mixed(mixed(fnv_offset, ends.source), ends.destination));
}

stream_ends::stream_ends(const std::vector<rtp_stream>& streams) {
  first_.reserve(streams.size());
  for (size_t i = 0; i < streams.size(); ++i) {
    first_.emplace(ends_of(streams[i].key.source, streams[i].key.destination),
                   static_cast<int>(i + 1));
  }
}

int stream_ends::reverse_of(const stream_key& key) const {
  const auto found = first_.find(ends_of(key.destination, key.source));
  return found == first_.end() ? 0 : found->second;
}

}  // namespace profile2pattern
