// The reverse direction of each stream: the first of any SSRC from its
// destination to its source, found among many streams as one by one.
#include "extraction/stream_ends.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace profile2pattern {
namespace {

endpoint end_of(int family, uint8_t last_byte, uint16_t port) {
  endpoint end{};
  end.family = static_cast<uint8_t>(family);
  end.address[0] = family == 4 ? 192 : 0x20;
  end.address[family == 4 ? 3 : 15] = last_byte;
  end.port = port;
  return end;
}

const endpoint a = end_of(4, 1, 4000);
const endpoint b = end_of(4, 2, 5000);
const endpoint c = end_of(4, 3, 5000);
const endpoint a6 = end_of(6, 1, 4000);

rtp_stream stream_of(const endpoint& source, const endpoint& destination,
                     uint32_t ssrc) {
  rtp_stream stream;
  stream.key = {source, destination, ssrc};
  return stream;
}

struct ends_case {
  const char* name;
  std::vector<rtp_stream> streams;
  std::vector<int> reverses;  // of each stream
};

TEST(StreamEnds, FindsTheFirstStreamOfTheReverseDirection) {
  const ends_case cases[] = {
      {"none", {stream_of(a, b, 1), stream_of(a, c, 2)}, {0, 0}},
      {"each way, of another SSRC",
       {stream_of(a, b, 1), stream_of(b, a, 2)},
       {2, 1}},
      {"the first of several",
       {stream_of(a, b, 1), stream_of(c, a, 5), stream_of(b, a, 3),
        stream_of(b, a, 2)},
       {3, 0, 1, 1}},
      {"a stream from an end to itself is its own",
       {stream_of(a, a, 1), stream_of(a, a, 2)},
       {1, 1}},
      {"an IPv6 end is not the IPv4 one of the same bytes",
       {stream_of(a, b, 1), stream_of(b, a6, 2)},
       {0, 0}},
  };
  for (const ends_case& each : cases) {
    SCOPED_TRACE(each.name);
    const stream_ends ends(each.streams);
    std::vector<int> found;
    for (const rtp_stream& stream : each.streams) {
      found.push_back(ends.reverse_of(stream));
    }
    EXPECT_EQ(found, each.reverses);
  }
}

rtp_stream timed(const endpoint& source, const endpoint& destination,
                 uint32_t ssrc, int64_t first_s, int64_t last_s) {
  rtp_stream stream = stream_of(source, destination, ssrc);
  stream.first_arrival_ns = first_s * 1000000000;
  stream.last_arrival_ns = last_s * 1000000000;
  return stream;
}

// Two calls on the same ports one after the other: each stream's reverse
// is its own call's, by the time they share, or else by the nearest.
TEST(StreamEnds, PairsTheStreamsOfOneCallByTheirTime) {
  const ends_case cases[] = {
      {"two calls one after the other",
       {timed(a, b, 1, 0, 10), timed(b, a, 2, 0, 10), timed(a, b, 3, 20, 30),
        timed(b, a, 4, 21, 30)},
       {2, 1, 4, 3}},
      {"the longer overlap",
       {timed(a, b, 1, 10, 20), timed(b, a, 2, 0, 12), timed(b, a, 3, 14, 40)},
       {3, 1, 1}},
      {"none overlaps: the nearest",
       {timed(a, b, 1, 10, 20), timed(b, a, 2, 0, 5), timed(b, a, 3, 22, 40)},
       {3, 1, 1}},
  };
  for (const ends_case& each : cases) {
    SCOPED_TRACE(each.name);
    const stream_ends ends(each.streams);
    std::vector<int> found;
    for (const rtp_stream& stream : each.streams) {
      found.push_back(ends.reverse_of(stream));
    }
    EXPECT_EQ(found, each.reverses);
  }
}

TEST(StreamEnds, AgreesWithASearchOfEveryStream) {
  std::mt19937 random(31);
  std::vector<endpoint> pool;
  for (uint8_t host = 1; host <= 4; ++host) {
    for (uint16_t port : {uint16_t{4000}, uint16_t{5004}}) {
      pool.push_back(end_of(4, host, port));
      pool.push_back(end_of(6, host, port));
    }
  }
  std::vector<rtp_stream> streams;
  for (uint32_t ssrc = 0; ssrc < 2000; ++ssrc) {
    streams.push_back(stream_of(pool[random() % pool.size()],
                                pool[random() % pool.size()], ssrc));
  }
  const stream_ends ends(streams);
  for (const rtp_stream& stream : streams) {
    int expected = 0;
    for (size_t i = 0; i < streams.size() && expected == 0; ++i) {
      const stream_key& other = streams[i].key;
      if (stream_key{stream.key.destination, stream.key.source, other.ssrc} ==
          other) {
        expected = static_cast<int>(i + 1);
      }
    }
    EXPECT_EQ(ends.reverse_of(stream), expected);
  }
}

}  // namespace
}  // namespace profile2pattern
