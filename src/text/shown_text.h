// An entry's text as the tools' warnings show it.
#ifndef PROFILE2PATTERN_TEXT_SHOWN_TEXT_H_
#define PROFILE2PATTERN_TEXT_SHOWN_TEXT_H_

#include <cstddef>
#include <string>

namespace profile2pattern {

// Entry texts are shown up to this many characters, then cut.
constexpr size_t shown_text_length = 40;

// An entry's text as a warning shows it: in quotes, without its line end,
// control bytes and bytes past ASCII escaped, cut after shown_text_length
// characters.
std::string shown_text(const char* text, size_t length);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_TEXT_SHOWN_TEXT_H_
