// One thread, one wait: the sockets and the earliest due packet share a
// pselect whose timeout is that packet's due time on the monotonic clock,
// so the relay sleeps between datagrams and never spins.
#include "replay/live_relay.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "capture/rtp_header.h"
#include "stats/delay_domain.h"

namespace profile2pattern {
namespace {

constexpr int64_t ns_per_ms = 1000000;
// The longest sleep between checks of the signals and the duration.
constexpr int64_t longest_wait_ns = 100 * ns_per_ms;
constexpr int64_t sequence_cycle = 65536;

int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A held packet of the stream: when it is due, and its bytes.
struct due_packet {
  int64_t due_ns;
  uint64_t order;
  std::vector<uint8_t> bytes;
};

bool comes_after(const due_packet& left, const due_packet& right) {
  if (left.due_ns != right.due_ns) return left.due_ns > right.due_ns;
  return left.order > right.order;
}

// The ends of one relayed port: the socket the sender sends to, the one
// that sends on to the target and hears its answers, and the sender's
// address once a datagram came.
struct relayed_port {
  udp_socket listen;
  udp_socket onward;
  socket_address target{};
  socket_address sender{};
  bool has_sender = false;
};

class relay_run {
 public:
  explicit relay_run(const relay_request& request) : request_(request) {}

  relay_outcome run(void (*bound)(void*, const socket_address&), void* context);

 private:
  bool read_profile();
  bool open_ports();
  bool open_port(relayed_port& port, const socket_address& listen,
                 const socket_address& target);
  void serve();
  int64_t wait_until(int64_t end_ns) const;
  void take_from_sender(relayed_port& port, bool impairs);
  void take_from_target(relayed_port& port);
  void take_stream_packet(uint16_t sequence, size_t length, int64_t now);
  void send_due();
  bool ended() const;
  bool fail(relay_status status, std::string path, std::string detail = {});

