// Runs the built profile2pattern in a folder of its own and collects all it
// leaves: standard output, standard error, exit status and the files.
#include "support/tool_runner.h"

#include <fstream>

#include "support/process_runner.h"
#include "support/temp_file.h"

namespace profile2pattern {

namespace {

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The words before the tool's path when a cross build runs the tool through
// an emulator, such as qemu-user; none in a native build.
constexpr const char* tool_emulator[] = {PROFILE2PATTERN_TOOL_EMULATOR nullptr};

// The tool, with the name a shell would give it as its first argument.
program converter() {
  program tool{tool_path, "profile2pattern", {}};
  for (const char* const* word = tool_emulator; *word != nullptr; ++word) {
    tool.emulator.emplace_back(*word);
  }
  return tool;
}

}  // namespace

tool_result run_tool(const tool_run& run) {
  const std::filesystem::path folder = make_temporary_folder();
  if (run.profile) write_file(folder / profile_name, *run.profile);
  if (run.setup != nullptr) run.setup(folder);
  const process_result process =
      run_program(converter(), {run.args, folder, run.piped_input,
                                run.output_to_full, run.posixly_correct});
  tool_result result;
  result.status = process.status;
  result.output = process.output;
  result.error = process.error;
  result.pattern = file_bytes(folder / pattern_name);
  result.profile = file_bytes(folder / profile_name);
  result.plot = file_bytes(folder / plot_name);
  std::filesystem::remove_all(folder);
  return result;
}

}  // namespace profile2pattern
