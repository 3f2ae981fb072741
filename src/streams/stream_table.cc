// Keeps, per stream key, the stream its packets go to now: a candidate on
// probation or a recognised stream, and the packet far out of sequence
// that may be the first of a restart.
#include "streams/stream_table.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_map>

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

// Bits of the window over the sequence numbers a stream has seen.  No
// packet comes further behind the highest, as each is extended to the
// number nearest it.
constexpr int32_t window_bits = 65536;
constexpr size_t window_words = window_bits / 64;

// The sequence numbers a stream has seen, in a window behind its highest,
// and their counts.
struct seen_window {
  std::vector<uint64_t> words;
  sequence_counts counts;
  int32_t highest = 0;
};

bool test_and_set(seen_window& window, int32_t sequence) {
  const auto slot = static_cast<uint32_t>(sequence) % window_bits;
  uint64_t& word = window.words[slot / 64];
  const uint64_t bit = uint64_t{1} << (slot % 64);
  const bool seen = (word & bit) != 0;
  word |= bit;
  return seen;
}

// Clears the bits of the numbers from the highest to sequence, the window
// moving up to it.
void move_up(seen_window& window, int32_t sequence) {
  if (int64_t{sequence} - window.highest >= window_bits) {
    std::fill(window.words.begin(), window.words.end(), 0);
    return;
  }
  for (int32_t next = window.highest + 1; next <= sequence; ++next) {
    const auto slot = static_cast<uint32_t>(next) % window_bits;
    window.words[slot / 64] &= ~(uint64_t{1} << (slot % 64));
  }
}

struct table_entry {
  rtp_stream stream;
  int32_t max_sequence;
  int probation;  // packets in sequence still needed; 0 once recognised
  bool rejected;  // never ran on in sequence: packets are not kept
  uint64_t rejected_packets;
  bool has_pending;
  held_packet pending;  // far out of sequence: a restart, or a stray
  seen_window seen;
};

table_entry new_entry(const stream_key& key, int restart_of, bool kept,
                      uint32_t tag) {
  table_entry entry{};
  entry.stream.key = key;
  entry.stream.restart_of = restart_of;
  entry.stream.spilled = kept;
  entry.stream.spill_tag = tag;
  entry.probation = min_sequential - 1;
  return entry;
}

// Counts a packet; false for a copy of one seen before.
bool count_packet(rtp_stream& stream, seen_window& seen,
                  const stream_packet& packet) {
  const int32_t sequence = packet.sequence;
  if (seen.words.empty()) {
    seen.words.assign(window_words, 0);
    seen.highest = sequence;
    stream.lowest_packet = packet;
    stream.highest_packet = packet;
  } else if (sequence > seen.highest) {
    move_up(seen, sequence);
  }
  if (test_and_set(seen, sequence)) {
    ++seen.counts.duplicates;
    return false;
  }
  ++seen.counts.received;
  if (sequence < seen.highest) {
    ++seen.counts.reordered;
    stream.max_lateness =
        std::max(stream.max_lateness, seen.highest - sequence);
  }
  seen.highest = std::max(seen.highest, sequence);
  if (sequence < stream.lowest_packet.sequence) stream.lowest_packet = packet;
  if (sequence > stream.highest_packet.sequence) stream.highest_packet = packet;
  return true;
}

void append(table_entry& entry, const held_packet& held, packet_sink kept) {
  rtp_stream& stream = entry.stream;
  const int32_t sequence = held.packet.sequence;
  if (stream.packet_count == 0) {
    stream.first_sequence = sequence;
    entry.max_sequence = sequence;
    stream.first_arrival_ns = held.packet.arrival_ns;
  }
  if (sequence < stream.first_sequence) stream.first_sequence = sequence;
  if (sequence > entry.max_sequence) entry.max_sequence = sequence;
  stream.last_arrival_ns = held.packet.arrival_ns;
  ++stream.packet_count;
  ++stream.payload_type_packets[held.payload_type];
  const bool first = count_packet(stream, entry.seen, held.packet);
  if (stream.spilled)
    kept.take(kept.context, {stream.spill_tag, first, held.packet});
}

