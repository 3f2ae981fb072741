// Records of 20 bytes in the machine's own byte order, gathered into
// blocks: the file is read back only by the process that wrote it.
#include "streams/packet_spill.h"

#include <cerrno>
#include <cstring>

namespace profile2pattern {
namespace {

constexpr size_t record_size = 20;
// Records a block holds, for writing and for reading back.
constexpr size_t block_records = 1 << 15;
constexpr size_t block_size = block_records * record_size;

void put_record(unsigned char* out, const spilled_packet& spilled) {
  const uint32_t tag = spilled.tag << 1 | (spilled.first_arrival ? 1 : 0);
  std::memcpy(out, &spilled.packet.arrival_ns, 8);
  std::memcpy(out + 8, &spilled.packet.timestamp, 4);
  std::memcpy(out + 12, &spilled.packet.sequence, 4);
  std::memcpy(out + 16, &tag, 4);
}

spilled_packet get_record(const unsigned char* in) {
  spilled_packet spilled{};
  uint32_t tag = 0;
  std::memcpy(&spilled.packet.arrival_ns, in, 8);
  std::memcpy(&spilled.packet.timestamp, in + 8, 4);
  std::memcpy(&spilled.packet.sequence, in + 12, 4);
  std::memcpy(&tag, in + 16, 4);
  spilled.tag = tag >> 1;
  spilled.first_arrival = (tag & 1) != 0;
  return spilled;
}

}  // namespace

packet_spill::packet_spill(owned_file scratch)
    : scratch_(std::move(scratch)), buffer_(block_size) {}

bool packet_spill::flush() {
  if (!failed_ && used_ > 0 &&
      std::fwrite(buffer_.data(), 1, used_, scratch_.get()) != used_) {
    failed_ = true;
    error_ = errno != 0 ? errno : EIO;
  }
  used_ = 0;
  return !failed_;
}

void packet_spill::add(const spilled_packet& packet) {
  if (used_ == block_size) flush();
  put_record(buffer_.data() + used_, packet);
  used_ += record_size;
  ++packets_;
}

bool packet_spill::finish_writing(std::string& reason) {
  errno = 0;
  if (flush() && std::fflush(scratch_.get()) != 0) {
    failed_ = true;
    error_ = errno != 0 ? errno : EIO;
  }
  if (failed_) reason = std::strerror(error_);
  return !failed_;
}

bool packet_spill::replay(spill_visitor visitor, std::string& reason) {
  errno = 0;
  if (std::fseek(scratch_.get(), 0, SEEK_SET) != 0) {
    reason = std::strerror(errno != 0 ? errno : EIO);
    return false;
  }
  uint64_t left = packets_;
  while (left > 0) {
    const size_t records =
        left < block_records ? static_cast<size_t>(left) : block_records;
    const size_t bytes = records * record_size;
    if (std::fread(buffer_.data(), 1, bytes, scratch_.get()) != bytes) {
      reason = std::strerror(errno != 0 ? errno : EIO);
      return false;
    }
    for (size_t i = 0; i < bytes; i += record_size) {
      visitor.visit(visitor.context, get_record(buffer_.data() + i));
    }
    left -= records;
  }
  return true;
}

}  // namespace profile2pattern
