// Two readings of the capture: the first through the capture tool's reader
// and stream table, which number and choose the streams and spill their
// packets with their extended sequence numbers; the second frame by frame,
// each played stream's packets of the spill met again in the same order,
// each stream read back from its own place in the spill.
#include "replay/impairment.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "capture/capture_reader.h"
#include "capture/packet_decoder.h"
#include "extraction/stream_choice.h"
#include "platform/file_identity.h"
#include "platform/file_replacement.h"
#include "platform/folder.h"
#include "platform/scratch_file.h"
#include "replay/frame_output.h"
#include "replay/frame_source.h"
#include "replay/held_frames.h"
#include "replay/spill_cursor.h"
#include "streams/packet_spill.h"
#include "streams/stream_table.h"

namespace profile2pattern {
namespace {

constexpr int64_t ns_per_ms = 1000000;
// The index of no played stream.
constexpr uint32_t no_played_stream = 0xffffffffu;

// Notes in outcome why a reading of the capture stopped; false when
// nothing can be made of it.
bool check_first_reading(const char* path, const capture_outcome& read,
                         impairment_outcome& outcome) {
  impairment_status status = impairment_status::done;
  switch (read.status) {
    case capture_status::complete:
      return true;
    case capture_status::ends_inside_packet:
      outcome.capture_ends_inside_packet = true;
      return true;
    case capture_status::not_capture:
      status = impairment_status::not_a_capture;
      break;
    case capture_status::unsupported_link:
      status = impairment_status::unsupported_link;
      break;
    case capture_status::read_failed:
      status = impairment_status::capture_unreadable;
      break;
    case capture_status::interfaces_differ:
      status = impairment_status::mixed_link_types;
      break;
    case capture_status::damaged:
      status = impairment_status::capture_damaged;
      break;
  }
  outcome.status = status;
  outcome.facts.path = path;
  outcome.facts.detail = read.message;
  outcome.facts.count = read.counts.frames + 1;
  return false;
}

// The capture, opened as the capture tool opens it: no FIFO, no folder.
owned_file open_capture(const char* path, impairment_outcome& outcome) {
  FILE* file = nullptr;
  if (open_input(path, file) != input_open_status::opened) {
    if (file != nullptr) std::fclose(file);
    outcome.status = impairment_status::capture_unopenable;
    outcome.facts.path = path;
    return nullptr;
  }
  return owned_file(file);
}

// The order of stream keys, for finding a frame's streams.
struct key_order {
  bool operator()(const stream_key& left, const stream_key& right) const {
    const endpoint* ends[2][2] = {{&left.source, &left.destination},
                                  {&right.source, &right.destination}};
    if (left.ssrc != right.ssrc) return left.ssrc < right.ssrc;
    for (int end = 0; end < 2; ++end) {
      const endpoint& a = *ends[0][end];
      const endpoint& b = *ends[1][end];
      if (a.port != b.port) return a.port < b.port;
      if (a.family != b.family) return a.family < b.family;
      const int order = std::memcmp(a.address, b.address, sizeof a.address);
      if (order != 0) return order < 0;
    }
    return false;
  }
};

// A stream the run plays onto: its profile's values (none for a stream
// that keeps its times), its packets in the spill and what became of them.
struct played_stream {
  const rtp_stream* stream = nullptr;
  const std::vector<int16_t>* values = nullptr;
  std::unique_ptr<spill_cursor> cursor;
  int64_t highest_written = no_sequence;
};

class impairment_run {
 public:
  explicit impairment_run(const impairment_request& request)
      : request_(request), held_(frame_sink(write_frame_)) {}

  impairment_outcome run();

 private:
  bool read_profile();
  bool open_spill();
  bool read_streams();
  bool choose_streams();
  bool take_folder_profiles();
  bool check_lengths();
  bool open_output();
  bool open_cursors();
  bool replay_frames();
  void take_frame();
  uint32_t stream_of_frame();
  bool pull_frame();
  void hold(const source_frame& frame, int64_t time_ns, int64_t sequence,
            uint32_t played);
  void write(const held_frame& frame);
  int32_t line_value(const played_stream& played, int64_t sequence) const;
  void settle_reports();
  bool fail(impairment_status status, const char* path,
            std::string detail = {});

