// RTP's fixed header as RFC 3550 lays it out, and RFC 5761's way of telling
// RTCP from RTP on one port.
#include "capture/rtp_header.h"

#include "capture/big_endian.h"

namespace profile2pattern {
namespace {

constexpr size_t fixed_header_length = 12;
constexpr size_t extension_header_length = 4;
constexpr uint8_t rtcp_first_type = 200;  // RTCP SR; payload type 72 with M
constexpr uint8_t rtcp_last_type = 204;   // RTCP APP; payload type 76 with M

// Whether the first needed bytes lie in the payload, and then in the
// bytes captured; result says which failed.
bool holds(size_t needed, size_t length, size_t captured, rtp_result& result) {
  if (length < needed) {
    result = rtp_result::not_rtp;
    return false;
  }
  if (captured < needed) {
    result = rtp_result::cut_short;
    return false;
  }
  return true;
}

// An RFC 4733 event's payload (2.3): event, E, R, volume, duration.
constexpr size_t event_length = 4;
constexpr uint8_t event_reserved_bit = 0x40;

// The length of the header, CSRCs and extension included, or 0 with
// result set when it does not fit.
size_t header_length_of(const uint8_t* payload, size_t length, size_t captured,
                        rtp_result& result) {
  size_t header_length = fixed_header_length + size_t{payload[0] & 0x0fu} * 4;
  if ((payload[0] & 0x10u) != 0) {
    if (!holds(header_length + extension_header_length, length, captured,
               result)) {
      return 0;
    }
    const uint8_t* extension = payload + header_length;
    header_length += extension_header_length + size_t{big16(extension + 2)} * 4;
  }
  return holds(header_length, length, captured, result) ? header_length : 0;
}

}  // namespace

rtp_result read_rtp_header(const uint8_t* payload, size_t length,
                           size_t captured, rtp_header& header) {
  if (length < fixed_header_length) return rtp_result::not_rtp;
  if (captured > length) captured = length;
  // The version, then the RTCP types, tell what the lengths cannot.
  if (captured < 1) return rtp_result::cut_short;
  if (payload[0] >> 6 != 2) return rtp_result::not_rtp;
  if (captured < 2) return rtp_result::cut_short;
  if (payload[1] >= rtcp_first_type && payload[1] <= rtcp_last_type) {
    return rtp_result::rtcp;
  }
  if (captured < fixed_header_length) return rtp_result::cut_short;
  rtp_result result = rtp_result::rtp;
  const size_t header_length =
      header_length_of(payload, length, captured, result);
  if (header_length == 0) return result;
  if ((payload[0] & 0x20u) != 0 && captured == length) {
    // The last byte counts the padding, itself included.
    const size_t padding = payload[length - 1];
    if (padding == 0 || padding > length - header_length) {
      return rtp_result::not_rtp;
    }
  }
  // A padded payload's length is known only when its last byte was
  // captured.
  const bool padded = (payload[0] & 0x20u) != 0;
  const bool known = !padded || captured == length;
  const size_t padding = padded && known ? payload[length - 1] : 0;
  header.event_shaped = known &&
                        length - header_length - padding == event_length &&
                        captured >= header_length + 2 &&
                        (payload[header_length + 1] & event_reserved_bit) == 0;
  header.marker = (payload[1] & 0x80u) != 0;
  header.payload_type = payload[1] & 0x7fu;
  header.sequence = big16(payload + 2);
  header.timestamp = big32(payload + 4);
  header.ssrc = big32(payload + 8);
  return rtp_result::rtp;
}

}  // namespace profile2pattern
