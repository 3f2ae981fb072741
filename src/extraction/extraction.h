// One run of rtp2profile: reads the captures, chooses the stream, takes
// its delays and writes its profile, returning what it found as facts.
#ifndef PROFILE2PATTERN_EXTRACTION_EXTRACTION_H_
#define PROFILE2PATTERN_EXTRACTION_EXTRACTION_H_

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture_reader.h"
#include "delays/jitter_meter.h"
#include "platform/file_replacement.h"
#include "stats/delay_summary.h"
#include "streams/rtp_stream.h"

namespace profile2pattern {

// The capture path that names standard input.
constexpr const char* standard_input_name = "-";
// The path of a written file that names standard output.
constexpr const char* standard_output_name = "-";

// What a run is asked to do.
struct capture_request {
  const char* capture_path = nullptr;
  const char* profile_path = nullptr;  // null: no profile is written
  const char* packets_path = nullptr;  // null: no packet table is written
  const char* sent_path = nullptr;     // null: no sender's capture
  int32_t sent_port = -1;  // chooses the sent capture's stream; -1: any
  bool list = false;       // only the streams are wanted
  bool has_ssrc = false;
  uint32_t ssrc = 0;
  int32_t stream_number = 0;  // from 1; 0 chooses none
  int32_t port = -1;          // -1 keeps every port
  int32_t clock_rate = 0;     // 0 takes the payload type's
  // Rates given by payload type, 0 where none is; they win over clock_rate.
  int32_t payload_clock_rates[payload_type_count] = {};
  // The payload types of telephone events (RFC 4733), beside those the
  // capture's SDP names telephone-event.
  payload_type_set event_types;
  int32_t min_delay = 0;
  bool deskew = false;
  // Every stream that may give a profile: profile_path names the folder
  // its stream-N.txt go to.
  bool all = false;
};

// Where a stream's clock rate came from: none found, RFC 3551's static
// payload types, an SDP body of the capture, or --clock-rate.
enum class rate_source { none, rfc_3551, sdp, option };
// What the capture's RTCP reports say of a stream's source.
struct rtcp_figures {
  uint64_t reports = 0;         // report blocks on it; 0: the rest is unknown
  uint64_t sender_reports = 0;  // SRs of its SSRC, with report blocks or not
  double fraction_lost = 0;     // the last one's, as a share from 0 to 1
  int32_t cumulative_lost = 0;  // the last one's
  bool has_jitter = false;      // with the clock rate of the arrival figures
  double jitter_ms_last = 0;
  double jitter_ms_max = 0;
  bool has_round_trip = false;  // an SR of the source answered in the capture
  double round_trip_ms = 0;
};

// A stream as a list shows it.
struct stream_overview {
  int number = 0;  // from 1, in the order of the streams' first packets
  stream_key key{};
  int payload_type = 0;
  uint64_t received = 0;  // distinct sequence numbers
  uint64_t lost = 0;
  uint64_t duplicates = 0;
  int64_t first_arrival_ns = 0;
  int64_t last_arrival_ns = 0;
  int restart_of = no_restart;  // the index of the stream it restarts
  int32_t clock_rate = 0;       // of its payload type; 0 when none is known
  std::string encoding;         // its payload type's, or empty
  rate_source clock_rate_source = rate_source::none;
  // Its telephone events' payload types, and their packets: each put on
  // the line of its sequence number, left out of the arrival figures.
  payload_type_set event_types;
  uint64_t events = 0;
  // The dynamic types not among them whose packets look like a telephone
  // event held, a key press that --events would tell apart.
  payload_type_set probable_events;
  // The number of the first stream of the other direction, its addresses
  // and ports swapped, of any SSRC; 0 when the capture has none.
  int reverse_stream = 0;
  // In arrival order, at the clock rate the run takes for the stream: the
  // one given, or its payload type's; none for a stream of no kept packets.
  arrival_figures arrival;
  rtcp_figures rtcp;
};

// What the run found for the stream it took.
struct stream_report {
  stream_overview stream;
  int32_t clock_rate = 0;
  uint64_t profile_lines = 0;
  uint64_t received = 0;
  uint64_t duplicates = 0;
  uint64_t reordered = 0;
  uint64_t strays = 0;        // far out of sequence, left out
  uint64_t outside_sent = 0;  // received outside the sent capture's span
  capture_counts counts;      // the frames of the received capture
  uint64_t unrecognised = 0;  // RTP-like packets of no stream
  // Keys forgotten before they ran on, as the stream table bounds them:
  // their packets are among the unrecognised.
  uint64_t candidates_dropped = 0;
  uint64_t other_streams = 0;  // packets of the streams not taken
  delay_summary delays{};
  double skew_ppm = 0;
  double drift_ms = 0;
  double span_s = 0;
  bool deskewed = false;
  bool from_sent = false;
  // The lower line's slope is a wrong clock rate, more than any skew, by
  // the evidence of the stream.
  bool clock_rate_wrong = false;
  // The profile written under its name, or null (none, or in place).
  const char* profile_path = nullptr;
};

// How a run ended.  Each status but done names the facts that say more.
enum class extraction_status {
  done,
  capture_unopenable,      // path
  capture_is_fifo,         // path
  profile_is_capture,      // path: the profile's or the packet table's
  profile_unopenable,      // path, system_error: no file could be made;
                           // the profile's or the packet table's
  not_a_capture,           // path, detail: libpcap's words
  capture_unreadable,      // path
  mixed_link_types,        // path, detail: libpcap's words, count: the frame
  capture_damaged,         // path, detail: libpcap's words, count: the frame
  profile_unwritable,      // path, system_error
  unsupported_link,        // path, detail: the link type
  no_stream,               // path
  no_stream_number,        // path, stream_number, count: the streams
  no_stream_of_ssrc,       // path, ssrc
  no_stream_on_port,       // path, port
  several_streams,         // path, count: the candidates, narrowed
  no_clock_rate,           // payload_type, clock_rate: suggested, or 0
  sent_stream_count,       // path, count, ssrc, port: sent_port or -1,
                           // candidates: the sent capture's streams
  delay_out_of_range,      // sequence, line, delay
  arrived_before_sent,     // sequence, delay: how long before
  sent_lacks_packets,      // path, count, sequence: the first
  sent_holds_none,         // path
  stream_too_long,         // count: the sequence numbers spanned
  send_time_out_of_range,  // sequence, clock_rate
  stream_not_on_port,      // path, stream_number, port
  ssrc_not_on_port,        // path, ssrc, port, count: its streams elsewhere
  clock_rate_off,          // clock_rate, timestamp_rate, suggested_rate
  scratch_unopenable,      // folder, detail: no scratch file could be made
  scratch_unwritable,      // folder, detail: the spill failed to write or
                           // to read back
  folder_unmakable,        // path, detail: the folder of every profile
  folder_unwritable,       // path, detail: no file can be made in it
};

// The facts of a run that did not end done, as its status names them.  The
// frame of mixed_link_types and capture_damaged is the one libpcap was
// reading when it stopped, from 1.
struct extraction_facts {
  const char* path = nullptr;
  std::string folder;  // of the scratch file
  std::string detail;
  int system_error = 0;
  int stream_number = 0;
  uint64_t count = 0;
  bool narrowed = false;     // the candidates are fewer than the streams
  std::vector<int> choices;  // several_streams: the candidates' indexes
  // several_streams: whether --ssrc, and --port, could tell the candidates
  // apart (--stream always can).
  bool ssrc_splits = false;
  bool port_splits = false;
  uint32_t ssrc = 0;
  int32_t port = 0;
  int payload_type = 0;
  int32_t clock_rate = 0;
  uint16_t sequence = 0;
  int64_t line = 0;  // in the profile, from 1
  int64_t delay = 0;
  std::vector<stream_key> candidates;
  double timestamp_rate = 0;   // Hz, as the timestamps advance
  int32_t suggested_rate = 0;  // the usual rate nearest to it
  // A plain --clock-rate of the rate suggested would change other streams'
  // rates: the hint gives it to payload_type alone.
  bool rate_per_type = false;
  // Of a refused stream: its types that look like telephone events.
  payload_type_set probable_events;
};

// What a run found worth a warning, though it went on.
enum class extraction_warning_kind {
  ends_inside_packet,  // path: read up to its last whole packet
  stream_restarts,     // stream, restarted: stream numbers from 1
  clock_rate_drifts,   // clock_rate, timestamp_rate: off by more than
                       // rate_warning_deviation and the stream's own
                       // uncertainty, at most max_skew_deviation
  clock_rate_wrong,    // clock_rate, timestamp_rate, suggested_rate,
                       // deskewed: off by more than max_skew_deviation and
                       // the stream's own uncertainty, less than the
                       // refusal's
  no_time_stamps,      // path, count: frames without one (pcapng Simple
                       // Packet Blocks), left out of every stream
};

// Timestamps that advance more than this share off the clock rate, and
// more than the stream's own uncertainty (its mean jitter and a tick over
// its span), are worth a warning.
constexpr double rate_warning_deviation = 0.0005;
// No sender's clock drifts more than this share: timestamps further off
// have a wrong clock rate, not clock skew.
constexpr double max_skew_deviation = 0.001;

// One warning, with its facts.
struct extraction_warning {
  extraction_warning_kind kind;
  const char* path = nullptr;
  int stream = 0;
  int restarted = 0;
  int32_t clock_rate = 0;
  double timestamp_rate = 0;
  uint64_t count = 0;
  int32_t suggested_rate = 0;  // the rate the timestamps suggest
  bool deskewed = false;       // --deskew took the rate's error out
};

// What became of one stream of a run that takes every stream: its report
// and the profile written, or its refusal.
struct stream_result {
  int number = 0;
  extraction_status status = extraction_status::done;
  extraction_facts facts;
  stream_report report;
  // The profile's path, which report.profile_path and facts.path may name:
  // held apart, so that it stays where it is as the results move.
  std::unique_ptr<std::string> profile_path;
};

// A file of the run, written, waiting to go under its name.
struct pending_output {
  const char* path = nullptr;  // as the request names it; null: none
  pending_replacement file;
};

// The files of a run: its profile and its packet table, opened before the
// capture is read, and the profiles of --all as they are written; none is
// under its name before settle_outputs.
struct run_outputs {
  pending_output profile;  // but with --all
  pending_output packets;
  std::vector<pending_output> profiles;  // --all's, with their results' paths
  const char* made_folder = nullptr;     // --all's folder, made by the run
};

// The end of a run: its status and facts, its warnings, the streams and
// frames of the received capture and, for a done run that took a stream,
// its report; for one that takes every stream, the result of each, its
// status done even when some stream was refused.
struct extraction_outcome {
  extraction_status status = extraction_status::done;
  extraction_facts facts;
  // For a done list that holds no stream: the refusal a run that takes a
  // stream would meet, its facts in facts; else done.
  extraction_status nothing_listed = extraction_status::done;
  std::vector<extraction_warning> warnings;
  std::vector<stream_overview> streams;
  capture_counts counts;
  // Keys the stream table forgot before they ran on.
  uint64_t candidates_dropped = 0;
  stream_report report;
  std::vector<stream_result> results;
  run_outputs outputs;
};

// Carries out request, opening every file it writes before the capture is
// read and writing them, none under its name yet; prints nothing.
[[nodiscard]] extraction_outcome run_extraction(const capture_request& request);

// Ends a run's files: puts each under its name when the run succeeded and
// standard_output_written (what standard output was given is known to be
// written), or else removes them, leaving the names as they were; then
// removes --all's folder when the run made it and left it empty.  False,
// with the failure in outcome, when a file could not be put under its
// name; the files after it are removed.
[[nodiscard]] bool settle_outputs(bool standard_output_written,
                                  extraction_outcome& outcome);

// Whether the request writes a file to standard output, which then holds
// that file alone.
inline bool writes_standard_output(const capture_request& request) {
  for (const char* path : {request.profile_path, request.packets_path}) {
    if (path != nullptr && std::strcmp(path, standard_output_name) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_EXTRACTION_EXTRACTION_H_
