// Finds a capture's streams by their two ends, so that each stream's
// reverse direction is one look-up away however many streams there are.
#ifndef PROFILE2PATTERN_EXTRACTION_STREAM_ENDS_H_
#define PROFILE2PATTERN_EXTRACTION_STREAM_ENDS_H_

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "streams/rtp_stream.h"

namespace profile2pattern {

// Hashes the two ends of a key, its SSRC aside.
struct ends_hash {
  size_t operator()(const stream_key& ends) const;
};

// The streams of each pair of ends, in the order of the streams, with
// their times.
class stream_ends {
 public:
  // Indexes streams; the index keeps none of them.
  explicit stream_ends(const std::vector<rtp_stream>& streams);

  // The number (from 1) of the stream from stream's destination to its
  // source, of any SSRC, that shares the most time with it (the one of
  // the same call, not of an earlier one on the same ports): the longest
  // overlap of first to last arrival, or else the shortest gap, the first
  // on a tie; 0 when there is none.
  int reverse_of(const rtp_stream& stream) const;

 private:
  struct span {
    int64_t first_ns;
    int64_t last_ns;
  };
  std::vector<span> spans_;  // by stream
  std::unordered_map<stream_key, std::vector<int>, ends_hash>
      streams_;  // SSRC 0: the indexes of the streams of those ends
};

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_EXTRACTION_STREAM_ENDS_H_
