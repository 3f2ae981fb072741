// Reads the captures once each, keeping the packets of the streams it may
// take in a spill, refuses what gives no profile with the facts that say
// why, and writes the files it opened before reading, which go under their
// names only once the run is through.
#include "extraction/extraction.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include "delays/clock_rate.h"
#include "delays/stream_delays.h"
#include "extraction/capture_files.h"
#include "extraction/packet_table.h"
#include "extraction/profile_file.h"
#include "extraction/rate_choice.h"
#include "extraction/stream_choice.h"
#include "extraction/stream_walks.h"
#include "platform/background_release.h"
#include "platform/block_worker.h"
#include "platform/folder.h"
#include "platform/scratch_file.h"
#include "signalling/sdp_media.h"
#include "signalling/sip_message.h"
#include "streams/packet_spill.h"
#include "streams/rtcp_summary.h"
#include "streams/stream_table.h"

namespace profile2pattern {
namespace {

// The packets of a capture that its filters let through, sorted into
// streams, and the formats its SDP bodies described.
struct collector {
  stream_table table;
  int32_t port;
  bool has_ssrc;
  uint32_t ssrc;
  uint64_t filtered = 0;
  sdp_rates rates{};
  rtcp_summary rtcp{};  // of every RTCP packet, whatever the filters
  // Where the kept packets go, through the worker where there is one: the
  // spill, and the early lines if any.
  packet_spill* spill = nullptr;
  early_lines* early = nullptr;
  block_worker* worker = nullptr;
  const capture_request* request = nullptr;
  const captured_rtp* current = nullptr;  // the packet being added
  uint32_t tags_seen = 0;                 // every tag below was kept before
};

// The clock rate of a stream new in the table, from the packet being
// added: its first, but for a restart, whose first came just before.
int32_t guess_rate(const collector& into) {
  stream_overview overview;
  overview.key = {*into.current->source, *into.current->destination,
                  into.current->header.ssrc};
  overview.payload_type = into.current->header.payload_type;
  overview.first_arrival_ns = into.current->arrival_ns;
  choose_clock_rate(*into.request, into.rates, overview);
  return overview.clock_rate;
}

// A kept packet on its way to the worker: the spill's record, and the
// clock rate guessed for a stream new with it (0 for none, -1 when the
// stream is not new).
constexpr size_t kept_record_size = packet_spill::record_size + 4;
// The worker's blocks: 384 KiB each, a few so that neither thread waits on
// the other's every step.
constexpr size_t kept_block_records = 1 << 13;
constexpr size_t kept_blocks = 4;

void keep_on_worker(void* context, const unsigned char* records, size_t count) {
  const auto& into = *static_cast<const collector*>(context);
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* record = records + i * kept_record_size;
    int32_t rate = 0;
    std::memcpy(&rate, record + packet_spill::record_size, 4);
    into.spill->add_record(record);
    into.early->take(packet_spill::decode(record), rate);
  }
}

void keep_packet(void* context, const spilled_packet& packet) {
  auto& into = *static_cast<collector*>(context);
  int32_t rate = -1;
  if (packet.tag >= into.tags_seen) {
    into.tags_seen = packet.tag + 1;
    rate = into.early != nullptr ? guess_rate(into) : 0;
  }
  if (into.worker == nullptr) {
    into.spill->add(packet);
    return;
  }
  unsigned char* record = into.worker->next_record();
  packet_spill::encode(packet, record);
  std::memcpy(record + packet_spill::record_size, &rate, 4);
}

void collect_rtcp(void* context, const captured_rtcp& packet) {
  static_cast<collector*>(context)->rtcp.add(packet);
}

void collect(void* context, const captured_rtp& packet) {
  auto& into = *static_cast<collector*>(context);
  const bool port_kept = into.port < 0 || packet.source->port == into.port ||
                         packet.destination->port == into.port;
  if (!port_kept || (into.has_ssrc && packet.header.ssrc != into.ssrc)) {
    ++into.filtered;
    return;
  }
  into.current = &packet;
  into.table.add(packet);
}

// Takes the formats of the SDP body of a SIP message, if it is one; the
// filters do not apply, as signalling has ports of its own.
void take_signalling(void* context, const captured_datagram& datagram) {
  std::string_view body;
  if (find_sdp_body(datagram.payload, datagram.length, body) !=
      sip_result::sdp) {
    return;
  }
  static_cast<collector*>(context)->rates.add(read_sdp(body).formats,
                                              datagram.arrival_ns);
}

// A read capture's streams and frames.
struct capture_contents {
  std::vector<rtp_stream> streams;
  const rtcp_summary* rtcp = nullptr;  // the collector's
  capture_counts counts;
  uint64_t unrecognised = 0;
  uint64_t filtered = 0;
};

// Takes how reading path ended into the outcome; false when nothing can be
// made of the capture.
bool take_capture_status(const char* path, const capture_outcome& read,
                         extraction_outcome& outcome) {
  switch (read.status) {
    case capture_status::complete:
      return true;
    case capture_status::ends_inside_packet:
      outcome.warnings.push_back(
          {extraction_warning_kind::ends_inside_packet, path});
      return true;
    case capture_status::not_capture:
      outcome.status = extraction_status::not_a_capture;
      break;
    case capture_status::unsupported_link:
      outcome.status = extraction_status::unsupported_link;
      break;
    case capture_status::read_failed:
      outcome.status = extraction_status::capture_unreadable;
      break;
    case capture_status::interfaces_differ:
      outcome.status = extraction_status::mixed_link_types;
      outcome.facts.count = read.counts.frames + 1;
      break;
    case capture_status::damaged:
      outcome.status = extraction_status::capture_damaged;
      outcome.facts.count = read.counts.frames + 1;
      break;
  }
  outcome.facts.path = path;
  outcome.facts.detail = read.message;
  return false;
}

// Reads the open capture at path, keeping the packets the filters let
// through.
bool read_streams(const char* path, owned_file file, collector& into,
                  capture_contents& contents, extraction_outcome& outcome) {
  const capture_outcome read =
      read_capture(std::move(file), {collect, &into, collect_rtcp},
                   {take_signalling, &into});
  contents.counts = read.counts;
  contents.filtered = into.filtered;
  contents.streams = into.table.finish(contents.unrecognised);
  contents.rtcp = &into.rtcp;
  return take_capture_status(path, read, outcome);
}

// A spill of the run's packets, in a scratch file of folder, and the
// early lines, where taken.
struct run_spill {
  std::string folder;
  std::unique_ptr<packet_spill> spill;
  std::unique_ptr<early_lines> early;
  // Closing a spill frees its pages: done while the profile is committed.
  background_release released;
};

// Opens a spill in folder; false with the refusal in outcome.
bool open_spill(std::string folder, run_spill& into,
                extraction_outcome& outcome) {
  std::string reason;
  owned_file scratch = open_scratch_file(folder, reason);
  into.folder = std::move(folder);
  if (scratch == nullptr) {
    outcome.status = extraction_status::scratch_unopenable;
    outcome.facts.folder = into.folder;
    outcome.facts.detail = reason;
  } else {
    into.spill = std::make_unique<packet_spill>(std::move(scratch));
  }
  return into.spill != nullptr;
}

// Opens the early lines' spill beside the packets'; false with the
// refusal in outcome.
bool open_early_lines(run_spill& into, collector& from,
                      extraction_outcome& outcome) {
  std::string reason;
  owned_file scratch = open_scratch_file(into.folder, reason);
  if (scratch == nullptr) {
    outcome.status = extraction_status::scratch_unopenable;
    outcome.facts.folder = into.folder;
    outcome.facts.detail = reason;
    return false;
  }
  into.early =
      std::make_unique<early_lines>(std::move(scratch), from.request->deskew);
  from.early = into.early.get();
  return true;
}

// Notes that the spill in folder could not be written or read back.
bool spill_failed(const std::string& folder, const std::string& reason,
                  extraction_outcome& outcome) {
  outcome.status = extraction_status::scratch_unwritable;
  outcome.facts.folder = folder;
  outcome.facts.detail = reason;
  return false;
}

// The path of the first file the run writes as a new file (not in place),
// or null.
const char* first_new_file(const run_outputs& outputs) {
  for (const pending_output* output : {&outputs.profile, &outputs.packets}) {
    if (output->path != nullptr && !output->file.in_place()) {
      return output->path;
    }
  }
  return nullptr;
}

// Opens the run's spill in the folder of the first file it writes, which
// has room for what the run gives, or else in the system's.
bool open_run_spill(const capture_request& request, run_spill& into,
                    extraction_outcome& outcome) {
  const char* written =
      request.all ? request.profile_path : first_new_file(outcome.outputs);
  if (written != nullptr) {
    extraction_outcome tried;
    // The folder of --all's profiles is made by now.
    if (open_spill(request.all ? written : folder_of(written), into, tried)) {
      return true;
    }
  }
  return open_spill(temporary_folder(), into, outcome);
}

stream_overview overview_of(const rtp_stream& stream, int number,
                            const capture_request& request,
                            const sdp_rates& rates) {
  stream_overview overview;
  overview.number = number;
  overview.key = stream.key;
  overview.payload_type = main_payload_type(stream);
  overview.received = stream.counts.received;
  overview.lost =
      static_cast<uint64_t>(stream.counts.span) - stream.counts.received;
  overview.duplicates = stream.counts.duplicates;
  overview.first_arrival_ns = stream.first_arrival_ns;
  overview.last_arrival_ns = stream.last_arrival_ns;
  overview.restart_of = stream.restart_of;
  choose_clock_rate(request, rates, overview);
  return overview;
}

// Whether to is from's reverse direction: the same ends, swapped.
bool reverses(const stream_key& from, const stream_key& to) {
  return stream_key{from.destination, from.source, to.ssrc} == to;
}

// The number of the first stream in the reverse direction of key, or 0.
int reverse_of(const std::vector<rtp_stream>& streams, const stream_key& key) {
  for (size_t i = 0; i < streams.size(); ++i) {
    if (reverses(key, streams[i].key)) return static_cast<int>(i + 1);
  }
  return 0;
}

// The reports on ssrc, their jitter in ms at clock_rate where known.
rtcp_figures rtcp_figures_of(const rtcp_summary& summary, uint32_t ssrc,
                             int32_t clock_rate) {
  rtcp_figures figures;
  const rtcp_source_summary* source = summary.find(ssrc);
  if (source == nullptr) return figures;
  figures.reports = source->reports;
  figures.fraction_lost = source->fraction_lost / 256.0;
  figures.cumulative_lost = source->cumulative_lost;
  figures.has_jitter = clock_rate > 0;
  if (figures.has_jitter) {
    figures.jitter_ms_last = source->jitter_last * 1e3 / clock_rate;
    figures.jitter_ms_max = source->jitter_max * 1e3 / clock_rate;
  }
  figures.has_round_trip = source->has_round_trip;
  figures.round_trip_ms = source->round_trip_ns / 1e6;
  return figures;
}

// The streams as a list shows them, but for their arrival figures.
void take_overviews(const capture_request& request,
                    const capture_contents& contents, const sdp_rates& rates,
                    extraction_outcome& outcome) {
  const std::vector<rtp_stream>& streams = contents.streams;
  for (size_t i = 0; i < streams.size(); ++i) {
    outcome.streams.push_back(
        overview_of(streams[i], static_cast<int>(i + 1), request, rates));
    stream_overview& overview = outcome.streams.back();
    overview.reverse_stream = reverse_of(streams, streams[i].key);
    overview.rtcp = rtcp_figures_of(*contents.rtcp, streams[i].key.ssrc,
                                    overview.clock_rate);
  }
}

// Fills in the arrival figures of the streams of a list; false with the
// refusal in outcome when the spill cannot be read back.
bool measure_list(const capture_contents& contents, run_spill& spill,
                  extraction_outcome& outcome) {
  std::vector<int32_t> clock_rates;
  for (const stream_overview& overview : outcome.streams) {
    clock_rates.push_back(overview.clock_rate);
  }
  std::vector<arrival_figures> figures;
  std::string reason;
  if (!measure_arrivals(*spill.spill, contents.streams, clock_rates, figures,
                        reason)) {
    return spill_failed(spill.folder, reason, outcome);
  }
  for (size_t i = 0; i < figures.size(); ++i) {
    outcome.streams[i].arrival = figures[i];
  }
  return true;
}

// A list keeps the streams of the request's SSRC and port, each with its
// number.
void narrow_list(const capture_request& request,
                 std::vector<stream_overview>& streams) {
  std::vector<stream_overview> kept;
  for (stream_overview& stream : streams) {
    if (may_take_stream(request, stream.key)) kept.push_back(stream);
  }
  streams = std::move(kept);
}

// The stream's clock rate, as its overview chose it, or 0 with the refusal
// set.
int32_t clock_rate_of(const rtp_stream& stream, const stream_overview& overview,
                      extraction_outcome& outcome) {
  if (overview.clock_rate > 0) return overview.clock_rate;
  outcome.status = extraction_status::no_clock_rate;
  outcome.facts.payload_type = overview.payload_type;
  outcome.facts.clock_rate = suggested_clock_rate(stream);
  return 0;
}

// A capture at the sender, read once for every received stream.
struct sent_capture {
  run_spill spill;
  std::vector<rtp_stream> streams;
  bool is_received = false;  // the received capture itself, read again
};

// Reads the sent capture, its streams on the request's sent port where
// given; false with the refusal in outcome.
bool read_sent_capture(const capture_request& request, capture_files& files,
                       const std::string& folder, sent_capture& sent,
                       extraction_outcome& outcome) {
  if (!open_spill(folder, sent.spill, outcome)) return false;
  collector into{stream_table(spill_sink(*sent.spill.spill)), request.sent_port,
                 false, 0};
  capture_contents contents;
  std::string reason;
  if (!read_streams(request.sent_path, std::move(files.sent), into, contents,
                    outcome)) {
    return false;
  }
  if (!sent.spill.spill->finish_writing(reason)) {
    return spill_failed(sent.spill.folder, reason, outcome);
  }
  sent.streams = std::move(contents.streams);
  sent.is_received = files.sent_is_capture;
  return true;
}

// The one stream of the sent capture of the received one's SSRC: in the
// received capture itself, the other leg's.  Null with the refusal in
// outcome when there is none or several.
const rtp_stream* sent_stream_of(const capture_request& request,
                                 const sent_capture& sent,
                                 const stream_key& received,
                                 extraction_outcome& outcome) {
  std::vector<const rtp_stream*> candidates;
  for (const rtp_stream& stream : sent.streams) {
    if (stream.key.ssrc == received.ssrc &&
        !(sent.is_received && stream.key == received)) {
      candidates.push_back(&stream);
    }
  }
  if (candidates.size() == 1) return candidates.front();
  extraction_facts& facts = outcome.facts;
  outcome.status = extraction_status::sent_stream_count;
  facts.path = request.sent_path;
  facts.count = candidates.size();
  facts.ssrc = received.ssrc;
  facts.port = request.sent_port;
  for (const rtp_stream* stream : candidates) {
    facts.candidates.push_back(stream->key);
  }
  return nullptr;
}

void index_sent(void* context, const stream_packet& packet) {
  static_cast<sent_index*>(context)->add(packet);
}

// Indexes the sent streams by sequence number, in one walk of the sent
// capture's spill; false with the refusal in outcome.
bool index_sent_streams(const std::vector<const rtp_stream*>& streams,
                        sent_capture& sent,
                        std::vector<std::unique_ptr<sent_index>>& indexes,
                        extraction_outcome& outcome) {
  std::vector<const rtp_stream*> walked;
  std::vector<arrival_sink> sinks;
  for (const rtp_stream* stream : streams) {
    indexes.push_back(std::make_unique<sent_index>(stream->first_sequence,
                                                   stream->counts.span));
    if (stream->counts.span <= max_profile_lines) {
      walked.push_back(stream);
      sinks.push_back({index_sent, indexes.back().get()});
    }
  }
  std::string reason;
  if (walked.empty() ||
      walk_arrivals(*sent.spill.spill, walked, sinks, reason)) {
    return true;
  }
  return spill_failed(sent.spill.folder, reason, outcome);
}

// The status of a refusal for a delay outcome that is not done.
extraction_status refusal_of(delay_status status) {
  switch (status) {
    case delay_status::out_of_range:
      return extraction_status::delay_out_of_range;
    case delay_status::negative:
      return extraction_status::arrived_before_sent;
    case delay_status::missing_sent:
      return extraction_status::sent_lacks_packets;
    case delay_status::no_sent_match:
      return extraction_status::sent_holds_none;
    case delay_status::too_long:
      return extraction_status::stream_too_long;
    case delay_status::clock_rate_off:
      return extraction_status::clock_rate_off;
    case delay_status::send_time_out_of_range:
    case delay_status::done:
      break;
  }
  return extraction_status::send_time_out_of_range;
}

// Sets the refusal of a delay outcome that is not done.
void refuse_delays(const delay_outcome& delays, const capture_request& request,
                   int32_t clock_rate, extraction_outcome& outcome) {
  outcome.status = refusal_of(delays.status);
  extraction_facts& facts = outcome.facts;
  facts.path = request.sent_path;
  facts.sequence = delays.bad_sequence;
  facts.line = delays.bad_line;
  facts.clock_rate = clock_rate;
  facts.timestamp_rate = delays.timestamp_rate;
  facts.suggested_rate = usual_clock_rate_near(delays.timestamp_rate);
  facts.delay = delays.status == delay_status::negative ? -delays.bad_delay
                                                        : delays.bad_delay;
  facts.count = delays.status == delay_status::too_long
                    ? static_cast<uint64_t>(delays.bad_delay)
                    : delays.missing_sent;
}

// Notes a restart of the sender into or out of the chosen stream.
void warn_of_restarts(const std::vector<stream_overview>& streams, int chosen,
                      extraction_outcome& outcome) {
  const stream_overview& taken = streams[chosen];
  const auto warn = [&outcome](int stream, int restarted) {
    outcome.warnings.push_back(
        {extraction_warning_kind::stream_restarts, nullptr, stream, restarted});
  };
  if (taken.restart_of != no_restart) warn(taken.number, taken.restart_of + 1);
  for (const stream_overview& other : streams) {
    if (other.restart_of == chosen) warn(other.number, taken.number);
  }
}

// The report of a stream that gave its profile, written to profile_path.
void fill_report(const capture_request& request,
                 const capture_contents& contents,
                 const stream_overview& overview, const profile_walk& walk,
                 const char* profile_path, stream_report& report) {
  const rtp_stream& stream = *walk.stream;
  const delay_outcome& delays = walk.outcome;
  report.stream = overview;
  report.stream.arrival = walk.arrival;
  report.clock_rate = walk.options.clock_rate;
  report.profile_lines = delays.lines;
  report.received = delays.received;
  report.duplicates = stream.counts.duplicates;
  report.reordered = stream.counts.reordered;
  report.strays = stream.strays;
  report.outside_sent = delays.outside_sent;
  report.delays = delays.delays;
  report.skew_ppm = delays.skew_ppm;
  report.drift_ms = delays.drift_ms;
  report.span_s = delays.span_s;
  report.counts = contents.counts;
  report.unrecognised = contents.unrecognised;
  for (const rtp_stream& other : contents.streams) {
    if (&other != &stream) report.other_streams += other.packet_count;
  }
  report.other_streams += contents.filtered;
  report.deskewed = request.deskew;
  report.from_sent = request.sent_path != nullptr;
  report.profile_path = profile_path;
}

// Notes timestamps that advance a little off the clock rate, unless the
// skew is removed.
void warn_of_rate(const capture_request& request, const delay_outcome& delays,
                  int32_t clock_rate, extraction_outcome& outcome) {
  if (request.deskew || delays.span_s < rate_warning_span_s ||
      delays.timestamp_rate <= 0 ||
      std::fabs(delays.timestamp_rate / clock_rate - 1) <=
          rate_warning_deviation) {
    return;
  }
  extraction_warning warning{extraction_warning_kind::clock_rate_drifts};
  warning.clock_rate = clock_rate;
  warning.timestamp_rate = delays.timestamp_rate;
  outcome.warnings.push_back(warning);
}

// Takes how writing the file at path ended into outcome; false when it
// failed.
bool take_write_status(const char* path, profile_file_status status,
                       const std::string& error, extraction_outcome& outcome) {
  switch (status) {
    case profile_file_status::written:
      return true;
    case profile_file_status::open_failed:
      outcome.status = extraction_status::profile_unopenable;
      break;
    case profile_file_status::write_failed:
      outcome.status = extraction_status::profile_unwritable;
      break;
  }
  outcome.facts.path = path;
  outcome.facts.detail = error;
  return false;
}

bool take_replacement_status(const char* path,
                             const replacement_outcome& replaced,
                             extraction_outcome& outcome) {
  return take_write_status(path, file_status_of(replaced.status),
                           replaced.reason, outcome);
}

// The arrivals of a stream, in order, into its packet table's rows.
struct table_rows {
  packet_spill* spill;
  const rtp_stream* stream;
  bool walked = false;
  std::string reason;
};

bool write_table_rows(void* context, packet_row_sink rows) {
  auto& table = *static_cast<table_rows*>(context);
  table.walked = walk_arrivals(*table.spill, {table.stream},
                               {{rows.take, rows.context}}, table.reason);
  return table.walked;
}

bool write_packets(const capture_request& request, const profile_walk& walk,
                   run_spill& spill, extraction_outcome& outcome) {
  table_rows rows{spill.spill.get(), walk.stream, false, {}};
  const packet_table_source source{{write_table_rows, &rows},
                                   &walk.outcome,
                                   walk.options.clock_rate,
                                   request.min_delay,
                                   walk.stream->restart_of != no_restart};
  pending_replacement& file = outcome.outputs.packets.file;
  errno = 0;
  const bool written = write_packet_table(file.stream(), source);
  if (!written && !rows.walked && !rows.reason.empty()) {
    file.abandon();
    return spill_failed(spill.folder, rows.reason, outcome);
  }
  return take_replacement_status(request.packets_path, file.finish(written),
                                 outcome);
}

// The profile of a walk, written into its file.
struct profile_output {
  pending_replacement* file = nullptr;  // null: no profile is written
  replacement_outcome opened{replacement_status::replaced, ""};
  std::unique_ptr<profile_writer> writer;
};

// Writes the walk's profile into file, which opened as opened says; a
// failure is kept for later, as the delays' refusals come first.
void attach_profile(pending_replacement& file,
                    const replacement_outcome& opened, profile_output& output) {
  output.file = &file;
  output.opened = opened;
  if (opened.status == replacement_status::replaced) {
    output.writer = std::make_unique<profile_writer>(file.stream());
  }
}

// Ends the written profile of path; false with the refusal in outcome.
bool finish_profile(const char* path, profile_output& output,
                    extraction_outcome& outcome) {
  if (output.file == nullptr) return true;
  if (output.writer == nullptr) {
    return take_replacement_status(path, output.opened, outcome);
  }
  const bool written = output.writer->finish();
  errno = output.writer->error();
  return take_replacement_status(path, output.file->finish(written), outcome);
}

// Takes a walk from its line through its delays; false with the refusal in
// outcome.
bool walk_stream(const capture_request& request, run_spill& spill,
                 profile_walk& walk, profile_output& output,
                 extraction_outcome& outcome) {
  std::vector<profile_walk> walks(1);
  std::swap(walks[0], walk);
  std::string reason;
  if (spill.early != nullptr) spill.early->take_over(walks[0]);
  bool read = measure_lines(*spill.spill, walks, reason);
  if (read && walks[0].going) {
    if (request.profile_path != nullptr) {
      attach_profile(outcome.outputs.profile.file,
                     {replacement_status::replaced, ""}, output);
    }
    walks[0].out = output.writer.get();
    read = take_delays(*spill.spill, spill.early.get(), walks, reason);
  }
  std::swap(walks[0], walk);
  if (!read) return spill_failed(spill.folder, reason, outcome);
  if (!walk.going) {
    refuse_delays(walk.outcome, request, walk.options.clock_rate, outcome);
    return false;
  }
  warn_of_rate(request, walk.outcome, walk.options.clock_rate, outcome);
  return true;
}

// Takes the chosen stream on from its clock rate to its written profile.
void profile_stream(const capture_request& request, capture_files& files,
                    run_spill& spill, capture_contents& contents, int chosen,
                    extraction_outcome& outcome) {
  const rtp_stream& stream = contents.streams[chosen];
  const int32_t clock_rate =
      clock_rate_of(stream, outcome.streams[chosen], outcome);
  if (clock_rate == 0) return;
  profile_walk walk;
  walk.stream = &stream;
  walk.options = {clock_rate, request.min_delay, request.deskew,
                  request.packets_path != nullptr};
  sent_capture sent;
  std::vector<std::unique_ptr<sent_index>> indexes;
  if (request.sent_path != nullptr) {
    const rtp_stream* sent_stream = nullptr;
    if (!read_sent_capture(request, files, spill.folder, sent, outcome) ||
        (sent_stream = sent_stream_of(request, sent, stream.key, outcome)) ==
            nullptr ||
        !index_sent_streams({sent_stream}, sent, indexes, outcome)) {
      return;
    }
    walk.sent = indexes.front().get();
  }
  profile_output output;
  const bool walked = walk_stream(request, spill, walk, output, outcome);
  spill.released.release(std::move(spill.early));
  if (request.packets_path == nullptr) {
    spill.released.release(std::move(spill.spill));
  }
  outcome.streams[chosen].arrival = walk.arrival;
  if (!walked ||
      (request.packets_path != nullptr &&
       !write_packets(request, walk, spill, outcome)) ||
      !finish_profile(request.profile_path, output, outcome)) {
    return;
  }
  // A profile written in place has no name for the converter to read.
  fill_report(
      request, contents, outcome.streams[chosen], walk,
      outcome.outputs.profile.file.in_place() ? nullptr : request.profile_path,
      outcome.report);
}

// The most profiles written at once: each holds a file open, well within
// the 512 streams the C library of Windows opens by default.
constexpr size_t max_open_profiles = 256;

// One stream of a run that takes every stream, on its way.
struct all_stream {
  const rtp_stream* stream = nullptr;
  stream_result* result = nullptr;
  extraction_outcome found;  // its refusal and warnings
  profile_walk walk;
  const rtp_stream* sent = nullptr;
  pending_replacement file;
  profile_output output;
};

// Ends a stream's written profile and keeps it for the run's end, closed
// under a temporary name unless its batch is the last; a failure goes into
// the stream's refusal.
void keep_profile(const char* path, all_stream& taken, bool last,
                  extraction_outcome& outcome) {
  if (!finish_profile(path, taken.output, taken.found) ||
      (!last &&
       !take_replacement_status(path, taken.file.set_aside(), taken.found))) {
    return;
  }
  outcome.outputs.profiles.push_back({path, std::move(taken.file)});
}

// Puts a stream's refusal, or its report, into its result.
void settle(const capture_request& request, const capture_contents& contents,
            const stream_overview& overview, all_stream& taken,
            extraction_outcome& outcome) {
  stream_result& result = *taken.result;
  for (extraction_warning warning : taken.found.warnings) {
    if (warning.stream == 0) warning.stream = result.number;
    outcome.warnings.push_back(warning);
  }
  result.status = taken.found.status;
  result.facts = taken.found.facts;
  if (result.status != extraction_status::done) return;
  fill_report(request, contents, overview, taken.walk,
              result.profile_path->c_str(), result.report);
}

// Takes a batch of streams from their lines through their written
// profiles; false with the refusal in outcome when the spill fails.
bool profile_batch(const capture_request& request, run_spill& spill,
                   std::vector<all_stream*>& batch, bool last,
                   extraction_outcome& outcome) {
  std::vector<profile_walk> walks(batch.size());
  for (size_t i = 0; i < batch.size(); ++i) std::swap(walks[i], batch[i]->walk);
  std::string reason;
  for (profile_walk& walk : walks) {
    if (spill.early != nullptr) spill.early->take_over(walk);
  }
  bool read = measure_lines(*spill.spill, walks, reason);
  for (size_t i = 0; read && i < batch.size(); ++i) {
    if (!walks[i].going) continue;
    all_stream& taken = *batch[i];
    attach_profile(
        taken.file,
        taken.file.open(taken.result->profile_path->c_str(), leftovers::keep),
        taken.output);
    walks[i].out = taken.output.writer.get();
  }
  if (read) {
    read = take_delays(*spill.spill, spill.early.get(), walks, reason);
  }
  for (size_t i = 0; i < batch.size(); ++i) std::swap(walks[i], batch[i]->walk);
  if (!read) return spill_failed(spill.folder, reason, outcome);
  for (all_stream* taken : batch) {
    profile_walk& walk = taken->walk;
    if (!walk.going) {
      taken->file.abandon();
      refuse_delays(walk.outcome, request, walk.options.clock_rate,
                    taken->found);
      continue;
    }
    warn_of_rate(request, walk.outcome, walk.options.clock_rate, taken->found);
    keep_profile(taken->result->profile_path->c_str(), *taken, last, outcome);
  }
  return true;
}

// Readies each stream the request may take: its result, its clock rate and
// its sent stream; a stream refused here keeps walk.going false.
std::vector<std::unique_ptr<all_stream>> ready_streams(
    const capture_request& request, const capture_contents& contents,
    const sent_capture* sent, extraction_outcome& outcome) {
  std::vector<std::unique_ptr<all_stream>> taken;
  for (size_t i = 0; i < contents.streams.size(); ++i) {
    const rtp_stream& stream = contents.streams[i];
    if (!may_take_stream(request, stream.key)) continue;
    outcome.results.emplace_back();
    stream_result& result = outcome.results.back();
    result.number = static_cast<int>(i + 1);
    result.profile_path = std::make_unique<std::string>(
        name_in(request.profile_path,
                ("stream-" + std::to_string(result.number) + ".txt").c_str()));
    taken.push_back(std::make_unique<all_stream>());
    all_stream& ready = *taken.back();
    ready.stream = &stream;
    ready.result = &result;
    const int32_t clock_rate =
        clock_rate_of(stream, outcome.streams[i], ready.found);
    ready.walk.stream = &stream;
    ready.walk.options = {clock_rate, request.min_delay, request.deskew};
    ready.walk.going = clock_rate != 0;
    if (ready.walk.going && sent != nullptr) {
      ready.sent = sent_stream_of(request, *sent, stream.key, ready.found);
      ready.walk.going = ready.sent != nullptr;
    }
  }
  return taken;
}

// Gives each ready stream its sent stream's index; false with the refusal
// in outcome when the spill fails.
bool index_all_sent(std::vector<std::unique_ptr<all_stream>>& taken,
                    sent_capture& sent,
                    std::vector<std::unique_ptr<sent_index>>& indexes,
                    extraction_outcome& outcome) {
  std::vector<const rtp_stream*> streams;
  std::vector<all_stream*> owners;
  for (auto& ready : taken) {
    if (!ready->walk.going) continue;
    streams.push_back(ready->sent);
    owners.push_back(ready.get());
  }
  if (!index_sent_streams(streams, sent, indexes, outcome)) return false;
  for (size_t i = 0; i < owners.size(); ++i) {
    owners[i]->walk.sent = indexes[i].get();
  }
  return true;
}

// Writes the profile of every stream the request may take into the folder
// the request names, each refused stream's reason in its result.
void profile_all(const capture_request& request, capture_files& files,
                 run_spill& spill, capture_contents& contents,
                 extraction_outcome& outcome) {
  size_t count = 0;
  for (const rtp_stream& stream : contents.streams) {
    count += may_take_stream(request, stream.key) ? 1 : 0;
  }
  if (count == 0) {
    (void)choose_stream(request, contents.streams, outcome);
    return;
  }
  sent_capture sent;
  if (request.sent_path != nullptr &&
      !read_sent_capture(request, files, spill.folder, sent, outcome)) {
    return;
  }
  // The results are not moved while the streams point at them.
  outcome.results.reserve(count);
  std::vector<std::unique_ptr<all_stream>> taken =
      ready_streams(request, contents,
                    request.sent_path != nullptr ? &sent : nullptr, outcome);
  std::vector<std::unique_ptr<sent_index>> indexes;
  if (request.sent_path != nullptr &&
      !index_all_sent(taken, sent, indexes, outcome)) {
    return;
  }
  std::vector<all_stream*> going;
  for (auto& ready : taken) {
    if (ready->walk.going) going.push_back(ready.get());
  }
  for (size_t start = 0; start < going.size(); start += max_open_profiles) {
    const size_t end = std::min(going.size(), start + max_open_profiles);
    std::vector<all_stream*> batch(
        going.begin() + static_cast<ptrdiff_t>(start),
        going.begin() + static_cast<ptrdiff_t>(end));
    if (!profile_batch(request, spill, batch, end == going.size(), outcome)) {
      return;
    }
  }
  for (auto& ready : taken) {
    const auto index =
        static_cast<size_t>(ready->stream - &contents.streams[0]);
    settle(request, contents, outcome.streams[index], *ready, outcome);
  }
}

// Makes the folder of every profile, and checks that files can be made in
// it; false with the refusal in outcome.
bool make_profile_folder(const capture_request& request,
                         extraction_outcome& outcome) {
  std::string reason;
  bool made = false;
  if (!make_folder(request.profile_path, made, reason)) {
    outcome.status = extraction_status::folder_unmakable;
  } else {
    if (made) outcome.outputs.made_folder = request.profile_path;
    if (ready_output_folder(request.profile_path, reason)) return true;
    outcome.status = extraction_status::folder_unwritable;
  }
  outcome.facts.path = request.profile_path;
  outcome.facts.detail = reason;
  return false;
}

// Opens the file of path into output, standard output for "-"; false with
// the refusal in outcome.
bool open_output(const char* path, pending_output& output,
                 extraction_outcome& outcome) {
  if (path == nullptr) return true;
  output.path = path;
  if (std::strcmp(path, standard_output_name) == 0) {
    output.file.open_standard_output();
    return true;
  }
  return take_replacement_status(path, output.file.open(path), outcome);
}

// Opens the files of the run, before the capture is read, so that one that
// cannot be written is told at once; false with the refusal in outcome.
bool open_outputs(const capture_request& request, extraction_outcome& outcome) {
  if (request.all) return make_profile_folder(request, outcome);
  return open_output(request.profile_path, outcome.outputs.profile, outcome) &&
         open_output(request.packets_path, outcome.outputs.packets, outcome);
}

// Puts output under its name; false with the failure in outcome.
bool commit_output(pending_output& output, extraction_outcome& outcome) {
  return output.path == nullptr ||
         take_replacement_status(output.path, output.file.commit(), outcome);
}

bool may_take(const void* context, const stream_key& key) {
  return may_take_stream(*static_cast<const capture_request*>(context), key);
}

}  // namespace

