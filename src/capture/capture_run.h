// One run of rtp2profile: reads the captures, chooses the stream, takes
// its delays and writes its profile, reporting what it found.
#ifndef PROFILE2PATTERN_CAPTURE_CAPTURE_RUN_H_
#define PROFILE2PATTERN_CAPTURE_CAPTURE_RUN_H_

#include <cstdint>
#include <string>
#include <vector>

#include "capture/capture_reader.h"
#include "capture/rtp_stream.h"
#include "capture/stream_delays.h"

namespace profile2pattern {

// What a run is asked to do.
struct capture_request {
  const char* capture_path = nullptr;
  const char* profile_path = nullptr;  // null: no profile is written
  const char* sent_path = nullptr;     // null: no sender's capture
  bool list = false;                   // only the streams are wanted
  bool has_ssrc = false;
  uint32_t ssrc = 0;
  int32_t stream_number = 0;  // from 1; 0 chooses none
  int32_t port = -1;          // -1 keeps every port
  int32_t clock_rate = 0;     // 0 takes the payload type's
  int32_t min_delay = 0;
  bool deskew = false;
};

// A stream as a list shows it.
struct stream_overview {
  int number;  // from 1, in the order of the streams' first packets
  stream_key key;
  int payload_type;
  uint64_t received;  // distinct sequence numbers
  uint64_t lost;
  uint64_t duplicates;
  int64_t first_arrival_ns;
  int64_t last_arrival_ns;
  int restart_of;  // the number of the stream it restarts, or 0
};

// What the run found for the stream it took.
struct stream_report {
  stream_overview stream;
  int32_t clock_rate;
  uint64_t profile_lines;
  uint64_t received;
  uint64_t duplicates;
  uint64_t reordered;
  uint64_t strays;         // far out of sequence, left out
  uint64_t outside_sent;   // received outside the sent capture's span
  capture_counts counts;   // the frames of the received capture
  uint64_t unrecognised;   // RTP-like packets of no stream
  uint64_t other_streams;  // packets of the streams not taken
  profile_delays delays;
  double skew_ppm;
  double drift_ms;
  double span_s;
  bool deskewed;
  bool from_sent;
};

// How a run ended, by the exit status it gives.
enum class run_status {
  done,
  open_failed,   // 254
  read_failed,   // 253: no capture, or the system failed to read it
  write_failed,  // 252
  refused,       // 1: the capture yields no profile
};

// The end of a run.  message says why it failed or was refused; with
// list_streams the streams should follow it, as no choice was made.
struct capture_run_outcome {
  run_status status = run_status::done;
  std::string message;
  std::vector<std::string> warnings;
  std::vector<stream_overview> streams;
  bool list_streams = false;
  stream_report report{};
};

// Carries out request.  Writes the profile, when asked, only when the whole
// run succeeds; prints nothing.
[[nodiscard]] capture_run_outcome run_capture(const capture_request& request);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_CAPTURE_CAPTURE_RUN_H_
