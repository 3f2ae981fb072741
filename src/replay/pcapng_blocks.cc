// The blocks are written in the machine's own byte order, which the
// Section Header Block's byte-order magic tells a reader, as pcapng asks.
#include "replay/pcapng_blocks.h"

#include <cstring>
#include <vector>

namespace profile2pattern {
namespace {

constexpr uint32_t section_header_type = 0x0a0d0d0a;
constexpr uint32_t byte_order_magic = 0x1a2b3c4d;
constexpr uint32_t interface_description_type = 1;
constexpr uint32_t enhanced_packet_type = 6;
constexpr uint16_t option_end = 0;
constexpr uint16_t if_tsresol = 9;
// 10^-9 s: nanoseconds.
constexpr uint8_t nanosecond_resolution = 9;
constexpr size_t block_alignment = 4;

// A block being laid out in the machine's byte order.
class block {
 public:
  explicit block(uint32_t type) {
    put32(type);
    put32(0);  // the length, set by write
  }
  void put16(uint16_t value) { put(&value, sizeof value); }
  void put32(uint32_t value) { put(&value, sizeof value); }
  void put(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), bytes, bytes + size);
  }
  void pad() {
    while (bytes_.size() % block_alignment != 0) bytes_.push_back(0);
  }
  // Ends the block with its length at both ends and writes it.
  bool write(FILE* out) {
    const auto length = static_cast<uint32_t>(bytes_.size() + 4);
    put32(length);
    std::memcpy(bytes_.data() + 4, &length, sizeof length);
    return std::fwrite(bytes_.data(), 1, bytes_.size(), out) == bytes_.size();
  }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace

bool write_pcapng_header(FILE* out, int link_type, uint32_t snapshot_length) {
  block section(section_header_type);
  section.put32(byte_order_magic);
  section.put16(1);  // version 1.0
  section.put16(0);
  section.put32(0xffffffffu);  // the section's length is not known
  section.put32(0xffffffffu);
  block interface(interface_description_type);
  interface.put16(static_cast<uint16_t>(link_type));
  interface.put16(0);
  interface.put32(snapshot_length);
  interface.put16(if_tsresol);
  interface.put16(1);
  interface.put(&nanosecond_resolution, 1);
  interface.pad();
  interface.put16(option_end);
  interface.put16(0);
  return section.write(out) && interface.write(out);
}

bool write_pcapng_frame(FILE* out, int64_t time_ns, const uint8_t* bytes,
                        uint32_t captured_length, uint32_t wire_length) {
  const auto time = static_cast<uint64_t>(time_ns);
  block packet(enhanced_packet_type);
  packet.put32(0);  // the interface
  packet.put32(static_cast<uint32_t>(time >> 32));
  packet.put32(static_cast<uint32_t>(time));
  packet.put32(captured_length);
  packet.put32(wire_length);
  packet.put(bytes, captured_length);
  packet.pad();
  return packet.write(out);
}

}  // namespace profile2pattern
