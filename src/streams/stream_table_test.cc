// Which packets become streams: probation, packets before recognition,
// restarts of the sender, strays, and UDP that only looks like RTP.
#include "streams/stream_table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/temp_file.h"

namespace profile2pattern {
namespace {

// Gives an IPv4 endpoint at 192.0.0.last_byte: only bytes 0 and 3 of the address are written, and
// the braces leave the rest at zero.
endpoint end_of(uint8_t last_byte, uint16_t port) {
  endpoint end{};
  end.family = 4;
  end.address[0] = 192;
  end.address[3] = last_byte;
  end.port = port;
  return end;
}

// Packets carry pointers to these two endpoints, so they live at namespace scope and outlast every
// table a test fills. As all packets share them, only the SSRC can tell two streams apart here.
const endpoint source = end_of(1, 4000);
const endpoint destination = end_of(2, 5000);

// A packet of ssrc with the given sequence number, arriving at time_ms.
captured_rtp packet_of(uint32_t ssrc, uint16_t sequence, int64_t time_ms) {
  captured_rtp packet{};
  packet.source = &source;
  packet.destination = &destination;
  packet.header.ssrc = ssrc;
  packet.header.sequence = sequence;
  // The timestamp follows from the sequence number alone, so a copy of a packet repeats it
  // exactly: sequence 7 always gives 1120.
  packet.header.timestamp = 160u * sequence;
  packet.arrival_ns = time_ms * 1000000;
  return packet;
}

// The sink of a table that keeps no packets.
constexpr auto ignore_packets = [](const spilled_packet&, const rtp_stream&) {};

// A stream table that spills every stream's packets, and gives them back.
struct spilled_table {
  packet_spill spill{owned_file(temporary_file())};
  spill_adder to_spill{spill};
  stream_table table{to_spill, every_key};

  // The packets of stream, in arrival order, and whether each was the
  // first arrival of its sequence number.
  std::vector<spilled_packet> packets_of(const rtp_stream& stream) {
    std::vector<spilled_packet> packets;
    std::string reason;
    EXPECT_TRUE(spill.finish_writing(reason)) << reason;
    EXPECT_TRUE(spill.replay(
        [&](const spilled_packet& packet) {
          if (packet.tag == stream.spill_tag) packets.push_back(packet);
        },
        reason))
        << reason;
    return packets;
  }

