// RFC 3261's start lines and header fields, case-insensitive where it says
// so, with CRLF or a bare LF at the end of a line, reading nothing past
// the datagram.
#include "signalling/sip_message.h"

namespace profile2pattern {
namespace {

constexpr std::string_view sip_version = "SIP/2.0";
constexpr std::string_view sdp_media_type = "application/sdp";
// The longest Content-Length a UDP datagram can hold.
constexpr size_t max_udp_payload = 65535;

// Takes the next line off text, without its LF or CRLF; false at the end
// of text before a line end.
bool next_line(std::string_view& text, std::string_view& line) {
  const size_t end = text.find('\n');
  if (end == std::string_view::npos) return false;
  line = text.substr(0, end);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  text.remove_prefix(end + 1);
  return true;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool same_text(std::string_view left, std::string_view right) {
  if (left.size() != right.size()) return false;
  for (size_t i = 0; i < left.size(); ++i) {
    if (lower(left[i]) != lower(right[i])) return false;
  }
  return true;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

// RFC 3261's token characters, which a method is made of.
bool is_token(std::string_view text) {
  constexpr std::string_view marks = "-.!%*_+`'~";
  if (text.empty()) return false;
  for (char c : text) {
    const bool alphanumeric = (c >= 'a' && c <= 'z') ||
                              (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alphanumeric && marks.find(c) == std::string_view::npos) return false;
  }
  return true;
}

bool is_status_code(std::string_view text) {
  return text.size() == 3 && text[0] >= '1' && text[0] <= '6' &&
         text[1] >= '0' && text[1] <= '9' && text[2] >= '0' && text[2] <= '9';
}

// Request-Line = Method SP Request-URI SP SIP-Version; Status-Line =
// SIP-Version SP Status-Code SP Reason-Phrase.
bool is_start_line(std::string_view line) {
  const size_t first = line.find(' ');
  if (first == std::string_view::npos) return false;
  const std::string_view head = line.substr(0, first);
  const std::string_view rest = line.substr(first + 1);
  if (same_text(head, sip_version)) {
    return is_status_code(rest.substr(0, 3)) &&
           (rest.size() == 3 || rest[3] == ' ');
  }
  const size_t second = rest.find(' ');
  return is_token(head) && second != std::string_view::npos && second > 0 &&
         same_text(rest.substr(second + 1), sip_version);
}

// The header fields a body needs, as read.
struct body_fields {
  bool sdp = false;
  bool has_length = false;
  size_t length = 0;
};

bool read_length(std::string_view value, size_t& length) {
  if (value.empty()) return false;
  length = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return false;
    length = length * 10 + static_cast<size_t>(c - '0');
    if (length > max_udp_payload) return false;
  }
  return true;
}

// Takes one header field line into fields; false when it cannot be one.
bool take_field(std::string_view line, body_fields& fields) {
  // A line that starts with white space continues the field before it.
  if (line.front() == ' ' || line.front() == '\t') return true;
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view name = trimmed(line.substr(0, colon));
  const std::string_view value = trimmed(line.substr(colon + 1));
  if (same_text(name, "Content-Type") || same_text(name, "c")) {
    fields.sdp =
        same_text(trimmed(value.substr(0, value.find(';'))), sdp_media_type);
  } else if (same_text(name, "Content-Length") || same_text(name, "l")) {
    fields.has_length = true;
    return read_length(value, fields.length);
  }
  return !name.empty();
}

}  // namespace

sip_result find_sdp_body(const uint8_t* payload, size_t length,
                         std::string_view& body) {
  std::string_view text(reinterpret_cast<const char*>(payload), length);
  std::string_view line;
  if (!next_line(text, line) || !is_start_line(line)) {
    return sip_result::not_sip;
  }
  body_fields fields;
  for (;;) {
    if (!next_line(text, line)) return sip_result::malformed;
    if (line.empty()) break;
    if (!take_field(line, fields)) return sip_result::malformed;
  }
  if (fields.has_length) {
    if (fields.length > text.size()) return sip_result::malformed;
    text = text.substr(0, fields.length);
  }
  if (!fields.sdp || text.empty()) return sip_result::no_sdp;
  body = text;
  return sip_result::sdp;
}

}  // namespace profile2pattern
