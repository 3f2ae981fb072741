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
#include "extraction/stream_ends.h"
#include "extraction/stream_walks.h"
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

  // Sorts an RTP packet the filters let through into its stream.
  void add_rtp(const captured_rtp& packet) {
    const bool port_kept = port < 0 || packet.source->port == port ||
                           packet.destination->port == port;
    if (!port_kept || (has_ssrc && packet.header.ssrc != ssrc)) {
      ++filtered;
      return;
    }
    table.add(packet);
  }

  // Reads the formats of the SDP body of a SIP message, if it is one; the
  // filters do not apply, as signalling has ports of its own.
  void add_signalling(const captured_datagram& datagram) {
    std::string_view body;
    if (find_sdp_body(datagram.payload, datagram.length, body) ==
        sip_result::sdp) {
      rates.add(read_sdp(body).formats, datagram.arrival_ns);
    }
  }
};

// Whether the request may take a stream of a key.
struct request_filter {
  const capture_request& request;
  bool operator()(const stream_key& key) const {
    return may_take_stream(request, key);
  }
};

// Puts each kept packet into the spill and the early lines, if any, a
// stream measured from its first packet on at the clock rate that packet
// suggests.
struct packet_keeper {
  const capture_request& request;
  const sdp_rates* rates = nullptr;
  packet_spill* spill = nullptr;
  line_meters* early = nullptr;
  uint32_t tags_seen = 0;  // every tag below was kept before

  void operator()(const spilled_packet& packet, const rtp_stream& stream) {
    spill->add(packet);
    if (early == nullptr) return;
    if (packet.tag >= tags_seen) {
      tags_seen = packet.tag + 1;
      const int32_t rate = guess_rate(stream);
      if (rate > 0 && packet.tag < line_meters::max_early_streams) {
        payload_type_set events = choose_event_types(
            request, *rates, stream.key, stream.first_arrival_ns);
        events.reset(static_cast<size_t>(main_payload_type(stream)));
        early->start(packet.tag, rate, line_meters::early_depth - 1, nullptr,
                     events);
      }
    }
    early->add(packet);
  }
  int32_t guess_rate(const rtp_stream& stream) const {
    stream_overview overview;
    overview.key = stream.key;
    overview.payload_type = main_payload_type(stream);
    overview.first_arrival_ns = stream.first_arrival_ns;
    choose_clock_rate(request, *rates, overview);
    return overview.clock_rate;
  }
};

// A read capture's streams and frames.
struct capture_contents {
  std::vector<rtp_stream> streams;
  const rtcp_summary* rtcp = nullptr;  // the collector's
  capture_counts counts;
  uint64_t unrecognised = 0;
  uint64_t candidates_dropped = 0;
  uint64_t stream_packets = 0;  // of every stream
  uint64_t filtered = 0;
};

// Notes how reading path ended in outcome; false when nothing can be made
// of the capture.
bool check_capture_read(const char* path, const capture_outcome& read,
                        extraction_outcome& outcome) {
  if (read.counts.no_time_stamp > 0) {
    extraction_warning warning{extraction_warning_kind::no_time_stamps, path};
    warning.count = read.counts.no_time_stamp;
    outcome.warnings.push_back(warning);
  }
  if (read.status == capture_status::ends_inside_packet) {
    outcome.warnings.push_back(
        {extraction_warning_kind::ends_inside_packet, path});
  }
  if (read.status == capture_status::complete ||
      read.status == capture_status::ends_inside_packet) {
    return true;
  }
  outcome.failure = capture_read_failure{read.status, path, read.message,
                                         read.counts.frames + 1};
  return false;
}

