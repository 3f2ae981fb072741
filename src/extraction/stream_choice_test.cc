// The one stream a request takes, and the status and facts when it takes
// none: by number, SSRC and port, alone and together.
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
  extraction_status status;
  uint64_t count = 0;
  bool narrowed = false;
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
  constexpr auto done = extraction_status::done;
  // chosen is an index from 0, while a request's number counts from 1: number 2 takes index 1. For
  // SSRC 2 on port 7000 no stream is left, and count is the 1 stream of that SSRC, not the 3 in
  // the list.
  const choice_case cases[] = {
      {"a number", by(2, false, 0, -1), 1, done},
      {"an SSRC of one stream", by(0, true, 2, -1), 1, done},
      {"a port of one stream", by(0, false, 0, 7000), 2, done},
      {"an SSRC and a port", by(0, true, 1, 4000), 0, done},
      {"a number and its port", by(3, false, 0, 7000), 2, done},
      {"no choice", by(0, false, 0, -1), -1, extraction_status::several_streams,
       3, false},
      {"a port of two streams", by(0, false, 0, 5000), -1,
       extraction_status::several_streams, 2, true},
      {"an SSRC of two streams", by(0, true, 1, -1), -1,
       extraction_status::several_streams, 2, true},
      {"a number too high", by(4, false, 0, -1), -1,
       extraction_status::no_stream_number, 3},
      {"a number off its port", by(1, false, 0, 7000), -1,
       extraction_status::stream_not_on_port, 3},
      {"an SSRC off the port", by(0, true, 2, 7000), -1,
       extraction_status::ssrc_not_on_port, 1},
      {"an SSRC of none", by(0, true, 9, -1), -1,
       extraction_status::no_stream_of_ssrc},
      {"a port of none", by(0, false, 0, 9), -1,
       extraction_status::no_stream_on_port, 3},
  };
  for (const choice_case& c : cases) {
    SCOPED_TRACE(c.name);
    extraction_outcome outcome;
    EXPECT_EQ(choose_stream(c.request, streams, outcome), c.chosen);
    EXPECT_EQ(outcome.status, c.status);
    // With one candidate choose_stream returns before it fills in the path, count or narrowed, so
    // there are no facts to compare.
    if (c.status == done) continue;
    EXPECT_STREQ(outcome.facts.path, "c.pcap");
    EXPECT_EQ(outcome.facts.count, c.count);
    EXPECT_EQ(outcome.facts.narrowed, c.narrowed);
  }
}

TEST(ChooseStreamTest, SaysWhenThereIsNoStreamAtAll) {
  extraction_outcome outcome;
  // An empty list is tested for before an empty choice, so the status is no_stream, not
  // no_stream_on_port.
  EXPECT_EQ(choose_stream(by(0, false, 0, -1), {}, outcome), -1);
  EXPECT_EQ(outcome.status, extraction_status::no_stream);
}

}  // namespace
}  // namespace profile2pattern