extraction_outcome run_extraction(const capture_request& request) {
  extraction_outcome outcome;
  capture_files files;
  if (!open_capture_files(request, files, outcome) ||
      !open_outputs(request, outcome)) {
    return outcome;
  }
  run_spill spill;
  if (!open_run_spill(request, spill, outcome)) return outcome;
  // Only the streams the request may take spill their packets.
  collector into{stream_table({keep_packet, &into}, {may_take, &request}), -1,
                 false, 0};
  into.spill = spill.spill.get();
  into.request = &request;
  // Lines measured as the capture is read serve the delays from the
  // fastest packet or the lower line.
  if (!request.list && request.sent_path == nullptr &&
      !open_early_lines(spill, into, outcome)) {
    return outcome;
  }
  // The spill and the early lines take the kept packets on a thread of
  // their own, while this one decodes the next frames.
  std::unique_ptr<block_worker> worker;
  if (spill.early != nullptr) {
    worker = std::make_unique<block_worker>(block_work{keep_on_worker, &into},
                                            kept_record_size,
                                            kept_block_records, kept_blocks);
    into.worker = worker.get();
  }
  capture_contents contents;
  std::string reason;
  if (!read_streams(request.capture_path, std::move(files.capture), into,
                    contents, outcome)) {
    return outcome;
  }
  if (worker != nullptr) worker->finish();
  if (!spill.spill->finish_writing(reason) ||
      (spill.early != nullptr && !spill.early->finish(reason))) {
    spill_failed(spill.folder, reason, outcome);
    return outcome;
  }
  take_overviews(request, contents, into.rates, outcome);
  outcome.counts = contents.counts;
  if (request.list) {
    if (measure_list(contents, spill, outcome)) {
      narrow_list(request, outcome.streams);
    }
    return outcome;
  }
  if (request.all) {
    profile_all(request, files, spill, contents, outcome);
    return outcome;
  }
  const int chosen = choose_stream(request, contents.streams, outcome);
  if (chosen < 0) return outcome;
  warn_of_restarts(outcome.streams, chosen, outcome);
  profile_stream(request, files, spill, contents, chosen, outcome);
  return outcome;
}

bool settle_outputs(bool standard_output_written, extraction_outcome& outcome) {
  run_outputs& outputs = outcome.outputs;
  bool committed = true;
  if (outcome.status == extraction_status::done && standard_output_written) {
    committed = commit_output(outputs.packets, outcome) &&
                commit_output(outputs.profile, outcome);
    for (size_t i = 0; committed && i < outputs.profiles.size(); ++i) {
      committed = commit_output(outputs.profiles[i], outcome);
    }
  }
  outputs.packets.file.abandon();
  outputs.profile.file.abandon();
  outputs.profiles.clear();
  if (outputs.made_folder != nullptr) remove_empty_folder(outputs.made_folder);
  return committed;
}

}  // namespace profile2pattern
