// Writes frames as a capture of the format of the one they came from:
// pcap through libpcap, pcapng block by block.
#ifndef PROFILE2PATTERN_REPLAY_FRAME_OUTPUT_H_
#define PROFILE2PATTERN_REPLAY_FRAME_OUTPUT_H_

#include <cstdint>
#include <cstdio>

#include "replay/frame_source.h"

namespace profile2pattern {

// A capture being written to a stream its caller owns and closes.
class frame_output {
 public:
  frame_output() = default;
  ~frame_output();
  frame_output(const frame_output&) = delete;
  frame_output& operator=(const frame_output&) = delete;

  // Starts a capture of format on out: the same link type and snapshot
  // length, pcap time stamps in nanoseconds where format's were.  False
  // when libpcap refuses the format or the header cannot be written.
  bool open(FILE* out, const capture_format& format);

  // Writes a frame; a failed write is told by finish.
  void write(int64_t time_ns, const uint8_t* bytes, uint32_t captured_length,
             uint32_t wire_length);

  // Flushes what was written; false when any write failed.
  bool finish();

 private:
  FILE* out_ = nullptr;
  bool pcapng_ = false;
  int64_t unit_ns_ = 1;
  void* dead_ = nullptr;    // pcap_t
  void* dumper_ = nullptr;  // pcap_dumper_t, which is out_ to libpcap
  bool failed_ = false;
};

// The LINKTYPE value a file holds for libpcap's link type datalink.
int file_link_type(int datalink);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_REPLAY_FRAME_OUTPUT_H_
