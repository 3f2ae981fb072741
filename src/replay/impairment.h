// One run of profile2rtp from a capture to a capture: chooses the stream
// as rtp2profile chooses it, or takes every stream, plays the profile onto
// their packets and writes every frame in the order of its new time,
// returning what it did as facts.
#ifndef PROFILE2PATTERN_REPLAY_IMPAIRMENT_H_
#define PROFILE2PATTERN_REPLAY_IMPAIRMENT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "extraction/extraction.h"
#include "replay/profile_lines.h"
#include "streams/rtp_stream.h"

namespace profile2pattern {

// What a run is asked to do.  choice chooses the stream by its number,
// SSRC or port, as rtp2profile's request does; its capture_path is the
// capture's.  With all, every stream is played onto, and profile_path may
// name a folder of stream-N.txt, N as rtp2profile numbers the streams.
struct impairment_request {
  const char* profile_path = nullptr;
  const char* output_path = nullptr;
  capture_request choice;
  int32_t shift = 0;       // profile lines skipped before the first packet's
  int32_t base_delay = 0;  // ms added to every delay
  bool repeat = false;     // take the profile again from its first line
  bool all = false;        // every stream of the capture; choice chooses none
};

// How a run ended.  Each status but done names the facts that say more.
enum class impairment_status {
  done,
  profile_unopenable,  // path, system_error
  profile_unreadable,  // path
  profile_empty,       // path
  value_out_of_range,  // path, line, value
  shift_out_of_range,  // path, count: the profile's lines
  capture_unopenable,  // path
  not_a_capture,       // path, detail: libpcap's words
  capture_unreadable,  // path
  mixed_link_types,    // path, detail, count: the frame
  capture_damaged,     // path, detail, count: the frame
  unsupported_link,    // path, detail: the link type
  stream_choice,       // choice: as rtp2profile's
  profile_too_short,   // path, count: its lines after the shift, needed
  output_is_input,     // path: the output, which names the capture or profile
  output_unopenable,   // path, detail
  output_unwritable,   // path, detail
  scratch_unopenable,  // path: the folder, detail
  scratch_unwritable,  // path: the folder, detail
  capture_changed,     // path: its second reading is not its first
  no_stream_profiles,  // path: the folder, count: the capture's streams
};

// The facts of a run that did not end done.
struct impairment_facts {
  const char* path = nullptr;
  std::string detail;
  int system_error = 0;
  int64_t line = 0;
  int32_t value = 0;
  uint64_t count = 0;
  uint64_t needed = 0;
  int stream_number = 0;  // with all: the stream a profile failed for
  stream_choice_refusal choice;
};

// A stream a capture holds, for the list that follows a refused choice.
struct stream_entry {
  stream_key key{};
  uint64_t packets = 0;
};

// What a done run did to the stream and the capture; with all, to one
// stream, or the totals of every stream and the capture.
struct impairment_report {
  int stream_number = 0;  // from 1, as rtp2profile numbers it
  stream_key key{};
  uint64_t packets = 0;  // of the stream, copies included
  uint64_t delayed = 0;  // kept, later than they were
  uint64_t dropped = 0;
  uint64_t reordered = 0;      // written after one of a higher sequence number
  uint64_t profile_lines = 0;  // the lines the stream's span took
  bool has_delays = false;     // false when every packet was dropped
  int32_t min_delay = 0;       // ms, applied, base delay included
  int32_t max_delay = 0;
  uint64_t frames_out = 0;
  uint64_t most_held = 0;  // frames held at once for their new times
  const char* output_path = nullptr;
  // With all, a stream's: false for one of no stream-N.txt in the folder,
  // whose packets keep their times.
  bool impaired = true;
  std::string profile_path;      // with all: the stream's profile, or its name
  struct profile_lines profile;  // with a folder: the stream's, values left out
};

// How a run ended, what it found, and what the profile's reader noticed.
struct impairment_outcome {
  impairment_status status = impairment_status::done;
  impairment_facts facts;
  impairment_report report;
  std::vector<impairment_report> reports;  // with all: each stream's
  std::vector<stream_entry> streams;  // of the capture, for a refused choice
  profile_lines profile;              // its values are left out
  bool capture_ends_inside_packet = false;
};

// Carries out request; the output is put under its name only whole, and
// only when the run is done.  Prints nothing.
[[nodiscard]] impairment_outcome run_impairment(
    const impairment_request& request);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_REPLAY_IMPAIRMENT_H_