  const impairment_request& request_;
  bool from_folder_ = false;
  impairment_outcome outcome_;
  std::string scratch_folder_;
  std::unique_ptr<packet_spill> spill_;
  std::unique_ptr<grouped_records> grouped_;
  std::vector<spill_span> spans_;
  std::vector<rtp_stream> streams_;
  std::vector<profile_lines> folder_profiles_;
  std::vector<played_stream> played_;
  std::vector<impairment_report> reports_;  // of played_, index for index
  std::map<stream_key, std::vector<uint32_t>, key_order> by_key_;
  link_layer link_ = link_layer::ethernet;
  frame_source source_;
  source_frame frame_{};
  bool source_ended_ = false;
  bool source_failed_ = false;
  uint64_t order_ = 0;
  uint64_t frames_out_ = 0;
  pending_replacement replacement_;
  frame_output output_;
  struct writer {
    impairment_run* run;
    void operator()(const held_frame& frame) const { run->write(frame); }
  } write_frame_{this};
  held_frames held_;
  struct spill_reader {
    impairment_run* run;
    bool operator()(uint64_t first, packet_record* out, size_t count,
                    std::string& reason) const {
      return run->spill_->read_records(first, out, count, reason);
    }
  } read_spill_{this};
  struct grouped_reader {
    impairment_run* run;
    bool operator()(uint64_t first, packet_record* out, size_t count,
                    std::string& reason) const {
      return run->grouped_->read_records(first, out, count, reason);
    }
  } read_grouped_{this};
};

bool impairment_run::fail(impairment_status status, const char* path,
                          std::string detail) {
  outcome_.status = status;
  outcome_.facts.path = path;
  outcome_.facts.detail = std::move(detail);
  return false;
}

// Notes in outcome why the profile read from path cannot be taken; true
// when it can.
bool note_profile(const profile_lines& profile, const char* path, int32_t shift,
                  impairment_outcome& outcome) {
  impairment_facts& facts = outcome.facts;
  facts.system_error = profile.system_error;
  facts.line = profile.bad_line;
  facts.value = profile.bad_value;
  facts.count = profile.values.size();
  facts.path = path;
  switch (profile.status) {
    case profile_lines_status::read:
      break;
    case profile_lines_status::unopenable:
      outcome.status = impairment_status::profile_unopenable;
      return false;
    case profile_lines_status::unreadable:
      outcome.status = impairment_status::profile_unreadable;
      return false;
    case profile_lines_status::empty:
      outcome.status = impairment_status::profile_empty;
      return false;
    case profile_lines_status::out_of_range:
      outcome.status = impairment_status::value_out_of_range;
      return false;
  }
  if (shift >= 0 && static_cast<uint64_t>(shift) >= profile.values.size()) {
    outcome.status = impairment_status::shift_out_of_range;
    return false;
  }
  return true;
}

// A folder's profiles are read once the capture's streams are known.
bool impairment_run::read_profile() {
  from_folder_ = request_.all && names_folder(request_.profile_path);
  if (from_folder_) return true;
  outcome_.profile = read_profile_lines(request_.profile_path);
  return note_profile(outcome_.profile, request_.profile_path, request_.shift,
                      outcome_);
}

// The spill goes beside the output, which has room for what the run
// gives, or else to the system's folder.
bool impairment_run::open_spill() {
  std::string reason;
  scratch_folder_ = folder_of(request_.output_path);
  owned_file scratch = open_scratch_file(scratch_folder_, reason);
  if (scratch == nullptr) {
    scratch_folder_ = temporary_folder();
    scratch = open_scratch_file(scratch_folder_, reason);
  }
  if (scratch == nullptr) {
    return fail(impairment_status::scratch_unopenable, scratch_folder_.c_str(),
                reason);
  }
  spill_ = std::make_unique<packet_spill>(std::move(scratch));
  return true;
}

bool impairment_run::read_streams() {
  const char* path = request_.choice.capture_path;
  owned_file file = open_capture(path, outcome_);
  if (file == nullptr) return false;
  const spill_marker to_spill{*spill_, spans_};
  const auto may_take = [this](const stream_key& key) {
    return may_take_stream(request_.choice, key);
  };
  stream_table table(to_spill, may_take);
  const auto add = [&table](const captured_rtp& packet) { table.add(packet); };
  const capture_outcome read = read_capture(std::move(file), {add});
  uint64_t unrecognised = 0;
  streams_ = table.finish(unrecognised);
  if (!check_first_reading(path, read, outcome_)) return false;
  if (!choose_streams()) return false;
  std::string reason;
  if (!spill_->finish_writing(reason)) {
    return fail(impairment_status::scratch_unwritable, scratch_folder_.c_str(),
                reason);
  }
  return true;
}

// The stream chosen, or with all every stream; each takes the profile
// read, a folder's being read later.
bool impairment_run::choose_streams() {
  const char* path = request_.choice.capture_path;
  stream_choice_refusal choice;
  const int chosen = request_.all && !streams_.empty()
                         ? 0
                         : choose_stream(request_.choice, streams_, choice);
  if (chosen < 0) {
    for (const rtp_stream& stream : streams_) {
      outcome_.streams.push_back({stream.key, stream.packet_count});
    }
    outcome_.facts.choice = std::move(choice);
    return fail(impairment_status::stream_choice, path);
  }
  const size_t first = static_cast<size_t>(chosen);
  const size_t end = request_.all ? streams_.size() : first + 1;
  for (size_t index = first; index < end; ++index) {
    played_.push_back(
        {&streams_[index], &outcome_.profile.values, nullptr, no_sequence});
    reports_.emplace_back();
    impairment_report& report = reports_.back();
    report.stream_number = static_cast<int>(index + 1);
    report.key = streams_[index].key;
    report.profile_path = request_.profile_path;
  }
  return true;
}

// Reads DIR/stream-N.txt for each stream N; a stream of none keeps its
// times, and a folder of none for any stream is refused.
bool impairment_run::take_folder_profiles() {
  if (!from_folder_) return true;
  folder_profiles_.reserve(played_.size());
  bool any = false;
  for (size_t k = 0; k < played_.size(); ++k) {
    impairment_report& report = reports_[k];
    report.profile_path = name_in(
        request_.profile_path,
        ("stream-" + std::to_string(report.stream_number) + ".txt").c_str());
    folder_profiles_.push_back(read_profile_lines(report.profile_path.c_str()));
    profile_lines& profile = folder_profiles_.back();
    // Its warnings go with its stream's report, which names it; its
    // values stay here.
    std::vector<int16_t> values = std::move(profile.values);
    report.profile = profile;
    profile.values = std::move(values);
    if (profile.status == profile_lines_status::unopenable &&
        profile.system_error == ENOENT) {
      report.impaired = false;
      played_[k].values = nullptr;
      continue;
    }
    if (!note_profile(profile, report.profile_path.c_str(), request_.shift,
                      outcome_)) {
      outcome_.facts.stream_number = report.stream_number;
      outcome_.profile = std::move(profile);
      outcome_.profile.notes = {};
      return false;
    }
    played_[k].values = &profile.values;
    any = true;
  }
  if (any) return true;
  for (const rtp_stream& stream : streams_) {
    outcome_.streams.push_back({stream.key, stream.packet_count});
  }
  outcome_.facts.count = streams_.size();
  return fail(impairment_status::no_stream_profiles, request_.profile_path);
}

bool impairment_run::check_lengths() {
  for (size_t k = 0; k < played_.size(); ++k) {
    const played_stream& played = played_[k];
    impairment_report& report = reports_[k];
    if (played.values == nullptr) continue;
    const auto span = static_cast<uint64_t>(played.stream->counts.span);
    const uint64_t after_shift =
        played.values->size() -
        static_cast<uint64_t>(std::max(request_.shift, 0));
    report.profile_lines = span;
    if (request_.repeat || span <= after_shift) continue;
    outcome_.facts.count = after_shift;
    outcome_.facts.needed = span;
    outcome_.facts.stream_number = request_.all ? report.stream_number : 0;
    return fail(
        impairment_status::profile_too_short,
        from_folder_ ? report.profile_path.c_str() : request_.profile_path);
  }
  return true;
}

bool impairment_run::open_output() {
  const char* path = request_.output_path;
  if (names_same_file(path, request_.choice.capture_path) ||
      names_same_file(path, request_.profile_path) ||
      std::any_of(reports_.begin(), reports_.end(),
                  [path](const impairment_report& report) {
                    return report.impaired &&
                           names_same_file(path, report.profile_path.c_str());
                  })) {
    return fail(impairment_status::output_is_input, path);
  }
  owned_file file = open_capture(request_.choice.capture_path, outcome_);
  if (file == nullptr) return false;
  if (!source_.open(std::move(file))) {
    return fail(impairment_status::capture_changed,
                request_.choice.capture_path);
  }
  const replacement_outcome opened = replacement_.open(path);
  if (opened.status != replacement_status::replaced) {
    return fail(impairment_status::output_unopenable, path, opened.reason);
  }
  if (!output_.open(replacement_.stream(), source_.format())) {
    replacement_.abandon();
    return fail(impairment_status::output_unwritable, path);
  }
  (void)link_layer_of(source_.format().link_type, link_);
  return true;
}

// A cursor for each stream played onto.  One stream reads the spill
// itself; several read it grouped stream by stream, so that each reads
// only its own records.
bool impairment_run::open_cursors() {
  std::vector<uint32_t> tags;
  for (const played_stream& played : played_) {
    if (played.values != nullptr) tags.push_back(played.stream->spill_tag);
  }
  for (const uint32_t tag : tags) {
    if (tag >= spans_.size()) spans_.resize(size_t{tag} + 1);
  }
  record_reader reader(read_spill_);
  if (tags.size() > 1) {
    std::string reason;
    owned_file scratch = open_scratch_file(scratch_folder_, reason);
    if (scratch == nullptr) {
      return fail(impairment_status::scratch_unopenable,
                  scratch_folder_.c_str(), reason);
    }
    grouped_ = std::make_unique<grouped_records>(std::move(scratch));
    if (!grouped_->group(*spill_, tags, spans_, reason)) {
      return fail(impairment_status::scratch_unwritable,
                  scratch_folder_.c_str(), reason);
    }
    reader = record_reader(read_grouped_);
  }
  const size_t block_records = block_records_for(tags.size());
  for (size_t k = 0; k < played_.size(); ++k) {
    played_stream& played = played_[k];
    if (played.values == nullptr) continue;
    const uint32_t tag = played.stream->spill_tag;
    played.cursor =
        std::make_unique<spill_cursor>(reader, tag, spans_[tag], block_records);
    by_key_[played.stream->key].push_back(static_cast<uint32_t>(k));
  }
  return true;
}

int32_t impairment_run::line_value(const played_stream& played,
                                   int64_t sequence) const {
  const std::vector<int16_t>& values = *played.values;
  uint64_t line =
      static_cast<uint64_t>(sequence - played.stream->first_sequence) +
      static_cast<uint64_t>(std::max(request_.shift, 0));
  if (request_.repeat) line %= values.size();
  return values[line];
}

// Reads the next frame; false at the end of the capture.  A capture that
// ends inside a frame ends there, as its first reading found.
bool impairment_run::pull_frame() {
  if (source_ended_) return false;
  switch (source_.next(frame_)) {
    case source_status::frame:
      return true;
    case source_status::end:
      break;
    case source_status::damaged:
      source_failed_ = !outcome_.capture_ends_inside_packet;
      break;
  }
  source_ended_ = true;
  return false;
}

void impairment_run::hold(const source_frame& frame, int64_t time_ns,
                          int64_t sequence, uint32_t played) {
  held_.release_through(frame.time_ns);
  held_.add(
      {time_ns, order_++, sequence, frame.wire_length,
       std::vector<uint8_t>(frame.bytes, frame.bytes + frame.captured_length),
       played});
}

// The played stream whose next packet of the spill the frame is: of its
// ends and SSRC, its sequence number and its time; or none.
uint32_t impairment_run::stream_of_frame() {
  udp_datagram datagram;
  if (decode_frame(link_, frame_.bytes, frame_.captured_length,
                   frame_.wire_length, datagram) != decode_result::udp) {
    return no_played_stream;
  }
  rtp_header header;
  if (read_rtp_header(datagram.payload, datagram.payload_length,
                      datagram.captured_length, header) != rtp_result::rtp) {
    return no_played_stream;
  }
  const auto found =
      by_key_.find({datagram.source, datagram.destination, header.ssrc});
  if (found == by_key_.end()) return no_played_stream;
  for (const uint32_t k : found->second) {
    const stream_packet* packet = played_[k].cursor->next();
    if (packet != nullptr && packet->arrival_ns == frame_.time_ns &&
        static_cast<uint16_t>(packet->sequence) == header.sequence) {
      return k;
    }
  }
  return no_played_stream;
}

// Gives a packet of a played stream its line's delay or drops it; every
// other frame keeps its time.
void impairment_run::take_frame() {
  const uint32_t k = stream_of_frame();
  if (k == no_played_stream) {
    hold(frame_, frame_.time_ns, no_sequence, 0);
    return;
  }
  played_stream& played = played_[k];
  const int64_t sequence = played.cursor->next()->sequence;
  played.cursor->advance();
  impairment_report& report = reports_[k];
  ++report.packets;
  const int32_t value = line_value(played, sequence);
  if (value == lost_value) {
    ++report.dropped;
    held_.release_through(frame_.time_ns);
    return;
  }
  const int32_t delay = value + request_.base_delay;
  report.delayed += delay > 0;
  report.min_delay =
      report.has_delays ? std::min(report.min_delay, delay) : delay;
  report.max_delay =
      report.has_delays ? std::max(report.max_delay, delay) : delay;
  report.has_delays = true;
  hold(frame_, frame_.time_ns + int64_t{delay} * ns_per_ms, sequence, k);
}

void impairment_run::write(const held_frame& frame) {
  output_.write(frame.time_ns, frame.bytes.data(),
                static_cast<uint32_t>(frame.bytes.size()), frame.wire_length);
  ++frames_out_;
  if (frame.sequence == no_sequence) return;
  played_stream& played = played_[frame.stream];
  if (frame.sequence < played.highest_written)
    ++reports_[frame.stream].reordered;
  played.highest_written = std::max(played.highest_written, frame.sequence);
}

bool impairment_run::replay_frames() {
  while (pull_frame()) take_frame();
  held_.release_all();
  bool all_met = !source_failed_;
  for (size_t k = 0; k < played_.size(); ++k) {
    const played_stream& played = played_[k];
    if (played.cursor == nullptr) continue;
    if (played.cursor->failed()) {
      return fail(impairment_status::scratch_unwritable,
                  scratch_folder_.c_str(), played.cursor->reason());
    }
    all_met &= reports_[k].packets == played.stream->packet_count;
  }
  if (!all_met) {
    return fail(impairment_status::capture_changed,
                request_.choice.capture_path, source_.message());
  }
  replacement_outcome committed = replacement_.finish(output_.finish());
  if (committed.status == replacement_status::replaced) {
    committed = replacement_.commit();
  }
  if (committed.status != replacement_status::replaced) {
    return fail(impairment_status::output_unwritable, request_.output_path,
                committed.reason);
  }
  return true;
}

// The run's report: the one stream's, or with all each stream's and their
// totals.
void impairment_run::settle_reports() {
  for (size_t k = 0; k < reports_.size(); ++k) {
    impairment_report& report = reports_[k];
    if (!report.impaired) report.packets = played_[k].stream->packet_count;
  }
  impairment_report totals;
  if (request_.all) {
    for (const impairment_report& report : reports_) {
      totals.packets += report.packets;
      totals.delayed += report.delayed;
      totals.dropped += report.dropped;
      totals.reordered += report.reordered;
      totals.profile_lines += report.profile_lines;
      if (!report.has_delays) continue;
      totals.min_delay = totals.has_delays
                             ? std::min(totals.min_delay, report.min_delay)
                             : report.min_delay;
      totals.max_delay = totals.has_delays
                             ? std::max(totals.max_delay, report.max_delay)
                             : report.max_delay;
      totals.has_delays = true;
    }
    outcome_.reports = std::move(reports_);
  } else {
    totals = std::move(reports_.front());
  }
  outcome_.report = std::move(totals);
  outcome_.report.frames_out = frames_out_;
  outcome_.report.most_held = held_.most_held();
  outcome_.report.output_path = request_.output_path;
}

impairment_outcome impairment_run::run() {
  if (read_profile() && open_spill() && read_streams() &&
      take_folder_profiles() && check_lengths() && open_output() &&
      open_cursors() && replay_frames()) {
    settle_reports();
  }
  if (outcome_.status != impairment_status::done) {
    replacement_.abandon();
    // A failure of a folder's profile names it in its stream's report.
    if (from_folder_) outcome_.reports = std::move(reports_);
  }
  outcome_.profile.values.clear();
  outcome_.profile.values.shrink_to_fit();
  return std::move(outcome_);
}

}  // namespace

impairment_outcome run_impairment(const impairment_request& request) {
  return impairment_run(request).run();
}

}  // namespace profile2pattern
