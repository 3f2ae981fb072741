// One run of rtp2profile: reads the captures, chooses the stream, takes
// its delays and writes its profile, returning what it found as facts.
#ifndef PROFILE2PATTERN_EXTRACTION_EXTRACTION_H_
#define PROFILE2PATTERN_EXTRACTION_EXTRACTION_H_

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "capture/capture_reader.h"
#include "delays/jitter_meter.h"
#include "delays/stream_delays.h"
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

// A run, or a stream of --all, that ended as asked.
struct no_failure {};

// Which file, or folder, failed, and how.
enum class file_failure_kind {
  capture_unopenable,
  capture_is_fifo,
  profile_is_capture,  // the profile or the packet table names a capture
  profile_unopenable,  // the profile's or the packet table's: no file could
                       // be made
  profile_unwritable,
  folder_unmakable,    // the folder of every profile
  folder_unwritable,   // no file can be made in it
  scratch_unopenable,  // no scratch file could be made in the folder
  scratch_unwritable,  // the spill failed to write or to read back
};

// A capture, a written file or a folder the run could not open, make or
// write.
struct file_failure {
  file_failure_kind kind;
  std::string path;    // "-" names standard input, or output
  std::string reason;  // the system's words, or empty
};

// A capture libpcap could not read through, or of a link the run does not
// read.
struct capture_read_failure {
  capture_status status;  // not complete, nor ends_inside_packet
  const char* path = nullptr;
  std::string detail;  // libpcap's words, or the link type
  uint64_t frame = 0;  // the one being read when it stopped, from 1
};

// How the request's stream choice left none, or several, of the streams.
enum class stream_choice_kind {
  no_stream,          // the capture holds none
  no_stream_number,   // --stream is above the streams
  no_stream_of_ssrc,  // none has the SSRC
  no_stream_on_port,
  stream_not_on_port,  // --stream names one off the port
  ssrc_not_on_port,    // the SSRC's streams are all off the port
  several_streams,
};

// A stream choice that leaves not one stream, with the request's choice.
struct stream_choice_refusal {
  stream_choice_kind kind = stream_choice_kind::no_stream;
  const char* path = nullptr;  // the capture's
  int32_t stream_number = 0;
  uint32_t ssrc = 0;
  int32_t port = -1;
  uint64_t streams = 0;       // of the capture
  uint64_t ssrc_streams = 0;  // of the SSRC, on any port
  // The indexes of the streams the choice leaves, when several are left,
  // and whether --ssrc, and --port, could tell them apart (--stream always
  // can).
  std::vector<int> candidates;
  bool ssrc_splits = false;
  bool port_splits = false;
};

// The sent capture holds no stream, or several, of the received one's
// SSRC.
struct sent_stream_refusal {
  const char* path = nullptr;  // the sent capture's
  uint32_t ssrc = 0;
  int32_t port = -1;  // the sent port asked for; -1: any
  std::vector<stream_key> candidates;
};

// A stream whose clock rate is unknown, or off what its timestamps show.
struct clock_rate_refusal {
  int payload_type = 0;
  int32_t clock_rate = 0;      // the stream's; 0: none is known
  double timestamp_rate = 0;   // Hz, as the timestamps advance; 0: unknown
  int32_t suggested_rate = 0;  // as the timestamps suggest it; 0: none
  // A plain --clock-rate of the rate suggested would change other streams'
  // rates: the hint gives it to payload_type alone.
  bool rate_per_type = false;
};

// A stream whose delays give no profile, with the packet that says why.
struct delay_refusal {
  delay_status status;  // but done and clock_rate_off
  const char* sent_path = nullptr;
  uint16_t sequence = 0;
  int64_t line = 0;      // in the profile, from 1
  int64_t delay = 0;     // ms; below 0 for a packet received before it was sent
  uint64_t missing = 0;  // received packets the sent capture lacks
  uint64_t span = 0;     // the sequence numbers the stream spans
  int32_t clock_rate = 0;
  // The stream's types that look like telephone events.
  payload_type_set probable_events;
};

// How a run, or a stream of --all, ended: as asked, or why not, with the
// facts of that alone.
using extraction_failure =
    std::variant<no_failure, file_failure, capture_read_failure,
                 stream_choice_refusal, sent_stream_refusal, clock_rate_refusal,
                 delay_refusal>;

// Whether failure says the run, or the stream, did not end as asked.
inline bool failed(const extraction_failure& failure) {
  return !std::holds_alternative<no_failure>(failure);
}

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
  extraction_failure failure;
  stream_report report;
  // The profile's path, which report.profile_path and the run's outputs name:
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

// The end of a run: its failure, its warnings, the streams and frames of
// the received capture and, for a run that took a stream, its report; for
// one that takes every stream, the result of each, and no failure even
// when some stream was refused.
struct extraction_outcome {
  extraction_failure failure;
  // For a list that holds no stream: the refusal a run that takes a stream
  // would meet.
  extraction_failure nothing_listed;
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