// Reads the open capture at path, keeping the packets the filters let
// through.
bool read_streams(const char* path, owned_file file, collector& into,
                  capture_contents& contents, extraction_outcome& outcome) {
  const auto rtp = [&into](const captured_rtp& packet) {
    into.add_rtp(packet);
  };
  const auto rtcp = [&into](const captured_rtcp& packet) {
    into.rtcp.add(packet);
  };
  const auto others = [&into](const captured_datagram& datagram) {
    into.add_signalling(datagram);
  };
  const capture_outcome read =
      read_capture(std::move(file), {rtp, rtcp, others});
  contents.counts = read.counts;
  contents.filtered = into.filtered;
  contents.streams = into.table.finish(contents.unrecognised);
  contents.candidates_dropped = into.table.candidates_dropped();
  for (const rtp_stream& stream : contents.streams) {
    contents.stream_packets += stream.packet_count;
  }
  contents.rtcp = &into.rtcp;
  return check_capture_read(path, read, outcome);
}

// A spill of a capture's packets, in a scratch file of folder.
struct run_spill {
  std::string folder;
  std::unique_ptr<packet_spill> spill;
};

// Opens a scratch file in folder; null, with the refusal in outcome, when
// none can be made.
owned_file open_scratch(const std::string& folder,
                        extraction_outcome& outcome) {
  std::string reason;
  owned_file scratch = open_scratch_file(folder, reason);
  if (scratch == nullptr) {
    outcome.failure =
        file_failure{file_failure_kind::scratch_unopenable, folder, reason};
  }
  return scratch;
}

// Opens a spill in folder; false with the refusal in outcome.
bool open_spill(std::string folder, run_spill& into,
                extraction_outcome& outcome) {
  owned_file scratch = open_scratch(folder, outcome);
  into.folder = std::move(folder);
  if (scratch != nullptr) {
    into.spill = std::make_unique<packet_spill>(std::move(scratch));
  }
  return into.spill != nullptr;
}

// Notes that the spill in folder could not be written or read back.
bool spill_failed(const std::string& folder, const std::string& reason,
                  extraction_outcome& outcome) {
  outcome.failure =
      file_failure{file_failure_kind::scratch_unwritable, folder, reason};
  return false;
}

stream_overview overview_of(const rtp_stream& stream, int number,
                            const capture_request& request,
                            const sdp_rates& rates) {
  stream_overview overview;
  overview.number = number;
  overview.key = stream.key;
  overview.event_types =
      choose_event_types(request, rates, stream.key, stream.first_arrival_ns);
  overview.payload_type =
      main_payload_type(stream, overview.event_types | stream.event_like);
  overview.event_types.reset(static_cast<size_t>(overview.payload_type));
  overview.probable_events = stream.event_like & ~overview.event_types;
  overview.probable_events.reset(static_cast<size_t>(overview.payload_type));
  overview.received = stream.counts.received;
  overview.lost =
      static_cast<uint64_t>(stream.counts.span) - stream.counts.received;
  overview.duplicates = stream.counts.duplicates;
  overview.first_arrival_ns = stream.first_arrival_ns;
  overview.last_arrival_ns = stream.last_arrival_ns;
  overview.restart_of = stream.restart_of;
  choose_clock_rate(request, rates, overview);
  for (int type = 0; type < payload_type_count; ++type) {
    if (overview.event_types.test(static_cast<size_t>(type))) {
      overview.events += stream.payload_type_packets[type];
    }
  }
  return overview;
}

