// Helpers that put test bytes into temporary files and folders.
#include "support/temp_file.h"

#if defined(_WIN32)
#include <windows.h>
#endif

#include <cstdlib>
#include <string>

namespace profile2pattern {

FILE* temporary_file() {
#if defined(_WIN32)
  // msvcrt's tmpfile makes its files in the root of the drive, under names
  // that test processes running side by side all choose.
  char folder[MAX_PATH + 1];
  char name[MAX_PATH + 1];
  if (GetTempPathA(sizeof folder, folder) == 0 ||
      GetTempFileNameA(folder, "p2p", 0, name) == 0) {
    return nullptr;
  }
  return std::fopen(name, "w+bD");  // D: removed when closed
#else
  return std::tmpfile();
#endif
}

std::filesystem::path make_temporary_folder() {
#if defined(_WIN32)
  static unsigned made = 0;
  const std::filesystem::path temporary =
      std::filesystem::temp_directory_path();
  std::filesystem::path folder;
  do {
    folder = temporary /
             ("profile2pattern_test_" + std::to_string(GetCurrentProcessId()) +
              "_" + std::to_string(made++));
  } while (!std::filesystem::create_directory(folder));
  return folder;
#else
  char folder_template[] = "/tmp/profile2pattern_test_XXXXXX";
  return mkdtemp(folder_template);
#endif
}

}  // namespace profile2pattern
