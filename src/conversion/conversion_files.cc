// Opens the files of a conversion, refusing every clash between them
// before any file is emptied.
#include "conversion/conversion_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "conversion/held_profile.h"
#include "platform/file_identity.h"
#include "platform/scratch_file.h"
#include "profile/capture_signature.h"

namespace profile2pattern {

namespace {

open_outcome opened() { return {open_status::opened, nullptr, 0}; }

open_outcome refused(open_status status, const char* path) {
  return {status, path, 0};
}

open_outcome refused_by_system(open_status status, const char* path) {
  return {status, path, errno};
}

// Reads an input that cannot be read twice to its end, into files.held or
// a scratch file that becomes files.input, and closes it.
open_outcome hold_input(const char* path, FILE* stream,
                        conversion_files& files) {
  owned_file scratch;
  int system_error = 0;
  const hold_status held = hold_profile(stream, temporary_folder(), files.held,
                                        scratch, system_error);
  if (stream != stdin) std::fclose(stream);
  files.input = scratch.release();
  files.held_in_memory = files.input == nullptr;
  files.held_in_scratch = files.input != nullptr;
  switch (held) {
    case hold_status::held:
      return opened();
    case hold_status::read_failed:
      return {open_status::cannot_read, path, system_error};
    case hold_status::scratch_failed:
      return {open_status::cannot_hold, path, system_error};
  }
  return opened();
}

// Opens a FIFO once, as a reader of it does, waiting for its writer, and
// holds what it is given: a first open that did not wait, closed before a
// second, would lose what a writer put in between.
open_outcome hold_fifo(const char* path, conversion_files& files) {
  FILE* stream = std::fopen(path, "r");
  if (stream == nullptr) {
    return refused_by_system(open_status::cannot_open, path);
  }
  return hold_input(path, stream, files);
}

// Opens the input; one that cannot be set back to its start is held.
open_outcome open_input_file(const char* path, conversion_files& files) {
  if (std::strcmp(path, standard_input_path) == 0) {
    return hold_input(path, stdin, files);
  }
  if (names_fifo(path)) return hold_fifo(path, files);
  errno = 0;
  FILE* stream = nullptr;
  switch (open_input(path, stream)) {
    case input_open_status::opened:
      break;
    case input_open_status::unopenable:
      return refused_by_system(open_status::cannot_open, path);
    case input_open_status::unrewindable:
      // Made a FIFO since it was looked at.
      return hold_fifo(path, files);
  }
  if (std::fseek(stream, 0, SEEK_SET) != 0) {
    return hold_input(path, stream, files);
  }
  files.input = stream;
  return opened();
}

// Refuses an input whose first bytes are a capture's.
open_outcome check_not_capture(const char* path, conversion_files& files) {
  unsigned char first[capture_signature_size];
  size_t size = 0;
  if (files.held_in_memory) {
    size = std::min(files.held.size(), sizeof first);
    std::memcpy(first, files.held.data(), size);
  } else if (!files.held_in_scratch) {
    // Read as bytes: a pcapng header's first ones are a CR LF pair, which a
    // stream of text (on Windows) reads as a line feed.
    FILE* bytes = std::fopen(path, "rb");
    if (bytes == nullptr) {
      return refused_by_system(open_status::cannot_read, path);
    }
    size = std::fread(first, 1, sizeof first, bytes);
    std::fclose(bytes);
  } else {
    size = std::fread(first, 1, sizeof first, files.input);
    if (std::fseek(files.input, 0, SEEK_SET) != 0) {
      return refused_by_system(open_status::cannot_read, path);
    }
  }
  return starts_as_capture(first, size) ? refused(open_status::is_capture, path)
                                        : opened();
}

// Refuses the clashes the names show, before anything is made: a pattern
// or a picture named as the input, or as each other.
open_outcome check_names(const conversion_paths& paths, FILE* input) {
  // A profile held in memory has no file a name could lead to.
  const bool file = input != nullptr;
  if (paths.pattern != nullptr && file &&
      names_open_file(paths.pattern, input)) {
    return refused(open_status::pattern_is_input, paths.pattern);
  }
  if (paths.plot == nullptr) return opened();
  if (file && names_open_file(paths.plot, input)) {
    return refused(open_status::plot_is_input, paths.plot);
  }
  if (paths.pattern != nullptr && names_same_file(paths.plot, paths.pattern)) {
    return refused(open_status::plot_is_pattern, paths.plot);
  }
  return opened();
}

// Opens the outputs without emptying them and refuses the clashes that only
// the opened files show, such as a link to a file yet to be made.
open_outcome open_outputs(const conversion_paths& paths,
                          conversion_files& files) {
  if (paths.pattern != nullptr) {
    errno = 0;
    files.pattern = open_output_unemptied(paths.pattern, paths.binary_pattern);
    if (files.pattern == nullptr) {
      return refused_by_system(open_status::cannot_open, paths.pattern);
    }
    if (files.input != nullptr && same_open_file(files.pattern, files.input)) {
      return refused(open_status::pattern_is_input, paths.pattern);
    }
  }
  if (paths.plot == nullptr) return opened();
  // The picture is the same bytes everywhere.
  errno = 0;
  files.plot = open_output_unemptied(paths.plot, true);
  if (files.plot == nullptr) {
    const open_outcome outcome =
        refused_by_system(open_status::cannot_open, paths.plot);
    // As ever, a pattern opened before a picture that cannot be is empty.
    if (files.pattern != nullptr && !empty_output(files.pattern)) {
      return refused_by_system(open_status::cannot_open, paths.pattern);
    }
    return outcome;
  }
  if (files.input != nullptr && same_open_file(files.plot, files.input)) {
    return refused(open_status::plot_is_input, paths.plot);
  }
  if (files.pattern != nullptr && same_open_file(files.plot, files.pattern)) {
    return refused(open_status::plot_is_pattern, paths.plot);
  }
  return opened();
}

// Empties an output the checks have let through.
bool emptied(FILE* output) {
  errno = 0;
  return output == nullptr || empty_output(output);
}

}  // namespace

open_outcome open_files(const conversion_paths& paths,
                        conversion_files& files) {
  files = conversion_files{};
  open_outcome outcome = open_input_file(paths.input, files);
  if (outcome.status != open_status::opened) return outcome;
  outcome = check_not_capture(paths.input, files);
  if (outcome.status != open_status::opened) return outcome;
  outcome = check_names(paths, files.input);
  if (outcome.status != open_status::opened) return outcome;
  outcome = open_outputs(paths, files);
  if (outcome.status != open_status::opened) return outcome;
  if (!emptied(files.pattern)) {
    return refused_by_system(open_status::cannot_open, paths.pattern);
  }
  if (!emptied(files.plot)) {
    return refused_by_system(open_status::cannot_open, paths.plot);
  }
  return opened();
}

}  // namespace profile2pattern