  const relay_request& request_;
  relay_outcome outcome_;
  std::vector<int16_t> values_;
  relayed_port rtp_;
  relayed_port rtcp_;
  std::vector<due_packet> held_;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(max_datagram_bytes);
  uint64_t order_ = 0;
  int64_t first_ = 0;
  int64_t highest_ = 0;
  bool profile_ended_ = false;
};

bool relay_run::fail(relay_status status, std::string path,
                     std::string detail) {
  outcome_.status = status;
  outcome_.path = std::move(path);
  outcome_.detail = std::move(detail);
  return false;
}

bool relay_run::read_profile() {
  outcome_.profile = read_profile_lines(request_.profile_path);
  if (outcome_.profile.status != profile_lines_status::read) {
    return fail(relay_status::profile_failed, request_.profile_path);
  }
  values_ = std::move(outcome_.profile.values);
  outcome_.profile.values.clear();
  return true;
}

bool relay_run::open_port(relayed_port& port, const socket_address& listen,
                          const socket_address& target) {
  std::string reason;
  port.target = target;
  if (!port.listen.open(listen, reason)) {
    return fail(relay_status::bind_failed, socket_address_text(listen), reason);
  }
  if (!port.onward.open_for(target, reason)) {
    return fail(relay_status::bind_failed, socket_address_text(target), reason);
  }
  return true;
}

bool relay_run::open_ports() {
  socket_address listen;
  socket_address target;
  if (!parse_socket_address(request_.listen_text, listen)) {
    return fail(relay_status::bad_listen, request_.listen_text);
  }
  if (!parse_socket_address(request_.target_text, target)) {
    return fail(relay_status::bad_target, request_.target_text);
  }
  if (!open_port(rtp_, listen, target)) return false;
  if (!request_.rtcp) return true;
  // The RTCP port is the one after the port bound, which the system
  // chose where the listening port is 0.
  socket_address rtcp_listen;
  socket_address rtcp_target;
  if (!next_port(rtp_.listen.local(), rtcp_listen)) {
    return fail(relay_status::no_rtcp_port, request_.listen_text);
  }
  if (!next_port(target, rtcp_target)) {
    return fail(relay_status::no_rtcp_port, request_.target_text);
  }
  return open_port(rtcp_, rtcp_listen, rtcp_target);
}

bool relay_run::ended() const { return profile_ended_ && held_.empty(); }

// The wait before the earliest due packet, the end of the duration or the
// next check of the signals, whichever comes first.
int64_t relay_run::wait_until(int64_t end_ns) const {
  int64_t until = now_ns() + longest_wait_ns;
  if (!held_.empty()) until = std::min(until, held_.front().due_ns);
  if (end_ns > 0) until = std::min(until, end_ns);
  return until - now_ns();
}

void relay_run::send_due() {
  relay_report& report = outcome_.report;
  while (!held_.empty() && held_.front().due_ns <= now_ns()) {
    std::pop_heap(held_.begin(), held_.end(), comes_after);
    const due_packet& packet = held_.back();
    if (rtp_.onward.send_to(packet.bytes.data(), packet.bytes.size(),
                            rtp_.target)) {
      ++report.forwarded;
    }
    const int64_t lateness = now_ns() - packet.due_ns;
    report.misses += lateness > scheduling_miss_ns;
    report.max_lateness_ns = std::max(report.max_lateness_ns, lateness);
    held_.pop_back();
  }
}

// The packet of the stream with sequence number sequence, in buffer_:
// held for its line's delay, dropped, or forwarded at once when it comes
// before the first or past the profile's end.
void relay_run::take_stream_packet(uint16_t sequence, size_t length,
                                   int64_t now) {
  relay_report& report = outcome_.report;
  const auto step = static_cast<int16_t>(
      static_cast<uint16_t>(sequence - static_cast<uint16_t>(highest_)));
  const int64_t extended = highest_ + step;
  highest_ = std::max(highest_, extended);
  const int64_t line = extended - first_;
  const auto lines = static_cast<int64_t>(values_.size());
  if (line < 0 || (line >= lines && !request_.repeat)) {
    if (line >= lines) profile_ended_ = true;
    report.forwarded +=
        rtp_.onward.send_to(buffer_.data(), length, rtp_.target);
    return;
  }
  report.profile_lines = std::max<uint64_t>(report.profile_lines, line + 1);
  if (line == lines - 1 && !request_.repeat) profile_ended_ = true;
  const int32_t value = values_[static_cast<size_t>(line % lines)];
  if (value == lost_value) {
    ++report.dropped;
    return;
  }
  const int64_t delay_ns = int64_t{value + request_.base_delay} * ns_per_ms;
  held_.push_back(
      {now + delay_ns, order_++,
       std::vector<uint8_t>(buffer_.begin(), buffer_.begin() + length)});
  std::push_heap(held_.begin(), held_.end(), comes_after);
  report.held_most = std::max<uint64_t>(report.held_most, held_.size());
}

void relay_run::take_from_sender(relayed_port& port, bool impairs) {
  relay_report& report = outcome_.report;
  size_t length = 0;
  socket_address from;
  while (port.listen.receive(buffer_.data(), buffer_.size(), length, from)) {
    const int64_t now = now_ns();
    ++report.received;
    port.sender = from;
    port.has_sender = true;
    rtp_header header{};
    const bool rtp = impairs && read_rtp_header(buffer_.data(), length, length,
                                                header) == rtp_result::rtp;
    if (rtp && !report.stream_seen &&
        (!request_.has_ssrc || header.ssrc == request_.ssrc)) {
      report.stream_seen = true;
      report.ssrc = header.ssrc;
      first_ = header.sequence + sequence_cycle;
      highest_ = first_;
    }
    if (rtp && report.stream_seen && header.ssrc == report.ssrc) {
      take_stream_packet(header.sequence, length, now);
    } else {
      report.forwarded +=
          port.onward.send_to(buffer_.data(), length, port.target);
    }
  }
}

void relay_run::take_from_target(relayed_port& port) {
  size_t length = 0;
  socket_address from;
  while (port.onward.receive(buffer_.data(), buffer_.size(), length, from)) {
    if (!port.has_sender) continue;
    outcome_.report.returned +=
        port.listen.send_to(buffer_.data(), length, port.sender);
  }
}

void relay_run::serve() {
  const int64_t end_ns = request_.duration_ms > 0
                             ? now_ns() + request_.duration_ms * ns_per_ms
                             : 0;
  udp_socket* sockets[max_waited_sockets] = {&rtp_.listen, &rtp_.onward,
                                             &rtcp_.listen, &rtcp_.onward};
  const size_t count = request_.rtcp ? 4 : 2;
  while (!ended() && !stop_signalled() && (end_ns == 0 || now_ns() < end_ns)) {
    bool ready[max_waited_sockets] = {};
    if (wait_readable(sockets, count, wait_until(end_ns), ready) ==
        wait_result::readable) {
      if (ready[0]) take_from_sender(rtp_, true);
      if (ready[1]) take_from_target(rtp_);
      if (count > 2 && ready[2]) take_from_sender(rtcp_, false);
      if (count > 2 && ready[3]) take_from_target(rtcp_);
    }
    send_due();
  }
  outcome_.report.unsent = held_.size();
}

relay_outcome relay_run::run(void (*bound)(void*, const socket_address&),
                             void* context) {
  if (!udp_sockets_available()) {
    fail(relay_status::not_available, "");
    return std::move(outcome_);
  }
  if (read_profile() && open_ports()) {
    if (bound != nullptr) bound(context, rtp_.listen.local());
    serve();
  }
  return std::move(outcome_);
}

}  // namespace

relay_outcome run_relay(const relay_request& request,
                        void (*bound)(void*, const socket_address&),
                        void* context) {
  return relay_run(request).run(bound, context);
}

}  // namespace profile2pattern
