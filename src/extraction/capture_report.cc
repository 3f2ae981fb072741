// Every figure as integers or fixed decimals, so that the text is the same
// on every system; the JSON field names are a contract with scripts.
#include "extraction/capture_report.h"

#include <cinttypes>
#include <cmath>
#include <string>

#include "capture/endpoint.h"
#include "extraction/packet_table.h"
#include "json/json_writer.h"
#include "text/leading_real.h"
#include "text/number_text.h"

namespace profile2pattern {
namespace {

// Turns the streams and reports of an extraction into text lines or one-line JSON objects on a
// FILE. The four functions at the end choose the form. The text side prints from small helpers
// that return strings, while the JSON side hands one json_writer through put_ functions, so the
// order of the calls is the order of the members. Both sides share the wording of times, rate
// sources and delay references, and the arrival and RTCP figures in ms are read back from their
// printed digits for JSON. No state is kept between calls.
constexpr int64_t ns_per_s = 1000000000;
// The places of the median, the 95th and the 99th percentile in a delay
// summary's percentiles.
constexpr int median_rank = 0;
// Index 1 of the percentiles is passed over: neither form of the summary prints it.
constexpr int p95_rank = 2;
constexpr int p99_rank = 3;
// The ranks index delays.percentile as well, which runs in step with summary_percentiles.
// Reordering that table stops the build here instead of printing one percentile under another's
// name.
static_assert(summary_percentiles[median_rank] == 50 &&
              summary_percentiles[p95_rank] == 95 &&
              summary_percentiles[p99_rank] == 99);

// Three decimals: tshark prints its figures in ms to 0.001.
std::string ms_text(double ms) { return fixed_text(ms, 3).text; }

// min/mean/max in ms, as a list line shows a figure.
std::string range_text(const figure_range& range) {
  // The unit stands once, after the last figure: 1.5, 2 and 3.25 give "1.500/2.000/3.250 ms".
  return ms_text(range.min) + "/" + ms_text(range.mean) + "/" +
         ms_text(range.max) + " ms";
}

// The arrival figures a list line ends with, for a stream of two packets
// or more.
void write_arrival_figures(FILE* out, const arrival_figures& arrival) {
  // One packet has no gap to a next one, so the line gets no arrival part at all;
  // put_arrival_figures writes nulls for the same case.
  if (arrival.packets < 2) return;
  std::fprintf(out, ", duration %s s", fixed_text(arrival.duration_s, 3).text);
  if (arrival.has_interval) {
    // The string ms_text returns lives until fprintf is done, so its c_str() may be passed here
    // but not kept in a variable for later.
    std::fprintf(out, ", packet interval %s ms",
                 ms_text(arrival.packet_interval_ms).c_str());
  }
  std::fprintf(out, ", delta min/mean/max %s",
               range_text(arrival.delta_ms).c_str());
  if (arrival.has_jitter) {
    std::fprintf(out, ", jitter min/mean/max %s",
                 range_text(arrival.jitter_ms).c_str());
  }
}

// Room for 2023-11-14T22:13:20.003Z and more: years past 9999 too.
constexpr size_t utc_text_capacity = 48;

// The date days after 1970-01-01 in the proleptic Gregorian calendar, by
// Howard Hinnant's civil_from_days: no C library's gmtime, which some
// platforms lack and others hold to 32 bits.
void civil_from_days(int64_t days, int64_t& year, int64_t& month,
                     int64_t& day) {
  days += 719468;  // from 0000-03-01, so that a leap day ends each year
  // An era is 400 years, or 146097 days. Division in C++ cuts toward zero, so a negative count is
  // first moved down by 146096 to get the floor: day -1 gives -146097 / 146097 = -1, not 0.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t day_of_era = days - era * 146097;
  // Takes the leap days out before dividing by 365. Day 1460 is the leap day that ends the fourth
  // year: (1460 - 1) / 365 gives year 3, where a bare 1460 / 365 would already give 4. The last
  // term does the same for the final day of the era, 146096, which stays in year 399.
  const int64_t year_of_era = (day_of_era - day_of_era / 1460 +
                               day_of_era / 36524 - day_of_era / 146096) /
                              365;
  // Runs from 0 on 1 March to 365, reached only on a leap day.
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // March to July have 153 days and the pattern of 31 and 30 repeats from there, so one line gives
  // the month without a table. Day 30 gives 152 / 153 = 0, March; day 31 gives 157 / 153 = 1,
  // April, and the next line makes it 31 - 31 + 1 = 1.
  const int64_t month_from_march = (5 * day_of_year + 2) / 153;
  day = day_of_year - (153 * month_from_march + 2) / 5 + 1;
  month = month_from_march < 10 ? month_from_march + 3 : month_from_march - 9;
  // January and February close a year counted from March, so they belong to the next calendar
  // year. For 1970-01-01 the era is 4, the year of the era 369, the day of the year 306 and the
  // month from March 10, which gives 369 + 1600 + 1 = 1970.
  year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
}

// A capture time in UTC as ISO 8601 with milliseconds, cut, not rounded,
// as clocks show time.
std::string utc_text(int64_t arrival_ns) {
  constexpr int64_t seconds_per_day = 86400;
  int64_t seconds = arrival_ns / ns_per_s;
  int64_t rest = arrival_ns % ns_per_s;
  // Times before 1970 leave a negative remainder, so a second is borrowed: -1 ns becomes second -1
  // with 999999999 ns left.
  if (rest < 0) {
    rest += ns_per_s;
    --seconds;
  }
  int64_t days = seconds / seconds_per_day;
  int64_t of_day = seconds % seconds_per_day;
  // The same borrow for days: second -1 becomes day -1 with 86399 seconds left, 23:59:59 on
  // 1969-12-31. Without it the clock fields would print with minus signs.
  if (of_day < 0) {
    of_day += seconds_per_day;
    --days;
  }
  int64_t year = 0;
  int64_t month = 0;
  int64_t day = 0;
  civil_from_days(days, year, month, day);
  char text[utc_text_capacity];
  // The widths are minimums that pad with zeros. An int64_t of nanoseconds reaches from 1677 to
  // 2262, so the year has four digits and the text takes 24 characters.
  std::snprintf(text, sizeof text,
                "%04" PRId64 "-%02" PRId64 "-%02" PRId64 "T%02" PRId64
                ":%02" PRId64 ":%02" PRId64 ".%03" PRId64 "Z",
                year, month, day, of_day / 3600, of_day / 60 % 60, of_day % 60,
                rest / 1000000);
  return text;
}

// The words go into the JSON as well as the text, so rewording one changes what scripts read. A
// source of none gives an empty string; both callers deal with a clock rate of 0 before they ask.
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
  // A rate of 0 stands for unknown, and the encoding is then left out even where it is known;
  // put_clock_rate, in contrast, writes the two independently.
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

// The RTCP figures in words, after "RTCP " or "rtcp: ".
std::string rtcp_text(const rtcp_figures& rtcp) {
  // fraction_lost comes in as a share of 1, the report's byte divided by 256, so a byte of 64
  // prints as 0.250.
  std::string text =
      std::to_string(rtcp.reports) +
      (rtcp.reports == 1 ? " report" : " reports") + ", fraction lost " +
      fixed_text(rtcp.fraction_lost, 3).text + ", cumulative lost " +
      std::to_string(rtcp.cumulative_lost);
  // Jitter is reported in clock ticks and has a value in ms only where the stream's clock rate is
  // known; otherwise the words are dropped rather than shown as 0.
  if (rtcp.has_jitter) {
    text += ", jitter last " + ms_text(rtcp.jitter_ms_last) + " ms, max " +
            ms_text(rtcp.jitter_ms_max) + " ms";
  }
  if (rtcp.has_round_trip) {
    text += ", round trip " + ms_text(rtcp.round_trip_ms) + " ms";
  }
  return text;
}

// Builds the line from parts that each bring their own leading comma, so an absent part leaves no
// gap. Without figures it stops after the reverse stream, which is how write_stream_choices uses
// it.
void write_stream_line(FILE* out, const stream_overview& stream, bool figures) {
  std::fprintf(out,
               "%d %s -> %s SSRC 0x%08" PRIx32 " payload type %d: %" PRIu64
               " packets, %" PRIu64 " lost, %" PRIu64
               " duplicates, first %s, last %s",
               stream.number, endpoint_text(stream.key.source).c_str(),
               endpoint_text(stream.key.destination).c_str(), stream.key.ssrc,
               stream.payload_type, stream.received, stream.lost,
               stream.duplicates, utc_text(stream.first_arrival_ns).c_str(),
               utc_text(stream.last_arrival_ns).c_str());
  write_clock_rate(out, stream);
  // restart_of is an index from 0, while streams are numbered from 1: index 0 prints as "restarts
  // stream 1".
  if (stream.restart_of != no_restart) {
    std::fprintf(out, ", restarts stream %d", stream.restart_of + 1);
  }
  // Unlike restart_of, this is already a stream number, with 0 for none, so nothing is added.
  if (stream.reverse_stream != 0) {
    std::fprintf(out, ", reverse stream %d", stream.reverse_stream);
  }
  if (figures) write_arrival_figures(out, stream.arrival);
  if (figures && stream.rtcp.reports > 0) {
    std::fprintf(out, ", RTCP %s", rtcp_text(stream.rtcp).c_str());
  }
  std::fputc('\n', out);
}

// value to decimals places as the text shows it: the printed digits read
// back, as rounding in binary would round some ties the other way.
double as_printed(double value, int decimals) {
  // With 3 decimals 20.0004 becomes "20.000" and then 20, so a script and a reader of the text see
  // the same figure.
  double printed = 0;
  read_leading_real(fixed_text(value, decimals).text, printed);
  return printed;
}

// A figure in ms to 0.001, as the text shows it.
double rounded_ms(double ms) { return as_printed(ms, 3); }

// An unknown range still writes its key, with null, so the member is present whether or not it was
// measured.
void put_range(json_writer& json, const char* key, bool known,
               const figure_range& range) {
  if (!known) {
    put_null(json, key);
    return;
  }
  put_key(json, key);
  open_object(json);
  put_number(json, "min", rounded_ms(range.min));
  put_number(json, "mean", rounded_ms(range.mean));
  put_number(json, "max", rounded_ms(range.max));
  close_object(json);
}

// The flag decides, not the value: a known 0 is written as a number and stays distinct from null.
void put_known_ms(json_writer& json, const char* key, bool known,
                  double value) {
  if (known) {
    put_number(json, key, rounded_ms(value));
  } else {
    put_null(json, key);
  }
}

// The RTCP figures, or null where no report is on the stream.
void put_rtcp(json_writer& json, const rtcp_figures& rtcp) {
  // Null instead of an object of zeros lets a script tell a stream nobody reported on from one
  // reported as losing nothing.
  if (rtcp.reports == 0) {
    put_null(json, "rtcp");
    return;
  }
  put_key(json, "rtcp");
  open_object(json);
  put_unsigned(json, "reports", rtcp.reports);
  // Passed on unrounded, unlike the text: 1/256 shows there as 0.004 but goes to the writer as
  // 0.00390625.
  put_number(json, "fraction_lost", rtcp.fraction_lost);
  // Written as signed, since RTCP's cumulative loss falls below zero when duplicates outnumber the
  // packets lost.
  put_integer(json, "cumulative_lost", rtcp.cumulative_lost);
  put_known_ms(json, "jitter_ms_last", rtcp.has_jitter, rtcp.jitter_ms_last);
  put_known_ms(json, "jitter_ms_max", rtcp.has_jitter, rtcp.jitter_ms_max);
  put_known_ms(json, "round_trip_ms", rtcp.has_round_trip, rtcp.round_trip_ms);
  close_object(json);
}

// The arrival figures, null where a stream has one packet or no clock rate.
void put_arrival_figures(json_writer& json, const arrival_figures& arrival) {
  // Two packets make the first delta. Jitter and the interval also need their own flags, as they
  // can be unknown in a stream of many packets.
  const bool known = arrival.packets >= 2;
  put_range(json, "delta_ms", known, arrival.delta_ms);
  put_range(json, "jitter_ms", known && arrival.has_jitter, arrival.jitter_ms);
  if (known) {
    // Six decimals keep the duration to a microsecond, where the text stops at a millisecond.
    put_number(json, "duration_s", as_printed(arrival.duration_s, 6));
  } else {
    put_null(json, "duration_s");
  }
  if (known && arrival.has_interval) {
    put_number(json, "packet_interval_ms",
               rounded_ms(arrival.packet_interval_ms));
  } else {
    put_null(json, "packet_interval_ms");
  }
}

// The members that name a stream, first in both of its JSON objects.
void put_stream_identity(json_writer& json, const stream_overview& stream) {
  // The SSRC is a plain decimal number in JSON, where the text has hex: 0x5eed1999 is written as
  // 1592596889.
  put_integer(json, "stream", stream.number);
  put_string(json, "source", endpoint_text(stream.key.source).c_str());
  put_string(json, "destination",
             endpoint_text(stream.key.destination).c_str());
  put_unsigned(json, "ssrc", stream.key.ssrc);
  put_integer(json, "payload_type", stream.payload_type);
}

// The frames a snapshot length cut, read from their headers or not, and
// the RTCP report blocks it cut, where any.
void write_captured_short_line(FILE* out, const capture_counts& counts) {
  if (counts.captured_short == 0 && counts.cut_short == 0 &&
      counts.rtcp_blocks_cut == 0) {
    return;
  }
  std::fprintf(out,
               "captured short: %" PRIu64 " frames read, %" PRIu64
               " cut too short to use",
               counts.captured_short, counts.cut_short);
  if (counts.rtcp_blocks_cut > 0) {
    std::fprintf(out, ", %" PRIu64 " RTCP report %s cut short",
                 counts.rtcp_blocks_cut,
                 counts.rtcp_blocks_cut == 1 ? "block" : "blocks");
  }
  std::fputc('\n', out);
}

// The RTCP report blocks a snapshot length cut, where any: a capture
// without has no such member.
void put_rtcp_blocks_cut(json_writer& json, const capture_counts& counts) {
  if (counts.rtcp_blocks_cut > 0) {
    put_unsigned(json, "rtcp_blocks_cut_short", counts.rtcp_blocks_cut);
  }
}

// The stream's encoding, clock rate and its source, null where unknown.
void put_clock_rate(json_writer& json, const stream_overview& stream) {
  if (stream.encoding.empty()) {
    put_null(json, "encoding");
  } else {
    put_string(json, "encoding", stream.encoding.c_str());
  }
  // The rate and its source become null together, so a source is not named without the rate it
  // explains.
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
  put_rtcp_blocks_cut(json, counts);
}

// Opens, fills and closes one object and then ends the line, so each line can be parsed without
// the others. That is why the counts of the whole capture are repeated in it.
void write_stream_object(FILE* out, const stream_overview& stream,
                         const capture_counts& counts) {
  json_writer json = start_json(out);
  open_object(json);
  put_stream_identity(json, stream);
  put_unsigned(json, "packets", stream.received);
  put_unsigned(json, "lost", stream.lost);
  put_unsigned(json, "duplicates", stream.duplicates);
  // The nanoseconds stand beside the ISO text because that is cut to milliseconds. Times of today
  // exceed 2^53, so a script that reads JSON numbers as doubles loses the last digits.
  put_integer(json, "first_arrival_ns", stream.first_arrival_ns);
  put_integer(json, "last_arrival_ns", stream.last_arrival_ns);
  put_string(json, "first_arrival", utc_text(stream.first_arrival_ns).c_str());
  put_string(json, "last_arrival", utc_text(stream.last_arrival_ns).c_str());
  if (stream.restart_of != no_restart) {
    put_integer(json, "restart_of", stream.restart_of + 1);
  } else {
    put_null(json, "restart_of");
  }
  put_clock_rate(json, stream);
  put_captured_short(json, counts);
  if (stream.reverse_stream != 0) {
    put_integer(json, "reverse_stream", stream.reverse_stream);
  } else {
    put_null(json, "reverse_stream");
  }
  put_arrival_figures(json, stream.arrival);
  put_rtcp(json, stream.rtcp);
  close_object(json);
  std::fputc('\n', out);
}

uint64_t skipped_frames(const capture_counts& counts) {
  return counts.not_ip + counts.not_udp + counts.fragments + counts.cut_short +
         counts.malformed + counts.not_rtp + counts.rtcp + counts.no_time_stamp;
}

const char* delay_reference(const stream_report& report) {
  if (report.from_sent) return "sent capture";
  return report.deskewed ? "skew line" : "fastest packet";
}

// Whether the summary should suggest --deskew: not for a wrong clock
// rate, which no deskew makes right.
bool skew_worth_removing(const stream_report& report) {
  return !report.deskewed && !report.from_sent && !report.clock_rate_wrong &&
         std::fabs(report.drift_ms) >= large_drift_ms &&
         report.span_s >= min_skew_span_s;
}

void write_skew_line(FILE* out, const stream_report& report) {
  std::fprintf(out, "skew: %s ppm, %s", fixed_text(report.skew_ppm, 1).text,
               report.deskewed ? "removed" : "not removed");
  if (report.clock_rate_wrong) {
    std::fputs(": too much for clock skew, the clock rate is wrong", out);
  } else if (skew_worth_removing(report)) {
    std::fprintf(out, " (it drifts %s ms over the stream: --deskew removes it)",
                 fixed_text(std::fabs(report.drift_ms), 1).text);
  }
  std::fputc('\n', out);
}

// A path as a shell reads it back: in single quotes unless it is made of
// characters no shell treats apart.
std::string shell_word(const std::string& path) {
  // An empty path counts as not plain: it becomes '' and so remains an argument of its own instead
  // of vanishing from the command.
  const bool plain =
      !path.empty() && path.find_first_not_of(
                           "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUV"
                           "WXYZ0123456789._/+-=:,@%") == std::string::npos;
  if (plain) return path;
  std::string quoted = "'";
  // No escape works within single quotes, so a quote in the path closes them, adds an escaped
  // quote and opens them again: it's.txt becomes 'it'\''s.txt'.
  for (char c : path)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The pattern's name beside the profile: its .txt replaced, or added to.
std::string pattern_path_of(const std::string& profile) {
  const std::string text_end = ".txt";
  // The strict comparison keeps the length subtraction from wrapping on short names and leaves a
  // bare ".txt" whole, which then becomes ".txt.pattern".
  const bool has_text_end = profile.size() > text_end.size() &&
                            profile.compare(profile.size() - text_end.size(),
                                            text_end.size(), text_end) == 0;
  // "out/a.txt" gives "out/a.pattern"; "a.dat" gives "a.dat.pattern".
  return (has_text_end ? profile.substr(0, profile.size() - text_end.size())
                       : profile) +
         ".pattern";
}

// The most --extra-delay the converter takes, in ms.
constexpr double max_extra_delay_ms = 1000;

// Half the RTCP round trip in whole ms, the network's own one-way delay
// that delays from the fastest packet leave out; false where the capture's
// RTCP gave no round trip, the delays are true ones, or it is more than
// the converter takes.
bool extra_delay_of(const stream_report& report, int64_t& extra_ms) {
  const rtcp_figures& rtcp = report.stream.rtcp;
  if (report.from_sent || rtcp.reports == 0 || !rtcp.has_round_trip) {
    return false;
  }
  const double half = std::round(rtcp.round_trip_ms / 2);
  if (half < 0 || half > max_extra_delay_ms) return false;
  extra_ms = static_cast<int64_t>(half);
  return true;
}

// The line after the converter's that says what its --extra-delay stands
// for, or why there is none; nothing where nothing is known.
void write_extra_delay_line(FILE* out, const stream_report& report) {
  int64_t extra_ms = 0;
  if (report.from_sent) {
    std::fprintf(out,
                 "extra delay: none, the true delays hold the network's own "
                 "(the least is %" PRId32 " ms)\n",
                 report.delays.min);
  } else if (extra_delay_of(report, extra_ms)) {
    std::fprintf(out,
                 "extra delay: %" PRId64
                 " ms, half the RTCP round trip of %s ms, "
                 "which the delays from the %s leave out\n",
                 extra_ms, ms_text(report.stream.rtcp.round_trip_ms).c_str(),
                 delay_reference(report));
  } else if (report.stream.rtcp.reports > 0 &&
             report.stream.rtcp.has_round_trip) {
    std::fprintf(out,
                 "extra delay: none, half the RTCP round trip of %s ms is "
                 "more than --extra-delay takes\n",
                 ms_text(report.stream.rtcp.round_trip_ms).c_str());
  }
}

// The converter's command line for the profile written: the whole profile
// once, as the default length would take it again or cut it, with the
// network's own delay where the capture's RTCP tells it.
void write_converter_line(FILE* out, const stream_report& report) {
  if (report.profile_path == nullptr) return;
  int64_t extra_ms = 0;
  const std::string extra = extra_delay_of(report, extra_ms)
                                ? " --extra-delay " + std::to_string(extra_ms)
                                : std::string();
  std::fprintf(out,
               "to a pattern: profile2pattern -i %s --whole -l 3%s -o %s\n",
               shell_word(report.profile_path).c_str(), extra.c_str(),
               shell_word(pattern_path_of(report.profile_path)).c_str());
  write_extra_delay_line(out, report);
}

// The summary's lines of the arrival figures.
void write_arrival_lines(FILE* out, const arrival_figures& arrival) {
  if (arrival.packets < 2) {
    std::fputs("delta and jitter: none, the stream has one packet\n", out);
    return;
  }
  const auto write_range = [out](const char* name, const figure_range& range) {
    std::fprintf(out, "%s: min %s ms, mean %s ms, max %s ms\n", name,
                 ms_text(range.min).c_str(), ms_text(range.mean).c_str(),
                 ms_text(range.max).c_str());
  };
  write_range("delta", arrival.delta_ms);
  write_range("jitter", arrival.jitter_ms);
  std::fprintf(out, "duration: %s s", fixed_text(arrival.duration_s, 3).text);
  if (arrival.has_interval) {
    std::fprintf(out, ", packet interval %s ms",
                 ms_text(arrival.packet_interval_ms).c_str());
  }
  std::fputc('\n', out);
}

// The telephone events of a stream that has any: their packets and types.
void write_events_line(FILE* out, const stream_overview& stream) {
  if (stream.events == 0) return;
  std::fprintf(out, "events: %" PRIu64 " packets of payload type",
               stream.events);
  const char* between = " ";
  for (int type = 0; type < payload_type_count; ++type) {
    if (!stream.event_types.test(static_cast<size_t>(type))) continue;
    std::fprintf(out, "%s%d", between, type);
    between = ", ";
  }
  std::fputs(
      " (telephone-event), each on the line of its sequence number, left "
      "out of delta and jitter\n",
      out);
}

// The types that look like telephone events, and the option that would
// tell them apart.
void write_probable_events_line(FILE* out, const stream_overview& stream) {
  for (int type = 0; type < payload_type_count; ++type) {
    if (!stream.probable_events.test(static_cast<size_t>(type))) continue;
    std::fprintf(out,
                 "probably DTMF: payload type %d looks like telephone events "
                 "(RFC 4733) that no SDP names: give --events %d\n",
                 type, type);
  }
}

// The frames and packets left out, by why; frames without a time stamp
// only where a capture has any.
void write_skipped_line(FILE* out, const stream_report& report) {
  const capture_counts& counts = report.counts;
  std::fprintf(
      out,
      "skipped: %" PRIu64 " %s (%" PRIu64 " not IP, %" PRIu64
      " not UDP, %" PRIu64 " IP fragments, %" PRIu64 " cut short, %" PRIu64
      " malformed, %" PRIu64 " RTCP, %" PRIu64 " not RTP",
      skipped_frames(counts), skipped_frames(counts) == 1 ? "frame" : "frames",
      counts.not_ip, counts.not_udp, counts.fragments, counts.cut_short,
      counts.malformed, counts.rtcp, counts.not_rtp);
  if (counts.no_time_stamp > 0) {
    std::fprintf(out, ", %" PRIu64 " without a time stamp",
                 counts.no_time_stamp);
  }
  std::fprintf(out, "), %" PRIu64 " packets of no stream", report.unrecognised);
  // Only a capture of more keys than the table remembers drops any.
  if (report.candidates_dropped > 0) {
    std::fprintf(out, " (%" PRIu64 " candidates dropped)",
                 report.candidates_dropped);
  }
  std::fprintf(
      out, ", %" PRIu64 " of other streams, %" PRIu64 " far out of sequence\n",
      report.other_streams, report.strays);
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
  write_events_line(out, stream);
  write_probable_events_line(out, stream);
  write_skipped_line(out, report);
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
  write_arrival_lines(out, report.stream.arrival);
  const rtcp_figures& rtcp = report.stream.rtcp;
  if (rtcp.reports > 0) {
    std::fprintf(out, "rtcp: %s\n", rtcp_text(rtcp).c_str());
  } else if (rtcp.sender_reports > 0) {
    std::fprintf(out,
                 "rtcp: %" PRIu64
                 " sender %s of the stream's source, no receiver report "
                 "named the stream\n",
                 rtcp.sender_reports,
                 rtcp.sender_reports == 1 ? "report" : "reports");
  } else {
    std::fputs("rtcp: no report on the stream\n", out);
  }
  write_converter_line(out, report);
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
  // Only pcapng has frames without a time stamp: no other capture has the
  // member.
  if (counts.no_time_stamp > 0) {
    put_unsigned(json, "no_time_stamp", counts.no_time_stamp);
  }
  put_unsigned(json, "no_stream", report.unrecognised);
  if (report.candidates_dropped > 0) {
    put_unsigned(json, "candidates_dropped", report.candidates_dropped);
  }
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

void put_summary_fields(json_writer& json, const stream_report& report) {
  const stream_overview& stream = report.stream;
  put_stream_identity(json, stream);
  put_integer(json, "clock_rate", report.clock_rate);
  put_unsigned(json, "profile_lines", report.profile_lines);
  put_unsigned(json, "packets_received", report.received);
  put_unsigned(json, "packets_lost", report.profile_lines - report.received);
  put_unsigned(json, "duplicates", report.duplicates);
  put_unsigned(json, "reordered", report.reordered);
  // Only a stream with telephone events has the member.
  if (stream.events > 0) put_unsigned(json, "events", stream.events);
  put_skipped(json, report);
  put_unsigned(json, "frames_captured_short", report.counts.captured_short);
  put_rtcp_blocks_cut(json, report.counts);
  if (report.from_sent) {
    put_unsigned(json, "outside_sent_capture", report.outside_sent);
  }
  put_number(json, "skew_ppm", rounded(report.skew_ppm));
  put_number(json, "skew_drift_ms", rounded(report.drift_ms));
  put_bool(json, "deskewed", report.deskewed);
  put_string(json, "delay_reference", delay_reference(report));
  put_delays(json, report.delays);
  put_arrival_figures(json, stream.arrival);
  put_rtcp(json, stream.rtcp);
}

void write_json_summary(FILE* out, const stream_report& report) {
  json_writer json = start_json(out);
  open_object(json);
  put_summary_fields(json, report);
  close_object(json);
  std::fputc('\n', out);
}

// A stream of a run that takes every stream, as one JSON object: the
// summary's fields and the profile written, or the reason there is none.
void write_json_result(FILE* out, const stream_result& result,
                       const stream_overview& stream,
                       const std::string& error) {
  json_writer json = start_json(out);
  open_object(json);
  if (!failed(result.failure)) {
    put_summary_fields(json, result.report);
    put_string(json, "profile", result.report.profile_path);
  } else {
    put_stream_identity(json, stream);
    put_null(json, "profile");
    put_string(json, "error", error.c_str());
  }
  close_object(json);
  std::fputc('\n', out);
}

// A refused stream's block of the text summary.
void write_text_refusal(FILE* out, const stream_overview& stream,
                        const std::string& error) {
  // The same heading as in write_text_summary, so that finished and refused blocks look alike; the
  // two formats have to change together.
  std::fprintf(out,
               "stream %d: %s -> %s SSRC 0x%08" PRIx32 " payload type %d\n",
               stream.number, endpoint_text(stream.key.source).c_str(),
               endpoint_text(stream.key.destination).c_str(), stream.key.ssrc,
               stream.payload_type);
  std::fprintf(out, "no profile: %s\n", error.c_str());
}

}  // namespace

// With no streams the JSON form writes nothing, while the text form can still end with its line of
// short frames.
void write_stream_list(FILE* out, const std::vector<stream_overview>& streams,
                       const capture_counts& counts, bool json) {
  for (const stream_overview& stream : streams) {
    if (json) {
      write_stream_object(out, stream, counts);
    } else {
      write_stream_line(out, stream, true);
    }
  }
  if (!json) write_captured_short_line(out, counts);
}

// Text only, and without figures: the arrivals of all streams are measured for a list, not for a
// run that ends by asking for a choice.
void write_stream_choices(FILE* out,
                          const std::vector<stream_overview>& streams) {
  for (const stream_overview& stream : streams) {
    write_stream_line(out, stream, false);
  }
}

void write_summary(FILE* out, const stream_report& report, bool json) {
  if (json) {
    write_json_summary(out, report);
  } else {
    write_text_summary(out, report);
  }
}

void write_all_summaries(FILE* out, const extraction_outcome& outcome,
                         const std::vector<std::string>& errors, bool json) {
  for (size_t i = 0; i < outcome.results.size(); ++i) {
    const stream_result& result = outcome.results[i];
    const stream_overview& stream =
        outcome.streams[static_cast<size_t>(result.number - 1)];
    if (json) {
      write_json_result(out, result, stream, errors[i]);
      continue;
    }
    if (i > 0) std::fputc('\n', out);
    if (!failed(result.failure)) {
      write_text_summary(out, result.report);
    } else {
      write_text_refusal(out, stream, errors[i]);
    }
  }
}

}  // namespace profile2pattern
