// Holds a profile that can be read only once, from a pipe, a FIFO or a
// terminal, so that the second pass can read it again.
#include "conversion/held_profile.h"

#include <cerrno>

#include "platform/buffered_file.h"
#include "platform/scratch_file.h"

namespace profile2pattern {

namespace {

// Bytes read from the stream at once.
constexpr size_t hold_block_size = size_t{1} << 16;

// Reads into memory until the stream ends or memory holds more than the
// limit.  Returns false on a read error.
bool read_into_memory(FILE* stream, std::vector<char>& memory) {
  memory.clear();
  // Reserved whole, so that the memory never grows past it; pages not
  // written to cost nothing.
  memory.reserve(held_memory_limit + hold_block_size);
  while (memory.size() <= held_memory_limit) {
    const size_t held = memory.size();
    memory.resize(held + hold_block_size);
    const size_t got =
        std::fread(memory.data() + held, 1, hold_block_size, stream);
    memory.resize(held + got);
    if (got < hold_block_size) return !std::ferror(stream);
  }
  return true;
}

// Copies memory, then the rest of the stream, into scratch, and sets it
// back to its start.
hold_status spill(FILE* stream, std::vector<char>& memory, FILE* scratch,
                  int& system_error) {
  std::vector<char> block = std::move(memory);
  memory = std::vector<char>();
  for (;;) {
    if (std::fwrite(block.data(), 1, block.size(), scratch) != block.size()) {
      system_error = failed_call_error();
      return hold_status::scratch_failed;
    }
    block.resize(hold_block_size);
    block.resize(std::fread(block.data(), 1, hold_block_size, stream));
    if (block.empty()) break;
  }
  if (std::ferror(stream)) {
    system_error = failed_call_error();
    return hold_status::read_failed;
  }
  if (std::fflush(scratch) != 0 || std::fseek(scratch, 0, SEEK_SET) != 0) {
    system_error = failed_call_error();
    return hold_status::scratch_failed;
  }
  return hold_status::held;
}

}  // namespace

hold_status hold_profile(FILE* stream, const std::string& folder,
                         std::vector<char>& memory, owned_file& scratch,
                         int& system_error) {
  errno = 0;
  if (!read_into_memory(stream, memory)) {
    system_error = failed_call_error();
    return hold_status::read_failed;
  }
  if (memory.size() <= held_memory_limit) return hold_status::held;
  std::string reason;
  errno = 0;
  scratch = open_scratch_file(folder, reason);
  if (scratch == nullptr) {
    system_error = failed_call_error();
    return hold_status::scratch_failed;
  }
  return spill(stream, memory, scratch.get(), system_error);
}

}  // namespace profile2pattern
