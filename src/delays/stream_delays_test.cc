// Delays in whole ms: the rounding at whole ms, timestamps that wrap with
// packets reordered around the wrap, the lower line, and the sent capture.
#include "delays/stream_delays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace profile2pattern {
namespace {

constexpr int64_t ms = 1000000;

// A stream's first arrivals in sequence order, as the stream table's
// window hands them on.
using ordered_packets = std::vector<stream_packet>;

ordered_packets order_by_sequence(std::vector<stream_packet> arrivals) {
  std::stable_sort(arrivals.begin(), arrivals.end(),
                   [](const stream_packet& left, const stream_packet& right) {
                     return left.sequence < right.sequence;
                   });
  arrivals.erase(
      std::unique(arrivals.begin(), arrivals.end(),
                  [](const stream_packet& left, const stream_packet& right) {
                    return left.sequence == right.sequence;
                  }),
      arrivals.end());
  return arrivals;
}

// What taking a stream's delays found, and the profile's lines: none for a
// refused stream.
struct taken : delay_outcome {
  std::vector<int32_t> profile;
};

// Gathers the lines it is handed into profile.
struct collect {
  std::vector<int32_t>& profile;
  void operator()(const int32_t* values, size_t count) const {
    profile.insert(profile.end(), values, values + count);
  }
};

// A stream's transits as its line's meter gives them, and the delays
// that take them, their lines into found.
struct metered_stream {
  std::vector<transit> transits;
  std::unique_ptr<collect> lines;
  std::unique_ptr<fastest_delays> delays;
};

// Meters ordered and starts its delays; false, with the refusal in found,
// for a stream that gives none.
bool meter_stream(const ordered_packets& ordered, const delay_options& options,
                  taken& found, metered_stream& into) {
  transit_meter meter(options.clock_rate);
  for (const stream_packet& packet : ordered) {
    double send = 0;
    double transit_ns = 0;
    meter.add(packet, send, transit_ns);
    into.transits.push_back({0, packet.sequence, send, transit_ns});
  }
  transit_line line;
  if (!meter.finish(found, line)) return false;
  into.lines = std::make_unique<collect>(collect{found.profile});
  into.delays = std::make_unique<fastest_delays>(line, options, *into.lines);
  return into.delays->start(found);
}

// The delays of ordered, from transits handed on in runs of run_length; a
// refused stream keeps the lines handed on before its refusal.
taken delays_in_runs(const ordered_packets& ordered,
                     const delay_options& options, size_t run_length) {
  taken found;
  metered_stream stream;
  if (!meter_stream(ordered, options, found, stream)) return found;
  for (size_t first = 0; first < ordered.size(); first += run_length) {
    const size_t count = std::min(run_length, ordered.size() - first);
    stream.delays->add_transits(stream.transits.data() + first, count);
  }
  stream.delays->finish(found);
  return found;
}

// The line, then the delays from its transits at once, as the two walks of
// a run take them; none for a refused stream.
taken delays_from_fastest(const ordered_packets& ordered,
                          const delay_options& options) {
  taken found = delays_in_runs(ordered, options, ordered.size() + 1);
  if (found.status != delay_status::done) found.profile.clear();
  return found;
}

taken delays_from_sent(const ordered_packets& received,
                       const ordered_packets& sent, int32_t clock_rate) {
  taken found;
  transit_meter meter(clock_rate);
  double send = 0;
  double transit = 0;
  for (const stream_packet& packet : received) meter.add(packet, send, transit);
  transit_line transits;
  if (!meter.finish(found, transits)) return found;
  const int64_t span = sent.back().sequence - sent.front().sequence + 1;
  sent_index index(sent.front().sequence, span);
  for (const stream_packet& packet : sent) index.add(packet);
  sent_shift shift(index);
  for (const stream_packet& packet : received) shift.add(packet);
  int64_t by = 0;
  if (!shift.found(by)) {
    found.status = delay_status::no_sent_match;
    return found;
  }
  const collect lines{found.profile};
  sent_delays delays(index, by, false, lines);
  for (const stream_packet& packet : received) delays.add(packet);
  delays.finish(found);
  if (found.status != delay_status::done) found.profile.clear();
  return found;
}

struct ceil_case {
  double x_ns;
  int64_t expected;
};

TEST(CeilMs, RoundsUpAfterAToleranceOfOneMicrosecond) {
  const ceil_case cases[] = {
      {0, 0},
      {999, 0},
      {1000, 0},
      {1001, 1},
      {1000000, 1},
      {1001000, 1},
      {1001001, 2},
      {20 * ms, 20},
      {20 * ms + 1000, 20},
      {20 * ms + 1500, 21},
      {-500, 0},
      {-1000000, -1},
      {1e30, 1000000000000000},
  };
  for (const ceil_case& c : cases) {
    EXPECT_EQ(ceil_ms(c.x_ns), c.expected) << c.x_ns;
  }
}

// Packets 20 ms and 160 ticks apart from sequence 1000 and the given
// timestamp, each arriving delays_ms[i] after it was sent.
std::vector<stream_packet> packets_of(uint32_t first_timestamp,
                                      const std::vector<int>& delays_ms) {
  std::vector<stream_packet> packets;
  for (size_t i = 0; i < delays_ms.size(); ++i) {
    const auto step = static_cast<int32_t>(i);
    packets.push_back(
        {1700000000 * int64_t{1000000000} + step * 20 * ms + delays_ms[i] * ms,
         first_timestamp + 160u * static_cast<uint32_t>(step), 1000 + step});
  }
  return packets;
}

TEST(DelaysFromFastest, MeasureFromTheFastestPacketAcrossTheTimestampWrap) {
  // The third packet's timestamp wraps; the second and third swap places.
  std::vector<stream_packet> arrivals =
      packets_of(0xffffffff - 200, {7, 5, 9, 12, 5});
  std::swap(arrivals[1], arrivals[2]);
  arrivals.erase(arrivals.begin() + 3);
  const taken outcome =
      delays_from_fastest(order_by_sequence(arrivals), {8000, 0, false});
  ASSERT_EQ(outcome.status, delay_status::done);
  EXPECT_EQ(outcome.profile, (std::vector<int32_t>{2, 0, 4, -1, 0}));
  EXPECT_EQ(outcome.received, 4u);
}

TEST(DelaysFromFastest, AddTheMinimumDelayAndRefuseOneAboveTheRange) {
  const ordered_packets ordered =
      order_by_sequence(packets_of(0, {10, 30, 10}));
  EXPECT_EQ(delays_from_fastest(ordered, {8000, 1979, false}).profile,
            (std::vector<int32_t>{1979, 1999, 1979}));
  const taken refused = delays_from_fastest(ordered, {8000, 1980, false});
  EXPECT_EQ(refused.status, delay_status::out_of_range);
  EXPECT_EQ(refused.bad_sequence, 1001);
  EXPECT_EQ(refused.bad_delay, 2000);
  EXPECT_TRUE(refused.profile.empty());
}

TEST(DelaysFromFastest, RemoveAKnownSkewWithTheLowerLine) {
  // The receiver's clock runs 100 ppm fast: 20 ms of drift over 200 s.
  std::vector<stream_packet> arrivals = packets_of(0, std::vector<int>(10000));
  for (stream_packet& packet : arrivals) {
    const int64_t since_first = packet.arrival_ns - arrivals[0].arrival_ns;
    packet.arrival_ns += since_first / 10000;
  }
  arrivals[5000].arrival_ns += 3 * ms;
  const ordered_packets ordered = order_by_sequence(arrivals);
  const taken skewed = delays_from_fastest(ordered, {8000, 0, false});
  EXPECT_EQ(skewed.profile.back(), 20);
  EXPECT_NEAR(skewed.skew_ppm, 100, 1e-6);
  EXPECT_NEAR(skewed.drift_ms, 19.998, 1e-6);
  const taken deskewed = delays_from_fastest(ordered, {8000, 0, true});
  EXPECT_EQ(deskewed.profile.back(), 0);
  EXPECT_EQ(deskewed.profile[5000], 3);
  EXPECT_EQ(deskewed.profile[4999], 0);
}

TEST(DelaysFromFastest, RefuseAStreamThatSpansTooManyLines) {
  const int32_t last = 1000 + static_cast<int32_t>(max_profile_lines);
  const taken outcome = delays_from_fastest(
      order_by_sequence({{0, 0, 1000}, {20 * ms, 160, last}}),
      {8000, 0, false});
  EXPECT_EQ(outcome.status, delay_status::too_long);
  EXPECT_EQ(outcome.bad_delay, max_profile_lines + 1);
  EXPECT_TRUE(outcome.profile.empty());
}

TEST(DelaysFromFastest, TakeAStreamOfTwoPackets) {
  const taken outcome = delays_from_fastest(
      order_by_sequence(packets_of(0, {4, 9})), {8000, 0, true});
  EXPECT_EQ(outcome.profile, (std::vector<int32_t>{0, 0}));
  EXPECT_NEAR(outcome.skew_ppm, 250000, 1e-6);
}

TEST(DelaysFromFastest, TakeRunsOfTransitsAsPacketByPacket) {
  // 700 packets, of which some around the runs' inner batches of 256 are
  // lost, with a skew for the lower line to remove; the second stream has
  // a delay out of range past the first batch.
  std::vector<int> delays_ms(700);
  for (size_t i = 0; i < delays_ms.size(); ++i) {
    delays_ms[i] = static_cast<int>(i * 7 % 23);
  }
  std::vector<stream_packet> arrivals = packets_of(0, delays_ms);
  for (stream_packet& packet : arrivals) {
    packet.arrival_ns += (packet.arrival_ns - arrivals[0].arrival_ns) / 5000;
  }
  for (size_t lost : {600u, 300u, 256u, 255u, 3u}) {
    arrivals.erase(arrivals.begin() + static_cast<std::ptrdiff_t>(lost));
  }
  std::vector<stream_packet> late = arrivals;
  late[400].arrival_ns += 2500 * ms;
  ASSERT_EQ(
      delays_from_fastest(order_by_sequence(late), {8000, 0, false}).status,
      delay_status::out_of_range);
  for (const ordered_packets& ordered :
       {order_by_sequence(arrivals), order_by_sequence(late)}) {
    for (const delay_options& options :
         {delay_options{8000, 0, false}, delay_options{8000, 5, true}}) {
      const taken expected = delays_from_fastest(ordered, options);
      for (size_t run_length : {1u, 255u, 256u, 257u, 700u}) {
        {
          const taken found = delays_in_runs(ordered, options, run_length);
          EXPECT_EQ(found.status, expected.status) << run_length;
          if (expected.status == delay_status::done) {
            EXPECT_EQ(found.profile, expected.profile) << run_length;
          } else {
            EXPECT_EQ(found.profile.size(), expected.bad_line - 1)
                << run_length;
          }
          EXPECT_EQ(found.received, expected.received) << run_length;
          EXPECT_EQ(found.delays.count, expected.delays.count) << run_length;
          EXPECT_EQ(found.delays.max, expected.delays.max) << run_length;
          EXPECT_EQ(found.bad_sequence, expected.bad_sequence) << run_length;
          EXPECT_EQ(found.bad_line, expected.bad_line) << run_length;
          EXPECT_EQ(found.bad_delay, expected.bad_delay) << run_length;
        }
      }
    }
  }
}

// The sender's capture: the packets of sequence 1000 on, sent 20 ms apart.
std::vector<stream_packet> sent_of(int count) {
  return packets_of(0, std::vector<int>(count, 0));
}

TEST(DelaysFromSent, SpanTheSentPacketsWithTrueDelays) {
  std::vector<stream_packet> received = packets_of(0, {31, 32, 33, 34, 35});
  received.erase(received.begin() + 1);
  received.erase(received.begin());
  const taken outcome = delays_from_sent(order_by_sequence(received),
                                         order_by_sequence(sent_of(6)), 8000);
  ASSERT_EQ(outcome.status, delay_status::done);
  EXPECT_EQ(outcome.profile, (std::vector<int32_t>{-1, -1, 33, 34, 35, -1}));
  EXPECT_EQ(outcome.received, 3u);
}

TEST(DelaysFromSent, MatchAcrossADifferentWrapOfTheTwoCaptures) {
  // The receiver's capture starts a whole wrap of sequence numbers later.
  std::vector<stream_packet> sent = sent_of(70000);
  std::vector<stream_packet> received(sent.begin() + 65536 + 10,
                                      sent.begin() + 65536 + 13);
  for (stream_packet& packet : received) {
    packet.sequence -= 65536;
    packet.arrival_ns += 7 * ms;
  }
  const taken outcome = delays_from_sent(order_by_sequence(received),
                                         order_by_sequence(sent), 8000);
  ASSERT_EQ(outcome.status, delay_status::done);
  EXPECT_EQ(outcome.profile[65536 + 10], 7);
  EXPECT_EQ(outcome.profile.size(), 70000u);
  EXPECT_EQ(outcome.profile[10], -1);
}

struct sent_refusal_case {
  const char* name;
  int64_t arrival_shift_ns;  // for the received packets
  int drop_from_sent;        // a received packet the sent capture lacks, or -1
  delay_status expected;
  uint16_t bad_sequence;
};

TEST(DelaysFromSent, RefuseWhatTheCapturesCannotTell) {
  const sent_refusal_case cases[] = {
      {"received before sent", -2 * ms, -1, delay_status::negative, 1000},
      {"above the range", 2000 * ms + 1, -1, delay_status::out_of_range, 1000},
      {"the sent capture lacks one", 5 * ms, 2, delay_status::missing_sent,
       1002},
  };
  for (const sent_refusal_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<stream_packet> sent = sent_of(4);
    std::vector<stream_packet> received = sent;
    for (stream_packet& packet : received) {
      packet.arrival_ns += c.arrival_shift_ns;
    }
    if (c.drop_from_sent >= 0) sent.erase(sent.begin() + c.drop_from_sent);
    const taken outcome = delays_from_sent(order_by_sequence(received),
                                           order_by_sequence(sent), 8000);
    EXPECT_EQ(outcome.status, c.expected);
    EXPECT_EQ(outcome.bad_sequence, c.bad_sequence);
    EXPECT_TRUE(outcome.profile.empty());
  }
}

// Timestamps that step by 0x7fffffff, the most a step can be: at 1 Hz the
// send times leave what the arithmetic holds within a few packets, at
// 8000 Hz only past tens of thousands, and both ways round.
struct far_case {
  int32_t clock_rate;
  int packets;
  bool backwards;
  delay_status expected;
};

TEST(DelaysFromFastest, RefuseSendTimesBeyondWhatTheArithmeticHolds) {
  const far_case cases[] = {
      {1, 2, false, delay_status::out_of_range},
      {1, 8, false, delay_status::send_time_out_of_range},
      {1, 8, true, delay_status::send_time_out_of_range},
      {8000, 8, false, delay_status::out_of_range},
      {8000, 40000, false, delay_status::send_time_out_of_range},
  };
  for (const far_case& c : cases) {
    std::vector<stream_packet> packets;
    for (int i = 0; i < c.packets; ++i) {
      const uint32_t step = 0x7fffffffu * static_cast<uint32_t>(i);
      packets.push_back(
          {int64_t{i} * 20 * ms, c.backwards ? 0u - step : step, 1000 + i});
    }
    const ordered_packets ordered = order_by_sequence(packets);
    const taken fastest =
        delays_from_fastest(ordered, {c.clock_rate, 0, false});
    EXPECT_EQ(fastest.status, c.expected) << c.clock_rate << " " << c.packets;
    EXPECT_TRUE(fastest.profile.empty());
    const taken sent = delays_from_sent(ordered, ordered, c.clock_rate);
    if (c.expected == delay_status::send_time_out_of_range) {
      EXPECT_EQ(sent.status, c.expected);
    }
  }
}

TEST(DelaysFromFastest, SummarizeByNearestRankWithoutLostLines) {
  std::vector<int> delays;
  for (int delay = 0; delay < 100; ++delay) delays.push_back(delay);
  std::vector<stream_packet> arrivals = packets_of(0, delays);
  arrivals.erase(arrivals.begin() + 50);
  const taken outcome =
      delays_from_fastest(order_by_sequence(arrivals), {8000, 0, false});
  ASSERT_EQ(outcome.status, delay_status::done);
  EXPECT_EQ(outcome.lines, 100u);
  EXPECT_EQ(outcome.profile[50], -1);
  const delay_summary& summary = outcome.delays;
  EXPECT_EQ(summary.count, 99u);
  EXPECT_EQ(summary.min, 0);
  // 99 delays, none of 50: the 50th, the 95th and the 99th of them.
  EXPECT_EQ(summary.percentile[0], 49);
  EXPECT_EQ(summary.percentile[2], 95);
  EXPECT_EQ(summary.percentile[3], 99);
  EXPECT_EQ(summary.max, 99);
}

}  // namespace
}  // namespace profile2pattern
