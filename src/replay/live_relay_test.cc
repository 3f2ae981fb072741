// The live relay on loopback: a sender through the relay to a receiver,
// both timed by the test; the delays each packet took against its line,
// the drops against the -1 lines, and the answers sent back.
#include "replay/live_relay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_file.h"

namespace profile2pattern {
namespace {

constexpr int packet_count = 100;
constexpr int64_t spacing_ns = 10000000;
constexpr int64_t ns_per_ms = 1000000;
constexpr uint16_t first_sequence = 65500;
constexpr uint32_t stream_ssrc = 0x01020304;
// Whether the build runs natively, where the relay's timing is its own.
constexpr bool timing_checked = LIVE_RELAY_TIMED != 0;

int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::vector<uint8_t> rtp_bytes(uint16_t sequence) {
  std::vector<uint8_t> bytes(32, 0);
  bytes[0] = 0x80;
  bytes[2] = static_cast<uint8_t>(sequence >> 8);
  bytes[3] = static_cast<uint8_t>(sequence);
  bytes[8] = stream_ssrc >> 24;
  bytes[9] = (stream_ssrc >> 16) & 0xff;
  bytes[10] = (stream_ssrc >> 8) & 0xff;
  bytes[11] = stream_ssrc & 0xff;
  return bytes;
}

// The profile: delays from 0 to 150 ms that overtake each other, and a
// loss every seventh line.
std::vector<int> relay_profile() {
  std::vector<int> lines;
  for (int k = 0; k < packet_count; ++k) {
    lines.push_back(k % 7 == 3 ? -1 : (k * 37) % 151);
  }
  return lines;
}

void note_bound(void* context, const socket_address& address) {
  static_cast<std::promise<socket_address>*>(context)->set_value(address);
}

socket_address loopback() {
  socket_address address;
  EXPECT_TRUE(parse_socket_address("127.0.0.1:0", address));
  return address;
}

// Sends the profile's stream through a relay to a receiver that answers
// it, checking what the relay forwarded, dropped and sent back;
// on_time_met says whether 99 % of the packets came within 1 ms of their
// lines.
void relay_stream_once(bool& on_time_met) {
  const std::filesystem::path folder = make_temporary_folder();
  const std::vector<int> lines = relay_profile();
  const std::string profile = (folder / "profile.txt").string();
  {
    std::ofstream out(profile);
    for (int line : lines) out << line << "\n";
  }
  std::string reason;
  udp_socket receiver;
  ASSERT_TRUE(receiver.open(loopback(), reason)) << reason;
  const std::string target = socket_address_text(receiver.local());
  relay_request request;
  request.profile_path = profile.c_str();
  request.listen_text = "127.0.0.1:0";
  request.target_text = target.c_str();
  std::promise<socket_address> bound;
  std::future<socket_address> relay_address = bound.get_future();
  relay_outcome outcome;
  std::thread relay([&] { outcome = run_relay(request, note_bound, &bound); });
  const socket_address listen = relay_address.get();

  // The receiver notes each packet's arrival and answers the first.
  std::atomic<bool> done{false};
  std::map<int, int64_t> arrivals;
  std::thread receiving([&] {
    std::vector<uint8_t> buffer(max_datagram_bytes);
    udp_socket* sockets[] = {&receiver};
    while (!done) {
      bool ready[1] = {};
      if (wait_readable(sockets, 1, 20 * ns_per_ms, ready) !=
          wait_result::readable) {
        continue;
      }
      size_t length = 0;
      socket_address from;
      while (receiver.receive(buffer.data(), buffer.size(), length, from)) {
        const int64_t time = now_ns();
        if (length < 4) continue;
        const int sequence = buffer[2] << 8 | buffer[3];
        if (arrivals.empty()) {
          const uint8_t answer[] = {'o', 'k'};
          receiver.send_to(answer, sizeof answer, from);
        }
        arrivals.emplace(sequence, time);
      }
    }
  });

  udp_socket sender;
  ASSERT_TRUE(sender.open(loopback(), reason)) << reason;
  std::map<int, int64_t> sent;
  const int64_t start = now_ns();
  for (int k = 0; k < packet_count; ++k) {
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
        std::chrono::nanoseconds(start + k * spacing_ns)));
    const auto sequence = static_cast<uint16_t>(first_sequence + k);
    const std::vector<uint8_t> bytes = rtp_bytes(sequence);
    sent[sequence] = now_ns();
    ASSERT_TRUE(sender.send_to(bytes.data(), bytes.size(), listen));
  }
  relay.join();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  done = true;
  receiving.join();

