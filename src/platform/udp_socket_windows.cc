// A Windows build has no live relay: the capture-to-capture road needs no
// socket, and the relay's timing is proved on POSIX systems only.
#include "platform/udp_socket.h"

namespace profile2pattern {

bool udp_sockets_available() { return false; }

bool parse_socket_address(const char*, socket_address&) { return false; }

bool next_port(const socket_address&, socket_address&) { return false; }

std::string socket_address_text(const socket_address&) { return {}; }

udp_socket::~udp_socket() = default;

bool udp_socket::open(const socket_address&, std::string& reason) {
  reason = "not available on Windows";
  return false;
}

bool udp_socket::open_for(const socket_address&, std::string& reason) {
  reason = "not available on Windows";
  return false;
}

socket_address udp_socket::local() const { return {}; }

bool udp_socket::receive(uint8_t*, size_t, size_t&, socket_address&) {
  return false;
}

bool udp_socket::send_to(const uint8_t*, size_t, const socket_address&) {
  return false;
}

wait_result wait_readable(udp_socket* const*, size_t, int64_t, bool*) {
  return wait_result::interrupted;
}

void catch_stop_signals() {}

bool stop_signalled() { return false; }

}  // namespace profile2pattern
