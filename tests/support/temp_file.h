// Helpers that put test bytes into temporary files and folders.
#ifndef PROFILE2PATTERN_SUPPORT_TEMP_FILE_H_
#define PROFILE2PATTERN_SUPPORT_TEMP_FILE_H_

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace profile2pattern {

// The device that reads as empty and swallows what is written.
#if defined(_WIN32)
constexpr const char* null_device = "NUL";
#else
constexpr const char* null_device = "/dev/null";
#endif

// An empty temporary file open for update in binary mode, removed when
// closed; null when none can be made.
FILE* temporary_file();

// A new empty folder of its own under the system's temporary folder.
std::filesystem::path make_temporary_folder();

// The bytes of the file at path, or nothing when it cannot be read.
inline std::optional<std::string> file_bytes(
    const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// An unnamed temporary file holding contents, positioned at its start; it
// is removed when closed.
inline FILE* file_holding(const std::string& contents) {
  FILE* file = temporary_file();
  if (file == nullptr) return nullptr;
  std::fwrite(contents.data(), 1, contents.size(), file);
  std::rewind(file);
  return file;
}

// Everything a stream holds, read from its start.
inline std::string contents_of(FILE* file) {
  std::string contents;
  std::rewind(file);
  char block[4096];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
    contents.append(block, got);
  }
  return contents;
}

// The bytes write(FILE*) puts into a temporary file.
template <typename writer_type>
std::string bytes_written(writer_type write) {
  FILE* file = temporary_file();
  write(file);
  std::string contents = contents_of(file);
  std::fclose(file);
  return contents;
}

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_SUPPORT_TEMP_FILE_H_
