// Keeps, per stream key, the stream its packets go to now: a candidate on
// probation or a recognised stream, and the packet far out of sequence
// that may be the first of a restart.
#include "streams/stream_table.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "streams/sequence_order.h"

namespace profile2pattern {
namespace {

// The first packet's sequence number is extended from here, so that the
// packets before it in sequence stay positive.
constexpr int32_t extended_base = 1 << 20;
// Past this, one more step could leave 32 bits: a stream of two thousand
// million packets, which no capture holds.
constexpr int32_t max_extended = std::numeric_limits<int32_t>::max() - 65536;

struct key_hash {
  size_t operator()(const stream_key& key) const {
    // The fields that tell streams apart, 8 bytes at a time, each mixed in
    // with a multiply: a call's keys alternate on every packet.
    uint64_t words[5];
    std::memcpy(&words[0], key.source.address, 8);
    std::memcpy(&words[1], key.source.address + 8, 8);
    std::memcpy(&words[2], key.destination.address, 8);
    std::memcpy(&words[3], key.destination.address + 8, 8);
    words[4] = uint64_t{key.ssrc} << 32 | uint64_t{key.source.port} << 16 |
               key.destination.port;
    uint64_t hash = 0x9e3779b97f4a7c15u;
    for (uint64_t word : words) {
      hash = (hash ^ word) * 0xff51afd7ed558ccdu;
      hash ^= hash >> 32;
    }
    return static_cast<size_t>(hash);
  }
};

// A packet as the table holds it before it is placed.
struct held_packet {
  stream_packet packet;
  uint8_t payload_type;
};

// The sequence numbers a stream whose packets are not kept has seen: one
// bit each from below the lowest any stream can reach.
struct seen_sequences {
  std::vector<bool> seen;
  sequence_counts counts;
  int32_t highest;
};

// Extended sequence numbers never go below this: the first is at least
// extended_base, and no step goes back by more than half the 16 bits.
constexpr int32_t seen_base = extended_base - 65536;

struct table_entry {
  rtp_stream stream;
  int32_t first_sequence;
  int32_t max_sequence;
  int probation;  // packets in sequence still needed; 0 once recognised
  bool rejected;  // never ran on in sequence: packets are not kept
  uint64_t rejected_packets;
  bool has_pending;
  held_packet pending;   // far out of sequence: a restart, or a stray
  seen_sequences light;  // when the stream's packets are not kept
};

table_entry new_entry(const stream_key& key, int restart_of, bool kept) {
  table_entry entry{};
  entry.stream.key = key;
  entry.stream.restart_of = restart_of;
  entry.stream.packets_kept = kept;
  entry.probation = min_sequential - 1;
  return entry;
}

// Counts a packet of a stream whose packets are not kept.
void count_packet(seen_sequences& light, int32_t sequence) {
  const auto slot = static_cast<size_t>(sequence - seen_base);
  if (slot >= light.seen.size()) light.seen.resize(slot + slot / 2 + 1024);
  if (light.seen[slot]) {
    ++light.counts.duplicates;
    return;
  }
  light.seen[slot] = true;
  ++light.counts.received;
  if (sequence < light.highest) ++light.counts.reordered;
  light.highest = std::max(light.highest, sequence);
}

void append(table_entry& entry, const held_packet& held) {
  rtp_stream& stream = entry.stream;
  const int32_t sequence = held.packet.sequence;
  if (stream.packet_count == 0) {
    entry.first_sequence = sequence;
    entry.max_sequence = sequence;
    stream.first_arrival_ns = held.packet.arrival_ns;
  }
  if (sequence < entry.first_sequence) entry.first_sequence = sequence;
  if (sequence > entry.max_sequence) entry.max_sequence = sequence;
  stream.last_arrival_ns = held.packet.arrival_ns;
  ++stream.packet_count;
  ++stream.payload_type_packets[held.payload_type];
  if (stream.packets_kept) {
    stream.packets.push_back(held.packet);
  } else {
    count_packet(entry.light, sequence);
  }
}

// Drops the packets of a candidate that never ran on.
void reject(table_entry& entry) {
  entry.rejected = true;
  entry.rejected_packets = entry.stream.packet_count;
  entry.stream.packet_count = 0;
  entry.stream.packets = {};
  entry.light = {};
}

// Fills in a recognised stream's counts.
void fill_counts(table_entry& entry) {
  rtp_stream& stream = entry.stream;
  if (stream.packets_kept) {
    stream.counts = count_sequences(stream.packets);
  } else {
    stream.counts = entry.light.counts;
    stream.counts.span = int64_t{entry.max_sequence} - entry.first_sequence + 1;
    entry.light = {};
  }
}

// A pending packet that no packet followed: a late one when it falls
// inside the stream, a stray otherwise.
void settle_pending(table_entry& entry) {
  if (!entry.has_pending) return;
  entry.has_pending = false;
  const int32_t sequence = entry.pending.packet.sequence;
  if (sequence >= entry.first_sequence && sequence <= entry.max_sequence) {
    append(entry, entry.pending);
  } else {
    ++entry.stream.strays;
  }
}

uint16_t low_bits(int32_t sequence) { return static_cast<uint16_t>(sequence); }

// The extended sequence number nearest to the highest one so far.
int32_t extend(const table_entry& entry, uint16_t sequence) {
  const auto step = static_cast<int16_t>(
      static_cast<uint16_t>(sequence - low_bits(entry.max_sequence)));
  return entry.max_sequence + step;
}

}  // namespace

struct stream_table_state {
  keep_packets keep{nullptr, nullptr};
  std::vector<table_entry> entries;
  std::unordered_map<stream_key, size_t, key_hash> current;
  // The last packet's key and its entry: a call's packets mostly follow
  // each other, and comparing keys costs less than hashing them.
  bool has_last = false;
  stream_key last_key;
  size_t last_index = 0;