  ASSERT_EQ(outcome.status, relay_status::done);
  int on_time = 0;
  for (int k = 0; k < packet_count; ++k) {
    const int sequence = static_cast<uint16_t>(first_sequence + k);
    const auto arrival = arrivals.find(sequence);
    if (lines[k] < 0) {
      EXPECT_EQ(arrival, arrivals.end()) << sequence;
      continue;
    }
    ASSERT_NE(arrival, arrivals.end()) << sequence;
    const int64_t off =
        arrival->second - sent[sequence] - int64_t{lines[k]} * ns_per_ms;
    on_time += off >= -ns_per_ms && off <= ns_per_ms;
  }
  const int kept = static_cast<int>(arrivals.size());
  on_time_met = on_time * 100 >= kept * 99;
  if (!on_time_met) {
    std::cerr << on_time << " of " << kept << " within 1 ms; the relay's "
              << "largest lateness " << outcome.report.max_lateness_ns
              << " ns\n";
  }
  const relay_report& report = outcome.report;
  EXPECT_EQ(report.received, 100u);
  EXPECT_EQ(report.dropped, 14u);
  EXPECT_EQ(report.forwarded, 86u);
  EXPECT_EQ(report.returned, 1u);
  EXPECT_EQ(report.profile_lines, 100u);
  EXPECT_EQ(report.ssrc, stream_ssrc);
  EXPECT_EQ(report.unsent, 0u);
  // The answer came back to the sender through the relay.
  udp_socket* sockets[] = {&sender};
  bool ready[1] = {};
  ASSERT_EQ(wait_readable(sockets, 1, 500 * ns_per_ms, ready),
            wait_result::readable);
  std::vector<uint8_t> buffer(16);
  size_t length = 0;
  socket_address from;
  ASSERT_TRUE(sender.receive(buffer.data(), buffer.size(), length, from));
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + length), "ok");
  std::filesystem::remove_all(folder);
}

// The timing is the machine's as well as the relay's: a run that a busy
// machine held up is run again, up to timed_attempts in all, while every
// run must forward and drop exactly.
constexpr int timed_attempts = 3;

TEST(LiveRelay, DelaysAndDropsEachPacketAsItsLineSaysAndAnswersGoBack) {
  if (!udp_sockets_available()) GTEST_SKIP() << "no live relay here";
  bool on_time_met = false;
  for (int attempt = 0; attempt < timed_attempts && !on_time_met; ++attempt) {
    relay_stream_once(on_time_met);
    if (!timing_checked || HasFailure()) return;
  }
  EXPECT_TRUE(on_time_met) << "in none of " << timed_attempts << " runs";
}

// Two sockets on neighbouring loopback ports, as RTP and its RTCP; null
// when no pair could be bound.
struct socket_pair {
  std::unique_ptr<udp_socket> rtp;
  std::unique_ptr<udp_socket> rtcp;
};

socket_pair open_pair() {
  std::string reason;
  for (int tries = 0; tries < 50; ++tries) {
    auto rtp = std::make_unique<udp_socket>();
    if (!rtp->open(loopback(), reason)) break;
    socket_address next;
    if (!next_port(rtp->local(), next)) continue;
    auto rtcp = std::make_unique<udp_socket>();
    if (rtcp->open(next, reason)) return {std::move(rtp), std::move(rtcp)};
  }
  return {};
}

// Waits for one datagram on the socket and gives its bytes and sender.
std::string one_datagram(udp_socket& socket, socket_address& from) {
  udp_socket* sockets[] = {&socket};
  bool ready[1] = {};
  if (wait_readable(sockets, 1, 1000 * ns_per_ms, ready) !=
      wait_result::readable) {
    return "(none)";
  }
  std::vector<uint8_t> buffer(64);
  size_t length = 0;
  if (!socket.receive(buffer.data(), buffer.size(), length, from)) return "";
  return std::string(buffer.begin(), buffer.begin() + length);
}

