// RFC 4566's lines type=value, with CRLF or a bare LF, split into fields
// at single spaces; every read stays inside the body.
#include "signalling/sdp_media.h"

#include <cstring>

namespace profile2pattern {
namespace {

// Turns the text of an SDP body into formats that each carry their own destination. read_sdp cuts
// the body into lines, and take_line picks a reader by the letter before the equals sign and keeps
// what it learns in one body_state. A media description is gathered until the next m= line or the
// end of the body, and only then does finish_media hand on its formats, because its c= line may
// follow its rtpmap lines. The readers report a bad line by returning false, which read_sdp counts
// before going on with the next line.
constexpr int max_payload_type = 127;
constexpr uint32_t max_port = 65535;
constexpr size_t ipv6_groups = 8;

// Reads text whole as a decimal number from 0 to high.
bool read_decimal(std::string_view text, uint32_t high, uint32_t& value) {
  // Without this check an empty field, such as the count in "5000/", would read as 0.
  if (text.empty()) return false;
  uint64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<uint64_t>(c - '0');
    // Checking after each digit keeps number at or below high before the next multiplication, so
    // no run of digits, however long, can overflow it.
    if (number > high) return false;
  }
  value = static_cast<uint32_t>(number);
  return true;
}

// Takes the field before the next space off text.
std::string_view next_field(std::string_view& text) {
  const size_t space = text.find(' ');
  // With no space left, the length npos takes the whole rest and text ends up empty. Two spaces in
  // a row give an empty field between them.
  const std::string_view field = text.substr(0, space);
  text.remove_prefix(space == std::string_view::npos ? text.size() : space + 1);
  return field;
}

// Takes three parts up to a dot and then all that is left as the fourth, so "1.2.3.4.5" fails on
// "4.5". On failure some bytes may already be written.
bool read_ipv4(std::string_view text, uint8_t* bytes) {
  for (int k = 0; k < 4; ++k) {
    const size_t dot = k < 3 ? text.find('.') : text.size();
    uint32_t value = 0;
    if (dot == std::string_view::npos ||
        !read_decimal(text.substr(0, dot), 255, value)) {
      return false;
    }
    bytes[k] = static_cast<uint8_t>(value);
    text.remove_prefix(k < 3 ? dot + 1 : dot);
  }
  return true;
}

bool read_hex_group(std::string_view text, uint16_t& group) {
  // Four hex digits are the most that fit in the 16 bits of group.
  if (text.empty() || text.size() > 4) return false;
  group = 0;
  for (char c : text) {
    int digit = 0;
    if (c >= '0' && c <= '9') {
      // Setting bit 0x20 folds upper case onto lower case, so 'B' and 'b' both give 11.
      digit = c - '0';
    } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
      digit = (c | 0x20) - 'a' + 10;
    } else {
      return false;
    }
    group = static_cast<uint16_t>(group << 4 | digit);
  }
  return true;
}

// Reads the groups of one side of ::, a dotted IPv4 tail allowed as the
// last two; count is how many 16-bit groups they made.
bool read_groups(std::string_view text, bool tail_allowed, uint8_t* bytes,
                 size_t& count) {
  count = 0;
  while (!text.empty()) {
    const size_t colon = text.find(':');
    const std::string_view group = text.substr(0, colon);
    // A dotted part counts as IPv4 only where no colon follows it, which makes it the last part of
    // the address.
    if (colon == std::string_view::npos && tail_allowed &&
        group.find('.') != std::string_view::npos) {
      // The tail fills two groups: after six groups it lands in bytes 12 to 15, while after seven
      // it would run past the eighth.
      if (count + 2 > ipv6_groups || !read_ipv4(group, bytes + 2 * count)) {
        return false;
      }
      count += 2;
      return true;
    }
    uint16_t value = 0;
    if (count == ipv6_groups || !read_hex_group(group, value)) return false;
    // The high byte goes first, which is network order.
    bytes[2 * count] = static_cast<uint8_t>(value >> 8);
    bytes[2 * count + 1] = static_cast<uint8_t>(value);
    ++count;
    if (colon == std::string_view::npos) break;
    text.remove_prefix(colon + 1);
    if (text.empty()) return false;  // a trailing single colon
  }
  return true;
}

