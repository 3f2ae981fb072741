// Reads every frame of a pcap or pcapng capture through libpcap, bytes and
// all, with what a copy of the capture needs to say of its format.
#ifndef PROFILE2PATTERN_REPLAY_FRAME_SOURCE_H_
#define PROFILE2PATTERN_REPLAY_FRAME_SOURCE_H_

#include <cstdint>
#include <string>

#include "platform/owned_file.h"

namespace profile2pattern {

// What a capture file is, as its copy keeps it.
struct capture_format {
  bool pcapng = false;
  bool nanoseconds = false;  // a pcap file's own time stamps; pcapng: any
  int link_type = 0;         // libpcap's DLT
  int snapshot_length = 0;
};

// A frame as read: its time in nanoseconds since 1970, its lengths and its
// bytes, which live until the next read.
struct source_frame {
  int64_t time_ns;
  uint32_t captured_length;
  uint32_t wire_length;
  const uint8_t* bytes;
};

// How a read ended.
enum class source_status {
  frame,    // frame is filled in
  end,      // no frame is left
  damaged,  // libpcap stopped; message holds its words
};

// A capture open for reading, frame by frame.
class frame_source {
 public:
  frame_source() = default;
  ~frame_source();
  frame_source(const frame_source&) = delete;
  frame_source& operator=(const frame_source&) = delete;

  // Opens the file at its start; false, with libpcap's words in message,
  // when it is no capture libpcap reads.
  bool open(owned_file file);

  const capture_format& format() const { return format_; }

  // Reads the next frame.
  source_status next(source_frame& frame);

  // libpcap's words of a failure.
  const std::string& message() const { return message_; }

 private:
  void* capture_ = nullptr;  // pcap_t
  capture_format format_;
  std::string message_;
};

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_REPLAY_FRAME_SOURCE_H_
