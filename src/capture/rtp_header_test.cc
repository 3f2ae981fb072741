// RTP headers whose CSRCs, extension and padding fit their datagram or do
// not, captured whole or short, and RTCP on the same port.
#include "capture/rtp_header.h"

#include <gtest/gtest.h>

#include <vector>

namespace profile2pattern {
namespace {

// Runs read_rtp_header over two tables of payloads and then checks the fields it fills in. The
// first table passes the payload's size as both the datagram's length and the captured length; the
// second gives the datagram's length apart, so that a header that does not fit is told from one
// the capture cut. The rows are built from a 12-byte fixed header, with any CSRCs, extension or
// padding appended.
struct header_case {
  const char* name;
  std::vector<uint8_t> payload;
  rtp_result expected;
};

// The fixed header of sequence 0x1234, timestamp 0x01020304 and SSRC
// 0xaabbccdd, after first_byte and second_byte.
std::vector<uint8_t> fixed(uint8_t first_byte, uint8_t second_byte) {
  return {first_byte, second_byte, 0x12, 0x34, 1,    2,
          3,          4,           0xaa, 0xbb, 0xcc, 0xdd};
}

std::vector<uint8_t> with(std::vector<uint8_t> head,
                          const std::vector<uint8_t>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// The first byte picks the check: its low four bits count CSRCs, 0x10 announces an extension and
// 0x20 padding. The one-word extension fits exactly, 12 + 4 + 4 = 20 bytes. In the row with
// padding past the payload, 13 bytes less a header of 12 leave 1, but the last byte claims 3.
// Second bytes 199 and 205 lie just outside the RTCP range of 200 to 204.
const header_case header_cases[] = {
    {"plain", fixed(0x80, 0x00), rtp_result::rtp},
    {"one CSRC", with(fixed(0x81, 0x00), {0, 0, 0, 1}), rtp_result::rtp},
    {"CSRC past the end", fixed(0x81, 0x00), rtp_result::not_rtp},
    {"extension of one word",
     with(fixed(0x90, 0x00), {0xbe, 0xde, 0, 1, 9, 9, 9, 9}), rtp_result::rtp},
    {"extension past the end", with(fixed(0x90, 0x00), {0xbe, 0xde, 0, 2}),
     rtp_result::not_rtp},
    {"padding of two", with(fixed(0xa0, 0x00), {7, 2}), rtp_result::rtp},
    {"padding of zero", with(fixed(0xa0, 0x00), {7, 0}), rtp_result::not_rtp},
    {"padding past the payload", with(fixed(0xa0, 0x00), {3}),
     rtp_result::not_rtp},
    {"version 1", fixed(0x40, 0x00), rtp_result::not_rtp},
    {"short", {0x80, 0, 0, 1}, rtp_result::not_rtp},
    {"RTCP sender report", fixed(0x80, 200), rtp_result::rtcp},
    {"RTCP application", fixed(0x80, 204), rtp_result::rtcp},
    {"payload type 77 with marker", fixed(0x80, 205), rtp_result::rtp},
    {"payload type 71 with marker", fixed(0x80, 199), rtp_result::rtp},
};

TEST(RtpHeader, ChecksItsLengthsAgainstTheDatagram) {
  for (const header_case& c : header_cases) {
    SCOPED_TRACE(c.name);
    rtp_header header{};
    // With captured equal to length the padding check runs, and cut_short cannot come back:
    // whatever the capture lacks, the datagram lacks too.
    EXPECT_EQ(read_rtp_header(c.payload.data(), c.payload.size(),
                              c.payload.size(), header),
              c.expected);
  }
}

// A header in a datagram of length bytes of which the first captured were
// captured, as a snapshot length leaves it.
struct captured_case {
  const char* name;
  std::vector<uint8_t> payload;  // as much as was captured
  size_t length;
  rtp_result expected;
};

// The datagram's length is tested before the captured length, so a header that fits neither is
// not_rtp: two CSRCs need 12 + 8 = 20 bytes, more than the 16 of the datagram. The cut extension
// needs 12 + 4 + 8 = 24 bytes, which 172 holds but the 20 captured do not.
const captured_case captured_cases[] = {
    {"fixed header whole", fixed(0x80, 0x00), 172, rtp_result::rtp},
    {"fixed header cut",
     {0x80, 0, 0x12, 0x34, 1, 2, 3},
     172,
     rtp_result::cut_short},
    {"nothing captured", {}, 172, rtp_result::cut_short},
    {"only the first byte", {0x80}, 172, rtp_result::cut_short},
    {"version 1 seen in the first byte", {0x40}, 172, rtp_result::not_rtp},
    {"RTCP seen in two bytes", {0x80, 201}, 172, rtp_result::rtcp},
    {"CSRC whole", with(fixed(0x81, 0x00), {0, 0, 0, 1}), 172, rtp_result::rtp},
    {"CSRC cut", with(fixed(0x81, 0x00), {0, 0}), 172, rtp_result::cut_short},
    {"CSRC past the datagram", fixed(0x82, 0x00), 16, rtp_result::not_rtp},
    {"extension header cut", with(fixed(0x90, 0x00), {0xbe, 0xde}), 172,
     rtp_result::cut_short},
    {"extension cut", with(fixed(0x90, 0x00), {0xbe, 0xde, 0, 2, 9, 9, 9, 9}),
     172, rtp_result::cut_short},
    {"extension whole", with(fixed(0x90, 0x00), {0xbe, 0xde, 0, 1, 9, 9, 9, 9}),
     172, rtp_result::rtp},
    {"extension past the datagram", with(fixed(0x90, 0x00), {0xbe, 0xde, 0, 9}),
     24, rtp_result::not_rtp},
    {"padding not captured", fixed(0xa0, 0x00), 172, rtp_result::rtp},
    {"datagram too short for a header", {0x80, 0}, 11, rtp_result::not_rtp},
};

TEST(RtpHeader, ReadsAHeaderCapturedWithoutTheRestOfItsDatagram) {
  for (const captured_case& c : captured_cases) {
    SCOPED_TRACE(c.name);
    rtp_header header{};
    EXPECT_EQ(
        read_rtp_header(c.payload.data(), c.length, c.payload.size(), header),
        c.expected);
  }
}

TEST(RtpHeader, ReadsItsFieldsInNetworkOrder) {
  // The second byte becomes 224, above the RTCP range, so it is read as marker and payload type.
  const std::vector<uint8_t> payload = fixed(0x80, 0x80 | 96);
  rtp_header header{};
  // The header is filled only for rtp, so the field checks mean nothing after another result.
  ASSERT_EQ(
      read_rtp_header(payload.data(), payload.size(), payload.size(), header),
      rtp_result::rtp);
  EXPECT_EQ(header.sequence, 0x1234);
  EXPECT_EQ(header.timestamp, 0x01020304u);
  EXPECT_EQ(header.ssrc, 0xaabbccddu);
  EXPECT_EQ(header.payload_type, 96);
  EXPECT_TRUE(header.marker);
}

// One RFC 4733 event: 4 bytes after the header, padding left out, its
// reserved bit clear; an unknown padding length tells nothing.
TEST(RtpHeader, TellsAPayloadShapedAsATelephoneEvent) {
  struct shape_case {
    const char* name;
    std::vector<uint8_t> payload_bytes;
    bool padded;
    size_t cut;  // bytes not captured at the end
    bool shaped;
  };
  const shape_case cases[] = {
      {"an event", {5, 0x8a, 0x4e, 0x20}, false, 0, true},
      {"its reserved bit set", {5, 0x4a, 0x4e, 0x20}, false, 0, false},
      {"audio", std::vector<uint8_t>(160, 0xd5), false, 0, false},
      {"an event padded", {5, 0x0a, 0, 160, 0, 0, 0, 4}, true, 0, true},
      {"padding not captured", {5, 0x0a, 0, 160, 0, 0, 0, 4}, true, 1, false},
  };
  for (const shape_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> payload = fixed(c.padded ? 0xa0 : 0x80, 101);
    payload.insert(payload.end(), c.payload_bytes.begin(),
                   c.payload_bytes.end());
    rtp_header header{};
    ASSERT_EQ(read_rtp_header(payload.data(), payload.size(),
                              payload.size() - c.cut, header),
              rtp_result::rtp);
    EXPECT_EQ(header.event_shaped, c.shaped);
  }
}

}  // namespace
}  // namespace profile2pattern
