// Every word rtp2profile prints of a run's failures and warnings is here:
// the libraries return typed failures, each with its own facts.
#include "messages.h"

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

// A path as the words name it: standard input by its name, not by "-".
std::string named_path(const char* path) {
  // file_failure and its siblings work out the path before they look at the status, and a failure
  // of a temporary file can carry a null path. Without this return strcmp would be handed a null
  // pointer.
  if (path == nullptr) return "";
  return std::strcmp(path, standard_input_name) == 0 ? "standard input" : path;
}

// A written file's path as the words name it: standard output by its name.
std::string output_name(const char* path) {
  return std::strcmp(path, standard_output_name) == 0 ? "standard output"
                                                      : path;
}

// ": " and the system's reason, or nothing when there is none.
std::string reason_of(const std::string& reason) {
  return reason.empty() ? reason : ": " + reason;
}

std::string failure_words(const no_failure&) { return {}; }

std::string failure_words(const file_failure& failure) {
  const char* path = failure.path.c_str();
  const std::string reason = reason_of(failure.reason);
  switch (failure.kind) {
    case file_failure_kind::capture_unopenable:
      return "unable to open " + named_path(path) + reason;
    case file_failure_kind::capture_is_fifo:
      return named_path(path) + " is a FIFO: give a capture file";
    case file_failure_kind::profile_is_capture:
      return "output file " + named_path(path) + " is a capture it reads";
    case file_failure_kind::profile_unopenable:
      return "unable to open " + output_name(path) + reason;
    case file_failure_kind::profile_unwritable:
      return "unable to write " + output_name(path) + reason;
    case file_failure_kind::folder_unmakable:
      return "unable to make the folder " + named_path(path) + reason;
    case file_failure_kind::folder_unwritable:
      return "unable to write into the folder " + named_path(path) + reason;
    case file_failure_kind::scratch_unopenable:
      return "unable to make a temporary file in " + failure.path + reason;
    case file_failure_kind::scratch_unwritable:
      break;
  }
  return "unable to keep the packets in a temporary file in " + failure.path +
         reason;
}

std::string failure_words(const capture_read_failure& failure) {
  const std::string path = named_path(failure.path);
  switch (failure.status) {
    case capture_status::not_capture:
      return path + " is no pcap or pcapng capture (" + failure.detail + ")";
    case capture_status::unsupported_link:
      return path + " has " + failure.detail +
             ", which rtp2profile does not read";
    case capture_status::read_failed:
      return "unable to read " + path;
    case capture_status::interfaces_differ:
    case capture_status::damaged:
    case capture_status::complete:
    case capture_status::ends_inside_packet:
      break;
  }
  // Where libpcap stopped inside the capture, and its words.
  const std::string stopped = "unable to read " + path + " at frame " +
                              std::to_string(failure.frame) + ": " +
                              failure.detail;
  if (failure.status != capture_status::interfaces_differ) return stopped;
  return stopped +
         " (libpcap reads one link type per capture: split it per "
         "interface, e.g. tshark -Y frame.interface_id==N -w, then "
         "editcap -F pcap -T TYPE)";
}

// The options that can tell a choice's candidates apart, as words.
std::string splitting_options(const stream_choice_refusal& refusal) {
  if (refusal.port_splits) {
    return refusal.ssrc_splits ? "--ssrc, --stream or --port"
                               : "--stream or --port";
  }
  return refusal.ssrc_splits ? "--ssrc or --stream" : "--stream";
}

std::string failure_words(const stream_choice_refusal& refusal) {
  const std::string path = named_path(refusal.path);
  const std::string ssrc = ssrc_text(refusal.ssrc);
  const std::string port = std::to_string(refusal.port);
  const std::string number = std::to_string(refusal.stream_number);
  switch (refusal.kind) {
    case stream_choice_kind::no_stream:
      return "no RTP stream in " + path;
    case stream_choice_kind::no_stream_number:
      return "no stream " + number + ": " + path + " has " +
             std::to_string(refusal.streams);
    case stream_choice_kind::no_stream_of_ssrc:
      return "no stream of SSRC " + ssrc + " in " + path;
    case stream_choice_kind::no_stream_on_port:
      return "no stream to or from port " + port + " in " + path;
    case stream_choice_kind::stream_not_on_port:
      return "stream " + number + " is not on port " + port;
    case stream_choice_kind::ssrc_not_on_port:
      return (refusal.ssrc_streams == 1
                  ? "the stream of SSRC " + ssrc + " is not on port "
                  : "the " + std::to_string(refusal.ssrc_streams) +
                        " streams of SSRC " + ssrc + " are not on port ") +
             port;
    case stream_choice_kind::several_streams:
      break;
  }
  const size_t count = refusal.candidates.size();
  return path + " has " + std::to_string(count) + " RTP streams" +
         (count < refusal.streams ? " of that choice" : "") +
         ": choose one with " + splitting_options(refusal);
}

