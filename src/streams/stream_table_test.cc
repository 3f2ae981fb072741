// Which packets become streams: probation, packets before recognition,
// restarts of the sender, strays, and UDP that only looks like RTP.
#include "streams/stream_table.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace profile2pattern {
namespace {

endpoint end_of(uint8_t last_byte, uint16_t port) {
  endpoint end{};
  end.family = 4;
  end.address[0] = 192;
  end.address[3] = last_byte;
  end.port = port;
  return end;
}

const endpoint source = end_of(1, 4000);
const endpoint destination = end_of(2, 5000);

// A packet of ssrc with the given sequence number, arriving at time_ms.
captured_rtp packet_of(uint32_t ssrc, uint16_t sequence, int64_t time_ms) {
  captured_rtp packet{};
  packet.source = &source;
  packet.destination = &destination;
  packet.header.ssrc = ssrc;
  packet.header.sequence = sequence;
  packet.header.timestamp = 160u * sequence;
  packet.arrival_ns = time_ms * 1000000;
  return packet;
}

// The low 16 bits of each packet's sequence number, in arrival order.
std::vector<int> sequences_of(const rtp_stream& stream) {
  std::vector<int> sequences;
  for (const stream_packet& packet : stream.packets) {
    sequences.push_back(static_cast<uint16_t>(packet.sequence));
  }
  return sequences;
}

struct table_case {
  const char* name;
  std::vector<int> sequences;  // of one SSRC, in arrival order
  std::vector<std::vector<int>> streams;
  uint64_t unrecognised;
  std::vector<uint64_t> strays;
};

const table_case table_cases[] = {
    {"a run of four is a stream", {7, 8, 9, 10}, {{7, 8, 9, 10}}, 0, {0}},
    {"three are not", {7, 8, 9}, {}, 3, {}},
    {"first packets out of order count once recognised",
     {9, 7, 8, 10, 11, 12},
     {{9, 7, 8, 10, 11, 12}},
     0,
     {0}},
    {"across the wrap", {65534, 65535, 0, 1}, {{65534, 65535, 0, 1}}, 0, {0}},
    {"duplicates stay", {1, 2, 2, 3, 4}, {{1, 2, 2, 3, 4}}, 0, {0}},
    {"a far jump that the next packet follows restarts",
     {1, 2, 3, 4, 30000, 30001, 30002, 30003},
     {{1, 2, 3, 4}, {30000, 30001, 30002, 30003}},
     0,
     {0, 0}},
    {"a far jump alone is a stray",
     {1, 2, 3, 4, 30000, 5, 6},
     {{1, 2, 3, 4, 5, 6}},
     0,
     {1}},
    {"a candidate that jumps starts again",
     {1, 2, 9000, 9001, 9002, 9003},
     {{9000, 9001, 9002, 9003}},
     2,
     {0}},
};

TEST(StreamTable, RecognisesStreamsAsTheirSequenceNumbersRunOn) {
  for (const table_case& c : table_cases) {
    SCOPED_TRACE(c.name);
    stream_table table;
    int64_t time_ms = 0;
    for (int sequence : c.sequences) {
      table.add(packet_of(1, static_cast<uint16_t>(sequence), time_ms += 20));
    }
    uint64_t unrecognised = 0;
    const std::vector<rtp_stream> streams = table.finish(unrecognised);
    ASSERT_EQ(streams.size(), c.streams.size());
    for (size_t i = 0; i < streams.size(); ++i) {
      EXPECT_EQ(sequences_of(streams[i]), c.streams[i]);
      EXPECT_EQ(streams[i].strays, c.strays[i]);
    }
    EXPECT_EQ(unrecognised, c.unrecognised);
  }
}

// The streams of sequences, of one SSRC, with their packets kept or not.
std::vector<rtp_stream> streams_of(const std::vector<int>& sequences,
                                   bool kept) {
  const auto keeps = [](const void* context, const stream_key&) {
    return *static_cast<const bool*>(context);
  };
  stream_table table({keeps, &kept});
  int64_t time_ms = 0;
  for (int sequence : sequences) {
    table.add(packet_of(1, static_cast<uint16_t>(sequence), time_ms += 20));
  }
  uint64_t unrecognised = 0;
  return table.finish(unrecognised);
}

TEST(StreamTable, CountsAStreamWhosePacketsItDoesNotKeepAlike) {
  for (const table_case& c : table_cases) {
    SCOPED_TRACE(c.name);
    const std::vector<rtp_stream> kept = streams_of(c.sequences, true);
    const std::vector<rtp_stream> counted = streams_of(c.sequences, false);
    ASSERT_EQ(counted.size(), kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
      EXPECT_TRUE(counted[i].packets.empty());
      EXPECT_EQ(counted[i].packet_count, kept[i].packets.size());
      EXPECT_EQ(counted[i].counts.received, kept[i].counts.received);
      EXPECT_EQ(counted[i].counts.duplicates, kept[i].counts.duplicates);
      EXPECT_EQ(counted[i].counts.reordered, kept[i].counts.reordered);
      EXPECT_EQ(counted[i].counts.span, kept[i].counts.span);
      EXPECT_EQ(counted[i].first_arrival_ns, kept[i].first_arrival_ns);
      EXPECT_EQ(counted[i].last_arrival_ns, kept[i].last_arrival_ns);
    }
  }
}

TEST(StreamTable, TakesAPacketFarBehindInsideTheStreamAsLate) {
  stream_table table;
  std::vector<int> expected;
  for (int sequence = 1; sequence <= 120; ++sequence)
    expected.push_back(sequence);
  expected.push_back(2);
  expected.push_back(121);
  int64_t time_ms = 0;
  for (int sequence : expected) {
    table.add(packet_of(1, static_cast<uint16_t>(sequence), time_ms += 20));
  }
  uint64_t unrecognised = 0;
  const std::vector<rtp_stream> streams = table.finish(unrecognised);
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(sequences_of(streams[0]), expected);
}

TEST(StreamTable, NamesTheStreamARestartContinues) {
  stream_table table;
  for (int sequence : {1, 2, 3, 4, 40000, 40001, 40002, 40003}) {
    table.add(packet_of(1, static_cast<uint16_t>(sequence), sequence));
  }
  uint64_t unrecognised = 0;
  const std::vector<rtp_stream> streams = table.finish(unrecognised);
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0].restart_of, -1);
  EXPECT_EQ(streams[1].restart_of, 0);
}

TEST(StreamTable, KeepsStreamsApartBySsrcInTheOrderOfTheirFirstPacket) {
  stream_table table;
  for (int i = 0; i < 6; ++i) {
    table.add(packet_of(2, static_cast<uint16_t>(100 + i), 2 * i + 1));
    table.add(packet_of(1, static_cast<uint16_t>(i), 2 * i + 2));
  }
  uint64_t unrecognised = 0;
  const std::vector<rtp_stream> streams = table.finish(unrecognised);
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0].key.ssrc, 2u);
  EXPECT_EQ(streams[1].key.ssrc, 1u);
}

TEST(StreamTable, NeverMakesAStreamOfRandomBytes) {
  std::mt19937 random(15);
  stream_table table;
  for (int i = 0; i < 100000; ++i) {
    // A few SSRCs, as a protocol with fixed bytes there would give.
    table.add(packet_of(random() % 4, static_cast<uint16_t>(random()), i));
  }
  uint64_t unrecognised = 0;
  EXPECT_TRUE(table.finish(unrecognised).empty());
}

}  // namespace
}  // namespace profile2pattern
