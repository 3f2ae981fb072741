// Two readings of the capture: the first through the capture tool's reader
// and stream table, which number and choose the streams and spill the
// chosen one's packets with their extended sequence numbers; the second
// frame by frame, each packet of the spill met again in the same order.
#include "replay/impairment.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

#include "capture/capture_reader.h"
#include "capture/packet_decoder.h"
#include "extraction/stream_choice.h"
#include "platform/file_identity.h"
#include "platform/file_replacement.h"
#include "platform/scratch_file.h"
#include "replay/frame_output.h"
#include "replay/frame_source.h"
#include "replay/held_frames.h"
#include "streams/packet_spill.h"
#include "streams/stream_table.h"

namespace profile2pattern {
namespace {

constexpr int64_t ns_per_ms = 1000000;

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

// Whether the frame is the spilled packet of the stream of key: its ends,
// SSRC, sequence number and time.
bool is_packet(link_layer link, const source_frame& frame,
               const stream_key& key, const stream_packet& packet) {
  if (frame.time_ns != packet.arrival_ns) return false;
  udp_datagram datagram;
  if (decode_frame(link, frame.bytes, frame.captured_length, frame.wire_length,
                   datagram) != decode_result::udp) {
    return false;
  }
  rtp_header header;
  if (read_rtp_header(datagram.payload, datagram.payload_length,
                      datagram.captured_length, header) != rtp_result::rtp) {
    return false;
  }
  const stream_key found{datagram.source, datagram.destination, header.ssrc};
  return found == key &&
         header.sequence == static_cast<uint16_t>(packet.sequence);
}

class impairment_run {
 public:
  explicit impairment_run(const impairment_request& request)
      : request_(request), held_(frame_sink(write_frame_)) {}

  impairment_outcome run();

 private:
  bool read_profile();
  bool open_spill();
  bool read_streams();
  bool check_length();
  bool open_output();
  bool replay_frames();
  void take_packet(const stream_packet& packet);
  bool pull_frame();
  void hold(const source_frame& frame, int64_t time_ns, int64_t sequence);
  void write(const held_frame& frame);
  int32_t line_value(int64_t sequence) const;
  bool fail(impairment_status status, const char* path,
            std::string detail = {});

