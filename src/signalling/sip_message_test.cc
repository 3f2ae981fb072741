// SIP requests and responses over UDP with and without SDP bodies: long
// and compact header names, CRLF and bare LF, Content-Length right, absent
// and wrong, and payloads that are no SIP.
#include "signalling/sip_message.h"

#include <gtest/gtest.h>

#include <string>

namespace profile2pattern {
namespace {

// Runs find_sdp_body over whole messages held as strings and checks its result and, where there is
// an SDP body, the exact bytes it gives. A second test cuts one good message short at two places
// to check that the given length is what bounds the reading. This offer is 29 bytes long, which
// the Content-Length of the first case has to match.
constexpr const char* offer = "v=0\r\nm=audio 4000 RTP/AVP 0\r\n";

struct sip_case {
  const char* name;
  // A std::string keeps its own size, so the binary case can hold a zero byte.
  std::string message;
  sip_result expected;
  std::string body;  // for sdp
};

// A payload whose start line fails is not_sip, whatever follows; after a good start line, faults
// in the header fields or the length are malformed. "INVITE SIP/2.0" has only one space, so no
// version is found after a URI and it is not_sip. A length of 3 cuts "v=0 and more" to "v=0",
// while a length of 40 exceeds the five bytes that are there.
const sip_case sip_cases[] = {
    {"INVITE with Content-Length",
     std::string("INVITE sip:bob@192.0.2.2 SIP/2.0\r\nVia: SIP/2.0/UDP "
                 "192.0.2.1\r\nContent-Type: application/sdp\r\n"
                 "Content-Length: 29\r\n\r\n") +
         offer,
     sip_result::sdp, offer},
    {"200 OK with bare LF",
     "SIP/2.0 200 OK\nContent-Type: application/sdp\nContent-Length: 4\n\n"
     "v=0\n",
     sip_result::sdp, "v=0\n"},
    {"compact names, any case, white space around the colon",
     "INVITE sip:bob@example.com SIP/2.0\r\nc :Application/SDP\r\nL: 3\r\n\r\n"
     "v=0 and more",
     sip_result::sdp, "v=0"},
    {"media type with parameters",
     "SIP/2.0 183 Session Progress\r\nContent-Type: application/sdp; "
     "charset=utf-8\r\n\r\nv=0\r\n",
     sip_result::sdp, "v=0\r\n"},
    {"no Content-Length: the rest of the datagram",
     "ACK sip:bob@example.com SIP/2.0\r\nc: application/sdp\r\n\r\nv=0\r\n",
     sip_result::sdp, "v=0\r\n"},
    {"lower-case version", "sip/2.0 200 OK\r\nc: application/sdp\r\n\r\nv=0",
     sip_result::sdp, "v=0"},
    {"a folded header field",
     "INVITE sip:bob@example.com SIP/2.0\r\nSubject: a\r\n  b\r\n"
     "c: application/sdp\r\n\r\nv=0",
     sip_result::sdp, "v=0"},
    {"Content-Length past the datagram",
     "INVITE sip:bob@example.com SIP/2.0\r\nc: application/sdp\r\nl: 40\r\n"
     "\r\nv=0\r\n",
     sip_result::malformed, ""},
    {"Content-Length not a number",
     "INVITE sip:bob@example.com SIP/2.0\r\nl: 4x\r\n\r\nv=0\r\n",
     sip_result::malformed, ""},
    {"no end of the header fields",
     "INVITE sip:bob@example.com SIP/2.0\r\nc: application/sdp\r\n",
     sip_result::malformed, ""},
    {"a header line without a colon",
     "INVITE sip:bob@example.com SIP/2.0\r\nnonsense\r\n\r\nv=0",
     sip_result::malformed, ""},
    {"another body",
     "MESSAGE sip:bob@example.com SIP/2.0\r\nc: text/plain\r\n"
     "\r\nv=0",
     sip_result::no_sdp, ""},
    {"no body", "BYE sip:bob@example.com SIP/2.0\r\nl: 0\r\n\r\n",
     sip_result::no_sdp, ""},
    {"an empty SDP body",
     "SIP/2.0 200 OK\r\nc: application/sdp\r\nl: 0\r\n\r\n", sip_result::no_sdp,
     ""},
    {"HTTP", "HTTP/1.1 200 OK\r\nContent-Type: application/sdp\r\n\r\nv=0",
     sip_result::not_sip, ""},
    {"a status code of two digits", "SIP/2.0 20 OK\r\n\r\n",
     sip_result::not_sip, ""},
    {"a method that is no token", "INV(TE sip:bob SIP/2.0\r\n\r\n",
     sip_result::not_sip, ""},
    {"no request URI", "INVITE SIP/2.0\r\n\r\n", sip_result::not_sip, ""},
    {"another version", "INVITE sip:bob SIP/3.0\r\n\r\n", sip_result::not_sip,
     ""},
    {"no line end", "INVITE sip:bob SIP/2.0", sip_result::not_sip, ""},
    {"binary", std::string("\x80\x00\x12\x34\n", 5), sip_result::not_sip, ""},
    {"empty", "", sip_result::not_sip, ""},
};

TEST(SipMessage, FindsTheSdpBodyOfAMessageInOneDatagram) {
  for (const sip_case& c : sip_cases) {
    SCOPED_TRACE(c.name);
    std::string_view body;
    // The size goes along with the pointer, as find_sdp_body looks for no terminating zero.
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.message.data());
    EXPECT_EQ(find_sdp_body(bytes, c.message.size(), body), c.expected);
    // body is set only for the sdp result, so there is nothing to compare in the other cases.
    if (c.expected == sip_result::sdp) {
      EXPECT_EQ(body, c.body);
    }
  }
}

TEST(SipMessage, ReadsNothingPastTheDatagram) {
  // The Content-Length of 3 is smaller than the five bytes after the blank line, so the whole
  // message would be read as sdp with the body "v=0".
  const std::string message =
      "SIP/2.0 200 OK\r\nl: 3\r\nc: application/sdp\r\n\r\nv=0\r\n";
  std::string_view body;
  // Cut inside the body, then inside the blank line.
  const auto* bytes = reinterpret_cast<const uint8_t*>(message.data());
  // One byte of the body is left, fewer than the three announced.
  EXPECT_EQ(find_sdp_body(bytes, message.size() - 4, body),
            sip_result::malformed);
  // The cut takes the five body bytes and the last LF. The CR that remains is no complete line, so
  // the header fields never end.
  EXPECT_EQ(find_sdp_body(bytes, message.size() - 6, body),
            sip_result::malformed);
}

}  // namespace
}  // namespace profile2pattern
