// Opens and reads the captures, refuses what gives no profile with a
// message that says why, and writes the profile last of all.
#include "capture/capture_run.h"

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "capture/clock_rate.h"
#include "capture/profile_file.h"
#include "capture/sequence_order.h"
#include "capture/stream_table.h"
#include "platform/file_identity.h"

namespace profile2pattern {
namespace {

// Room for one message line built with a number or two in it.
constexpr size_t message_capacity = 256;

// The packets of a capture that its filters let through, sorted into
// streams.
struct collector {
  stream_table table;
  int32_t port;
  bool has_ssrc;
  uint32_t ssrc;
  uint64_t filtered;
};

void collect(void* context, const captured_rtp& packet) {
  auto& into = *static_cast<collector*>(context);
  const bool port_kept = into.port < 0 || packet.source->port == into.port ||
                         packet.destination->port == into.port;
  if (!port_kept || (into.has_ssrc && packet.header.ssrc != into.ssrc)) {
    ++into.filtered;
    return;
  }
  into.table.add(packet);
}

// A read capture's streams and frames.
struct capture_contents {
  std::vector<rtp_stream> streams;
  capture_counts counts;
  uint64_t unrecognised;
  uint64_t filtered;
};

std::string text_of(const char* format, ...)
    __attribute__((format(printf, 1, 2)));

std::string text_of(const char* format, ...) {
  char text[message_capacity];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return text;
}

// Sets the outcome's status and message for how reading path ended;
// false when nothing can be made of it.
bool take_capture_status(const char* path, const capture_outcome& read,
                         capture_run_outcome& outcome) {
  switch (read.status) {
    case capture_status::complete:
      return true;
    case capture_status::ends_inside_packet:
      outcome.warnings.push_back(std::string(path) +
                                 " ends inside a packet: read up to its last "
                                 "whole packet");
      return true;
    case capture_status::not_capture:
      outcome.status = run_status::read_failed;
      outcome.message = std::string(path) + " is no pcap or pcapng capture (" +
                        read.message + ")";
      return false;
    case capture_status::unsupported_link:
      outcome.status = run_status::refused;
      outcome.message = std::string(path) + " has " + read.message +
                        ", which rtp2profile does not read";
      return false;
    case capture_status::read_failed:
      break;
  }
  outcome.status = run_status::read_failed;
  outcome.message = "unable to read " + std::string(path);
  return false;
}

// Reads the open capture at path, keeping the packets the filters let
// through.  Takes file over.
bool read_streams(const char* path, FILE* file, int32_t port, bool has_ssrc,
                  uint32_t ssrc, keep_packets keep, capture_contents& contents,
                  capture_run_outcome& outcome) {
  collector into{stream_table(std::move(keep)), port, has_ssrc, ssrc, 0};
  const capture_outcome read = read_capture(file, {collect, &into});
  contents.counts = read.counts;
  contents.filtered = into.filtered;
  contents.streams = into.table.finish(contents.unrecognised);
  return take_capture_status(path, read, outcome);
}

stream_overview overview_of(const rtp_stream& stream, int number) {
  stream_overview overview{};
  overview.number = number;
  overview.key = stream.key;
  overview.payload_type = main_payload_type(stream);
  overview.received = stream.counts.received;
  overview.lost =
      static_cast<uint64_t>(stream.counts.span) - stream.counts.received;
  overview.duplicates = stream.counts.duplicates;
  overview.first_arrival_ns = stream.first_arrival_ns;
  overview.last_arrival_ns = stream.last_arrival_ns;
  overview.restart_of = stream.restart_of + 1;
  return overview;
}

std::vector<stream_overview> overviews_of(
    const std::vector<rtp_stream>& streams) {
  std::vector<stream_overview> overviews;
  for (size_t i = 0; i < streams.size(); ++i) {
    overviews.push_back(overview_of(streams[i], static_cast<int>(i + 1)));
  }
  return overviews;
}

// Whether the request's SSRC and port, where given, let it take a stream
// of key.
bool may_take_stream(const capture_request& request, const stream_key& key) {
  if (request.has_ssrc && key.ssrc != request.ssrc) return false;
  return request.port < 0 || key.source.port == request.port ||
         key.destination.port == request.port;
}

// The indexes of the streams the request may take: all, or those of its
// SSRC or port, or the one of its number.  Choosing among the streams, not
// among the packets, keeps every stream its number in the list.
std::vector<int> candidates_of(const capture_request& request,
                               const std::vector<rtp_stream>& streams) {
  std::vector<int> candidates;
  for (int i = 0; i < static_cast<int>(streams.size()); ++i) {
    if (request.stream_number != 0 && request.stream_number != i + 1) continue;
    if (may_take_stream(request, streams[i].key)) candidates.push_back(i);
  }
  return candidates;
}

std::string ssrc_text(uint32_t ssrc) { return text_of("0x%08" PRIx32, ssrc); }

// The index of the stream the request takes, or -1 with the refusal set.
int choose_stream(const capture_request& request,
                  const std::vector<rtp_stream>& streams,
                  capture_run_outcome& outcome) {
  const std::vector<int> candidates = candidates_of(request, streams);
  if (candidates.size() == 1) return candidates.front();
  outcome.status = run_status::refused;
  const char* path = request.capture_path;
  if (streams.empty()) {
    outcome.message = "no RTP stream in " + std::string(path);
  } else if (request.stream_number != 0) {
    outcome.message = text_of("no stream %d: %s has %zu", request.stream_number,
                              path, streams.size());
    outcome.list_streams = true;
  } else if (candidates.empty()) {
    outcome.message =
        request.has_ssrc
            ? "no stream of SSRC " + ssrc_text(request.ssrc)
            : text_of("no stream to or from port %" PRId32, request.port);
    outcome.message += " in " + std::string(path);
    outcome.list_streams = true;
  } else {
    outcome.message = text_of(
        "%s has %zu RTP streams%s: choose one with --ssrc, --stream or "
        "--port",
        path, candidates.size(),
        candidates.size() < streams.size() ? " of that choice" : "");
    outcome.list_streams = true;
  }
  return -1;
}

// The stream's clock rate, or 0 with the refusal set.
int32_t clock_rate_of(const capture_request& request, const rtp_stream& stream,
                      capture_run_outcome& outcome) {
  if (request.clock_rate > 0) return request.clock_rate;
  const int payload_type = main_payload_type(stream);
  const int32_t rate = static_clock_rate(payload_type);
  if (rate > 0) return rate;
  outcome.status = run_status::refused;
  const int32_t suggested = suggested_clock_rate(stream);
  if (suggested > 0) {
    outcome.message = text_of(
        "payload type %d has no fixed clock rate: the timestamps suggest "
        "%" PRId32 " Hz (give --clock-rate %" PRId32 ")",
        payload_type, suggested, suggested);
  } else {
    outcome.message = text_of(
        "payload type %d has no fixed clock rate: give it with --clock-rate",
        payload_type);
  }
  return 0;
}

// Reads the sent capture and takes the one stream of ssrc in it.
bool read_sent(const char* path, FILE* file, uint32_t ssrc,
               ordered_packets& sent, capture_run_outcome& outcome) {
  capture_contents contents;
  if (!read_streams(path, file, -1, true, ssrc, nullptr, contents, outcome)) {
    return false;
  }
  if (contents.streams.size() != 1) {
    outcome.status = run_status::refused;
    outcome.message =
        text_of("the sent capture %s holds %zu streams of SSRC %s", path,
                contents.streams.size(), ssrc_text(ssrc).c_str());
    return false;
  }
  sent = order_by_sequence(std::move(contents.streams.front().packets));
  return true;
}

// The refusal for a delay outcome that is not done.
std::string delay_refusal(const delay_outcome& delays, const char* sent_path) {
  switch (delays.status) {
    case delay_status::done:
      break;
    case delay_status::out_of_range:
      return text_of(
          "packet %u has a delay of %" PRId64 " ms, above %" PRId32
          ": a wrong clock rate, clock skew (--deskew) or a sender restart?",
          delays.bad_sequence, delays.bad_delay, max_profile_delay);
    case delay_status::negative:
      return text_of("packet %u arrived %" PRId64
                     " ms before it was sent: are the captures on one clock?",
                     delays.bad_sequence, -delays.bad_delay);
    case delay_status::missing_sent:
      return text_of("the sent capture %s lacks %" PRIu64
                     " packets that were received, the first of them "
                     "packet %u",
                     sent_path, delays.missing_sent, delays.bad_sequence);
    case delay_status::no_sent_match:
      return text_of("the sent capture %s holds none of the received packets",
                     sent_path);
    case delay_status::too_long:
      return text_of("the stream spans %" PRId64
                     " sequence numbers: more than the %" PRId64
                     " lines a profile is given",
                     delays.bad_delay, max_profile_lines);
  }
  return {};
}

// Notes a restart of the sender into or out of the chosen stream.
void warn_of_restarts(const std::vector<stream_overview>& streams, int chosen,
                      capture_run_outcome& outcome) {
  const stream_overview& taken = streams[chosen];
  if (taken.restart_of > 0) {
    outcome.warnings.push_back(
        text_of("stream %d restarts stream %d: its sequence numbers jumped",
                taken.number, taken.restart_of));
  }
  for (const stream_overview& other : streams) {
    if (other.restart_of == taken.number) {
      outcome.warnings.push_back(
          text_of("stream %d restarts stream %d: its sequence numbers jumped",
                  other.number, taken.number));
    }
  }
}

// The files a run reads, closed at the end of the run.
struct run_files {
  FILE* capture = nullptr;
  FILE* sent = nullptr;
  ~run_files() {
    if (capture != nullptr) std::fclose(capture);
    if (sent != nullptr) std::fclose(sent);
  }
};

// Captures are read through a buffer this large: libpcap reads each
// packet's header and data apart.
constexpr size_t capture_buffer_size = 1 << 20;

// Opens path for reading, or sets the failure.
FILE* open_capture(const char* path, capture_run_outcome& outcome) {
  FILE* file = nullptr;
  switch (open_input(path, file)) {
    case input_open_status::opened:
      std::setvbuf(file, nullptr, _IOFBF, capture_buffer_size);
      return file;
    case input_open_status::unrewindable:
      outcome.message = std::string(path) + " is a FIFO: give a capture file";
      break;
    case input_open_status::unopenable:
      outcome.message = "unable to open " + std::string(path);
      break;
  }
  outcome.status = run_status::open_failed;
  return nullptr;
}

// Opens the captures and checks that the profile names neither.
bool open_files(const capture_request& request, run_files& files,
                capture_run_outcome& outcome) {
  files.capture = open_capture(request.capture_path, outcome);
  if (files.capture == nullptr) return false;
  if (request.sent_path != nullptr) {
    files.sent = open_capture(request.sent_path, outcome);
    if (files.sent == nullptr) return false;
  }
  const char* profile = request.profile_path;
  if (profile == nullptr) return true;
  if (names_open_file(profile, files.capture) ||
      (files.sent != nullptr && names_open_file(profile, files.sent))) {
    outcome.status = run_status::open_failed;
    outcome.message =
        "output file " + std::string(profile) + " is a capture it reads";
    return false;
  }
  return true;
}

void fill_report(const rtp_stream& stream, const stream_overview& overview,
                 const ordered_packets& ordered, const delay_outcome& delays,
                 stream_report& report) {
  report.stream = overview;
  report.profile_lines = delays.profile.size();
  report.received = delays.received;
  report.duplicates = ordered.duplicates;
  report.reordered = ordered.reordered;
  report.strays = stream.strays;
  report.outside_sent = delays.outside_sent;
  report.delays = summarize_profile(delays.profile);
  report.skew_ppm = delays.skew_ppm;
  report.drift_ms = delays.drift_ms;
  report.span_s = delays.span_s;
}

// Takes the delays of the chosen stream, from the sent capture or not.
bool take_delays(const capture_request& request, run_files& files,
                 const ordered_packets& ordered, uint32_t ssrc,
                 int32_t clock_rate, delay_outcome& delays,
                 capture_run_outcome& outcome) {
  if (request.sent_path == nullptr) {
    delays = delays_from_fastest(
        ordered, {clock_rate, request.min_delay, request.deskew});
  } else {
    ordered_packets sent;
    FILE* file = files.sent;
    files.sent = nullptr;
    if (!read_sent(request.sent_path, file, ssrc, sent, outcome)) return false;
    delays = delays_from_sent(ordered, sent, clock_rate);
  }
  if (delays.status == delay_status::done) return true;
  outcome.status = run_status::refused;
  outcome.message = delay_refusal(delays, request.sent_path);
  return false;
}

bool write_profile(const char* path, const std::vector<int32_t>& profile,
                   capture_run_outcome& outcome) {
  std::string error;
  switch (write_profile_file(path, profile, error)) {
    case profile_file_status::written:
      return true;
    case profile_file_status::open_failed:
      outcome.status = run_status::open_failed;
      outcome.message = "unable to open " + std::string(path) + ": " + error;
      return false;
    case profile_file_status::write_failed:
      break;
  }
  outcome.status = run_status::write_failed;
  outcome.message = "unable to write " + std::string(path) + ": " + error;
  return false;
}

// Takes the chosen stream on from its clock rate to its written profile.
void profile_stream(const capture_request& request, run_files& files,
                    capture_contents& contents, int chosen,
                    capture_run_outcome& outcome) {
  rtp_stream& stream = contents.streams[chosen];
  const int32_t clock_rate = clock_rate_of(request, stream, outcome);
  if (clock_rate == 0) return;
  // The stream's packets are not needed in the order of the capture again.
  const ordered_packets ordered = order_by_sequence(std::move(stream.packets));
  delay_outcome delays;
  if (!take_delays(request, files, ordered, stream.key.ssrc, clock_rate, delays,
                   outcome)) {
    return;
  }
  if (request.profile_path != nullptr &&
      !write_profile(request.profile_path, delays.profile, outcome)) {
    return;
  }
  stream_report& report = outcome.report;
  fill_report(stream, outcome.streams[chosen], ordered, delays, report);
  report.clock_rate = clock_rate;
  report.counts = contents.counts;
  report.unrecognised = contents.unrecognised;
  for (const rtp_stream& other : contents.streams) {
    if (&other != &stream) report.other_streams += other.packet_count;
  }
  report.other_streams += contents.filtered;
  report.deskewed = request.deskew;
  report.from_sent = request.sent_path != nullptr;
}

}  // namespace

capture_run_outcome run_capture(const capture_request& request) {
  capture_run_outcome outcome;
  run_files files;
  if (!open_files(request, files, outcome)) return outcome;
  capture_contents contents;
  FILE* capture = files.capture;
  files.capture = nullptr;
  // Only the streams the request may take keep their packets.
  const auto may_take = [&request](const stream_key& key) {
    return may_take_stream(request, key);
  };
  if (!read_streams(request.capture_path, capture, -1, false, 0, may_take,
                    contents, outcome)) {
    return outcome;
  }
  outcome.streams = overviews_of(contents.streams);
  if (request.list) return outcome;
  const int chosen = choose_stream(request, contents.streams, outcome);
  if (chosen < 0) return outcome;
  warn_of_restarts(outcome.streams, chosen, outcome);
  profile_stream(request, files, contents, chosen, outcome);
  return outcome;
}

}  // namespace profile2pattern
