// Finds a capture's streams by their two ends, so that each stream's
// reverse direction is one look-up away however many streams there are.
#ifndef PROFILE2PATTERN_EXTRACTION_STREAM_ENDS_H_
#define PROFILE2PATTERN_EXTRACTION_STREAM_ENDS_H_

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "streams/rtp_stream.h"

namespace profile2pattern {

// Hashes the two ends of a key, its SSRC aside.
struct ends_hash {
  size_t operator()(const stream_key& ends) const;
};

// The first stream of each pair of ends, in the order of the streams.
class stream_ends {
 public:
  // Indexes streams; the index keeps none of them.
  explicit stream_ends(const std::vector<rtp_stream>& streams);

  // The number (from 1) of the first stream from key's destination to its
  // source, of any SSRC; 0 when there is none.
  int reverse_of(const stream_key& key) const;

 private:
  std::unordered_map<stream_key, int, ends_hash> first_;  // SSRC 0
};

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_EXTRACTION_STREAM_ENDS_H_