// The sent capture's streams of the SSRC, none or several, with their
// ends to choose from.
std::string failure_words(const sent_stream_refusal& refusal) {
  const size_t count = refusal.candidates.size();
  const std::string port =
      refusal.port >= 0 ? " on port " + std::to_string(refusal.port) : "";
  std::string text = "the sent capture " + named_path(refusal.path) +
                     " holds " +
                     (count == 0 ? std::string("no stream")
                                 : std::to_string(count) + " streams") +
                     " of SSRC " + ssrc_text(refusal.ssrc) + port;
  if (count < 2) return text;
  text += ": choose one with --sent-port (";
  for (size_t i = 0; i < count; ++i) {
    text += (i == 0 ? "" : ", ") + endpoint_text(refusal.candidates[i].source) +
            " -> " + endpoint_text(refusal.candidates[i].destination);
  }
  return text + ")";
}

// The --clock-rate that gives rate: to the payload type alone where a plain
// rate would change other streams'.
std::string rate_option(const clock_rate_refusal& refusal,
                        const std::string& rate) {
  return "--clock-rate " +
         (refusal.rate_per_type ? std::to_string(refusal.payload_type) + "="
                                : "") +
         rate;
}

// A rate in Hz to a tenth, and how far off the clock rate it is.
std::string rate_text(double timestamp_rate, int32_t clock_rate) {
  // The deviation in percent: 8004 against 8000 gives (1.0005 - 1) * 100 = 0.05. The division is
  // one of doubles, so the small fraction survives. The clock rate must not be 0.
  const double off = (timestamp_rate / clock_rate - 1) * 100;
  // A deviation under 1 % gets three decimals, since skew is small: 0.05 is shown as "0.050 %
  // above", where one decimal would blur it. The sign is dropped by fabs and given by "below" or
  // "above".
  return std::string(fixed_text(timestamp_rate, 1).text) + " Hz, " +
         fixed_text(std::fabs(off), std::fabs(off) < 1 ? 3 : 1).text + " % " +
         (off < 0 ? "below" : "above") + " the clock rate of " +
         std::to_string(clock_rate) + " Hz";
}

