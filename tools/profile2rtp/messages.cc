// Every word profile2rtp prints of a run is here: the libraries return
// statuses and facts.
#include "messages.h"

#include <cinttypes>
#include <cstring>

#include "capture/endpoint.h"
#include "cli/tool_output.h"
#include "command_line.h"
#include "json/json_writer.h"
#include "platform/exit_status.h"
#include "stats/delay_domain.h"
#include "text/number_text.h"
#include "text/shown_text.h"

namespace profile2pattern {
namespace {

std::string number(int64_t value) { return std::to_string(value); }

std::string counted(uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string path_of(const impairment_facts& facts) {
  return facts.path == nullptr ? "" : facts.path;
}

// ": " and the reason, or nothing when there is none.
std::string reason_of(const impairment_facts& facts) {
  if (!facts.detail.empty()) return ": " + facts.detail;
  if (facts.system_error != 0) {
    return std::string(": ") + std::strerror(facts.system_error);
  }
  return "";
}

std::string first_case(const noted_entry& entry, int64_t line) {
  return "the first, line " + number(line) + " " +
         shown_text(entry.text, entry.length) + ", was read as " +
         number(entry.value);
}

// The options that can tell a choice's candidates apart, as words: the
// same advice rtp2profile gives.
std::string splitting_options(const stream_choice_refusal& choice) {
  if (choice.port_splits) {
    return choice.ssrc_splits ? "--ssrc, --stream or --port"
                              : "--stream or --port";
  }
  return choice.ssrc_splits ? "--ssrc or --stream" : "--stream";
}

std::string choice_failure(const impairment_facts& facts) {
  const stream_choice_refusal& choice = facts.choice;
  const std::string path = path_of(facts);
  const size_t candidates = choice.candidates.size();
  switch (choice.kind) {
    case stream_choice_kind::no_stream:
      return "no RTP stream in " + path;
    case stream_choice_kind::no_stream_number:
      return "no stream " + number(choice.stream_number) + ": " + path +
             " has " + number(static_cast<int64_t>(choice.streams));
    case stream_choice_kind::no_stream_of_ssrc:
      return "no stream of SSRC " + ssrc_text(choice.ssrc) + " in " + path;
    case stream_choice_kind::no_stream_on_port:
      return "no stream to or from port " + number(choice.port) + " in " + path;
    case stream_choice_kind::stream_not_on_port:
      return "stream " + number(choice.stream_number) + " is not on port " +
             number(choice.port);
    case stream_choice_kind::ssrc_not_on_port:
      return (choice.ssrc_streams == 1
                  ? "the stream of SSRC " + ssrc_text(choice.ssrc) +
                        " is not on port "
                  : "the " + number(static_cast<int64_t>(choice.ssrc_streams)) +
                        " streams of SSRC " + ssrc_text(choice.ssrc) +
                        " are not on port ") +
             number(choice.port);
    case stream_choice_kind::several_streams:
      break;
  }
  return path + " has " + number(static_cast<int64_t>(candidates)) +
         " RTP streams" +
         (candidates < choice.streams ? " of that choice" : "") +
         ": choose one with " + splitting_options(choice);
}

// The words of a profile that could not be taken, the same in both modes.
std::string profile_lines_failure(const profile_lines& profile,
                                  const std::string& path) {
  switch (profile.status) {
    case profile_lines_status::read:
      break;
    case profile_lines_status::unopenable:
      return "unable to open " + path + ": " +
             std::strerror(profile.system_error);
    case profile_lines_status::unreadable:
      return "unable to read " + path;
    case profile_lines_status::empty:
      return "the profile " + path + " holds no line";
    case profile_lines_status::out_of_range:
      return "value in line " + number(profile.bad_line) + " of " + path +
             " (" + number(profile.bad_value) +
             ") out of range: a delay is -1 or 0 to " + number(max_delay) +
             " ms";
  }
  return {};
}

std::string profile_failure(const impairment_outcome& outcome) {
  const impairment_facts& facts = outcome.facts;
  const std::string path = path_of(facts);
  switch (outcome.status) {
    case impairment_status::profile_unopenable:
    case impairment_status::profile_unreadable:
    case impairment_status::profile_empty:
    case impairment_status::value_out_of_range:
      return profile_lines_failure(outcome.profile, path);
    case impairment_status::shift_out_of_range:
      return "shift out of range: the profile " + path + " holds " +
             counted(facts.count, "line", "lines");
    case impairment_status::profile_too_short:
      return "the profile " + path + " holds " +
             counted(facts.count, "line", "lines") + " after the shift, but " +
             (facts.stream_number == 0
                  ? std::string("the stream")
                  : "stream " + number(facts.stream_number)) +
             " spans " +
             counted(facts.needed, "sequence number", "sequence numbers") +
             ": give a longer profile, or --repeat to take it again";
    default:
      return {};
  }
}

std::string capture_failure(const impairment_outcome& outcome) {
  const impairment_facts& facts = outcome.facts;
  const std::string path = path_of(facts);
  switch (outcome.status) {
    case impairment_status::capture_unopenable:
      return "unable to open " + path + ": give a capture file";
    case impairment_status::not_a_capture:
      return path + " is no pcap or pcapng capture (" + facts.detail + ")";
    case impairment_status::capture_unreadable:
      return "unable to read " + path;
    case impairment_status::mixed_link_types:
    case impairment_status::capture_damaged:
      return "unable to read " + path + " at frame " +
             number(static_cast<int64_t>(facts.count)) + ": " + facts.detail;
    case impairment_status::unsupported_link:
      return path + " has " + facts.detail +
             ", which profile2rtp does not read";
    case impairment_status::capture_changed:
      return path + " changed while it was read";
    case impairment_status::stream_choice:
      return choice_failure(facts);
    case impairment_status::no_stream_profiles:
      return path + " holds no profile of the capture's " +
             counted(facts.count, "stream", "streams") + ": give stream-1.txt" +
             (facts.count > 1
                  ? " to stream-" + number(static_cast<int64_t>(facts.count)) +
                        ".txt"
                  : std::string()) +
             ", as rtp2profile --all writes them";
    default:
      return {};
  }
}

std::string output_failure(const impairment_outcome& outcome) {
  const impairment_facts& facts = outcome.facts;
  const std::string path = path_of(facts);
  switch (outcome.status) {
    case impairment_status::output_is_input:
      return "output file " + path + " is a file it reads";
    case impairment_status::output_unopenable:
      return "unable to open " + path + reason_of(facts);
    case impairment_status::output_unwritable:
      return "unable to write " + path + reason_of(facts);
    case impairment_status::scratch_unopenable:
      return "unable to make a temporary file in " + path + reason_of(facts);
    case impairment_status::scratch_unwritable:
      return "unable to keep the packets in a temporary file in " + path +
             reason_of(facts);
    default:
      return {};
  }
}

std::string stream_line(size_t index, const stream_entry& stream) {
  return "  stream " + number(static_cast<int64_t>(index + 1)) + ": " +
         endpoint_text(stream.key.source) + " -> " +
         endpoint_text(stream.key.destination) + " SSRC " +
         ssrc_text(stream.key.ssrc) + ", " +
         counted(stream.packets, "packet", "packets");
}

// The counts of a report, its packets to its delay range.
void put_counts(json_writer& json, const impairment_report& report) {
  put_unsigned(json, "packets", report.packets);
  put_unsigned(json, "delayed", report.delayed);
  put_unsigned(json, "dropped", report.dropped);
  put_unsigned(json, "reordered", report.reordered);
  put_unsigned(json, "profile_lines", report.profile_lines);
  if (report.has_delays) {
    put_integer(json, "min_delay_ms", report.min_delay);
    put_integer(json, "max_delay_ms", report.max_delay);
  } else {
    put_null(json, "min_delay_ms");
    put_null(json, "max_delay_ms");
  }
}

// The lines of a report's packets and its delay range.
void write_packet_counts(FILE* out, const impairment_report& report) {
  std::fprintf(out,
               "packets: %" PRIu64 " in, %" PRIu64 " delayed, %" PRIu64
               " dropped, %" PRIu64 " reordered\n",
               report.packets, report.delayed, report.dropped,
               report.reordered);
  if (report.has_delays) {
    std::fprintf(out, "delays applied: %d to %d ms\n", report.min_delay,
                 report.max_delay);
  } else {
    std::fputs("delays applied: none, every packet dropped\n", out);
  }
}

// The members that name a stream: its number, ends and SSRC.
void put_stream(json_writer& json, const impairment_report& report) {
  put_integer(json, "stream", report.stream_number);
  put_string(json, "source", endpoint_text(report.key.source).c_str());
  put_string(json, "destination",
             endpoint_text(report.key.destination).c_str());
  put_unsigned(json, "ssrc", report.key.ssrc);
}

void write_json_summary(FILE* out, const impairment_report& report) {
  json_writer json = start_json(out);
  open_object(json);
  put_stream(json, report);
  put_counts(json, report);
  put_unsigned(json, "frames", report.frames_out);
  put_unsigned(json, "most_held", report.most_held);
  put_string(json, "output", report.output_path);
  close_object(json);
  std::fputc('\n', out);
}

// The lines of a stream's summary, from its first to its profile lines.
void write_stream_lines(FILE* out, const impairment_report& report) {
  std::fprintf(out, "stream %d: %s -> %s SSRC %s\n", report.stream_number,
               endpoint_text(report.key.source).c_str(),
               endpoint_text(report.key.destination).c_str(),
               ssrc_text(report.key.ssrc).c_str());
  if (!report.impaired) {
    std::fprintf(out, "unimpaired: no %s, its %s kept their times\n",
                 report.profile_path.c_str(),
                 counted(report.packets, "packet", "packets").c_str());
    return;
  }
  write_packet_counts(out, report);
  std::fprintf(out, "profile lines: %" PRIu64 "\n", report.profile_lines);
}

// A block for each stream, then the totals of every stream.
void write_stream_blocks(FILE* out, const impairment_outcome& outcome) {
  uint64_t unimpaired = 0;
  for (const impairment_report& report : outcome.reports) {
    write_stream_lines(out, report);
    std::fputc('\n', out);
    unimpaired += !report.impaired;
  }
  std::fprintf(out, "total: %s",
               counted(outcome.reports.size(), "stream", "streams").c_str());
  if (unimpaired != 0) {
    std::fprintf(out, ", %" PRIu64 " of them unimpaired", unimpaired);
  }
  std::fputc('\n', out);
  write_packet_counts(out, outcome.report);
}

// The run's totals, and each stream's report in the array streams.
void write_json_totals(FILE* out, const impairment_outcome& outcome) {
  const impairment_report& totals = outcome.report;
  json_writer json = start_json(out);
  open_object(json);
  put_key(json, "streams");
  open_array(json);
  uint64_t unimpaired = 0;
  for (const impairment_report& report : outcome.reports) {
    open_object(json);
    put_stream(json, report);
    put_string(json, "profile", report.profile_path.c_str());
    put_bool(json, "impaired", report.impaired);
    put_counts(json, report);
    close_object(json);
    unimpaired += !report.impaired;
  }
  close_array(json);
  put_unsigned(json, "unimpaired", unimpaired);
  put_counts(json, totals);
  put_unsigned(json, "frames", totals.frames_out);
  put_unsigned(json, "most_held", totals.most_held);
  put_string(json, "output", totals.output_path);
  close_object(json);
  std::fputc('\n', out);
}

// The warnings of the converter's reader on the profile.
std::vector<std::string> profile_warnings(const profile_lines& profile) {
  std::vector<std::string> texts;
  const entry_notes& entries = profile.notes;
  if (entries.not_plain != 0) {
    texts.push_back(
        counted(entries.not_plain,
                "entry is not a plain whole number and was read as its",
                "entries are not plain whole numbers and were read as "
                "their") +
        " leading number or as 0; " +
        first_case(entries.first_not_plain, profile.not_plain_line));
  }
  if (entries.split_lines != 0) {
    texts.push_back(counted(entries.split_lines,
                            "line is longer than 61 characters and was",
                            "lines are longer than 61 characters and were") +
                    " split into several entries; " +
                    first_case(entries.first_split, profile.split_line));
  }
  return texts;
}

std::string lateness_text(int64_t lateness_ns) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f",
                static_cast<double>(lateness_ns) / 1e6);
  return text;
}

}  // namespace

