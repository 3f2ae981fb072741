// An index of streams by their ends: each pair of ends under a key of SSRC
// 0, so that keys compare as the streams' ends do.  A call's ends have
// one stream or a few, a restart's or a later call's on the same ports.
#include "extraction/stream_ends.h"

#include <algorithm>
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
  streams_.reserve(streams.size());
  spans_.reserve(streams.size());
  for (size_t i = 0; i < streams.size(); ++i) {
    const rtp_stream& stream = streams[i];
    spans_.push_back({stream.first_arrival_ns, stream.last_arrival_ns});
    streams_[ends_of(stream.key.source, stream.key.destination)].push_back(
        static_cast<int>(i));
  }
}

int stream_ends::reverse_of(const rtp_stream& stream) const {
  const auto found =
      streams_.find(ends_of(stream.key.destination, stream.key.source));
  if (found == streams_.end()) return 0;
  // The time both streams span, less than 0 by the gap between them.
  const auto shared = [&stream, this](int index) {
    const span& other = spans_[static_cast<size_t>(index)];
    return std::min(stream.last_arrival_ns, other.last_ns) -
           std::max(stream.first_arrival_ns, other.first_ns);
  };
  int chosen = found->second.front();
  int64_t most = shared(chosen);
  for (const int index : found->second) {
    const int64_t time = shared(index);
    if (time > most) {
      chosen = index;
      most = time;
    }
  }
  return chosen + 1;
}

}  // namespace profile2pattern
