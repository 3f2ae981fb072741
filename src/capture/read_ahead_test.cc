// Sorted frames through blocks far smaller than the reader's: frames larger
// than a block, frames that fill one exactly, many blocks in a few turns, and a
// decoder that leaves before the reader is done.
#include "capture/read_ahead.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace profile2pattern {
namespace {

// A frame as the decoder sees it: what tells it from the others, and the
// bytes of its payload that came with it.
struct seen_frame {
  frame_kind kind;
  int64_t arrival_ns;
  uint16_t sequence;
  size_t length;
  std::vector<uint8_t> data;

  bool operator==(const seen_frame& other) const {
    return kind == other.kind && arrival_ns == other.arrival_ns &&
           sequence == other.sequence && length == other.length &&
           data == other.data;
  }
};

// The i-th frame of a test, with captured bytes of payload that tell it
// from the others; of RTP, which goes on without them, every third.
seen_frame test_frame_of(size_t i, uint32_t captured) {
  const frame_kind kinds[] = {frame_kind::rtcp, frame_kind::other,
                              frame_kind::rtp};
  seen_frame frame{kinds[i % 3],
                   static_cast<int64_t>(i),
                   static_cast<uint16_t>(i * 7),
                   captured + i % 2,
                   {}};
  if (frame.kind == frame_kind::rtp) return frame;
  for (uint32_t j = 0; j < captured; ++j) {
    frame.data.push_back(static_cast<uint8_t>(i * 31 + j));
  }
  return frame;
}

bool put_frame(read_ahead& into, const seen_frame& frame) {
  sorted_frame sorted{};
  sorted.kind = frame.kind;
  sorted.arrival_ns = frame.arrival_ns;
  sorted.header.sequence = frame.sequence;
  sorted.datagram.payload_length = frame.length;
  sorted.datagram.captured_length = frame.data.size();
  sorted.datagram.payload = frame.data.data();
  return into.add_frame(sorted);
}

std::vector<seen_frame> take_all(read_ahead& frames) {
  std::vector<seen_frame> seen;
  sorted_frame sorted;
  while (frames.next_frame(sorted)) {
    const udp_datagram& datagram = sorted.datagram;
    const size_t carried =
        sorted.kind == frame_kind::rtp ? 0 : datagram.captured_length;
    seen.push_back(
        {sorted.kind, sorted.arrival_ns, sorted.header.sequence,
         datagram.payload_length,
         std::vector<uint8_t>(datagram.payload, datagram.payload + carried)});
  }
  return seen;
}

// What a frame takes of a block: its sorted form, then its payload's bytes.
constexpr uint32_t header_bytes = sizeof(sorted_frame);

struct relay_case {
  const char* name;
  size_t block_bytes;
  size_t block_count;
  std::vector<uint32_t> caplens;
};

std::vector<uint32_t> repeated(size_t count, uint32_t caplen) {
  return std::vector<uint32_t>(count, caplen);
}

std::vector<uint32_t> varied(size_t count) {
  std::vector<uint32_t> caplens;
  for (size_t i = 0; i < count; ++i) {
    caplens.push_back(static_cast<uint32_t>(i * 13 % 97));
  }
  return caplens;
}

TEST(ReadAhead, HandsOverEveryFrameInTheOrderPut) {
  const relay_case cases[] = {
      {"no frame", 256, 2, {}},
      {"one frame", 256, 2, {40}},
      {"frames of no bytes", 256, 2, repeated(100, 0)},
      {"a frame larger than a block amid small ones",
       64,
       2,
       {10, 200, 10, 1000, 0, 3000}},
      {"a first frame larger than a block", 64, 2, {500, 1}},
      {"frames that fill each block exactly", 2 * (header_bytes + 8), 2,
       repeated(101, 8)},
      {"many frames across many blocks", 512, 3, varied(20000)},
      {"many frames through one block in turns", 128, 1, varied(3000)},
      {"many frames through blocks of one frame", header_bytes + 96, 4,
       varied(3000)},
  };
  for (const relay_case& test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<seen_frame> sent;
    for (size_t i = 0; i < test.caplens.size(); ++i) {
      sent.push_back(test_frame_of(i, test.caplens[i]));
    }
    bool all_put = true;
    read_ahead frames(
        [&sent, &all_put](read_ahead& into) {
          for (const seen_frame& frame : sent) {
            all_put = put_frame(into, frame) && all_put;
          }
        },
        test.block_bytes, test.block_count);
    EXPECT_TRUE(take_all(frames) == sent);
    EXPECT_TRUE(take_all(frames).empty());
    EXPECT_TRUE(all_put);
  }
}

TEST(ReadAhead, StopsTheReaderWhenTheDecoderLeaves) {
  constexpr size_t offered = 1000000;
  constexpr uint32_t frame_bytes = 16;
  size_t put = 0;
  {
    read_ahead frames(
        [&put](read_ahead& into) {
          while (put < offered &&
                 put_frame(into, test_frame_of(put, frame_bytes))) {
            ++put;
          }
        },
        header_bytes + frame_bytes, 2);
    sorted_frame sorted;
    ASSERT_TRUE(frames.next_frame(sorted));
    EXPECT_EQ(sorted.arrival_ns, 0);
  }
  // A block holds one frame: the second filled the second block, and the
  // third waited for the first block, which the decoder never gave back.
  EXPECT_EQ(put, 2u);
}

}  // namespace
}  // namespace profile2pattern
