// Every figure as integers or fixed decimals, so that the text is the same
// on every system; the JSON field names are a contract with scripts.
#include "extraction/capture_report.h"

#include <cinttypes>
#include <cmath>
#include <string>

#include "capture/endpoint.h"
#include "json/json_writer.h"
#include "text/number_text.h"

namespace profile2pattern {
namespace {

constexpr int64_t ns_per_s = 1000000000;
// The places of the median, the 95th and the 99th percentile in a delay
// summary's percentiles.
constexpr int median_rank = 0;
constexpr int p95_rank = 2;
constexpr int p99_rank = 3;
static_assert(summary_percentiles[median_rank] == 50 &&
              summary_percentiles[p95_rank] == 95 &&
              summary_percentiles[p99_rank] == 99);

// A capture time as seconds since 1970 with nine decimals.
std::string arrival_text(int64_t arrival_ns) {
  int64_t seconds = arrival_ns / ns_per_s;
  int64_t rest = arrival_ns % ns_per_s;
  if (rest < 0) {
    rest += ns_per_s;
    --seconds;
  }
  char text[number_text_capacity];
  std::snprintf(text, sizeof text, "%" PRId64 ".%09" PRId64, seconds, rest);
  return text;
}

const char* rate_source_text(rate_source source) {
  switch (source) {
    case rate_source::rfc_3551:
      return "RFC 3551";
    case rate_source::sdp:
      return "SDP";
    case rate_source::option:
      return "option";
    case rate_source::none:
      break;
  }
  return "";
}

// ", opus 48000 Hz (SDP)": the encoding, where known, the rate and where
// it came from.
void write_clock_rate(FILE* out, const stream_overview& stream) {
  if (stream.clock_rate == 0) {
    std::fputs(", no clock rate", out);
    return;
  }
  std::fputs(", ", out);
  if (!stream.encoding.empty()) {
    std::fprintf(out, "%s ", stream.encoding.c_str());
  }
  std::fprintf(out, "%" PRId32 " Hz (%s)", stream.clock_rate,
               rate_source_text(stream.clock_rate_source));
}

void write_stream_line(FILE* out, const stream_overview& stream) {
  std::fprintf(out,
               "%d %s -> %s SSRC 0x%08" PRIx32 " payload type %d: %" PRIu64
               " packets, %" PRIu64 " lost, %" PRIu64
               " duplicates, first %s, last %s",
               stream.number, endpoint_text(stream.key.source).c_str(),
               endpoint_text(stream.key.destination).c_str(), stream.key.ssrc,
               stream.payload_type, stream.received, stream.lost,
               stream.duplicates, arrival_text(stream.first_arrival_ns).c_str(),
               arrival_text(stream.last_arrival_ns).c_str());
  write_clock_rate(out, stream);
  if (stream.restart_of != no_restart) {
    std::fprintf(out, ", restarts stream %d", stream.restart_of + 1);
  }
  std::fputc('\n', out);
}

// The members that name a stream, first in both of its JSON objects.
void put_stream_identity(json_writer& json, const stream_overview& stream) {
  put_integer(json, "stream", stream.number);
  put_string(json, "source", endpoint_text(stream.key.source).c_str());
  put_string(json, "destination",
             endpoint_text(stream.key.destination).c_str());
  put_unsigned(json, "ssrc", stream.key.ssrc);
  put_integer(json, "payload_type", stream.payload_type);
}

// The frames a snapshot length cut, read from their headers or not.
void write_captured_short_line(FILE* out, const capture_counts& counts) {
  if (counts.captured_short == 0 && counts.cut_short == 0) return;
  std::fprintf(out,
               "captured short: %" PRIu64 " frames read, %" PRIu64
               " cut too short to use\n",
               counts.captured_short, counts.cut_short);
}

// The stream's encoding, clock rate and its source, null where unknown.
void put_clock_rate(json_writer& json, const stream_overview& stream) {
  if (stream.encoding.empty()) {
    put_null(json, "encoding");
  } else {
    put_string(json, "encoding", stream.encoding.c_str());
  }
  if (stream.clock_rate == 0) {
    put_null(json, "clock_rate");
    put_null(json, "clock_rate_source");
    return;
  }
  put_integer(json, "clock_rate", stream.clock_rate);
  put_string(json, "clock_rate_source",
             rate_source_text(stream.clock_rate_source));
}

// The capture's frames cut by a snapshot length, on every line of a list.
void put_captured_short(json_writer& json, const capture_counts& counts) {
  put_unsigned(json, "frames_captured_short", counts.captured_short);
  put_unsigned(json, "frames_cut_short", counts.cut_short);
}

void write_stream_object(FILE* out, const stream_overview& stream,
                         const capture_counts& counts) {
  json_writer json = start_json(out);
  open_object(json);
  put_stream_identity(json, stream);
  put_unsigned(json, "packets", stream.received);
  put_unsigned(json, "lost", stream.lost);
  put_unsigned(json, "duplicates", stream.duplicates);
  put_integer(json, "first_arrival_ns", stream.first_arrival_ns);
  put_integer(json, "last_arrival_ns", stream.last_arrival_ns);
  if (stream.restart_of != no_restart) {
    put_integer(json, "restart_of", stream.restart_of + 1);
  } else {
    put_null(json, "restart_of");
  }
  put_clock_rate(json, stream);
  put_captured_short(json, counts);
  close_object(json);
  std::fputc('\n', out);
}

uint64_t skipped_frames(const capture_counts& counts) {
  return counts.not_ip + counts.not_udp + counts.fragments + counts.cut_short +
         counts.malformed + counts.not_rtp + counts.rtcp;
}

const char* delay_reference(const stream_report& report) {
  return report.from_sent ? "sent capture" : "fastest packet";
}

// Whether the summary should suggest --deskew.
bool skew_worth_removing(const stream_report& report) {
  return !report.deskewed && !report.from_sent &&
         std::fabs(report.drift_ms) >= large_drift_ms &&
         report.span_s >= min_skew_span_s;
}

void write_skew_line(FILE* out, const stream_report& report) {
  std::fprintf(out, "skew: %s ppm, %s", fixed_text(report.skew_ppm, 1).text,
               report.deskewed ? "removed" : "not removed");
  if (skew_worth_removing(report)) {
    std::fprintf(out, " (it drifts %s ms over the stream: --deskew removes it)",
                 fixed_text(std::fabs(report.drift_ms), 1).text);
  }
  std::fputc('\n', out);
}

void write_text_summary(FILE* out, const stream_report& report) {
  const stream_overview& stream = report.stream;
  const capture_counts& counts = report.counts;
  std::fprintf(out,
               "stream %d: %s -> %s SSRC 0x%08" PRIx32 " payload type %d\n",
               stream.number, endpoint_text(stream.key.source).c_str(),
               endpoint_text(stream.key.destination).c_str(), stream.key.ssrc,
               stream.payload_type);
  std::fprintf(out, "clock rate: %" PRId32 " Hz\n", report.clock_rate);
  std::fprintf(out,
               "packets: %" PRIu64 " expected, %" PRIu64 " received, %" PRIu64
               " lost, %" PRIu64 " duplicated, %" PRIu64 " reordered\n",
               report.profile_lines, report.received,
               report.profile_lines - report.received, report.duplicates,
               report.reordered);
  std::fprintf(out,
               "skipped: %" PRIu64 " frames (%" PRIu64 " not IP, %" PRIu64
               " not UDP, %" PRIu64 " IP fragments, %" PRIu64
               " cut short, %" PRIu64 " malformed, %" PRIu64 " RTCP, %" PRIu64
               " not RTP), %" PRIu64 " packets of no stream, %" PRIu64
               " of other streams, %" PRIu64 " far out of sequence\n",
               skipped_frames(counts), counts.not_ip, counts.not_udp,
               counts.fragments, counts.cut_short, counts.malformed,
               counts.rtcp, counts.not_rtp, report.unrecognised,
               report.other_streams, report.strays);
  write_captured_short_line(out, counts);
  if (report.from_sent) {
    std::fprintf(out, "outside the sent capture: %" PRIu64 " packets\n",
                 report.outside_sent);
  }
  std::fprintf(out, "profile: %" PRIu64 " lines\n", report.profile_lines);
  const delay_summary& delays = report.delays;
  std::fprintf(out,
               "delay: min %" PRId32 " ms, median %" PRId32 " ms, p95 %" PRId32
               " ms, p99 %" PRId32 " ms, max %" PRId32 " ms, from the %s\n",
               delays.min, delays.percentile[median_rank],
               delays.percentile[p95_rank], delays.percentile[p99_rank],
               delays.max, delay_reference(report));
  write_skew_line(out, report);
}

void put_skipped(json_writer& json, const stream_report& report) {
  const capture_counts& counts = report.counts;
  put_key(json, "skipped");
  open_object(json);
  put_unsigned(json, "frames", skipped_frames(counts));
  put_unsigned(json, "not_ip", counts.not_ip);
  put_unsigned(json, "not_udp", counts.not_udp);
  put_unsigned(json, "ip_fragments", counts.fragments);
  put_unsigned(json, "cut_short", counts.cut_short);
  put_unsigned(json, "malformed", counts.malformed);
  put_unsigned(json, "rtcp", counts.rtcp);
  put_unsigned(json, "not_rtp", counts.not_rtp);
  put_unsigned(json, "no_stream", report.unrecognised);
  put_unsigned(json, "other_streams", report.other_streams);
  put_unsigned(json, "out_of_sequence", report.strays);
  close_object(json);
}

void put_delays(json_writer& json, const delay_summary& delays) {
  put_key(json, "delay_ms");
  open_object(json);
  put_integer(json, "min", delays.min);
  put_integer(json, "median", delays.percentile[median_rank]);
  put_integer(json, "p95", delays.percentile[p95_rank]);
  put_integer(json, "p99", delays.percentile[p99_rank]);
  put_integer(json, "max", delays.max);
  close_object(json);
}

// Three decimals: a skew estimate has no more.
double rounded(double value) { return std::round(value * 1000) / 1000; }

void write_json_summary(FILE* out, const stream_report& report) {
  const stream_overview& stream = report.stream;
  json_writer json = start_json(out);
  open_object(json);
  put_stream_identity(json, stream);
  put_integer(json, "clock_rate", report.clock_rate);
  put_unsigned(json, "profile_lines", report.profile_lines);
  put_unsigned(json, "packets_received", report.received);
  put_unsigned(json, "packets_lost", report.profile_lines - report.received);
  put_unsigned(json, "duplicates", report.duplicates);
  put_unsigned(json, "reordered", report.reordered);
  put_skipped(json, report);
  put_unsigned(json, "frames_captured_short", report.counts.captured_short);
  if (report.from_sent) {
    put_unsigned(json, "outside_sent_capture", report.outside_sent);
  }
  put_number(json, "skew_ppm", rounded(report.skew_ppm));
  put_number(json, "skew_drift_ms", rounded(report.drift_ms));
  put_bool(json, "deskewed", report.deskewed);
  put_string(json, "delay_reference", delay_reference(report));
  put_delays(json, report.delays);
  close_object(json);
  std::fputc('\n', out);
}

}  // namespace

void write_stream_list(FILE* out, const std::vector<stream_overview>& streams,
                       const capture_counts& counts, bool json) {
  for (const stream_overview& stream : streams) {
    if (json) {
      write_stream_object(out, stream, counts);
    } else {
      write_stream_line(out, stream);
    }
  }
  if (!json) write_captured_short_line(out, counts);
}

void write_summary(FILE* out, const stream_report& report, bool json) {
  if (json) {
    write_json_summary(out, report);
  } else {
    write_text_summary(out, report);
  }
}

}  // namespace profile2pattern
