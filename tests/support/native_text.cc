// The bytes a text stream holds for text on the system the tests run on.
#include "support/native_text.h"

namespace profile2pattern {

std::string native_text(const std::string& text) {
#if defined(_WIN32)
  std::string bytes;
  for (const char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
#else
  return text;
#endif
}

}  // namespace profile2pattern
