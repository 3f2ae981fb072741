// A packet in 20 bytes: its arrival, timestamp and sequence number, then
// its tag with the first-arrival flag in the lowest bit.
#include "streams/packet_spill.h"

#include <cstring>

namespace profile2pattern {
namespace {

void put_record(unsigned char* out, const spilled_packet& spilled) {
  // The shift makes room for the flag, so a tag has to fit in 31 bits: its top bit would be lost.
  // Tag 5 on a first arrival is stored as 11, which get_record splits into 11 >> 1 = 5 and 11 & 1
  // = 1.
  const uint32_t tag = spilled.tag << 1 | (spilled.first_arrival ? 1 : 0);
  // Copied field by field because records lie 20 bytes apart: the second starts at byte 20, where
  // an 8-byte integer may not be aligned, and the struct's padding stays out of the file.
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

void visit_records(void* context, const unsigned char* records, size_t count) {
  const auto& visitor = *static_cast<const spill_visitor*>(context);
  for (size_t i = 0; i < count; ++i) {
    visitor.visit(visitor.context,
                  get_record(records + i * packet_spill::record_size));
  }
}

}  // namespace

packet_spill::packet_spill(owned_file scratch)
    : records_(std::move(scratch), record_size) {}

void packet_spill::add(const spilled_packet& packet) {
  put_record(records_.next_record(), packet);
}

void packet_spill::encode(const spilled_packet& packet, unsigned char* record) {
  put_record(record, packet);
}

spilled_packet packet_spill::decode(const unsigned char* record) {
  return get_record(record);
}

// Takes bytes laid out by encode as they are; nothing here checks them.
void packet_spill::add_record(const unsigned char* record) {
  std::memcpy(records_.next_record(), record, record_size);
}

bool packet_spill::replay(spill_visitor visitor, std::string& reason) {
  // The visitor is passed by the address of this call's parameter, which holds because the blocks
  // are visited before the inner replay returns.
  return records_.replay({visit_records, &visitor}, reason);
}

}  // namespace profile2pattern
