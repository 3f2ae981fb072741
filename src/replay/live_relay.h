// profile2rtp's live relay: UDP datagrams forwarded to a target, the first
// RTP stream's packets each held for its profile line's delay or dropped.
#ifndef PROFILE2PATTERN_REPLAY_LIVE_RELAY_H_
#define PROFILE2PATTERN_REPLAY_LIVE_RELAY_H_

#include <cstdint>
#include <string>

#include "platform/udp_socket.h"
#include "replay/profile_lines.h"

namespace profile2pattern {

// A datagram is late, a scheduling miss, when sent this long after its
// due time.
constexpr int64_t scheduling_miss_ns = 1000000;

// Room for the largest UDP datagram.
constexpr size_t max_datagram_bytes = 65535;

// What a relay is asked to do.
struct relay_request {
  const char* profile_path = nullptr;
  const char* listen_text = nullptr;  // ADDR:PORT
  const char* target_text = nullptr;  // ADDR:PORT
  bool rtcp = false;                  // relay the ports + 1 too
  int32_t base_delay = 0;             // ms
  bool repeat = false;
  bool has_ssrc = false;
  uint32_t ssrc = 0;
  int64_t duration_ms = 0;  // 0: no end but the profile's or a signal
};

// How a relay ended.
enum class relay_status {
  done,
  not_available,   // a build without sockets (Windows)
  profile_failed,  // profile's status says why
  bad_listen,      // path: the text
  bad_target,      // path: the text
  no_rtcp_port,    // path: the address whose port is 65535
  bind_failed,     // path: the address, detail: the system's words
};

// What a relay did, its lateness in nanoseconds.
struct relay_report {
  uint64_t received = 0;   // datagrams from the sender, RTCP's included
  uint64_t forwarded = 0;  // to the target
  uint64_t dropped = 0;
  uint64_t returned = 0;  // from the target back to the sender
  uint64_t held_most = 0;
  uint64_t unsent = 0;  // held when a signal or the duration ended it
  uint64_t misses = 0;
  int64_t max_lateness_ns = 0;
  bool stream_seen = false;
  uint32_t ssrc = 0;
  uint64_t profile_lines = 0;  // the lines taken
};

// The end of a relay: its status, its facts and what it did.
struct relay_outcome {
  relay_status status = relay_status::done;
  std::string path;
  std::string detail;
  profile_lines profile;  // its values are left out
  relay_report report;
};

// Runs the relay until the profile's end (unless request.repeat), its
// duration, or SIGINT or SIGTERM; bound, when not null, is called with the
// listening address once it is bound.  Prints nothing.
[[nodiscard]] relay_outcome run_relay(
    const relay_request& request,
    void (*bound)(void* context, const socket_address&) = nullptr,
    void* context = nullptr);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_REPLAY_LIVE_RELAY_H_