// The reports on ssrc, their jitter in ms at clock_rate where known.
rtcp_figures rtcp_figures_of(const rtcp_summary& summary, uint32_t ssrc,
                             int32_t clock_rate) {
  rtcp_figures figures;
  const rtcp_source_summary* source = summary.find(ssrc);
  if (source == nullptr) return figures;
  figures.reports = source->reports;
  figures.sender_reports = source->sender_reports;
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
void list_streams(const capture_request& request,
                  const capture_contents& contents, const sdp_rates& rates,
                  extraction_outcome& outcome) {
  const std::vector<rtp_stream>& streams = contents.streams;
  const stream_ends ends(streams);
  for (size_t i = 0; i < streams.size(); ++i) {
    outcome.streams.push_back(
        overview_of(streams[i], static_cast<int>(i + 1), request, rates));
    stream_overview& overview = outcome.streams.back();
    overview.reverse_stream = ends.reverse_of(streams[i]);
    overview.rtcp = rtcp_figures_of(*contents.rtcp, streams[i].key.ssrc,
                                    overview.clock_rate);
  }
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

// A capture at the sender, read once for every received stream.
struct sent_capture {
  run_spill spill;
  std::vector<rtp_stream> streams;
  bool is_received = false;  // the received capture itself, read again
};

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
  sent_stream_refusal refusal{
      request.sent_path, received.ssrc, request.sent_port, {}};
  for (const rtp_stream* stream : candidates) {
    refusal.candidates.push_back(stream->key);
  }
  outcome.failure = std::move(refusal);
  return nullptr;
}

// The refusal of a stream whose delay outcome is neither done nor
// clock_rate_off.
delay_refusal delay_refusal_of(const delay_outcome& delays,
                               const capture_request& request,
                               int32_t clock_rate,
                               const payload_type_set& probable_events) {
  const bool too_long = delays.status == delay_status::too_long;
  return delay_refusal{delays.status,
                       request.sent_path,
                       delays.bad_sequence,
                       delays.bad_line,
                       too_long ? 0 : delays.bad_delay,
                       delays.missing_sent,
                       too_long ? static_cast<uint64_t>(delays.bad_delay) : 0,
                       clock_rate,
                       probable_events};
}

// Whether a plain --clock-rate of rate, in place of any given, would change
// the rate a stream other than the one at index has without it.
bool plain_rate_changes_others(const capture_request& request,
                               const sdp_rates& rates,
                               const std::vector<stream_overview>& streams,
                               size_t index, int32_t rate) {
  capture_request without = request;
  without.clock_rate = 0;
  for (size_t i = 0; i < streams.size(); ++i) {
    stream_overview other = streams[i];
    if (i == index || request.payload_clock_rates[other.payload_type] > 0) {
      continue;
    }
    other.clock_rate = 0;
    choose_clock_rate(without, rates, other);
    if (other.clock_rate > 0 && other.clock_rate != rate) return true;
  }
  return false;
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

// How the rate the timestamps advance at stands against the clock rate.
enum class rate_verdict { fits, drifts, wrong };

// Judges the timestamps' rate by the stream's own evidence: an error
// within its mean jitter and a tick over its span, or within
// rate_warning_deviation as the warning prints it (to 0.001 %), fits.
rate_verdict judge_rate(const delay_outcome& delays,
                        const arrival_figures& arrival, int32_t clock_rate) {
  if (delays.timestamp_rate <= 0 || delays.span_s <= 0) {
    return rate_verdict::fits;
  }
  const double off = std::fabs(delays.timestamp_rate / clock_rate - 1);
  const double jitter_s = arrival.has_jitter ? arrival.jitter_ms.mean / 1e3 : 0;
  const double uncertainty = (jitter_s + 1.0 / clock_rate) / delays.span_s;
  if (off <= uncertainty ||
      std::round(off * 1e5) / 1e5 <= rate_warning_deviation) {
    return rate_verdict::fits;
  }
  return off > max_skew_deviation ? rate_verdict::wrong : rate_verdict::drifts;
}

// The rate timestamps that advance at rate suggest: the usual one nearest,
// or where it is no closer than any skew, the rate itself to a Hz.
int32_t suggested_rate_of(double rate) {
  const int32_t usual = usual_clock_rate_near(rate);
  if (std::fabs(rate / usual - 1) <= max_skew_deviation) return usual;
  return static_cast<int32_t>(std::lround(rate));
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
  report.candidates_dropped = contents.candidates_dropped;
  report.other_streams =
      contents.stream_packets - stream.packet_count + contents.filtered;
  report.deskewed = request.deskew;
  report.from_sent = request.sent_path != nullptr;
  report.clock_rate_wrong =
      !report.from_sent &&
      judge_rate(delays, walk.arrival, walk.options.clock_rate) ==
          rate_verdict::wrong;
  report.profile_path = profile_path;
}

// Notes timestamps that advance off the clock rate by more than the
// stream's own uncertainty: a wrong clock rate whether --deskew took it
// out or not, a drift only where it did not.
void warn_of_rate(const capture_request& request, const profile_walk& walk,
                  extraction_outcome& outcome) {
  const int32_t clock_rate = walk.options.clock_rate;
  const rate_verdict verdict =
      judge_rate(walk.outcome, walk.arrival, clock_rate);
  if (verdict == rate_verdict::fits ||
      (verdict == rate_verdict::drifts && request.deskew)) {
    return;
  }
  extraction_warning warning{verdict == rate_verdict::wrong
                                 ? extraction_warning_kind::clock_rate_wrong
                                 : extraction_warning_kind::clock_rate_drifts};
  warning.clock_rate = clock_rate;
  warning.timestamp_rate = walk.outcome.timestamp_rate;
  warning.suggested_rate = suggested_rate_of(walk.outcome.timestamp_rate);
  warning.deskewed = request.deskew;
  outcome.warnings.push_back(warning);
}

// Notes how replacing the file at path ended in outcome; false when it
// failed.
bool note_replacement(const char* path, const replacement_outcome& replaced,
                      extraction_outcome& outcome) {
  if (replaced.status == replacement_status::replaced) return true;
  outcome.failure =
      file_failure{replaced.status == replacement_status::open_failed
                       ? file_failure_kind::profile_unopenable
                       : file_failure_kind::profile_unwritable,
                   path, replaced.reason};
  return false;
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
    return note_replacement(path, output.opened, outcome);
  }
  const bool written = output.writer->finish();
  errno = output.writer->error();
  return note_replacement(path, output.file->finish(written), outcome);
}

// The most profiles written at once: each holds a file open, well within
// the 512 streams the C library of Windows opens by default.
constexpr size_t max_open_profiles = 256;

// One stream of a run on its way to its profile, or to its refusal.
struct stream_job {
  size_t index = 0;  // in the capture's streams
  stream_result result;
  const char* profile_path = nullptr;  // the request's, or result's
  extraction_outcome found;            // its refusal and warnings
  profile_walk walk;
  const rtp_stream* sent = nullptr;
  pending_replacement file;  // with --all, the profile's own
  profile_output output;
  bool walked = false;  // its line was measured
};

using stream_jobs = std::vector<std::unique_ptr<stream_job>>;

// One run of the capture tool: its request, its files and spills, what
// the capture holds and what the run found.
class extraction_run {
 public:
  explicit extraction_run(const capture_request& request) : request_(request) {}

  extraction_outcome run();

 private:
  bool open_outputs();
  bool read_capture_file();
  bool list();
  void profile_streams(const std::vector<size_t>& indexes);
  stream_jobs ready_jobs(const std::vector<size_t>& indexes);
  bool pair_sent_streams(stream_jobs& jobs);
  bool read_sent_capture();
  bool index_sent_streams(stream_jobs& jobs);
  bool profile_batch(const std::vector<stream_job*>& batch, bool last);
  void finish_job(stream_job& job, bool last);
  bool write_packets(const profile_walk& walk, extraction_outcome& found);
  clock_rate_refusal refuse_rate(size_t index, int32_t clock_rate,
                                 double timestamp_rate, int32_t suggested);
  void settle(stream_job& job);

  const capture_request& request_;
  extraction_outcome outcome_;
  capture_files files_;
  run_spill spill_;
  std::unique_ptr<line_meters> early_;
  packet_keeper keeper_{request_};
  const request_filter filter_{request_};
  collector into_{stream_table(keeper_, filter_), -1, false, 0};
  capture_contents contents_;
  sent_capture sent_;
  std::vector<std::unique_ptr<sent_index>> indexes_;
};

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
  return note_replacement(path, output.file.open(path), outcome);
}

