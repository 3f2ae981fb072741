// Finds the SDP body of a SIP message carried in one UDP datagram, as RFC
// 3261 frames a message: its start line, its header fields and its body.
#ifndef PROFILE2PATTERN_SIGNALLING_SIP_MESSAGE_H_
#define PROFILE2PATTERN_SIGNALLING_SIP_MESSAGE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace profile2pattern {

// What a UDP payload holds, read as SIP.
enum class sip_result {
  sdp,        // a request or response with an SDP body: body is set
  no_sdp,     // a request or response with no body, or another one
  not_sip,    // no SIP request line or status line at its start
  malformed,  // a start line of SIP, then header fields or a length that
              // cannot be right; RFC 3261 has it discarded
};

// Reads payload, length bytes, as a SIP message over UDP.  The body is the
// Content-Length's bytes after the header fields, or the rest of the
// datagram without one (RFC 3261, 18.3); body points into payload.
sip_result find_sdp_body(const uint8_t* payload, size_t length,
                         std::string_view& body);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_SIGNALLING_SIP_MESSAGE_H_