std::string failure_words(const clock_rate_refusal& refusal) {
  const std::string suggested = std::to_string(refusal.suggested_rate);
  if (refusal.clock_rate > 0) {
    return "the timestamps advance at " +
           rate_text(refusal.timestamp_rate, refusal.clock_rate) +
           ", against the arrivals: they suggest " + suggested + " Hz (give " +
           rate_option(refusal, suggested) + ")";
  }
  const std::string start = "payload type " +
                            std::to_string(refusal.payload_type) +
                            " has no fixed clock rate: ";
  if (refusal.suggested_rate <= 0) {
    return start + "give it with " +
           (refusal.rate_per_type ? rate_option(refusal, "HZ")
                                  : "--clock-rate");
  }
  return start + "the timestamps suggest " + suggested + " Hz (give " +
         rate_option(refusal, suggested) + ")";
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

std::string failure_words(const delay_refusal& refusal) {
  const std::string sequence = std::to_string(refusal.sequence);
  const std::string packet = "the packet of sequence number " + sequence;
  const std::string sent = "the sent capture " + named_path(refusal.sent_path);
  switch (refusal.status) {
    case delay_status::out_of_range:
      return packet + " (line " + std::to_string(refusal.line) +
             " of the profile) has a delay of " +
             std::to_string(refusal.delay) + " ms, above " +
             std::to_string(max_delay) +
             ": a wrong clock rate, clock skew (--deskew) or a sender "
             "restart?" +
             events_hint(refusal.probable_events);
    case delay_status::negative:
      return packet + " arrived " + std::to_string(-refusal.delay) +
             " ms before it was sent: are the captures on one clock?";
    case delay_status::missing_sent:
      return sent + " lacks " +
             (refusal.missing == 1
                  ? packet + ", which was received"
                  : std::to_string(refusal.missing) +
                        " packets that were received, the first of sequence "
                        "number " +
                        sequence);
    case delay_status::no_sent_match:
      return sent + " holds none of the received packets";
    case delay_status::too_long:
      return "the stream spans " + std::to_string(refusal.span) +
             " sequence numbers: more than the " +
             std::to_string(max_profile_lines) + " lines a profile is given";
    case delay_status::send_time_out_of_range:
    case delay_status::done:
    case delay_status::clock_rate_off:
      break;
  }
  return "the timestamp of " + packet + " lies more than " +
         std::to_string(max_send_seconds) + " s from the first packet's at " +
         std::to_string(refusal.clock_rate) + " Hz: a wrong clock rate?";
}

// A failure's exit status: a file's, a capture's, or a refusal's.
int exit_status_for(const no_failure&) { return exit_success; }
int exit_status_for(const file_failure& failure) {
  return failure.kind == file_failure_kind::profile_unwritable ||
                 failure.kind == file_failure_kind::scratch_unwritable
             ? exit_write
             : exit_open;
}
int exit_status_for(const capture_read_failure& failure) {
  return failure.status == capture_status::unsupported_link ? exit_failure
                                                            : exit_read;
}
template <typename refusal>
int exit_status_for(const refusal&) {
  return exit_failure;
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

// The words of a failure, with what the capture held where it has no
// stream.
std::string refusal_text(const extraction_failure& failure,
                         const extraction_outcome& outcome) {
  std::string text = failure_text(failure);
  const auto* choice = std::get_if<stream_choice_refusal>(&failure);
  if (choice != nullptr && choice->kind == stream_choice_kind::no_stream) {
    text += read_text(outcome);
  }
  return text;
}

}  // namespace

std::string failure_text(const extraction_outcome& outcome) {
  return refusal_text(outcome.failure, outcome);
}

std::string failure_text(const extraction_failure& failure) {
  return std::visit([](const auto& payload) { return failure_words(payload); },
                    failure);
}

int exit_status_of(const extraction_failure& failure) {
  return std::visit(
      [](const auto& payload) { return exit_status_for(payload); }, failure);
}

// The words that name the stream of a run that takes every stream.
std::string stream_prefix(int stream) {
  // Stream 0 stands for a warning that belongs to no numbered stream, so real numbers have to
  // start at 1.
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

void print_run_messages(FILE* out, const extraction_outcome& outcome) {
  for (const extraction_warning& warning : outcome.warnings) {
    print_tool_warning(out, capture_tool_name, warning_text(warning));
  }
  if (failed(outcome.nothing_listed)) {
    print_tool_message(out, capture_tool_name,
                       refusal_text(outcome.nothing_listed, outcome));
  }
  if (!failed(outcome.failure)) return;
  print_tool_message(out, capture_tool_name, failure_text(outcome));
  // A choice of a stream gone wrong is best followed by the streams to
  // choose from: the candidates alone, where several are left.
  const auto* choice = std::get_if<stream_choice_refusal>(&outcome.failure);
  if (choice == nullptr || choice->kind == stream_choice_kind::no_stream) {
    return;
  }
  if (choice->kind != stream_choice_kind::several_streams) {
    write_stream_choices(out, outcome.streams);
    return;
  }
  std::vector<stream_overview> choices;
  for (const int index : choice->candidates) {
    choices.push_back(outcome.streams[static_cast<size_t>(index)]);
  }
  write_stream_choices(out, choices);
}

std::vector<std::string> result_texts(const extraction_outcome& outcome) {
  std::vector<std::string> texts;
  for (const stream_result& result : outcome.results) {
    texts.push_back(failure_text(result.failure));
  }
  return texts;
}

void print_result_messages(FILE* out, const extraction_outcome& outcome,
                           const std::vector<std::string>& texts) {
  for (size_t i = 0; i < texts.size(); ++i) {
    // An empty text marks a stream that gave its profile.
    if (texts[i].empty()) continue;
    // The name comes from the number stored in the result, not from the index.
    print_tool_message(out, capture_tool_name,
                       stream_prefix(outcome.results[i].number) + texts[i]);
  }
}

int exit_status_of_results(const extraction_outcome& outcome) {
  int status = exit_success;
  for (const stream_result& result : outcome.results) {
    const int own = exit_status_of(result.failure);
    // A file that could not be written says more than a stream refused.
    if (own != exit_success && (status == exit_success || own > status)) {
      status = own;
    }
  }
  return status;
}

}  // namespace profile2pattern
