// Quotes and escapes, so that any bytes read as a profile's entry show on
// one line of a terminal.
#include "text/shown_text.h"

#include <cstdio>

namespace profile2pattern {

std::string shown_text(const char* text, size_t length) {
  if (length != 0 && text[length - 1] == '\n') --length;
  if (length != 0 && text[length - 1] == '\r') --length;
  std::string shown = "\"";
  for (size_t k = 0; k < length && k < shown_text_length; ++k) {
    const auto byte = static_cast<unsigned char>(text[k]);
    if (byte == '"' || byte == '\\') {
      shown += '\\';
      shown += static_cast<char>(byte);
    } else if (byte >= 0x20 && byte < 0x7F) {
      shown += static_cast<char>(byte);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      shown += escaped;
    }
  }
  shown += length > shown_text_length ? "\"..." : "\"";
  return shown;
}

}  // namespace profile2pattern