std::string failure_text(const impairment_outcome& outcome) {
  std::string text = profile_failure(outcome);
  if (text.empty()) text = capture_failure(outcome);
  if (text.empty()) text = output_failure(outcome);
  return text;
}

std::vector<std::string> warning_texts(const impairment_outcome& outcome) {
  std::vector<std::string> texts = profile_warnings(outcome.profile);
  for (const impairment_report& report : outcome.reports) {
    for (const std::string& text : profile_warnings(report.profile)) {
      texts.push_back(report.profile_path + ": " + text);
    }
  }
  if (outcome.capture_ends_inside_packet) {
    texts.push_back(
        "the capture ends inside a packet: read up to its last whole one");
  }
  return texts;
}

int exit_status_of(impairment_status status) {
  switch (status) {
    case impairment_status::done:
      return exit_success;
    case impairment_status::profile_unopenable:
    case impairment_status::no_stream_profiles:
    case impairment_status::capture_unopenable:
    case impairment_status::output_is_input:
    case impairment_status::output_unopenable:
    case impairment_status::scratch_unopenable:
      return exit_open;
    case impairment_status::profile_unreadable:
    case impairment_status::shift_out_of_range:
    case impairment_status::not_a_capture:
    case impairment_status::capture_unreadable:
    case impairment_status::mixed_link_types:
    case impairment_status::capture_damaged:
    case impairment_status::capture_changed:
      return exit_read;
    case impairment_status::output_unwritable:
    case impairment_status::scratch_unwritable:
      return exit_write;
    case impairment_status::profile_empty:
    case impairment_status::value_out_of_range:
    case impairment_status::unsupported_link:
    case impairment_status::stream_choice:
    case impairment_status::profile_too_short:
      break;
  }
  return exit_failure;
}

