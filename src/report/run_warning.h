// A warning about a run's result: a stable kind for scripts, and a message
// for a person.
#ifndef PROFILE2PATTERN_REPORT_RUN_WARNING_H_
#define PROFILE2PATTERN_REPORT_RUN_WARNING_H_

#include <string>
#include <vector>

namespace profile2pattern {

struct run_warning {
  const char* kind;  // not_a_number, line_split, length_default, ...
  std::string message;
};

using warning_list = std::vector<run_warning>;

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_REPORT_RUN_WARNING_H_
