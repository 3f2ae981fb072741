// Opens the files of a conversion, refusing every clash between them
// before any file is emptied.
#include "conversion/conversion_files.h"

#include "platform/file_identity.h"

namespace profile2pattern {

namespace {

open_outcome opened() { return {open_status::opened, nullptr}; }

open_outcome open_input_file(const char* path, FILE*& input) {
  switch (open_input(path, input)) {
    case input_open_status::opened:
      break;
    case input_open_status::unopenable:
      return {open_status::cannot_open, path};
    case input_open_status::unrewindable:
      return {open_status::cannot_rewind, path};
  }
  if (std::fseek(input, 0, SEEK_SET) != 0) {
    return {open_status::cannot_rewind, path};
  }
  return opened();
}

// Refuses the clashes the names show, before anything is made: a pattern
// or a picture named as the input, or as each other.
open_outcome check_names(const conversion_paths& paths, FILE* input) {
  if (paths.pattern != nullptr && names_open_file(paths.pattern, input)) {
    return {open_status::pattern_is_input, paths.pattern};
  }
  if (paths.plot == nullptr) return opened();
  if (names_open_file(paths.plot, input)) {
    return {open_status::plot_is_input, paths.plot};
  }
  if (paths.pattern != nullptr && names_same_file(paths.plot, paths.pattern)) {
    return {open_status::plot_is_pattern, paths.plot};
  }
  return opened();
}

// Opens the outputs without emptying them and refuses the clashes that only
// the opened files show, such as a link to a file yet to be made.
open_outcome open_outputs(const conversion_paths& paths,
                          conversion_files& files) {
  if (paths.pattern != nullptr) {
    files.pattern = open_output_unemptied(paths.pattern, paths.binary_pattern);
    if (files.pattern == nullptr)
      return {open_status::cannot_open, paths.pattern};
    if (same_open_file(files.pattern, files.input)) {
      return {open_status::pattern_is_input, paths.pattern};
    }
  }
  if (paths.plot == nullptr) return opened();
  // The picture is the same bytes everywhere.
  files.plot = open_output_unemptied(paths.plot, true);
  if (files.plot == nullptr) {
    // As ever, a pattern opened before a picture that cannot be is empty.
    if (files.pattern != nullptr && !empty_output(files.pattern)) {
      return {open_status::cannot_open, paths.pattern};
    }
    return {open_status::cannot_open, paths.plot};
  }
  if (same_open_file(files.plot, files.input)) {
    return {open_status::plot_is_input, paths.plot};
  }
  if (files.pattern != nullptr && same_open_file(files.plot, files.pattern)) {
    return {open_status::plot_is_pattern, paths.plot};
  }
  return opened();
}

}  // namespace

open_outcome open_files(const conversion_paths& paths,
                        conversion_files& files) {
  files = conversion_files{};
  open_outcome outcome = open_input_file(paths.input, files.input);
  if (outcome.status != open_status::opened) return outcome;
  outcome = check_names(paths, files.input);
  if (outcome.status != open_status::opened) return outcome;
  outcome = open_outputs(paths, files);
  if (outcome.status != open_status::opened) return outcome;
  if (files.pattern != nullptr && !empty_output(files.pattern)) {
    return {open_status::cannot_open, paths.pattern};
  }
  if (files.plot != nullptr && !empty_output(files.plot)) {
    return {open_status::cannot_open, paths.plot};
  }
  return opened();
}

}  // namespace profile2pattern