void print_run_messages(FILE* out, const impairment_outcome& outcome) {
  for (const std::string& text : warning_texts(outcome)) {
    print_tool_warning(out, replay_tool_name, text);
  }
  if (outcome.status == impairment_status::done) return;
  print_tool_message(out, replay_tool_name, failure_text(outcome));
  // Where several streams are left, the candidates alone to choose from.
  const stream_choice_refusal& choice = outcome.facts.choice;
  if (outcome.status == impairment_status::stream_choice &&
      choice.kind == stream_choice_kind::several_streams) {
    for (const int index : choice.candidates) {
      const auto k = static_cast<size_t>(index);
      std::fprintf(out, "%s\n", stream_line(k, outcome.streams[k]).c_str());
    }
    return;
  }
  for (size_t k = 0; k < outcome.streams.size(); ++k) {
    std::fprintf(out, "%s\n", stream_line(k, outcome.streams[k]).c_str());
  }
}

void write_summary(FILE* out, const impairment_outcome& outcome, bool json) {
  const impairment_report& report = outcome.report;
  if (json) {
    if (outcome.reports.empty()) {
      write_json_summary(out, report);
    } else {
      write_json_totals(out, outcome);
    }
    return;
  }
  if (outcome.reports.empty()) {
    write_stream_lines(out, report);
  } else {
    write_stream_blocks(out, outcome);
  }
  std::fprintf(out, "written: %s, %" PRIu64 " frames\n", report.output_path,
               report.frames_out);
}

