// Frames through blocks far smaller than the reader's: frames larger than
// a block, frames that fill one exactly, many blocks in a few turns, and a
// decoder that leaves before the reader is done.
#include "capture/read_ahead.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace profile2pattern {
namespace {

// A frame as the decoder sees it: its header's fields and its bytes.
struct seen_frame {
  int64_t seconds;
  int64_t fraction;
  uint32_t caplen;
  uint32_t len;
  std::vector<uint8_t> data;

  bool operator==(const seen_frame& other) const {
    return seconds == other.seconds && fraction == other.fraction &&
           caplen == other.caplen && len == other.len && data == other.data;
  }
};

// The i-th frame of a test, of caplen bytes that tell it from the others.
seen_frame test_frame_of(size_t i, uint32_t caplen) {
  seen_frame frame{static_cast<int64_t>(i),
                   static_cast<int64_t>(i * 7 % 1000),
                   caplen,
                   caplen + static_cast<uint32_t>(i % 3),
                   {}};
  for (uint32_t j = 0; j < caplen; ++j) {
    frame.data.push_back(static_cast<uint8_t>(i * 31 + j));
  }
  return frame;
}

bool put_frame(read_ahead& into, const seen_frame& frame) {
  pcap_pkthdr header{};
  header.ts.tv_sec = static_cast<decltype(header.ts.tv_sec)>(frame.seconds);
  header.ts.tv_usec = static_cast<decltype(header.ts.tv_usec)>(frame.fraction);
  header.caplen = frame.caplen;
  header.len = frame.len;
  // As libpcap's, the bytes of a frame of none are somewhere.
  static const uint8_t nothing = 0;
  return into.add_frame(header,
                        frame.data.empty() ? &nothing : frame.data.data());
}

std::vector<seen_frame> take_all(read_ahead& frames) {
  std::vector<seen_frame> seen;
  pcap_pkthdr header;
  const uint8_t* data;
  while (frames.next_frame(header, data)) {
    seen.push_back({header.ts.tv_sec, header.ts.tv_usec, header.caplen,
                    header.len,
                    std::vector<uint8_t>(data, data + header.caplen)});
  }
  return seen;
}

// What a frame takes of a block: its header, then its bytes.
constexpr uint32_t header_bytes = sizeof(pcap_pkthdr);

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
    pcap_pkthdr header;
    const uint8_t* data;
    ASSERT_TRUE(frames.next_frame(header, data));
    EXPECT_EQ(header.ts.tv_sec, 0);
  }
  // A block holds one frame: the second filled the second block, and the
  // third waited for the first block, which the decoder never gave back.
  EXPECT_EQ(put, 2u);
}

}  // namespace
}  // namespace profile2pattern
