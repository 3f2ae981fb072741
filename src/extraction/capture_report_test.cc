// The list and the summary, byte for byte, as text and as JSON: every
// figure in place, the restart and sent-capture lines, and the hint to
// remove a skew only where it is worth it.
#include "extraction/capture_report.h"

#include <gtest/gtest.h>

#include "support/temp_file.h"

namespace profile2pattern {
namespace {

// Checks the list and the summary by having bytes_written run a writer and comparing what comes
// back with literal text. Two builders supply the input, one for a stream and one for a report
// around it. They return a fresh value on each call, so a test can change a field without touching
// the others. Arrival and RTCP figures are left at their defaults, which is why those parts are
// missing from the expected text and null in the JSON.
stream_overview overview() {
  stream_overview stream;
  stream.number = 2;
  stream.key.ssrc = 0x5eed1999;
  stream.key.source = {{127, 0, 0, 1}, 4, 4004};
  stream.key.destination = {
      {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 6, 5004};
  stream.payload_type = 8;
  stream.received = 488;
  stream.lost = 12;
  stream.duplicates = 1;
  // The single nanosecond at the end shows the difference between the two forms: the time text
  // stays at .000Z, while the JSON integer keeps the final 1.
  stream.first_arrival_ns = 1700000000000000001;
  stream.last_arrival_ns = 1700000010000000000;
  // Index 0 is a real restart and not the mark for none: it has to come out as stream 1.
  stream.restart_of = 0;
  stream.clock_rate = 8000;
  stream.encoding = "PCMA";
  stream.clock_rate_source = rate_source::rfc_3551;
  return stream;
}

// The counts are picked to check sums: 500 lines less 488 received are the 12 lost, and 5 not UDP
// plus 4 RTCP are the 9 skipped frames. The frames total of 530 appears in neither form.
stream_report report() {
  stream_report report;
  report.stream = overview();
  report.clock_rate = 8000;
  report.profile_lines = 500;
  report.received = 488;
  report.duplicates = 1;
  report.reordered = 3;
  report.strays = 2;
  report.counts.frames = 530;
  report.counts.not_udp = 5;
  report.counts.rtcp = 4;
  report.unrecognised = 7;
  report.other_streams = 9;
  // The 55 at index 1 must not be printed, so 43, 61 and 71 under median, p95 and p99 show that
  // indexes 0, 2 and 3 are read.
  report.delays = {488, 0, 91, 40.5, {43, 55, 61, 71}};
  report.skew_ppm = 423.44;
  // Four decimals tell the roundings apart: 4.2 in the text and 4.235 in the JSON. With the span
  // of 100 s it also passes both limits for the hint.
  report.drift_ms = 4.2349;
  report.span_s = 100;
  return report;
}

TEST(CaptureReportTest, ListsEachStreamOnALine) {
  // Empty counts mean no closing line on short frames, so the text is exactly one line.
  EXPECT_EQ(bytes_written([](FILE* out) {
              write_stream_list(out, {overview()}, {}, false);
            }),
            "2 127.0.0.1:4004 -> [2001:db8::1]:5004 SSRC 0x5eed1999 payload "
            "type 8: 488 packets, 12 lost, 1 duplicates, first "
            "2023-11-14T22:13:20.000Z, last 2023-11-14T22:13:30.000Z, PCMA "
            "8000 Hz (RFC 3551), restarts stream 1\n");
  // Members with nothing to tell are expected as null, not left out, and in this order.
  EXPECT_EQ(
      bytes_written(
          [](FILE* out) { write_stream_list(out, {overview()}, {}, true); }),
      "{\"stream\":2,\"source\":\"127.0.0.1:4004\",\"destination\":"
      "\"[2001:db8::1]:5004\",\"ssrc\":1592596889,\"payload_type\":8,"
      "\"packets\":488,\"lost\":12,\"duplicates\":1,"
      "\"first_arrival_ns\":1700000000000000001,\"last_arrival_ns\":"
      "1700000010000000000,\"first_arrival\":\"2023-11-14T22:13:20.000Z\","
      "\"last_arrival\":\"2023-11-14T22:13:30.000Z\",\"restart_of\":1,"
      "\"encoding\":\"PCMA\",\"clock_rate\":8000,\"clock_rate_source\":"
      "\"RFC 3551\",\"frames_captured_short\":0,\"frames_cut_short\":0,"
      "\"reverse_stream\":null,\"delta_ms\":null,\"jitter_ms\":null,"
      "\"duration_s\":null,\"packet_interval_ms\":null,\"rtcp\":null}\n");
}

TEST(CaptureReportTest, WritesArrivalsInUtcToTheMillisecond) {
  struct utc_case {
    int64_t arrival_ns;
    const char* text;
  };
  // The cases cover the epoch, the borrow just before it, the leap day of 2000 with 999999999 ns
  // cut to .999, a plain time, the end of February in 2100, which has no leap day, and the largest
  // int64_t.
  const utc_case cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
      {951782400999999999, "2000-02-29T00:00:00.999Z"},
      {1700000000003000000, "2023-11-14T22:13:20.003Z"},
      {4107542399000000000, "2100-02-28T23:59:59.000Z"},
      {9223372036854775807, "2262-04-11T23:47:16.854Z"},
  };
  for (const utc_case& c : cases) {
    stream_overview stream = overview();
    stream.first_arrival_ns = c.arrival_ns;
    const std::string line = bytes_written(
        [&stream](FILE* out) { write_stream_list(out, {stream}, {}, false); });
    // The marker is 8 characters long. The time itself holds no comma, so the next one ends it.
    const size_t first = line.find(", first ") + 8;
    EXPECT_EQ(line.substr(first, line.find(',', first) - first), c.text)
        << c.arrival_ns;
  }
}

// The skipped frames' line counts one frame, and none or many, truly.
TEST(CaptureReportTest, CountsSkippedFramesInTheSingularAndThePlural) {
  const struct {
    uint64_t not_udp;
    uint64_t rtcp;
    const char* start;
  } cases[] = {
      {0, 0, "skipped: 0 frames (0 not IP, 0 not UDP,"},
      {1, 0, "skipped: 1 frame (0 not IP, 1 not UDP,"},
      {0, 2, "skipped: 2 frames (0 not IP, 0 not UDP,"},
  };
  for (const auto& c : cases) {
    stream_report taken = report();
    taken.counts.not_udp = c.not_udp;
    taken.counts.rtcp = c.rtcp;
    const std::string summary = bytes_written(
        [&taken](FILE* out) { write_summary(out, taken, false); });
    EXPECT_NE(summary.find(std::string("\n") + c.start), std::string::npos)
        << c.start;
  }
}

// No profile path is set, so the text ends at the rtcp line with no converter command after it.
TEST(CaptureReportTest, SummarisesTheStreamTaken) {
  EXPECT_EQ(
      bytes_written([](FILE* out) { write_summary(out, report(), false); }),
      "stream 2: 127.0.0.1:4004 -> [2001:db8::1]:5004 SSRC 0x5eed1999 "
      "payload type 8\n"
      "clock rate: 8000 Hz\n"
      "packets: 500 expected, 488 received, 12 lost, 1 duplicated, 3 "
      "reordered\n"
      "skipped: 9 frames (0 not IP, 5 not UDP, 0 IP fragments, 0 cut short, "
      "0 malformed, 4 RTCP, 0 not RTP), 7 packets of no stream, 9 of other "
      "streams, 2 far out of sequence\n"
      "profile: 500 lines\n"
      "delay: min 0 ms, median 43 ms, p95 61 ms, p99 71 ms, max 91 ms, from "
      "the fastest packet\n"
      "skew: 423.4 ppm, not removed (it drifts 4.2 ms over the stream: "
      "--deskew removes it)\n"
      "delta and jitter: none, the stream has one packet\n"
      "rtcp: no report on the stream\n");
  // Without a sent capture there is no "outside_sent_capture" member. The skew keeps both decimals
  // here, 423.44, where the text has 423.4.
  EXPECT_EQ(
      bytes_written([](FILE* out) { write_summary(out, report(), true); }),
      "{\"stream\":2,\"source\":\"127.0.0.1:4004\",\"destination\":"
      "\"[2001:db8::1]:5004\",\"ssrc\":1592596889,\"payload_type\":8,"
      "\"clock_rate\":8000,\"profile_lines\":500,\"packets_received\":488,"
      "\"packets_lost\":12,\"duplicates\":1,\"reordered\":3,\"skipped\":{"
      "\"frames\":9,\"not_ip\":0,\"not_udp\":5,\"ip_fragments\":0,"
      "\"cut_short\":0,\"malformed\":0,\"rtcp\":4,\"not_rtp\":0,"
      "\"no_stream\":7,\"other_streams\":9,\"out_of_sequence\":2},"
      "\"frames_captured_short\":0,\"skew_ppm\":423.44,\"skew_drift_ms\":4.235,"
      "\"deskewed\":false,"
      "\"delay_reference\":\"fastest packet\",\"delay_ms\":{\"min\":0,"
      "\"median\":43,\"p95\":61,\"p99\":71,\"max\":91},\"delta_ms\":null,"
      "\"jitter_ms\":null,\"duration_s\":null,\"packet_interval_ms\":null,"
      "\"rtcp\":null}\n");
}

struct skew_case {
  const char* name;
  double drift_ms;
  double span_s;
  bool deskewed;
  bool from_sent;
  const char* line;
};

TEST(CaptureReportTest, SuggestsRemovingOnlyALargeSkewOfALongStream) {
  // The first case sits exactly on both limits with a negative drift, and the next two each miss
  // one limit by a little. The last two are well past both, so only their flag can hold the hint
  // back.
  const skew_case cases[] = {
      {"large and long", -2, 60, false, false,
       "skew: 423.4 ppm, not removed (it drifts 2.0 ms over the stream: "
       "--deskew removes it)\n"},
      {"small", 1.9, 600, false, false, "skew: 423.4 ppm, not removed\n"},
      {"short", 20, 59, false, false, "skew: 423.4 ppm, not removed\n"},
      {"removed", 20, 600, true, false, "skew: 423.4 ppm, removed\n"},
      {"true delays", 20, 600, false, true, "skew: 423.4 ppm, not removed\n"},
  };
  for (const skew_case& c : cases) {
    SCOPED_TRACE(c.name);
    stream_report summary = report();
    summary.drift_ms = c.drift_ms;
    summary.span_s = c.span_s;
    summary.deskewed = c.deskewed;
    summary.from_sent = c.from_sent;
    const std::string text = bytes_written(
        [&summary](FILE* out) { write_summary(out, summary, false); });
    const size_t skew = text.rfind("skew:");
    // The newline is part of the comparison, so a hint added where none belongs fails the case.
    EXPECT_EQ(text.substr(skew, text.find('\n', skew) + 1 - skew), c.line);
    // Checked in both directions: the line has to appear with a sent capture and stay away without
    // one.
    EXPECT_EQ(text.find("outside the sent capture") != std::string::npos,
              c.from_sent);
  }
}

}  // namespace
}  // namespace profile2pattern
