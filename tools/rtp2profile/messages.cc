// Every word rtp2profile prints of a run's failures and warnings is here:
// the libraries return statuses and facts.
#include "messages.h"

#include <cinttypes>
#include <cmath>
#include <cstring>

#include "capture/endpoint.h"
#include "cli/tool_output.h"
#include "command_line.h"
#include "delays/stream_delays.h"
#include "extraction/capture_report.h"
#include "platform/exit_status.h"
#include "stats/delay_domain.h"
#include "text/number_text.h"

namespace profile2pattern {
namespace {

// Room for 0x and eight hexadecimal digits.
constexpr size_t ssrc_text_capacity = 11;

std::string ssrc_text(uint32_t ssrc) {
  char text[ssrc_text_capacity];
  std::snprintf(text, sizeof text, "0x%08" PRIx32, ssrc);
  return text;
}

// A path as the words name it: standard input by its name, not by "-".
std::string named_path(const char* path) {
  if (path == nullptr) return "";
  return std::strcmp(path, standard_input_name) == 0 ? "standard input" : path;
}

// A written file's path as the words name it: standard output by its name.
std::string output_name(const char* path) {
  return std::strcmp(path, standard_output_name) == 0 ? "standard output"
                                                      : path;
}

std::string path_of(const extraction_facts& facts) {
  return named_path(facts.path);
}

// ": " and the system's reason, or nothing when there is none.
std::string reason_of(const extraction_facts& facts) {
  if (!facts.detail.empty()) return ": " + facts.detail;
  if (facts.system_error != 0) {
    return std::string(": ") + std::strerror(facts.system_error);
  }
  return "";
}

// Where libpcap stopped inside a capture, and its words.
std::string mid_file_failure(const extraction_facts& facts) {
  return "unable to read " + path_of(facts) + " at frame " +
         std::to_string(facts.count) + ": " + facts.detail;
}

std::string file_failure(extraction_status status,
                         const extraction_facts& facts) {
  const std::string path = path_of(facts);
  switch (status) {
    case extraction_status::capture_unopenable:
      return "unable to open " + path + reason_of(facts);
    case extraction_status::profile_unopenable:
      return "unable to open " + output_name(facts.path) + reason_of(facts);
    case extraction_status::capture_is_fifo:
      return path + " is a FIFO: give a capture file";
    case extraction_status::profile_is_capture:
      return "output file " + path + " is a capture it reads";
    case extraction_status::not_a_capture:
      return path + " is no pcap or pcapng capture (" + facts.detail + ")";
    case extraction_status::capture_unreadable:
      return "unable to read " + path;
    case extraction_status::mixed_link_types:
      return mid_file_failure(facts) +
             " (libpcap reads one link type per capture: split it per "
             "interface, e.g. tshark -Y frame.interface_id==N -w, then "
             "editcap -F pcap -T TYPE)";
    case extraction_status::capture_damaged:
      return mid_file_failure(facts);
    case extraction_status::profile_unwritable:
      return "unable to write " + output_name(facts.path) + reason_of(facts);
    case extraction_status::unsupported_link:
      return path + " has " + facts.detail +
             ", which rtp2profile does not read";
    case extraction_status::folder_unmakable:
      return "unable to make the folder " + path + reason_of(facts);
    case extraction_status::folder_unwritable:
      return "unable to write into the folder " + path + reason_of(facts);
    case extraction_status::scratch_unopenable:
      return "unable to make a temporary file in " + facts.folder +
             reason_of(facts);
    case extraction_status::scratch_unwritable:
      return "unable to keep the packets in a temporary file in " +
             facts.folder + reason_of(facts);
    default:
      return {};
  }
}

// The options that can tell a choice's candidates apart, as words.
std::string splitting_options(const extraction_facts& facts) {
  if (facts.port_splits) {
    return facts.ssrc_splits ? "--ssrc, --stream or --port"
                             : "--stream or --port";
  }
  return facts.ssrc_splits ? "--ssrc or --stream" : "--stream";
}

std::string choice_failure(extraction_status status,
                           const extraction_facts& facts) {
  const std::string path = path_of(facts);
  switch (status) {
    case extraction_status::no_stream:
      return "no RTP stream in " + path;
    case extraction_status::no_stream_number:
      return "no stream " + std::to_string(facts.stream_number) + ": " + path +
             " has " + std::to_string(facts.count);
    case extraction_status::no_stream_of_ssrc:
      return "no stream of SSRC " + ssrc_text(facts.ssrc) + " in " + path;
    case extraction_status::no_stream_on_port:
      return "no stream to or from port " + std::to_string(facts.port) +
             " in " + path;
    case extraction_status::stream_not_on_port:
      return "stream " + std::to_string(facts.stream_number) +
             " is not on port " + std::to_string(facts.port);
    case extraction_status::ssrc_not_on_port:
      return (facts.count == 1
                  ? "the stream of SSRC " + ssrc_text(facts.ssrc) +
                        " is not on port "
                  : "the " + std::to_string(facts.count) + " streams of SSRC " +
                        ssrc_text(facts.ssrc) + " are not on port ") +
             std::to_string(facts.port);
    case extraction_status::several_streams:
      return path + " has " + std::to_string(facts.count) + " RTP streams" +
             (facts.narrowed ? " of that choice" : "") + ": choose one with " +
             splitting_options(facts);
    default:
      return {};
  }
}

// The --clock-rate that gives rate: to the payload type alone where a plain
// rate would change other streams'.
std::string rate_option(const extraction_facts& facts,
                        const std::string& rate) {
  return "--clock-rate " +
         (facts.rate_per_type ? std::to_string(facts.payload_type) + "=" : "") +
         rate;
}

std::string clock_rate_failure(const extraction_facts& facts) {
  const std::string start = "payload type " +
                            std::to_string(facts.payload_type) +
                            " has no fixed clock rate: ";
  if (facts.clock_rate <= 0) {
    return start + "give it with " +
           (facts.rate_per_type ? rate_option(facts, "HZ") : "--clock-rate");
  }
  const std::string rate = std::to_string(facts.clock_rate);
  return start + "the timestamps suggest " + rate + " Hz (give " +
         rate_option(facts, rate) + ")";
}

// A rate in Hz to a tenth, and how far off the clock rate it is.
std::string rate_text(double timestamp_rate, int32_t clock_rate) {
  const double off = (timestamp_rate / clock_rate - 1) * 100;
  return std::string(fixed_text(timestamp_rate, 1).text) + " Hz, " +
         fixed_text(std::fabs(off), std::fabs(off) < 1 ? 3 : 1).text + " % " +
         (off < 0 ? "below" : "above") + " the clock rate of " +
         std::to_string(clock_rate) + " Hz";
}

std::string clock_rate_off_failure(const extraction_facts& facts) {
  const std::string suggested = std::to_string(facts.suggested_rate);
  return "the timestamps advance at " +
         rate_text(facts.timestamp_rate, facts.clock_rate) +
         ", against the arrivals: they suggest " + suggested + " Hz (give " +
         rate_option(facts, suggested) + ")";
}

// The hint of the types that look like telephone events, where any do.
std::string events_hint(const payload_type_set& types) {
  std::string hint;
  for (int type = 0; type < payload_type_count; ++type) {
    if (!types.test(static_cast<size_t>(type))) continue;
    const std::string number = std::to_string(type);
    hint += " Payload type " + number +
            " looks like DTMF telephone events (RFC 4733): give --events " +
            number;
  }
  return hint;
}

std::string delay_failure(extraction_status status,
                          const extraction_facts& facts) {
  const std::string sequence = std::to_string(facts.sequence);
  const std::string packet = "the packet of sequence number " + sequence;
  const std::string path = path_of(facts);
  switch (status) {
    case extraction_status::delay_out_of_range:
      return packet + " (line " + std::to_string(facts.line) +
             " of the profile) has a delay of " + std::to_string(facts.delay) +
             " ms, above " + std::to_string(max_delay) +
             ": a wrong clock rate, clock skew (--deskew) or a sender "
             "restart?" +
             events_hint(facts.probable_events);
    case extraction_status::arrived_before_sent:
      return packet + " arrived " + std::to_string(facts.delay) +
             " ms before it was sent: are the captures on one clock?";
    case extraction_status::sent_lacks_packets:
      return "the sent capture " + path + " lacks " +
             (facts.count == 1
                  ? packet + ", which was received"
                  : std::to_string(facts.count) +
                        " packets that were received, the first of sequence "
                        "number " +
                        sequence);
    case extraction_status::sent_holds_none:
      return "the sent capture " + path + " holds none of the received packets";
    case extraction_status::stream_too_long:
      return "the stream spans " + std::to_string(facts.count) +
             " sequence numbers: more than the " +
             std::to_string(max_profile_lines) + " lines a profile is given";
    case extraction_status::send_time_out_of_range:
      return "the timestamp of " + packet + " lies more than " +
             std::to_string(max_send_seconds) +
             " s from the first packet's at " +
             std::to_string(facts.clock_rate) + " Hz: a wrong clock rate?";
    default:
      return {};
  }
}

// The sent capture's streams of the SSRC, none or several, with their
// ends to choose from.
std::string sent_count_failure(const extraction_facts& facts) {
  const std::string port =
      facts.port >= 0 ? " on port " + std::to_string(facts.port) : "";
  std::string text =
      "the sent capture " + path_of(facts) + " holds " +
      (facts.count == 0 ? std::string("no stream")
                        : std::to_string(facts.count) + " streams") +
      " of SSRC " + ssrc_text(facts.ssrc) + port;
  if (facts.count < 2) return text;
  text += ": choose one with --sent-port (";
  for (size_t i = 0; i < facts.candidates.size(); ++i) {
    text += (i == 0 ? "" : ", ") + endpoint_text(facts.candidates[i].source) +
            " -> " + endpoint_text(facts.candidates[i].destination);
  }
  return text + ")";
}

// "1 frame", "2 frames": count and its noun.
std::string count_text(uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A count of a part of what was read, and its name for one and for more.
struct read_part {
  uint64_t count;
  const char* one;
  const char* many;
};

// " (1 not IP, 2 RTCP)": the counts of parts that are not 0, or nothing.
std::string parts_text(const std::vector<read_part>& parts) {
  std::string text;
  for (const read_part& part : parts) {
    if (part.count == 0) continue;
    text += (text.empty() ? " (" : ", ") +
            count_text(part.count, part.one, part.many);
  }
  return text.empty() ? text : text + ")";
}

// What a capture of no stream held, from its frames to its RTP-like
// datagrams, after the words that say there is no stream.
std::string read_text(const extraction_outcome& outcome) {
  const capture_counts& counts = outcome.counts;
  const uint64_t datagrams = counts.rtp + counts.rtcp + counts.not_rtp;
  std::string text =
      ": read " + count_text(counts.frames, "frame", "frames") +
      parts_text({{counts.not_ip, "not IP", "not IP"},
                  {counts.not_udp, "not UDP", "not UDP"},
                  {counts.fragments, "IP fragment", "IP fragments"},
                  {counts.cut_short, "cut short", "cut short"},
                  {counts.malformed, "malformed", "malformed"},
                  {counts.no_time_stamp, "without a time stamp",
                   "without a time stamp"}}) +
      ", " + count_text(datagrams, "UDP datagram", "UDP datagrams") +
      parts_text({{counts.rtcp, "RTCP", "RTCP"},
                  {counts.not_rtp, "not RTP", "not RTP"}});
  if (counts.rtp == 0) return text + ", none of them RTP-like";
  text += ", " + std::to_string(counts.rtp) +
          " of them RTP-like but in no stream: a stream needs three "
          "packets in sequence";
  if (outcome.candidates_dropped > 0) {
    text += " (" + std::to_string(outcome.candidates_dropped) +
            " candidates dropped)";
  }
  return text;
}

// The words of a refusal, with what the capture held where it has no
// stream.
std::string refusal_text(extraction_status status,
                         const extraction_outcome& outcome) {
  std::string text = failure_text(status, outcome.facts);
  if (status == extraction_status::no_stream) text += read_text(outcome);
  return text;
}

}  // namespace

std::string failure_text(const extraction_outcome& outcome) {
  return refusal_text(outcome.status, outcome);
}

std::string failure_text(extraction_status status,
                         const extraction_facts& facts) {
  switch (status) {
    case extraction_status::done:
      return {};
    case extraction_status::no_clock_rate:
      return clock_rate_failure(facts);
    case extraction_status::clock_rate_off:
      return clock_rate_off_failure(facts);
    case extraction_status::sent_stream_count:
      return sent_count_failure(facts);
    default:
      break;
  }
  std::string text = file_failure(status, facts);
  if (text.empty()) text = choice_failure(status, facts);
  if (text.empty()) text = delay_failure(status, facts);
  return text;
}

// The words that name the stream of a run that takes every stream.
std::string stream_prefix(int stream) {
  return stream == 0 ? "" : "stream " + std::to_string(stream) + ": ";
}

namespace {

// Timestamps further off than any clock drifts: the words name no skew,
// and with --deskew say what it took out.
std::string wrong_rate_warning(const extraction_warning& warning) {
  const std::string suggested = std::to_string(warning.suggested_rate);
  const double skew_ppm =
      (warning.clock_rate / warning.timestamp_rate - 1) * 1e6;
  return stream_prefix(warning.stream) + "the timestamps advance at " +
         rate_text(warning.timestamp_rate, warning.clock_rate) +
         ", against the arrivals: a wrong clock rate, not clock skew, "
         "which stays within " +
         fixed_text(max_skew_deviation * 100, 1).text + " %" +
         (warning.deskewed ? std::string(" (--deskew took it out as a skew "
                                         "of ") +
                                 fixed_text(skew_ppm, 1).text + " ppm)"
                           : std::string()) +
         ": they suggest " + suggested + " Hz (give --clock-rate " + suggested +
         ")";
}

}  // namespace

std::string warning_text(const extraction_warning& warning) {
  switch (warning.kind) {
    case extraction_warning_kind::ends_inside_packet:
      return named_path(warning.path) +
             " ends inside a packet: read up to its last whole packet";
    case extraction_warning_kind::clock_rate_drifts:
      return stream_prefix(warning.stream) + "the timestamps advance at " +
             rate_text(warning.timestamp_rate, warning.clock_rate) +
             ", against the arrivals: clock skew (--deskew removes it), a "
             "queue filling up, or a wrong clock rate";
    case extraction_warning_kind::clock_rate_wrong:
      return wrong_rate_warning(warning);
    case extraction_warning_kind::no_time_stamps:
      return named_path(warning.path) + " has " +
             std::to_string(warning.count) +
             (warning.count == 1 ? " frame" : " frames") +
             " without a time stamp (pcapng Simple Packet Blocks): left out "
             "of every stream";
    case extraction_warning_kind::stream_restarts:
      break;
  }
  return "stream " + std::to_string(warning.stream) + " restarts stream " +
         std::to_string(warning.restarted) + ": its sequence numbers jumped";
}

bool lists_streams(extraction_status status) {
  return status == extraction_status::no_stream_number ||
         status == extraction_status::no_stream_of_ssrc ||
         status == extraction_status::stream_not_on_port ||
         status == extraction_status::ssrc_not_on_port ||
         status == extraction_status::no_stream_on_port ||
         status == extraction_status::several_streams;
}

int exit_status_of(extraction_status status) {
  switch (status) {
    case extraction_status::done:
      return exit_success;
    case extraction_status::capture_unopenable:
    case extraction_status::capture_is_fifo:
    case extraction_status::profile_is_capture:
    case extraction_status::profile_unopenable:
    case extraction_status::scratch_unopenable:
    case extraction_status::folder_unmakable:
    case extraction_status::folder_unwritable:
      return exit_open;
    case extraction_status::not_a_capture:
    case extraction_status::capture_unreadable:
    case extraction_status::mixed_link_types:
    case extraction_status::capture_damaged:
      return exit_read;
    case extraction_status::profile_unwritable:
    case extraction_status::scratch_unwritable:
      return exit_write;
    default:
      return exit_failure;
  }
}

void print_run_messages(FILE* out, const extraction_outcome& outcome) {
  for (const extraction_warning& warning : outcome.warnings) {
    print_tool_warning(out, capture_tool_name, warning_text(warning));
  }
  if (outcome.nothing_listed != extraction_status::done) {
    print_tool_message(out, capture_tool_name,
                       refusal_text(outcome.nothing_listed, outcome));
  }
  if (outcome.status == extraction_status::done) return;
  print_tool_message(out, capture_tool_name, failure_text(outcome));
  if (outcome.status == extraction_status::several_streams) {
    // The candidates alone: the others are not to choose from.
    std::vector<stream_overview> choices;
    for (const int index : outcome.facts.choices) {
      choices.push_back(outcome.streams[static_cast<size_t>(index)]);
    }
    write_stream_choices(out, choices);
  } else if (lists_streams(outcome.status)) {
    write_stream_choices(out, outcome.streams);
  }
}

std::vector<std::string> result_texts(const extraction_outcome& outcome) {
  std::vector<std::string> texts;
  for (const stream_result& result : outcome.results) {
    texts.push_back(failure_text(result.status, result.facts));
  }
  return texts;
}

void print_result_messages(FILE* out, const extraction_outcome& outcome,
                           const std::vector<std::string>& texts) {
  for (size_t i = 0; i < texts.size(); ++i) {
    if (texts[i].empty()) continue;
    print_tool_message(out, capture_tool_name,
                       stream_prefix(outcome.results[i].number) + texts[i]);
  }
}

int exit_status_of_results(const extraction_outcome& outcome) {
  int status = exit_success;
  for (const stream_result& result : outcome.results) {
    const int own = exit_status_of(result.status);
    // A file that could not be written says more than a stream refused.
    if (own != exit_success && (status == exit_success || own > status)) {
      status = own;
    }
  }
  return status;
}

}  // namespace profile2pattern