// Reads the groups before and after :: into separate buffers, since the width of the gap is known
// only once both sides are counted. A second :: fails in read_groups, which meets an empty group
// there.
bool read_ipv6(std::string_view text, uint8_t* bytes) {
  uint8_t head[address_capacity] = {};
  uint8_t tail[address_capacity] = {};
  size_t head_count = 0;
  size_t tail_count = 0;
  const size_t gap = text.find("::");
  if (gap == std::string_view::npos) {
    if (!read_groups(text, true, head, head_count)) return false;
    if (head_count != ipv6_groups) return false;
  } else {
    // The sum may be at most seven, so :: has to stand for at least one group. A dotted part is
    // refused before the gap, as it can only end an address.
    if (!read_groups(text.substr(0, gap), false, head, head_count) ||
        !read_groups(text.substr(gap + 2), true, tail, tail_count) ||
        head_count + tail_count > ipv6_groups - 1) {
      return false;
    }
  }
  // The head goes to the front and the tail to the end, with zeros between: 2001:db8::2:1 has two
  // groups on each side and four zero groups in the middle.
  std::memset(bytes, 0, address_capacity);
  std::memcpy(bytes, head, 2 * head_count);
  std::memcpy(bytes + address_capacity - 2 * tail_count, tail, 2 * tail_count);
  return true;
}

// One media description as it is read: its ports, its formats so far,
// and its own c= address, if any.
struct media_state {
  bool rtp = false;
  uint32_t port = 0;
  uint32_t port_count = 1;
  bool has_address = false;
  endpoint address{};
  std::vector<sdp_format> formats;
};

// c=IN IP4 address[/ttl[/count]] or c=IN IP6 address[/count].
bool read_connection(std::string_view value, endpoint& address) {
  if (next_field(value) != "IN") return false;
  const std::string_view type = next_field(value);
  const std::string_view text = value.substr(0, value.find('/'));
  // The address is built in a local so that a failed read, which may have stored some bytes,
  // leaves the caller's address alone.
  endpoint read{};
  if (type == "IP4" && read_ipv4(text, read.address)) {
    read.family = 4;
  } else if (type == "IP6" && read_ipv6(text, read.address)) {
    read.family = 6;
  } else {
    return false;
  }
  address = read;
  return true;
}

// m=media port[/count] proto formats; false when it cannot be one.
bool read_media(std::string_view value, media_state& media) {
  // The media name is dropped, so audio and video are treated alike.
  next_field(value);
  const std::string_view ports = next_field(value);
  const std::string_view proto = next_field(value);
  const size_t slash = ports.find('/');
  // "5000/2" gives port 5000 and count 2, and a plain "5000" keeps the count of 1.
  media.port_count = 1;
  if (!read_decimal(ports.substr(0, slash), max_port, media.port) ||
      (slash != std::string_view::npos &&
       !read_decimal(ports.substr(slash + 1), max_port, media.port_count)) ||
      proto.empty() || value.empty()) {
    return false;
  }
  // The text may stand anywhere in proto, so UDP/TLS/RTP/SAVPF passes as well as RTP/AVP.
  media.rtp = proto.find("RTP/") != std::string_view::npos;
  return true;
}

// a=rtpmap:<payload type> <encoding name>/<clock rate>[/<parameters>].
bool read_rtpmap(std::string_view value, sdp_format& format) {
  uint32_t payload_type = 0;
  uint32_t rate = 0;
  // next_field also takes the payload type off value, leaving the encoding name and what follows
  // it.
  if (!read_decimal(next_field(value), max_payload_type, payload_type)) {
    return false;
  }
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  const size_t slash = value.find('/');
  if (slash == 0 || slash == std::string_view::npos) return false;
  const std::string_view after = value.substr(slash + 1);
  // Only the part up to a second slash is the rate: "opus/48000/2" gives 48000 and drops the 2.
  if (!read_decimal(after.substr(0, after.find('/')), max_sdp_clock_rate,
                    rate) ||
      rate == 0) {
    return false;
  }
  format.payload_type = static_cast<int>(payload_type);
  format.encoding = std::string(value.substr(0, slash));
  format.clock_rate = static_cast<int32_t>(rate);
  return true;
}

