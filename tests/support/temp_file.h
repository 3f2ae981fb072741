// Helpers that put test bytes into temporary files and folders.
#ifndef PROFILE2PATTERN_SUPPORT_TEMP_FILE_H_
#define PROFILE2PATTERN_SUPPORT_TEMP_FILE_H_

#include <cstdio>
#include <filesystem>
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

// An unnamed temporary file holding bytes, positioned at its start; it is
// removed when closed.
inline FILE* file_holding(const std::string& bytes) {
  FILE* file = temporary_file();
  if (file == nullptr) return nullptr;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::rewind(file);
  return file;
}

// Everything a stream holds, read from its start.
inline std::string contents_of(FILE* file) {
  std::string bytes;
  std::rewind(file);
  char block[4096];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
    bytes.append(block, got);
  }
  return bytes;
}

// The bytes write(FILE*) puts into a temporary file.
template <typename writer_type>
std::string bytes_written(writer_type write) {
  FILE* file = temporary_file();
  write(file);
  std::string bytes = contents_of(file);
  std::fclose(file);
  return bytes;
}

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_SUPPORT_TEMP_FILE_H_