// Makes the folder of every profile, and checks that files can be made in
// it; false with the refusal in outcome.
bool make_profile_folder(const capture_request& request,
                         extraction_outcome& outcome) {
  std::string reason;
  bool made = false;
  file_failure_kind kind = file_failure_kind::folder_unmakable;
  if (make_folder(request.profile_path, made, reason)) {
    if (made) outcome.outputs.made_folder = request.profile_path;
    if (ready_output_folder(request.profile_path, reason)) return true;
    kind = file_failure_kind::folder_unwritable;
  }
  outcome.failure = file_failure{kind, request.profile_path, reason};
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

// Opens the captures and every file the run writes, before the capture is
// read, so that one that cannot be written is told at once; then the spill,
// in the folder of the first file the run writes, which has room for what
// the run gives, or else in the system's.
bool extraction_run::open_outputs() {
  if (!open_capture_files(request_, files_, outcome_) ||
      !(request_.all ? make_profile_folder(request_, outcome_)
                     : open_output(request_.profile_path,
                                   outcome_.outputs.profile, outcome_) &&
                           open_output(request_.packets_path,
                                       outcome_.outputs.packets, outcome_))) {
    return false;
  }
  const char* written =
      request_.all ? request_.profile_path : first_new_file(outcome_.outputs);
  extraction_outcome tried;
  return (written != nullptr &&
          open_spill(request_.all ? written : folder_of(written), spill_,
                     tried)) ||
         open_spill(temporary_folder(), spill_, outcome_);
}

// Reads the capture into the spill and, for delays from the fastest packet
// or the lower line, measures the lines as it is read.
bool extraction_run::read_capture_file() {
  keeper_.spill = spill_.spill.get();
  keeper_.rates = &into_.rates;
  if (!request_.list && request_.sent_path == nullptr) {
    owned_file scratch = open_scratch(spill_.folder, outcome_);
    if (scratch == nullptr) return false;
    early_ = std::make_unique<line_meters>(std::move(scratch));
    keeper_.early = early_.get();
  }
  std::string reason;
  if (!read_streams(request_.capture_path, std::move(files_.capture), into_,
                    contents_, outcome_)) {
    return false;
  }
  if (!spill_.spill->finish_writing(reason) ||
      (early_ != nullptr && !early_->finish(reason))) {
    return spill_failed(spill_.folder, reason, outcome_);
  }
  list_streams(request_, contents_, into_.rates, outcome_);
  outcome_.counts = contents_.counts;
  outcome_.candidates_dropped = contents_.candidates_dropped;
  return true;
}

// Fills in the arrival figures of the streams of a list; false with the
// refusal in the outcome when the spill cannot be read back.
bool extraction_run::list() {
  std::vector<int32_t> clock_rates;
  std::vector<payload_type_set> event_types;
  for (const stream_overview& overview : outcome_.streams) {
    clock_rates.push_back(overview.clock_rate);
    event_types.push_back(overview.event_types);
  }
  std::vector<arrival_figures> figures;
  std::string reason;
  if (!measure_arrivals(*spill_.spill, contents_.streams, clock_rates,
                        event_types, figures, reason)) {
    return spill_failed(spill_.folder, reason, outcome_);
  }
  for (size_t i = 0; i < figures.size(); ++i) {
    outcome_.streams[i].arrival = figures[i];
  }
  narrow_list(request_, outcome_.streams);
  if (outcome_.streams.empty()) {
    stream_choice_refusal refusal;
    (void)choose_stream(request_, contents_.streams, refusal);
    outcome_.nothing_listed = std::move(refusal);
  }
  return true;
}

// Readies a job for each stream of indexes: its number, its profile's
// path and its clock rate; a stream refused here keeps walk.going false.
stream_jobs extraction_run::ready_jobs(const std::vector<size_t>& indexes) {
  stream_jobs jobs;
  for (const size_t index : indexes) {
    const rtp_stream& stream = contents_.streams[index];
    const stream_overview& overview = outcome_.streams[index];
    jobs.push_back(std::make_unique<stream_job>());
    stream_job& job = *jobs.back();
    job.index = index;
    job.result.number = static_cast<int>(index + 1);
    job.profile_path = request_.profile_path;
    if (request_.all) {
      job.result.profile_path = std::make_unique<std::string>(name_in(
          request_.profile_path,
          ("stream-" + std::to_string(job.result.number) + ".txt").c_str()));
      job.profile_path = job.result.profile_path->c_str();
    }
    job.walk.stream = &stream;
    job.walk.options = {overview.clock_rate, request_.min_delay,
                        request_.deskew, request_.packets_path != nullptr};
    job.walk.event_types = overview.event_types;
    job.walk.going = overview.clock_rate > 0;
    if (!job.walk.going) {
      job.found.failure =
          refuse_rate(index, 0, 0, suggested_clock_rate(stream));
    }
  }
  return jobs;
}

// The refusal of the stream at index for its clock rate, the rate it has
// (0 for none) or the one suggested; the hint gives the rate to its payload
// type alone where a plain one would change other streams'.
clock_rate_refusal extraction_run::refuse_rate(size_t index, int32_t clock_rate,
                                               double timestamp_rate,
                                               int32_t suggested) {
  return {outcome_.streams[index].payload_type, clock_rate, timestamp_rate,
          suggested,
          plain_rate_changes_others(request_, into_.rates, outcome_.streams,
                                    index, suggested)};
}

// Reads the sent capture, its streams on the request's sent port where
// given; false with the refusal in the outcome.
bool extraction_run::read_sent_capture() {
  if (!open_spill(spill_.folder, sent_.spill, outcome_)) return false;
  const spill_adder to_spill{*sent_.spill.spill};
  collector into{stream_table(to_spill, every_key), request_.sent_port, false,
                 0};
  capture_contents contents;
  std::string reason;
  if (!read_streams(request_.sent_path, std::move(files_.sent), into, contents,
                    outcome_)) {
    return false;
  }
  if (!sent_.spill.spill->finish_writing(reason)) {
    return spill_failed(sent_.spill.folder, reason, outcome_);
  }
  sent_.streams = std::move(contents.streams);
  sent_.is_received = files_.sent_is_capture;
  return true;
}

// Indexes the sent stream of every job still going by sequence number, in
// one walk of the sent capture's spill; false with the refusal in the
// outcome.
bool extraction_run::index_sent_streams(stream_jobs& jobs) {
  struct indexing {
    sent_index* index;
    void operator()(const spilled_packet& spilled) const {
      index->add(spilled.packet);
    }
  };
  std::vector<const rtp_stream*> walked;
  std::vector<indexing> indexings;
  for (auto& job : jobs) {
    if (!job->walk.going) continue;
    const rtp_stream& stream = *job->sent;
    indexes_.push_back(std::make_unique<sent_index>(stream.first_sequence,
                                                    stream.counts.span));
    job->walk.sent = indexes_.back().get();
    job->walk.sent_stream = &stream;
    if (stream.counts.span <= max_profile_lines) {
      walked.push_back(&stream);
      indexings.push_back({indexes_.back().get()});
    }
  }
  const std::vector<arrival_sink> sinks(indexings.begin(), indexings.end());
  std::string reason;
  if (walked.empty() ||
      walk_arrivals(*sent_.spill.spill, walked, sinks, reason)) {
    return true;
  }
  return spill_failed(sent_.spill.folder, reason, outcome_);
}

// Gives each job still going its sent stream, reading the sent capture
// where the request names one; false with the refusal in the outcome.
bool extraction_run::pair_sent_streams(stream_jobs& jobs) {
  if (request_.sent_path == nullptr) return true;
  const bool any_going =
      std::any_of(jobs.begin(), jobs.end(),
                  [](const auto& job) { return job->walk.going; });
  if (!request_.all && !any_going) return true;
  if (!read_sent_capture()) return false;
  for (auto& job : jobs) {
    if (!job->walk.going) continue;
    job->sent =
        sent_stream_of(request_, sent_, job->walk.stream->key, job->found);
    job->walk.going = job->sent != nullptr;
  }
  return index_sent_streams(jobs);
}

bool extraction_run::write_packets(const profile_walk& walk,
                                   extraction_outcome& found) {
  bool walked = false;
  std::string reason;
  const auto rows = [&](packet_row_sink sink) {
    walked = walk_arrivals(*spill_.spill, {walk.stream}, {sink}, reason);
    return walked;
  };
  const packet_table_source source{rows,
                                   &walk.outcome,
                                   walk.options.clock_rate,
                                   request_.min_delay,
                                   walk.stream->restart_of != no_restart,
                                   walk.event_types};
  pending_replacement& file = outcome_.outputs.packets.file;
  errno = 0;
  const bool written = write_packet_table(file.stream(), source);
  if (!written && !walked && !reason.empty()) {
    file.abandon();
    return spill_failed(spill_.folder, reason, found);
  }
  return note_replacement(request_.packets_path, file.finish(written), found);
}

// Ends a job whose walk is done: its refusal, or its packet table and its
// profile committed.
void extraction_run::finish_job(stream_job& job, bool last) {
  profile_walk& walk = job.walk;
  job.walked = true;
  if (!walk.going) {
    job.file.abandon();
    const delay_outcome& delays = walk.outcome;
    const int32_t clock_rate = walk.options.clock_rate;
    job.found.failure =
        delays.status == delay_status::clock_rate_off
            ? extraction_failure(
                  refuse_rate(job.index, clock_rate, delays.timestamp_rate,
                              usual_clock_rate_near(delays.timestamp_rate)))
            : delay_refusal_of(delays, request_, clock_rate,
                               outcome_.streams[job.index].probable_events);
    return;
  }
  warn_of_rate(request_, walk, job.found);
  if ((request_.packets_path != nullptr && !write_packets(walk, job.found)) ||
      !finish_profile(job.profile_path, job.output, job.found) ||
      !request_.all) {
    return;
  }
  // --all's profiles wait for the run's end, closed under a temporary name
  // but for the last batch's.
  if (last ||
      note_replacement(job.profile_path, job.file.set_aside(), job.found)) {
    outcome_.outputs.profiles.push_back(
        {job.profile_path, std::move(job.file)});
  }
}

// Takes a batch of jobs from their lines through their written profiles;
// false with the refusal in the outcome when a spill fails.
bool extraction_run::profile_batch(const std::vector<stream_job*>& batch,
                                   bool last) {
  std::vector<profile_walk> walks(batch.size());
  for (size_t i = 0; i < batch.size(); ++i) std::swap(walks[i], batch[i]->walk);
  if (early_ != nullptr) {
    for (profile_walk& walk : walks) early_->fill_line(walk);
  }
  // The streams whose guess failed are measured again from the spill.
  std::unique_ptr<line_meters> late;
  if (any_unmeasured(walks)) {
    owned_file scratch = open_scratch(spill_.folder, outcome_);
    if (scratch == nullptr) return false;
    late = std::make_unique<line_meters>(std::move(scratch));
  }
  std::string reason;
  bool read =
      late == nullptr || measure_lines(*spill_.spill, *late, walks, reason);
  for (size_t i = 0; read && i < batch.size(); ++i) {
    if (!walks[i].going) continue;
    stream_job& job = *batch[i];
    if (request_.all) {
      attach_profile(job.file, job.file.open(job.profile_path, leftovers::keep),
                     job.output);
    } else if (job.profile_path != nullptr) {
      attach_profile(outcome_.outputs.profile.file,
                     {replacement_status::replaced, ""}, job.output);
    }
    walks[i].out = job.output.writer.get();
  }
  read = read && work_out_delays(*spill_.spill, walks, reason);
  for (size_t i = 0; i < batch.size(); ++i) std::swap(walks[i], batch[i]->walk);
  if (!read) return spill_failed(spill_.folder, reason, outcome_);
  for (stream_job* job : batch) finish_job(*job, last);
  return true;
}

// Puts a job's warnings into the outcome, and its refusal, or its report,
// into its result.
void extraction_run::settle(stream_job& job) {
  for (extraction_warning warning : job.found.warnings) {
    if (request_.all && warning.stream == 0) {
      warning.stream = job.result.number;
    }
    outcome_.warnings.push_back(warning);
  }
  job.result.failure = job.found.failure;
  if (failed(job.result.failure)) return;
  // A profile written in place has no name for the converter to read.
  const bool in_place =
      !request_.all && outcome_.outputs.profile.file.in_place();
  fill_report(request_, contents_, outcome_.streams[job.index], job.walk,
              in_place ? nullptr : job.profile_path, job.result.report);
}

// Writes the profile of each stream of indexes: with --all each stream's
// result, refused or not, in the outcome's results; else the one stream's
// refusal or report as the outcome's own.
void extraction_run::profile_streams(const std::vector<size_t>& indexes) {
  stream_jobs jobs = ready_jobs(indexes);
  if (!pair_sent_streams(jobs)) return;
  std::vector<stream_job*> going;
  for (auto& job : jobs) {
    if (job->walk.going) going.push_back(job.get());
  }
  for (size_t start = 0; start < going.size(); start += max_open_profiles) {
    const size_t end = std::min(going.size(), start + max_open_profiles);
    if (!profile_batch({going.begin() + static_cast<ptrdiff_t>(start),
                        going.begin() + static_cast<ptrdiff_t>(end)},
                       end == going.size())) {
      return;
    }
  }
  for (auto& job : jobs) settle(*job);
  if (request_.all) {
    for (auto& job : jobs) outcome_.results.push_back(std::move(job->result));
    return;
  }
  stream_job& job = *jobs.front();
  outcome_.failure = std::move(job.result.failure);
  outcome_.report = job.result.report;
  if (job.walked) outcome_.streams[job.index].arrival = job.walk.arrival;
}

extraction_outcome extraction_run::run() {
  if (!open_outputs() || !read_capture_file()) return std::move(outcome_);
  if (request_.list) {
    (void)list();
    return std::move(outcome_);
  }
  std::vector<size_t> indexes;
  if (request_.all) {
    for (size_t i = 0; i < contents_.streams.size(); ++i) {
      if (may_take_stream(request_, contents_.streams[i].key)) {
        indexes.push_back(i);
      }
    }
  }
  if (indexes.empty()) {
    // Without --all, or with none to take: the one stream, or the refusal
    // that says why there is none.
    stream_choice_refusal refusal;
    const int chosen = choose_stream(request_, contents_.streams, refusal);
    if (chosen < 0) outcome_.failure = std::move(refusal);
    if (chosen < 0 || request_.all) return std::move(outcome_);
    warn_of_restarts(outcome_.streams, chosen, outcome_);
    indexes.push_back(static_cast<size_t>(chosen));
  }
  profile_streams(indexes);
  return std::move(outcome_);
}

// Puts output under its name; false with the failure in outcome.
bool commit_output(pending_output& output, extraction_outcome& outcome) {
  return output.path == nullptr ||
         note_replacement(output.path, output.file.commit(), outcome);
}

}  // namespace

extraction_outcome run_extraction(const capture_request& request) {
  return extraction_run(request).run();
}

bool settle_outputs(bool standard_output_written, extraction_outcome& outcome) {
  run_outputs& outputs = outcome.outputs;
  bool committed = true;
  if (!failed(outcome.failure) && standard_output_written) {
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