// Drops the packets of a candidate that never ran on: the spill keeps
// them, under a tag no stream is given.
void reject(table_entry& entry) {
  entry.rejected = true;
  entry.rejected_packets = entry.stream.packet_count;
  entry.stream.packet_count = 0;
  entry.seen = {};
}

// Fills in a recognised stream's counts.
void fill_counts(table_entry& entry) {
  rtp_stream& stream = entry.stream;
  stream.counts = entry.seen.counts;
  stream.counts.span = int64_t{entry.max_sequence} - stream.first_sequence + 1;
  entry.seen = {};
}

// A pending packet that no packet followed: a late one when it falls
// inside the stream, a stray otherwise.
void settle_pending(table_entry& entry, packet_sink kept) {
  if (!entry.has_pending) return;
  entry.has_pending = false;
  const int32_t sequence = entry.pending.packet.sequence;
  if (sequence >= entry.stream.first_sequence &&
      sequence <= entry.max_sequence) {
    append(entry, entry.pending, kept);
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

void add_to_spill(void* context, const spilled_packet& packet) {
  static_cast<packet_spill*>(context)->add(packet);
}

}  // namespace

packet_sink spill_sink(packet_spill& spill) { return {add_to_spill, &spill}; }

// Slots of the cache of recent keys.
constexpr size_t recent_slots = 256;

// A key found before, and its entry.
struct cached_key {
  bool used = false;
  stream_key key{};
  size_t index = 0;
};

size_t recent_slot(const stream_key& key) {
  const uint64_t mixed =
      (uint64_t{key.ssrc} << 32 | uint64_t{key.source.port} << 16 |
       key.destination.port) *
      0x9e3779b97f4a7c15u;
  return static_cast<size_t>(mixed >> 56) % recent_slots;
}

struct stream_table_state {
  packet_sink kept{nullptr, nullptr};
  keep_packets keep{nullptr, nullptr};
  std::vector<table_entry> entries;
  std::unordered_map<stream_key, size_t, key_hash> current;
  // The entries of recent keys, by a few bits of their SSRC and ports: the
  // packets of a capture's calls come interleaved, and comparing a key
  // costs less than hashing it and finding it in the map.
  std::vector<cached_key> recent = std::vector<cached_key>(recent_slots);

  // The entry of key's stream now, or false when it has none.
  bool find(const stream_key& key, size_t& index);

  void start(const stream_key& key, int restart_of, const held_packet& held);
  void place(size_t index, const captured_rtp& packet, held_packet held);
  void place_in_probation(size_t index, const held_packet& held);
};

bool stream_table_state::find(const stream_key& key, size_t& index) {
  cached_key& slot = recent[recent_slot(key)];
  if (!(slot.used && key == slot.key)) {
    const auto found = current.find(key);
    if (found == current.end()) return false;
    slot = {true, key, found->second};
  }
  index = slot.index;
  return true;
}

void stream_table_state::start(const stream_key& key, int restart_of,
                               const held_packet& held) {
  current[key] = entries.size();
  recent[recent_slot(key)] = {true, key, entries.size()};
  const bool keeps = kept.take != nullptr &&
                     (keep.keeps == nullptr || keep.keeps(keep.context, key));
  entries.push_back(
      new_entry(key, restart_of, keeps, static_cast<uint32_t>(entries.size())));
  held_packet first = held;
  first.packet.sequence = extended_base + low_bits(held.packet.sequence);
  append(entries.back(), first, kept);
}

void stream_table_state::place_in_probation(size_t index,
                                            const held_packet& held) {
  table_entry& entry = entries[index];
  const int32_t step = held.packet.sequence - entry.max_sequence;
  // A copy, a late packet or a loss neither helps nor breaks the run, so
  // that a lossy call is still recognised; only a far jump, which starts a
  // new candidate, does.
  if (step == 1) --entry.probation;
  append(entry, held, kept);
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
  settle_pending(entry, kept);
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
    append(entry, held, kept);
  } else {
    entry.has_pending = true;
    entry.pending = held;
  }
}

stream_table::stream_table(packet_sink kept, keep_packets keep)
    : state_(new stream_table_state) {
  state_->kept = kept;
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
    settle_pending(entry, state_->kept);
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
  state_->recent.assign(recent_slots, cached_key{});
  return streams;
}

}  // namespace profile2pattern