TEST(LiveRelay, RelaysTheRtcpPortsBothWaysUnimpaired) {
  if (!udp_sockets_available()) GTEST_SKIP() << "no live relay here";
  const std::filesystem::path folder = make_temporary_folder();
  const std::string profile = (folder / "profile.txt").string();
  std::ofstream(profile) << "-1\n";
  const socket_pair pair = open_pair();
  ASSERT_NE(pair.rtcp, nullptr);
  udp_socket& receiver = *pair.rtp;
  udp_socket& receiver_rtcp = *pair.rtcp;
  const std::string target = socket_address_text(receiver.local());
  relay_request request;
  request.profile_path = profile.c_str();
  request.listen_text = "127.0.0.1:0";
  request.target_text = target.c_str();
  request.rtcp = true;
  request.duration_ms = 1000;
  std::promise<socket_address> bound;
  std::future<socket_address> relay_address = bound.get_future();
  relay_outcome outcome;
  std::thread relay([&] { outcome = run_relay(request, note_bound, &bound); });
  socket_address rtcp_listen;
  ASSERT_TRUE(next_port(relay_address.get(), rtcp_listen));
  std::string reason;
  udp_socket sender;
  ASSERT_TRUE(sender.open(loopback(), reason));
  const uint8_t report[] = {0x81, 201, 0, 1, 1, 2, 3, 4};
  ASSERT_TRUE(sender.send_to(report, sizeof report, rtcp_listen));
  socket_address from;
  EXPECT_EQ(one_datagram(receiver_rtcp, from),
            std::string(report, report + sizeof report));
  const uint8_t answer[] = {'r', 'r'};
  ASSERT_TRUE(receiver_rtcp.send_to(answer, sizeof answer, from));
  socket_address back;
  EXPECT_EQ(one_datagram(sender, back), "rr");
  EXPECT_EQ(socket_address_text(back), socket_address_text(rtcp_listen));
  relay.join();
  ASSERT_EQ(outcome.status, relay_status::done);
  EXPECT_EQ(outcome.report.received, 1u);
  EXPECT_EQ(outcome.report.forwarded, 1u);
  EXPECT_EQ(outcome.report.returned, 1u);
  EXPECT_FALSE(outcome.report.stream_seen);
  std::filesystem::remove_all(folder);
}

TEST(LiveRelay, RefusesAddressesItCannotTakeOrBind) {
  if (!udp_sockets_available()) GTEST_SKIP() << "no live relay here";
  std::string reason;
  udp_socket taken;
  ASSERT_TRUE(taken.open(loopback(), reason));
  const std::string in_use = socket_address_text(taken.local());
  const std::filesystem::path folder = make_temporary_folder();
  const std::string profile = (folder / "profile.txt").string();
  std::ofstream(profile) << "10\n";
  struct refusal {
    const char* listen;
    const char* target;
    relay_status status;
  };
  const refusal cases[] = {
      {"localhost:5004", "127.0.0.1:6000", relay_status::bad_listen},
      {"127.0.0.1:65536", "127.0.0.1:6000", relay_status::bad_listen},
      {"[::1]5004", "127.0.0.1:6000", relay_status::bad_listen},
      {"127.0.0.1:0", "127.0.0.1", relay_status::bad_target},
      {in_use.c_str(), "127.0.0.1:6000", relay_status::bind_failed},
  };
  for (const refusal& c : cases) {
    relay_request request;
    request.profile_path = profile.c_str();
    request.listen_text = c.listen;
    request.target_text = c.target;
    EXPECT_EQ(run_relay(request).status, c.status) << c.listen;
  }
  relay_request missing;
  missing.profile_path = "/nonexistent/profile.txt";
  missing.listen_text = "127.0.0.1:0";
  missing.target_text = "127.0.0.1:6000";
  const relay_outcome refused = run_relay(missing);
  EXPECT_EQ(refused.status, relay_status::profile_failed);
  EXPECT_EQ(refused.profile.status, profile_lines_status::unopenable);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace profile2pattern
