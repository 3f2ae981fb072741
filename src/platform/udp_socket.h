// UDP sockets for the live relay, and the signals that stop it: on POSIX
// systems; a Windows build has none and says so.
#ifndef PROFILE2PATTERN_PLATFORM_UDP_SOCKET_H_
#define PROFILE2PATTERN_PLATFORM_UDP_SOCKET_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace profile2pattern {

// Whether this build has the live relay's sockets.
bool udp_sockets_available();

// Room for an IPv4 or IPv6 socket address of the system's.
constexpr size_t socket_address_capacity = 128;

// A socket address, held as the system lays it out.
struct socket_address {
  alignas(8) uint8_t bytes[socket_address_capacity];
  uint32_t length = 0;
};

// Reads ADDR:PORT, an IPv4 address or an IPv6 one in brackets, both as
// numbers: false for anything else, or a port above 65535.
bool parse_socket_address(const char* text, socket_address& address);

// The address with its port one higher; false when the port is 65535.
bool next_port(const socket_address& address, socket_address& next);

// The text of an address, as parse_socket_address reads it.
std::string socket_address_text(const socket_address& address);

// A datagram socket, closed when it ends.
class udp_socket {
 public:
  udp_socket() = default;
  ~udp_socket();
  udp_socket(const udp_socket&) = delete;
  udp_socket& operator=(const udp_socket&) = delete;

  // Binds a new socket to local (port 0: one the system chooses); false,
  // with the system's words in reason, when that fails.
  bool open(const socket_address& local, std::string& reason);

  // Binds a new socket of the family of remote to any address and port.
  bool open_for(const socket_address& remote, std::string& reason);

  // The address the socket is bound to.
  socket_address local() const;

  // Takes a waiting datagram into buffer, without waiting: false when none
  // is there.  length is its length, cut to capacity.
  bool receive(uint8_t* buffer, size_t capacity, size_t& length,
               socket_address& from);

  // Sends a datagram; false when the system refused it.
  bool send_to(const uint8_t* bytes, size_t length, const socket_address& to);

  int handle() const { return handle_; }

 private:
  int handle_ = -1;
};

// How a wait ended.
enum class wait_result { readable, timed_out, interrupted };

// The most sockets one wait watches.
constexpr size_t max_waited_sockets = 4;

// Waits at most wait_ns for a datagram on any of count sockets, setting
// ready[k] for those that have one; interrupted when a signal came.
wait_result wait_readable(udp_socket* const* sockets, size_t count,
                          int64_t wait_ns, bool* ready);

// Makes SIGINT and SIGTERM set a flag, in place of ending the process.
void catch_stop_signals();

// Whether SIGINT or SIGTERM came since catch_stop_signals.
bool stop_signalled();

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_PLATFORM_UDP_SOCKET_H_
