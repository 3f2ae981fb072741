// Ends written as text: IPv4, and IPv6 with every way a run of zero fields
// is shortened, against fixed texts and, where the system has it, against
// the system's own inet_ntop over many random addresses.
#include "capture/endpoint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#if !defined(_WIN32)
#include <arpa/inet.h>
#endif

namespace profile2pattern {
namespace {

endpoint ipv6_end(const std::vector<uint16_t>& fields, uint16_t port) {
  endpoint end{};
  end.family = 6;
  end.port = port;
  for (size_t k = 0; k < fields.size(); ++k) {
    end.address[2 * k] = static_cast<uint8_t>(fields[k] >> 8);
    end.address[2 * k + 1] = static_cast<uint8_t>(fields[k]);
  }
  return end;
}

TEST(EndpointTextTest, WritesIpv4DottedWithItsPort) {
  endpoint end{{192, 0, 2, 1}, 4, 5004};
  EXPECT_EQ(endpoint_text(end), "192.0.2.1:5004");
  endpoint zero{{0, 0, 0, 0}, 4, 0};
  EXPECT_EQ(endpoint_text(zero), "0.0.0.0:0");
}

struct ipv6_case {
  std::vector<uint16_t> fields;
  const char* text;
};

TEST(EndpointTextTest, ShortensTheLongestRunOfZeroFields) {
  const ipv6_case cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0}, "[::]:5004"},
      {{0, 0, 0, 0, 0, 0, 0, 1}, "[::1]:5004"},
      {{0x2001, 0xdb8, 0, 0, 0, 0, 0, 1}, "[2001:db8::1]:5004"},
      {{0x2001, 0xdb8, 0, 1, 0, 0, 0, 1}, "[2001:db8:0:1::1]:5004"},
      {{0x2001, 0xdb8, 0, 0, 1, 0, 0, 1}, "[2001:db8::1:0:0:1]:5004"},
      {{0x2001, 0xdb8, 1, 2, 3, 4, 5, 0}, "[2001:db8:1:2:3:4:5:0]:5004"},
      {{0xfe80, 0, 0, 0, 0, 0, 0, 0}, "[fe80::]:5004"},
      {{0, 0, 0, 0, 0, 0xffff, 0xc000, 0x0201}, "[::ffff:192.0.2.1]:5004"},
      {{0, 0, 0, 0, 0, 0, 0xc000, 0x0201}, "[::192.0.2.1]:5004"},
      {{0xabcd, 0xef01, 0x2345, 0x6789, 0xabcd, 0xef01, 0x2345, 0x6789},
       "[abcd:ef01:2345:6789:abcd:ef01:2345:6789]:5004"},
  };
  for (const ipv6_case& c : cases) {
    EXPECT_EQ(endpoint_text(ipv6_end(c.fields, 5004)), c.text);
  }
}

#if !defined(_WIN32)
TEST(EndpointTextTest, AgreesWithTheSystemsInetNtop) {
  std::mt19937 random(7);
  for (int k = 0; k < 20000; ++k) {
    std::vector<uint16_t> fields(8);
    for (uint16_t& field : fields) {
      // Mostly zeros, so that runs of every length and place come up.
      const auto draw = static_cast<uint32_t>(random());
      field = draw % 3 != 0 ? 0 : static_cast<uint16_t>(draw >> 8);
      if (draw % 11 == 0) field = 0xffff;
    }
    const endpoint end = ipv6_end(fields, 1);
    char expected[INET6_ADDRSTRLEN];
    ASSERT_NE(inet_ntop(AF_INET6, end.address, expected, sizeof expected),
              nullptr);
    ASSERT_EQ(endpoint_text(end), "[" + std::string(expected) + "]:1");
  }
}
#endif

}  // namespace
}  // namespace profile2pattern
