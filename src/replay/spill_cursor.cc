// A cursor's block is let go at the end of its span, so that the memory of
// the streams that ended does not stay.
#include "replay/spill_cursor.h"

#include <algorithm>

namespace profile2pattern {

void spill_marker::operator()(const spilled_packet& packet,
                              const rtp_stream&) const {
  if (packet.tag >= spans.size()) spans.resize(size_t{packet.tag} + 1);
  spill_span& span = spans[packet.tag];
  const uint64_t index = spill.packets();
  if (span.end == 0) span.first = index;
  span.end = index + 1;
  spill.add(packet);
}

bool spill_cursor::fill() {
  if (position_ >= end_ || failed_) {
    std::vector<packet_record>().swap(block_);
    at_ = 0;
    return false;
  }
  const auto count = static_cast<size_t>(
      std::min<uint64_t>(cursor_block_records, end_ - position_));
  block_.resize(count);
  at_ = 0;
  if (!spill_->read_records(position_, block_.data(), count, reason_)) {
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

}  // namespace profile2pattern
