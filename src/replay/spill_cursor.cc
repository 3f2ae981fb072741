// A cursor's block is let go at the end of its span, so that the memory of
// the streams that ended does not stay.  Grouping writes each stream's
// records a block at a time where its place begins, past the records of
// the streams before it.
#include "replay/spill_cursor.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/buffered_file.h"

namespace profile2pattern {
namespace {

// A stream's records on their way to its place in the grouped file.
struct group_block {
  uint64_t next = 0;  // the index its first record goes to
  std::vector<packet_record> records;
};

// Writes the block's records to its place; false, with the reason, when
// that fails.
bool write_block(FILE* out, group_block& block, std::string& reason) {
  if (block.records.empty()) return true;
  if (!seek_stream(out, block.next * sizeof(packet_record), reason)) {
    return false;
  }
  errno = 0;
  const size_t count = block.records.size();
  if (std::fwrite(block.records.data(), sizeof(packet_record), count, out) !=
      count) {
    reason = std::strerror(failed_call_error());
    return false;
  }
  block.next += count;
  block.records.clear();
  return true;
}

}  // namespace

size_t block_records_for(size_t streams) {
  const size_t share = all_blocks_records / std::max<size_t>(streams, 1);
  return std::clamp(share, min_block_records, cursor_block_records);
}

void spill_marker::operator()(const spilled_packet& packet,
                              const rtp_stream&) const {
  if (packet.tag >= spans.size()) spans.resize(size_t{packet.tag} + 1);
  spill_span& span = spans[packet.tag];
  const uint64_t index = spill.packets();
  if (span.count == 0) span.first = index;
  span.end = index + 1;
  ++span.count;
  spill.add(packet);
}

bool spill_cursor::fill() {
  if (position_ >= end_ || failed_) {
    std::vector<packet_record>().swap(block_);
    at_ = 0;
    return false;
  }
  const auto count =
      static_cast<size_t>(std::min<uint64_t>(block_records_, end_ - position_));
  block_.resize(count);
  at_ = 0;
  if (!reader_(position_, block_.data(), count, reason_)) {
    failed_ = true;
    block_.clear();
    return false;
  }
  position_ += count;
  return true;
}

const stream_packet* spill_cursor::next() {
  do {
    for (; at_ < block_.size(); ++at_) {
      if (block_[at_].tag == tag_) return &block_[at_].packet;
    }
  } while (fill());
  return nullptr;
}

bool grouped_records::group(packet_spill& spill,
                            const std::vector<uint32_t>& tags,
                            std::vector<spill_span>& spans,
                            std::string& reason) {
  constexpr size_t not_grouped = ~size_t{0};
  std::vector<size_t> slot_of_tag(spans.size(), not_grouped);
  std::vector<group_block> blocks(tags.size());
  const size_t block_records = block_records_for(tags.size());
  uint64_t place = 0;
  for (size_t slot = 0; slot < tags.size(); ++slot) {
    spill_span& span = spans[tags[slot]];
    slot_of_tag[tags[slot]] = slot;
    blocks[slot].next = place;
    span = {place, place + span.count, span.count};
    place += span.count;
  }
  FILE* out = scratch_.get();
  bool written = true;
  const auto visit = [&](const packet_record* records, size_t count) {
    for (size_t k = 0; k < count && written; ++k) {
      const uint32_t tag = records[k].tag;
      if (tag >= slot_of_tag.size() || slot_of_tag[tag] == not_grouped) {
        continue;
      }
      group_block& block = blocks[slot_of_tag[tag]];
      block.records.push_back(records[k]);
      if (block.records.size() == block_records) {
        written = write_block(out, block, reason);
      }
    }
  };
  if (!spill.replay_records(visit, reason)) return false;
  for (group_block& block : blocks) {
    written = written && write_block(out, block, reason);
  }
  errno = 0;
  if (written && std::fflush(out) != 0) {
    reason = std::strerror(failed_call_error());
    written = false;
  }
  return written;
}

bool grouped_records::read_records(uint64_t first, packet_record* out,
                                   size_t count, std::string& reason) {
  return seek_stream(scratch_.get(), first * sizeof(packet_record), reason) &&
         read_exactly(scratch_.get(), out, count * sizeof(packet_record),
                      reason);
}

}  // namespace profile2pattern