  // The entry of key's stream now, or false when it has none.
  bool find(const stream_key& key, size_t& index);

  void start(const stream_key& key, int restart_of, const held_packet& held);
  void place(size_t index, const captured_rtp& packet, held_packet held);
  void place_in_probation(size_t index, const held_packet& held);
};

bool stream_table_state::find(const stream_key& key, size_t& index) {
  if (!(has_last && key == last_key)) {
    const auto found = current.find(key);
    if (found == current.end()) return false;
    has_last = true;
    last_key = key;
    last_index = found->second;
  }
  index = last_index;
  return true;
}

void stream_table_state::start(const stream_key& key, int restart_of,
                               const held_packet& held) {
  current[key] = entries.size();
  has_last = false;
  entries.push_back(new_entry(
      key, restart_of, keep.keeps == nullptr || keep.keeps(keep.context, key)));
  held_packet first = held;
  first.packet.sequence = extended_base + low_bits(held.packet.sequence);
  append(entries.back(), first);
}

void stream_table_state::place_in_probation(size_t index,
                                            const held_packet& held) {
  table_entry& entry = entries[index];
  const int32_t step = held.packet.sequence - entry.max_sequence;
  // A copy, a late packet or a loss neither helps nor breaks the run, so
  // that a lossy call is still recognised; only a far jump, which starts a
  // new candidate, does.
  if (step == 1) --entry.probation;
  append(entry, held);
  if (entry.probation > 0 &&
      entry.stream.packet_count >= uint64_t{max_probation_packets}) {
    reject(entry);
  }
}

void stream_table_state::place(size_t index, const captured_rtp& packet,
                               held_packet held) {
  table_entry& entry = entries[index];
  const uint16_t low = packet.header.sequence;
  if (entry.has_pending &&
      low ==
          static_cast<uint16_t>(low_bits(entry.pending.packet.sequence) + 1)) {
    const held_packet first = entry.pending;
    entry.has_pending = false;
    // The new entry may move the table: the key is copied first.
    const stream_key key = entry.stream.key;
    start(key, static_cast<int>(index), first);
    place(entries.size() - 1, packet, held);
    return;
  }
  settle_pending(entry);
  held.packet.sequence = extend(entry, low);
  const int32_t step = held.packet.sequence - entry.max_sequence;
  const bool in_step = step <= max_dropout && step >= -max_misorder &&
                       entry.max_sequence < max_extended;
  if (entry.probation > 0) {
    if (in_step) {
      place_in_probation(index, held);
    } else {
      // A candidate that jumps has shown no run yet: it starts again here.
      reject(entry);
      const stream_key key = entry.stream.key;
      start(key, no_restart, held);
    }
    return;
  }
  if (in_step) {
    append(entry, held);
  } else {
    entry.has_pending = true;
    entry.pending = held;
  }
}

stream_table::stream_table() : state_(new stream_table_state) {}

stream_table::stream_table(keep_packets keep) : state_(new stream_table_state) {
  state_->keep = keep;
}

stream_table::~stream_table() = default;

void stream_table::add(const captured_rtp& packet) {
  const stream_key key{*packet.source, *packet.destination, packet.header.ssrc};
  const held_packet held{
      {packet.arrival_ns, packet.header.timestamp, packet.header.sequence},
      packet.header.payload_type};
  size_t index = 0;
  if (!state_->find(key, index)) {
    state_->start(key, no_restart, held);
    return;
  }
  table_entry& entry = state_->entries[index];
  if (entry.rejected) {
    ++entry.rejected_packets;
    return;
  }
  state_->place(index, packet, held);
}

std::vector<rtp_stream> stream_table::finish(uint64_t& unrecognised) {
  unrecognised = 0;
  std::vector<rtp_stream> streams;
  std::vector<int> stream_of(state_->entries.size(), no_restart);
  for (size_t i = 0; i < state_->entries.size(); ++i) {
    table_entry& entry = state_->entries[i];
    if (entry.rejected || entry.probation > 0) {
      unrecognised += entry.rejected_packets + entry.stream.packet_count +
                      entry.has_pending;
      continue;
    }
    settle_pending(entry);
    fill_counts(entry);
    rtp_stream stream = std::move(entry.stream);
    if (stream.restart_of != no_restart) {
      stream.restart_of = stream_of[stream.restart_of];
    }
    stream_of[i] = static_cast<int>(streams.size());
    streams.push_back(std::move(stream));
  }
  state_->entries.clear();
  state_->current.clear();
  state_->has_last = false;
  return streams;
}

}  // namespace profile2pattern
