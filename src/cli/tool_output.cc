// Standard output is checked last, so that an earlier failure stands.
#include "cli/tool_output.h"

#include "platform/exit_status.h"

namespace profile2pattern {

// Formats the tools' message lines and closes standard output, turning a lost write into an exit
// status.
void print_tool_message(FILE* out, const char* tool, const std::string& text) {
  std::fprintf(out, "%s: %s\n", tool, text.c_str());
}

void print_tool_warning(FILE* out, const char* tool, const std::string& text) {
  std::fprintf(out, "%s: warning: %s\n", tool, text.c_str());
}

bool flush_standard_output() {
  return std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
}

int close_standard_output(int status, const char* failure_line) {
  // Read before fclose, after which stdout may not be used; fclose itself reports a failure of the
  // last flush.
  const bool output_failed = std::ferror(stdout) != 0;
  if ((std::fclose(stdout) != 0 || output_failed) && status == exit_success) {
    std::fputs(failure_line, stderr);
    return exit_write;
  }
  return status;
}

}  // namespace profile2pattern
