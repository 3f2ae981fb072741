// The POSIX sockets: numeric addresses only, so that no name service is
// asked; waits through pselect, whose nanoseconds keep a packet's due time
// finer than poll's milliseconds would.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/udp_socket.h"

namespace profile2pattern {
namespace {

constexpr int64_t ns_per_s = 1000000000;
constexpr unsigned long max_port = 65535;

volatile std::sig_atomic_t stop_flag = 0;

void note_stop(int) { stop_flag = 1; }

const sockaddr* as_sockaddr(const socket_address& address) {
  return reinterpret_cast<const sockaddr*>(address.bytes);
}

int family_of(const socket_address& address) {
  return as_sockaddr(address)->sa_family;
}

// The port field of an IPv4 or IPv6 address.
uint16_t* port_field(socket_address& address) {
  if (family_of(address) == AF_INET6) {
    return &reinterpret_cast<sockaddr_in6*>(address.bytes)->sin6_port;
  }
  return &reinterpret_cast<sockaddr_in*>(address.bytes)->sin_port;
}

bool read_port(const char* text, uint16_t& port) {
  if (*text == '\0') return false;
  unsigned long value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
    value = value * 10 + static_cast<unsigned long>(*c - '0');
    if (value > max_port) return false;
  }
  port = static_cast<uint16_t>(value);
  return true;
}

bool parse_ipv6(const std::string& text, socket_address& address) {
  const size_t close = text.find(']');
  if (close == std::string::npos || close + 1 >= text.size() ||
      text[close + 1] != ':') {
    return false;
  }
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  uint16_t port = 0;
  if (inet_pton(AF_INET6, text.substr(1, close - 1).c_str(), &v6.sin6_addr) !=
          1 ||
      !read_port(text.c_str() + close + 2, port)) {
    return false;
  }
  v6.sin6_port = htons(port);
  std::memcpy(address.bytes, &v6, sizeof v6);
  address.length = sizeof v6;
  return true;
}

bool parse_ipv4(const std::string& text, socket_address& address) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  uint16_t port = 0;
  if (inet_pton(AF_INET, text.substr(0, colon).c_str(), &v4.sin_addr) != 1 ||
      !read_port(text.c_str() + colon + 1, port)) {
    return false;
  }
  v4.sin_port = htons(port);
  std::memcpy(address.bytes, &v4, sizeof v4);
  address.length = sizeof v4;
  return true;
}

bool bind_new(int family, const socket_address& local, int& handle,
              std::string& reason) {
  handle = socket(family, SOCK_DGRAM, 0);
  if (handle < 0 || bind(handle, as_sockaddr(local),
                         static_cast<socklen_t>(local.length)) != 0) {
    reason = std::strerror(errno);
    if (handle >= 0) close(handle);
    handle = -1;
    return false;
  }
  return true;
}

}  // namespace

bool udp_sockets_available() { return true; }

bool parse_socket_address(const char* text, socket_address& address) {
  const std::string whole = text;
  address = socket_address{};
  return whole.empty()     ? false
         : whole[0] == '[' ? parse_ipv6(whole, address)
                           : parse_ipv4(whole, address);
}

bool next_port(const socket_address& address, socket_address& next) {
  next = address;
  uint16_t* port = port_field(next);
  const uint16_t value = ntohs(*port);
  if (value == max_port) return false;
  *port = htons(static_cast<uint16_t>(value + 1));
  return true;
}

std::string socket_address_text(const socket_address& address) {
  char text[INET6_ADDRSTRLEN] = "";
  socket_address copy = address;
  const unsigned port = ntohs(*port_field(copy));
  if (family_of(address) == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address.bytes);
    inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    return std::string("[") + text + "]:" + std::to_string(port);
  }
  const auto* v4 = reinterpret_cast<const sockaddr_in*>(address.bytes);
  inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(port);
}

udp_socket::~udp_socket() {
  if (handle_ >= 0) close(handle_);
}

bool udp_socket::open(const socket_address& local, std::string& reason) {
  return bind_new(family_of(local), local, handle_, reason);
}

bool udp_socket::open_for(const socket_address& remote, std::string& reason) {
  socket_address any{};
  if (family_of(remote) == AF_INET6) {
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    std::memcpy(any.bytes, &v6, sizeof v6);
    any.length = sizeof v6;
  } else {
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    std::memcpy(any.bytes, &v4, sizeof v4);
    any.length = sizeof v4;
  }
  return bind_new(family_of(remote), any, handle_, reason);
}

socket_address udp_socket::local() const {
  socket_address address{};
  auto length = static_cast<socklen_t>(sizeof address.bytes);
  getsockname(handle_, reinterpret_cast<sockaddr*>(address.bytes), &length);
  address.length = length;
  return address;
}

bool udp_socket::receive(uint8_t* buffer, size_t capacity, size_t& length,
                         socket_address& from) {
  auto from_length = static_cast<socklen_t>(sizeof from.bytes);
  const ssize_t got =
      recvfrom(handle_, buffer, capacity, MSG_DONTWAIT,
               reinterpret_cast<sockaddr*>(from.bytes), &from_length);
  if (got < 0) return false;
  from.length = from_length;
  length = static_cast<size_t>(got);
  return true;
}

bool udp_socket::send_to(const uint8_t* bytes, size_t length,
                         const socket_address& to) {
  return sendto(handle_, bytes, length, 0, as_sockaddr(to),
                static_cast<socklen_t>(to.length)) ==
         static_cast<ssize_t>(length);
}

wait_result wait_readable(udp_socket* const* sockets, size_t count,
                          int64_t wait_ns, bool* ready) {
  fd_set readable;
  FD_ZERO(&readable);
  int highest = -1;
  for (size_t k = 0; k < count; ++k) {
    FD_SET(sockets[k]->handle(), &readable);
    highest = std::max(highest, sockets[k]->handle());
  }
  wait_ns = std::max<int64_t>(wait_ns, 0);
  timespec wait{static_cast<time_t>(wait_ns / ns_per_s),
                static_cast<long>(wait_ns % ns_per_s)};
  const int got =
      pselect(highest + 1, &readable, nullptr, nullptr, &wait, nullptr);
  if (got < 0) return wait_result::interrupted;
  for (size_t k = 0; k < count; ++k) {
    ready[k] = FD_ISSET(sockets[k]->handle(), &readable) != 0;
  }
  return got == 0 ? wait_result::timed_out : wait_result::readable;
}

void catch_stop_signals() {
  stop_flag = 0;
  struct sigaction action {};
  action.sa_handler = note_stop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool stop_signalled() { return stop_flag != 0; }

}  // namespace profile2pattern