std::string relay_failure_text(const relay_outcome& outcome) {
  switch (outcome.status) {
    case relay_status::done:
      return {};
    case relay_status::not_available:
      return "the live relay is not available on Windows: capture to capture "
             "is";
    case relay_status::profile_failed:
      return profile_lines_failure(outcome.profile, outcome.path);
    case relay_status::bad_listen:
      return "bad address for --listen: " + outcome.path +
             " (give ADDR:PORT, the address as numbers, IPv6 in brackets)";
    case relay_status::bad_target:
      return "bad address for --to: " + outcome.path +
             " (give ADDR:PORT, the address as numbers, IPv6 in brackets)";
    case relay_status::no_rtcp_port:
      return "--rtcp relays the port after " + outcome.path +
             "'s, and 65535 has none";
    case relay_status::bind_failed:
      return "unable to bind " + outcome.path + ": " + outcome.detail;
  }
  return {};
}

int exit_status_of(const relay_outcome& outcome) {
  switch (outcome.status) {
    case relay_status::done:
      return exit_success;
    case relay_status::bad_listen:
    case relay_status::bad_target:
      return exit_usage;
    case relay_status::bind_failed:
      return exit_open;
    case relay_status::profile_failed:
      break;
    case relay_status::not_available:
    case relay_status::no_rtcp_port:
      return exit_failure;
  }
  // As in capture to capture: a profile that cannot be opened or read.
  switch (outcome.profile.status) {
    case profile_lines_status::unopenable:
      return exit_open;
    case profile_lines_status::unreadable:
      return exit_read;
    case profile_lines_status::read:
    case profile_lines_status::empty:
    case profile_lines_status::out_of_range:
      break;
  }
  return exit_failure;
}

