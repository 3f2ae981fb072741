// The exit statuses of the package's tools, the same on every platform.
#ifndef PROFILE2PATTERN_PLATFORM_EXIT_STATUS_H_
#define PROFILE2PATTERN_PLATFORM_EXIT_STATUS_H_

namespace profile2pattern {

// 255 to 252 as a POSIX system keeps -1 to -4, where Windows would keep a
// negative status whole; 1 for a run the input itself stops.
enum exit_status : int {
  exit_success = 0,
  exit_failure = 1,
  exit_usage = 255,
  exit_open = 254,
  exit_read = 253,
  exit_write = 252,
};

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_PLATFORM_EXIT_STATUS_H_