  // The low 16 bits of each packet's sequence number, in arrival order.
  std::vector<int> sequences_of(const rtp_stream& stream) {
    std::vector<int> sequences;
    for (const spilled_packet& packet : packets_of(stream)) {
      // Cut to 16 bits, the numbers compare directly with the lists in the cases, where 0 follows
      // 65535.
      sequences.push_back(static_cast<uint16_t>(packet.packet.sequence));
    }
    return sequences;
  }
};

struct table_case {
  const char* name;
  std::vector<int> sequences;  // of one SSRC, in arrival order
  // The packet lists expected, in the order finish returns the streams; strays below runs
  // parallel, with one entry for each stream.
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
    {"a restart's first packets run on in any order",
     {1, 2, 3, 4, 30003, 30002, 30001, 30000, 30004, 30005, 30006},
     {{1, 2, 3, 4}, {30003, 30002, 30001, 30000, 30004, 30005, 30006}},
     0,
     {0, 0}},
    {"the old stream's next packet ends a restart's run",
     {1, 2, 3, 4, 30000, 30002, 5, 30001, 30003, 6},
     {{1, 2, 3, 4, 5, 6}},
     0,
     {4}},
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
    spilled_table spilled;
    int64_t time_ms = 0;
    for (int sequence : c.sequences) {
      spilled.table.add(
          packet_of(1, static_cast<uint16_t>(sequence), time_ms += 20));
    }
    uint64_t unrecognised = 0;
    const std::vector<rtp_stream> streams = spilled.table.finish(unrecognised);
    // Ends the test on a mismatch, because the loop indexes the expected lists by the streams
    // found.
    ASSERT_EQ(streams.size(), c.streams.size());
    for (size_t i = 0; i < streams.size(); ++i) {
      EXPECT_EQ(spilled.sequences_of(streams[i]), c.streams[i]);
      EXPECT_EQ(streams[i].strays, c.strays[i]);
    }
    EXPECT_EQ(unrecognised, c.unrecognised);
  }
}

// The streams of sequences, of one SSRC, with their packets spilled or not.
std::vector<rtp_stream> streams_of(const std::vector<int>& sequences,
                                   bool kept) {
  const auto keeps = [kept](const stream_key&) { return kept; };
  packet_spill spill{owned_file(temporary_file())};
  const spill_adder to_spill{spill};
  stream_table table(to_spill, keeps);
  int64_t time_ms = 0;
  for (int sequence : sequences) {
    table.add(packet_of(1, static_cast<uint16_t>(sequence), time_ms += 20));
  }
  uint64_t unrecognised = 0;
  std::vector<rtp_stream> streams = table.finish(unrecognised);
  // A candidate that never ran on leaves nothing in the spill.
  EXPECT_EQ(spill.packets() > 0, kept && !streams.empty());
  return streams;
}

TEST(StreamTable, CountsAStreamWhosePacketsItDoesNotKeepAlike) {
  for (const table_case& c : table_cases) {
    SCOPED_TRACE(c.name);
    const std::vector<rtp_stream> kept = streams_of(c.sequences, true);
    const std::vector<rtp_stream> counted = streams_of(c.sequences, false);
    ASSERT_EQ(counted.size(), kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
      // The flag is the one field meant to differ between the two runs; the counts and arrival
      // times below must match.
      EXPECT_TRUE(kept[i].spilled);
      EXPECT_FALSE(counted[i].spilled);
      EXPECT_EQ(counted[i].packet_count, kept[i].packet_count);
      EXPECT_EQ(counted[i].counts.received, kept[i].counts.received);
      EXPECT_EQ(counted[i].counts.duplicates, kept[i].counts.duplicates);
      EXPECT_EQ(counted[i].counts.reordered, kept[i].counts.reordered);
      EXPECT_EQ(counted[i].counts.span, kept[i].counts.span);
      EXPECT_EQ(counted[i].first_arrival_ns, kept[i].first_arrival_ns);
      EXPECT_EQ(counted[i].last_arrival_ns, kept[i].last_arrival_ns);
    }
  }
}

// A stream's arrivals after a run of four in sequence that makes it one,
// and what the table counts of them.
struct count_case {
  const char* name;
  std::vector<int> arrivals;
  std::vector<bool> first_arrivals;  // of the arrivals after the run
  uint64_t duplicates;
  uint64_t reordered;
  int32_t max_lateness;
  // Both indices count the run of four as well, so index 4 is the first entry of arrivals. For 5,
  // 0 after 1 to 4, the lowest is at 5 and the highest at 4.
  int lowest;   // the first arrival of the lowest sequence number: its index
  int highest;  // and of the highest, among all the arrivals
};

TEST(StreamTable, CountsCopiesApartFromLatePacketsAndHowLateTheyCome) {
  const count_case cases[] = {
      {"in order", {5, 6, 7}, {true, true, true}, 0, 0, 0, 0, 6},
      {"a copy counts once, at its first arrival",
       {5, 6, 6, 7, 5},
       {true, true, false, true, false},
       2,
       0,
       0,
       0,
       7},
      {"a late packet", {5, 7, 8, 6}, {true, true, true, true}, 0, 1, 2, 0, 6},
      {"a late copy of a late packet",
       {5, 7, 6, 6},
       {true, true, true, false},
       1,
       1,
       1,
       0,
       5},
      {"a packet before the first", {5, 0}, {true, true}, 0, 1, 5, 5, 4},
      // The window over the numbers seen widens as they spread, and keeps
      // the first ones.
      {"a copy far behind, once the stream spans hundreds",
       {5, 200, 400, 600, 800, 3},
       {true, true, true, true, true, false},
       1,
       0,
       0,
       0,
       8},
      {"far behind, across the wrap",
       {65535, 65500, 3},
       {true, true, true},
       0,
       1,
       35,
       5,
       6},
  };
  for (const count_case& c : cases) {
    SCOPED_TRACE(c.name);
    spilled_table spilled;
    std::vector<int> sequences = {1, 2, 3, 4};
    if (c.arrivals.front() > 60000) sequences = {65531, 65532, 65533, 65534};
    sequences.insert(sequences.end(), c.arrivals.begin(), c.arrivals.end());
    int64_t time_ms = 0;
    for (int sequence : sequences) {
      spilled.table.add(
          packet_of(1, static_cast<uint16_t>(sequence), time_ms += 20));
    }
    uint64_t unrecognised = 0;
    const std::vector<rtp_stream> streams = spilled.table.finish(unrecognised);
    ASSERT_EQ(streams.size(), 1u);
    const rtp_stream& stream = streams[0];
    EXPECT_EQ(stream.counts.duplicates, c.duplicates);
    EXPECT_EQ(stream.counts.reordered, c.reordered);
    EXPECT_EQ(stream.max_lateness, c.max_lateness);
    const std::vector<spilled_packet> packets = spilled.packets_of(stream);
    ASSERT_EQ(packets.size(), sequences.size());
    std::vector<bool> first_arrivals;
    for (size_t i = 4; i < packets.size(); ++i) {
      first_arrivals.push_back(packets[i].first_arrival);
    }
    EXPECT_EQ(first_arrivals, c.first_arrivals);
    EXPECT_EQ(stream.lowest_packet.arrival_ns,
              packets[c.lowest].packet.arrival_ns);
    EXPECT_EQ(stream.highest_packet.arrival_ns,
              packets[c.highest].packet.arrival_ns);
  }
}

TEST(StreamTable, TakesAPacketFarBehindInsideTheStreamAsLate) {
  spilled_table spilled;
  stream_table& table = spilled.table;
  std::vector<int> expected;
  for (int sequence = 1; sequence <= 120; ++sequence)
    expected.push_back(sequence);
  // This is 118 behind the highest, 120, and so past max_misorder, but it lies within the numbers
  // the stream has covered. It must stay in the stream rather than count as a stray.
  expected.push_back(2);
  // One after 120, it shows that the stream runs on undisturbed after the old number.
  expected.push_back(121);
  int64_t time_ms = 0;
  for (int sequence : expected) {
    table.add(packet_of(1, static_cast<uint16_t>(sequence), time_ms += 20));
  }
  uint64_t unrecognised = 0;
  const std::vector<rtp_stream> streams = table.finish(unrecognised);
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(spilled.sequences_of(streams[0]), expected);
}

TEST(StreamTable, NamesTheStreamARestartContinues) {
  stream_table table(ignore_packets, no_key);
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
  stream_table table(ignore_packets, no_key);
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

// A stream's packets with keys of their own between them, one datagram
// each, and what the table remembers of the stream.
struct bound_case {
  const char* name;
  std::vector<int> between;  // the new keys after each packet but the last
  size_t streams;
  uint64_t dropped;
};

TEST(StreamTable, ForgetsTheKeysWhoseLastPacketCameFirstPastItsBound) {
  const int most = static_cast<int>(max_candidates);
  const bound_case cases[] = {
      {"a candidate lives while fewer keys than it remembers come between",
       {0, 0, most - 1},
       1,
       0},
      // Its last packet starts it again, and forgets the oldest other.
      {"one more, and it is forgotten", {0, 0, most}, 0, 2},
      // The keys that came before its packet go first.
      {"each packet makes it the newest",
       {most - 1, most - 1, most - 1},
       1,
       2 * (max_candidates - 1)},
  };
  for (const bound_case& c : cases) {
    SCOPED_TRACE(c.name);
    stream_table table(ignore_packets, no_key);
    uint32_t next_key = 2;
    int64_t time_ms = 0;
    for (uint16_t sequence = 1; sequence <= 4; ++sequence) {
      table.add(packet_of(1, sequence, time_ms += 20));
      if (sequence == 4) break;
      for (int i = 0; i < c.between[sequence - 1]; ++i) {
        table.add(packet_of(next_key++, 0, time_ms += 20));
      }
    }
    const uint64_t packets = 4 + (next_key - 2);
    uint64_t unrecognised = 0;
    const std::vector<rtp_stream> streams = table.finish(unrecognised);
    ASSERT_EQ(streams.size(), c.streams);
    EXPECT_EQ(table.candidates_dropped(), c.dropped);
    // Forgotten or not, every packet of no stream is counted.
    EXPECT_EQ(unrecognised, packets - (c.streams == 1 ? 4 : 0));
  }
}

TEST(StreamTable, ForgetsTheOldestCandidatesPastThePacketsTheyMayHold) {
  // Each key's packets run on two at a time, never one: 63 are held, in
  // room for 64, and the 64th would reject the key.
  constexpr uint32_t keys = 20000;
  constexpr int held_each = max_probation_packets - 1;
  constexpr size_t room_each = max_probation_packets;
  stream_table table(ignore_packets, no_key);
  int64_t time_ms = 0;
  for (uint32_t key = 1; key <= keys; ++key) {
    for (int i = 0; i < held_each; ++i) {
      table.add(packet_of(key, static_cast<uint16_t>(2 * i), ++time_ms));
    }
  }
  // Then the first key runs on: forgotten, it starts again.
  for (uint16_t sequence = 200; sequence < 204; ++sequence) {
    table.add(packet_of(1, sequence, ++time_ms));
  }
  uint64_t unrecognised = 0;
  const std::vector<rtp_stream> streams = table.finish(unrecognised);
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0].packet_count, 4u);
  // The room is full with the keys that fit it: the first key's new start
  // forgets one more.
  EXPECT_EQ(table.candidates_dropped(),
            keys - max_held_packets / room_each + 1);
  EXPECT_EQ(unrecognised, uint64_t{keys} * held_each);
}

TEST(StreamTable, NeverMakesAStreamOfRandomBytes) {
  std::mt19937 random(15);
  stream_table table(ignore_packets, no_key);
  for (int i = 0; i < 100000; ++i) {
    // A few SSRCs, as a protocol with fixed bytes there would give.
    table.add(packet_of(random() % 4, static_cast<uint16_t>(random()), i));
  }
  uint64_t unrecognised = 0;
  EXPECT_TRUE(table.finish(unrecognised).empty());
}

}  // namespace
}  // namespace profile2pattern
