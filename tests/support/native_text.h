// The bytes a text stream holds for text on the system the tests run on.
#ifndef PROFILE2PATTERN_SUPPORT_NATIVE_TEXT_H_
#define PROFILE2PATTERN_SUPPORT_NATIVE_TEXT_H_

#include <string>

namespace profile2pattern {

// The bytes a text stream holds for text, line feeds being the platform's
// own line end: a carriage return and a line feed on Windows.
std::string native_text(const std::string& text);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_SUPPORT_NATIVE_TEXT_H_