void print_relay_messages(FILE* out, const relay_outcome& outcome) {
  for (const std::string& text : profile_warnings(outcome.profile)) {
    print_tool_warning(out, replay_tool_name, text);
  }
  if (outcome.status == relay_status::done) return;
  print_tool_message(out, replay_tool_name, relay_failure_text(outcome));
}

void write_relay_summary(FILE* out, const relay_report& report, bool json) {
  if (json) {
    json_writer writer = start_json(out);
    open_object(writer);
    if (report.stream_seen) {
      put_unsigned(writer, "ssrc", report.ssrc);
    } else {
      put_null(writer, "ssrc");
    }
    put_unsigned(writer, "received", report.received);
    put_unsigned(writer, "forwarded", report.forwarded);
    put_unsigned(writer, "dropped", report.dropped);
    put_unsigned(writer, "returned", report.returned);
    put_unsigned(writer, "held_most", report.held_most);
    put_unsigned(writer, "unsent", report.unsent);
    put_unsigned(writer, "profile_lines", report.profile_lines);
    put_unsigned(writer, "scheduling_misses", report.misses);
    put_number(writer, "max_lateness_ms",
               static_cast<double>(report.max_lateness_ns) / 1e6);
    close_object(writer);
    std::fputc('\n', out);
    return;
  }
  if (report.stream_seen) {
    std::fprintf(out, "stream: SSRC %s, %" PRIu64 " profile lines taken\n",
                 ssrc_text(report.ssrc).c_str(), report.profile_lines);
  } else {
    std::fputs("stream: none seen\n", out);
  }
  std::fprintf(out,
               "datagrams: %" PRIu64 " received, %" PRIu64
               " forwarded, %" PRIu64 " dropped, %" PRIu64 " returned, %" PRIu64
               " unsent\n",
               report.received, report.forwarded, report.dropped,
               report.returned, report.unsent);
  std::fprintf(out, "held at most: %" PRIu64 "\n", report.held_most);
  std::fprintf(out,
               "scheduling misses: %" PRIu64
               " (later than 1 ms), largest "
               "lateness %s ms\n",
               report.misses, lateness_text(report.max_lateness_ns).c_str());
}

}  // namespace profile2pattern
