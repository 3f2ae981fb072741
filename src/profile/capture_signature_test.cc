// Tests that the first bytes of every kind of capture are told from a
// profile's, and that a profile's never are.
#include "profile/capture_signature.h"

#include <gtest/gtest.h>

#include <string>

namespace profile2pattern {

namespace {

bool starts_as_capture_text(const std::string& bytes) {
  return starts_as_capture(reinterpret_cast<const unsigned char*>(bytes.data()),
                           bytes.size());
}

TEST(CaptureSignatureTest, TellsEveryCaptureFromAProfile) {
  const struct {
    const char* name;
    std::string bytes;
    bool capture;
  } cases[] = {
      {"pcap, little-endian", std::string("\xd4\xc3\xb2\xa1\x02\x00", 6), true},
      {"pcap, big-endian", std::string("\xa1\xb2\xc3\xd4\x00\x02", 6), true},
      {"pcap of nanoseconds, little-endian", std::string("\x4d\x3c\xb2\xa1", 4),
       true},
      {"pcap of nanoseconds, big-endian", std::string("\xa1\xb2\x3c\x4d", 4),
       true},
      {"pcapng, little-endian",
       std::string("\x0a\x0d\x0d\x0a\x1c\x00\x00\x00\x4d\x3c\x2b\x1a", 12),
       true},
      {"pcapng, big-endian",
       std::string("\x0a\x0d\x0d\x0a\x00\x00\x00\x1c\x1a\x2b\x3c\x4d", 12),
       true},
      {"pcapng cut before its byte-order magic",
       std::string("\x0a\x0d\x0d\x0a\x1c\x00\x00\x00", 8), false},
      {"a profile of blank lines with carriage returns",
       std::string("\n\r\r\n20\n40\n-1\n", 13), false},
      {"a profile", "20\n40\n-1\n", false},
      {"three bytes of a magic", std::string("\xd4\xc3\xb2", 3), false},
      {"nothing", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(starts_as_capture_text(c.bytes), c.capture) << c.name;
  }
}

}  // namespace

}  // namespace profile2pattern
