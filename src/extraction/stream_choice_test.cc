// The one stream a request takes, and the refusal when it takes none: by
// number, SSRC and port, alone and together.
#include "extraction/stream_choice.h"

#include <gtest/gtest.h>

#include <vector>

namespace profile2pattern {
namespace {

// Runs choose_stream over a small fixed list of streams and compares the index, status and facts
// it gives with a table of expected ones. stream_of fills in just the key fields the choice looks
// at, and by builds the request. The three streams overlap: SSRC 1 and port 5000 each belong to
// two of them, so either alone leaves several, while SSRC 1 with port 4000 leaves one.
rtp_stream stream_of(uint32_t ssrc, uint16_t source_port,
                     uint16_t destination_port) {
  rtp_stream stream;
  stream.key.ssrc = ssrc;
  stream.key.source.port = source_port;
  stream.key.destination.port = destination_port;
  return stream;
}

struct choice_case {
  const char* name;
  capture_request request;
  int chosen;
  stream_choice_kind kind = stream_choice_kind::no_stream;
  size_t candidates = 0;
  uint64_t ssrc_streams = 0;
};

// A number of 0 and a port of -1 mean not given; the SSRC needs its own flag, since 0 is a value
// it can hold.
capture_request by(int32_t number, bool has_ssrc, uint32_t ssrc, int32_t port) {
  capture_request request;
  request.capture_path = "c.pcap";
  request.stream_number = number;
  request.has_ssrc = has_ssrc;
  request.ssrc = ssrc;
  request.port = port;
  return request;
}

TEST(ChooseStreamTest, TakesTheOneStreamLeftOrSaysWhyNone) {
  const std::vector<rtp_stream> streams = {stream_of(1, 4000, 5000),
                                           stream_of(2, 6000, 5000),
                                           stream_of(1, 4002, 7000)};
  using kind = stream_choice_kind;
  const choice_case cases[] = {
      {"a number", by(2, false, 0, -1), 1},
      {"an SSRC of one stream", by(0, true, 2, -1), 1},
      {"a port of one stream", by(0, false, 0, 7000), 2},
      {"an SSRC and a port", by(0, true, 1, 4000), 0},
      {"a number and its port", by(3, false, 0, 7000), 2},
      {"no choice", by(0, false, 0, -1), -1, kind::several_streams, 3},
      {"a port of two streams", by(0, false, 0, 5000), -1,
       kind::several_streams, 2},
      {"an SSRC of two streams", by(0, true, 1, -1), -1, kind::several_streams,
       2, 2},
      {"a number too high", by(4, false, 0, -1), -1, kind::no_stream_number},
      {"a number off its port", by(1, false, 0, 7000), -1,
       kind::stream_not_on_port},
      {"an SSRC off the port", by(0, true, 2, 7000), -1, kind::ssrc_not_on_port,
       0, 1},
      {"an SSRC of none", by(0, true, 9, -1), -1, kind::no_stream_of_ssrc},
      {"a port of none", by(0, false, 0, 9), -1, kind::no_stream_on_port},
  };
  for (const choice_case& c : cases) {
    SCOPED_TRACE(c.name);
    stream_choice_refusal refusal;
    EXPECT_EQ(choose_stream(c.request, streams, refusal), c.chosen);
    if (c.chosen >= 0) continue;
    EXPECT_EQ(refusal.kind, c.kind);
    EXPECT_STREQ(refusal.path, "c.pcap");
    EXPECT_EQ(refusal.streams, 3u);
    EXPECT_EQ(refusal.candidates.size(), c.candidates);
    EXPECT_EQ(refusal.ssrc_streams, c.ssrc_streams);
  }
}

TEST(ChooseStreamTest, SaysWhenThereIsNoStreamAtAll) {
  stream_choice_refusal refusal;
  refusal.kind = stream_choice_kind::several_streams;
  EXPECT_EQ(choose_stream(by(0, false, 0, -1), {}, refusal), -1);
  EXPECT_EQ(refusal.kind, stream_choice_kind::no_stream);
}

}  // namespace
}  // namespace profile2pattern