  const impairment_request& request_;
  impairment_outcome outcome_;
  std::string scratch_folder_;
  std::unique_ptr<packet_spill> spill_;
  rtp_stream stream_;
  link_layer link_ = link_layer::ethernet;
  frame_source source_;
  source_frame frame_{};
  bool source_ended_ = false;
  bool source_failed_ = false;
  uint64_t order_ = 0;
  pending_replacement replacement_;
  frame_output output_;
  int64_t highest_written_ = no_sequence;
  struct writer {
    impairment_run* run;
    void operator()(const held_frame& frame) const { run->write(frame); }
  } write_frame_{this};
  held_frames held_;
};

bool impairment_run::fail(impairment_status status, const char* path,
                          std::string detail) {
  outcome_.status = status;
  outcome_.facts.path = path;
  outcome_.facts.detail = std::move(detail);
  return false;
}

bool impairment_run::read_profile() {
  outcome_.profile = read_profile_lines(request_.profile_path);
  const profile_lines& profile = outcome_.profile;
  outcome_.facts.system_error = profile.system_error;
  outcome_.facts.line = profile.bad_line;
  outcome_.facts.value = profile.bad_value;
  outcome_.facts.count = profile.values.size();
  const char* path = request_.profile_path;
  switch (profile.status) {
    case profile_lines_status::read:
      break;
    case profile_lines_status::unopenable:
      return fail(impairment_status::profile_unopenable, path);
    case profile_lines_status::unreadable:
      return fail(impairment_status::profile_unreadable, path);
    case profile_lines_status::empty:
      return fail(impairment_status::profile_empty, path);
    case profile_lines_status::out_of_range:
      return fail(impairment_status::value_out_of_range, path);
  }
  if (request_.shift >= 0 &&
      static_cast<uint64_t>(request_.shift) >= profile.values.size()) {
    return fail(impairment_status::shift_out_of_range, path);
  }
  return true;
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
  const spill_adder to_spill{*spill_};
  const auto may_take = [this](const stream_key& key) {
    return may_take_stream(request_.choice, key);
  };
  stream_table table(to_spill, may_take);
  const auto add = [&table](const captured_rtp& packet) { table.add(packet); };
  const capture_outcome read = read_capture(std::move(file), {add});
  uint64_t unrecognised = 0;
  const std::vector<rtp_stream> streams = table.finish(unrecognised);
  if (!check_first_reading(path, read, outcome_)) return false;
  stream_choice_refusal choice;
  const int chosen = choose_stream(request_.choice, streams, choice);
  if (chosen < 0) {
    for (const rtp_stream& stream : streams) {
      outcome_.streams.push_back({stream.key, stream.packet_count});
    }
    outcome_.facts.choice = std::move(choice);
    return fail(impairment_status::stream_choice, path);
  }
  stream_ = streams[static_cast<size_t>(chosen)];
  outcome_.report.stream_number = chosen + 1;
  outcome_.report.key = stream_.key;
  std::string reason;
  if (!spill_->finish_writing(reason)) {
    return fail(impairment_status::scratch_unwritable, scratch_folder_.c_str(),
                reason);
  }
  return true;
}

bool impairment_run::check_length() {
  const uint64_t span = static_cast<uint64_t>(stream_.counts.span);
  const uint64_t after_shift =
      outcome_.profile.values.size() -
      static_cast<uint64_t>(std::max(request_.shift, 0));
  outcome_.report.profile_lines = span;
  if (request_.repeat || span <= after_shift) return true;
  outcome_.facts.count = after_shift;
  outcome_.facts.needed = span;
  return fail(impairment_status::profile_too_short, request_.profile_path);
}

bool impairment_run::open_output() {
  const char* path = request_.output_path;
  if (names_same_file(path, request_.choice.capture_path) ||
      names_same_file(path, request_.profile_path)) {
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

int32_t impairment_run::line_value(int64_t sequence) const {
  const std::vector<int16_t>& values = outcome_.profile.values;
  uint64_t line = static_cast<uint64_t>(sequence - stream_.first_sequence) +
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
                          int64_t sequence) {
  held_.release_through(frame.time_ns);
  held_.add(
      {time_ns, order_++, sequence, frame.wire_length,
       std::vector<uint8_t>(frame.bytes, frame.bytes + frame.captured_length)});
}

// Passes over the frames before the packet, which keep their times, and
// gives the packet its line's delay or drops it.
void impairment_run::take_packet(const stream_packet& packet) {
  while (pull_frame()) {
    if (!is_packet(link_, frame_, stream_.key, packet)) {
      hold(frame_, frame_.time_ns, no_sequence);
      continue;
    }
    impairment_report& report = outcome_.report;
    ++report.packets;
    const int32_t value = line_value(packet.sequence);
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
    hold(frame_, frame_.time_ns + int64_t{delay} * ns_per_ms, packet.sequence);
    return;
  }
}

void impairment_run::write(const held_frame& frame) {
  output_.write(frame.time_ns, frame.bytes.data(),
                static_cast<uint32_t>(frame.bytes.size()), frame.wire_length);
  ++outcome_.report.frames_out;
  if (frame.sequence == no_sequence) return;
  if (frame.sequence < highest_written_) ++outcome_.report.reordered;
  highest_written_ = std::max(highest_written_, frame.sequence);
}

bool impairment_run::replay_frames() {
  std::string reason;
  const uint32_t tag = stream_.spill_tag;
  const bool replayed = spill_->replay(
      [this, tag](const spilled_packet& spilled) {
        if (spilled.tag == tag) take_packet(spilled.packet);
      },
      reason);
  if (!replayed) {
    return fail(impairment_status::scratch_unwritable, scratch_folder_.c_str(),
                reason);
  }
  const bool all_met = outcome_.report.packets == stream_.packet_count;
  while (pull_frame()) hold(frame_, frame_.time_ns, no_sequence);
  held_.release_all();
  outcome_.report.most_held = held_.most_held();
  if (!all_met || source_failed_) {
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
  outcome_.report.output_path = request_.output_path;
  return true;
}

impairment_outcome impairment_run::run() {
  if (read_profile() && open_spill() && read_streams() && check_length() &&
      open_output()) {
    (void)replay_frames();
  }
  if (outcome_.status != impairment_status::done) replacement_.abandon();
  outcome_.profile.values.clear();
  outcome_.profile.values.shrink_to_fit();
  return std::move(outcome_);
}

}  // namespace

impairment_outcome run_impairment(const impairment_request& request) {
  return impairment_run(request).run();
}

}  // namespace profile2pattern