// Hands on the formats of a finished media description, once per port.
void finish_media(const media_state& media, bool has_session_address,
                  const endpoint& session_address, sdp_reading& reading) {
  if (!media.rtp || media.port == 0) return;
  // Media without any address gives no formats, yet no line is counted as skipped for it.
  if (!media.has_address && !has_session_address) return;
  const endpoint& address = media.has_address ? media.address : session_address;
  // The sum cannot wrap in 32 bits, as port and port_count are at most 65535. Ports only rise, so
  // the first one past the range ends the loop: 65534/3 gives port 65534 alone.
  for (uint32_t k = 0; k < media.port_count; ++k) {
    const uint32_t port = media.port + 2 * k;
    if (port > max_port) break;
    // Each format is copied, because every port needs its own with a different destination.
    for (sdp_format format : media.formats) {
      format.destination = address;
      format.destination.port = static_cast<uint16_t>(port);
      reading.formats.push_back(std::move(format));
    }
  }
}

// The whole body's state as its lines are read.
struct body_state {
  bool in_media = false;
  // False once the m= line or a c= line of the current media fails; its formats are then never
  // handed on.
  bool media_readable = false;
  media_state media;
  bool has_session_address = false;
  endpoint session_address{};
};

// Takes one line; false when it cannot be read.
bool take_line(std::string_view line, body_state& state, sdp_reading& reading) {
  if (line.size() < 2 || line[1] != '=') return false;
  const std::string_view value = line.substr(2);
  switch (line[0]) {
    case 'm':
      // The media before this one is complete now and has to be handed on before its state is
      // overwritten.
      if (state.in_media && state.media_readable) {
        finish_media(state.media, state.has_session_address,
                     state.session_address, reading);
      }
      // Set even when the m= line turns out unreadable, so that the lines after it belong to the
      // dropped media and not to the session or the media before.
      state.in_media = true;
      state.media = media_state();
      state.media_readable = read_media(value, state.media);
      return state.media_readable;
    case 'c':
      if (!state.in_media) {
        state.has_session_address =
            read_connection(value, state.session_address);
        return state.has_session_address;
      }
      state.media.has_address = read_connection(value, state.media.address);
      // The media is dropped instead of falling back to the session address, which would give its
      // formats a destination the body did not mean.
      if (!state.media.has_address) state.media_readable = false;
      return state.media.has_address;
    case 'a': {
      constexpr std::string_view rtpmap = "rtpmap:";
      // Other attributes, and an rtpmap before the first m= line, are passed over without being
      // counted as skipped.
      if (!state.in_media || value.substr(0, rtpmap.size()) != rtpmap) {
        return true;
      }
      sdp_format format;
      if (!read_rtpmap(value.substr(rtpmap.size()), format)) return false;
      state.media.formats.push_back(std::move(format));
      return true;
    }
    default:
      return true;
  }
}

}  // namespace

sdp_reading read_sdp(std::string_view body) {
  sdp_reading reading;
  body_state state;
  while (!body.empty()) {
    const size_t end = body.find('\n');
    std::string_view line = body.substr(0, end);
    body.remove_prefix(end == std::string_view::npos ? body.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Blank lines are neither read nor counted.
    if (line.empty()) continue;
    if (!take_line(line, state, reading)) ++reading.skipped_lines;
  }
  // No m= line follows the last media, so it is handed on here.
  if (state.in_media && state.media_readable) {
    finish_media(state.media, state.has_session_address, state.session_address,
                 reading);
  }
  return reading;
}

}  // namespace profile2pattern
