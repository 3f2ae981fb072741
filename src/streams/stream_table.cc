// Keeps, per stream key, the stream its packets go to now: a candidate on
// probation, holding its packets, or a recognised stream, and the packets
// far out of its sequence that may be the first of a restart; the keys not
// yet recognised in the order of their last packet, the oldest forgotten.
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
  bool event_shaped;  // as rtp_header's
};

// Bits of the window over the sequence numbers a stream has seen, at most.
// No packet comes further behind the highest, as each is extended to the
// number nearest it.
constexpr int32_t window_bits = 65536;

// The sequence numbers a stream has seen, in a window behind its highest,
// and their counts.  The window is a power of two as wide as the numbers
// seen span, up to window_bits, so that a short stream holds a word of it,
// not 8 KiB: no number it has seen lies behind the window.
struct seen_window {
  std::vector<uint64_t> words;
  sequence_counts counts;
  int32_t highest = 0;
  int32_t lowest = 0;

  uint32_t bits() const { return static_cast<uint32_t>(words.size() * 64); }
  uint64_t& word_of(int32_t sequence, uint64_t& bit) {
    const uint32_t slot = static_cast<uint32_t>(sequence) & (bits() - 1);
    bit = uint64_t{1} << (slot % 64);
    return words[slot / 64];
  }
};

bool test_and_set(seen_window& window, int32_t sequence) {
  uint64_t bit = 0;
  uint64_t& word = window.word_of(sequence, bit);
  const bool seen = (word & bit) != 0;
  word |= bit;
  return seen;
}

// Widens the window to span numbers behind and at its highest, or to
// window_bits, keeping what it has seen.
void widen(seen_window& window, int64_t span) {
  uint32_t bits = window.bits();
  if (bits >= span || bits == window_bits) return;
  while (bits < span && bits < window_bits) bits *= 2;
  seen_window wider;
  wider.words.assign(bits / 64, 0);
  for (uint32_t back = 0; back < window.bits(); ++back) {
    const int32_t sequence = window.highest - static_cast<int32_t>(back);
    uint64_t bit = 0;
    if ((window.word_of(sequence, bit) & bit) != 0) {
      wider.word_of(sequence, bit) |= bit;
    }
  }
  window.words.swap(wider.words);
}

// Clears the bits of the numbers from the highest to sequence, the window
// moving up to it.
void move_up(seen_window& window, int32_t sequence) {
  if (int64_t{sequence} - window.highest >= window.bits()) {
    std::fill(window.words.begin(), window.words.end(), 0);
    return;
  }
  for (int32_t next = window.highest + 1; next <= sequence; ++next) {
    uint64_t bit = 0;
    window.word_of(next, bit) &= ~bit;
  }
}

// The packets far out of a stream's sequence that may be the first of its
// sender's restart, numbered in a run of their own: held until they run on
// in sequence as a candidate's must, in any order within its probation.
struct restart_run {
  std::vector<held_packet> held;
  int32_t max_sequence = 0;
  int probation = 0;  // packets in sequence still needed
};

// What the table keeps of a recognised stream beside its figures.
struct table_entry {
  uint64_t start_number;  // of its first packet among the keys' first
  int32_t max_sequence;
  restart_run restart;
  seen_window seen;
  bool has_event_shaped;          // the last packet shaped as an event, for
  held_packet last_event_shaped;  // rtp_stream's event_like
};

// RFC 3551's dynamic payload types, where a telephone event's may be.
constexpr uint8_t first_dynamic_type = 96;

// Notes a packet shaped as an event whose timestamp stayed as its sequence
// number ran on from the one before.
void note_event_shape(rtp_stream& stream, table_entry& entry,
                      const held_packet& held) {
  if (!held.event_shaped || held.payload_type < first_dynamic_type) return;
  const held_packet& last = entry.last_event_shaped;
  if (entry.has_event_shaped && last.payload_type == held.payload_type &&
      last.packet.timestamp == held.packet.timestamp &&
      last.packet.sequence + 1 == held.packet.sequence) {
    stream.event_like.set(held.payload_type);
  }
  entry.has_event_shaped = true;
  entry.last_event_shaped = held;
}

// Counts a packet; false for a copy of one seen before.
bool count_packet(rtp_stream& stream, seen_window& seen,
                  const stream_packet& packet) {
  const int32_t sequence = packet.sequence;
  if (seen.words.empty()) {
    seen.words.assign(1, 0);
    seen.highest = sequence;
    seen.lowest = sequence;
    stream.lowest_packet = packet;
    stream.highest_packet = packet;
  } else if (sequence > seen.highest) {
    widen(seen, int64_t{sequence} - seen.lowest + 1);
    move_up(seen, sequence);
  } else if (sequence < seen.lowest) {
    widen(seen, int64_t{seen.highest} - sequence + 1);
    seen.lowest = sequence;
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

void append(rtp_stream& stream, table_entry& entry, const held_packet& held,
            packet_sink kept) {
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
  note_event_shape(stream, entry, held);
  const bool first = count_packet(stream, entry.seen, held.packet);
  if (stream.spilled) {
    kept({stream.spill_tag, first, held.packet, held.payload_type}, stream);
  }
}

// Fills in a recognised stream's counts.
void fill_counts(rtp_stream& stream, table_entry& entry) {
  stream.counts = entry.seen.counts;
  stream.counts.span = int64_t{entry.max_sequence} - stream.first_sequence + 1;
  entry.seen = {};
}

uint16_t low_bits(int32_t sequence) { return static_cast<uint16_t>(sequence); }

// The extended sequence number nearest to the highest one so far.
int32_t extend(int32_t max_sequence, uint16_t sequence) {
  const auto step = static_cast<int16_t>(
      static_cast<uint16_t>(sequence - low_bits(max_sequence)));
  return max_sequence + step;
}

// Whether a step from the highest sequence number so far is plausible.
bool in_step(int32_t max_sequence, int32_t sequence) {
  const int32_t step = sequence - max_sequence;
  return step <= max_dropout && step >= -max_misorder &&
         max_sequence < max_extended;
}

// Whether a packet of the low sequence bits runs on from the restart run.
bool in_run(const restart_run& run, uint16_t low) {
  return !run.held.empty() &&
         in_step(run.max_sequence, extend(run.max_sequence, low));
}

// The packets of a restart run that did not run on, in the order they came:
// each a late one where it falls inside the stream, a stray otherwise.
void settle_restart(rtp_stream& stream, table_entry& entry, packet_sink kept) {
  for (held_packet held : entry.restart.held) {
    const int32_t sequence =
        extend(entry.max_sequence, low_bits(held.packet.sequence));
    if (sequence >= stream.first_sequence && sequence <= entry.max_sequence) {
      held.packet.sequence = sequence;
      append(stream, entry, held, kept);
    } else {
      ++stream.strays;
    }
  }
  entry.restart = restart_run{};
}

constexpr uint32_t no_slot = std::numeric_limits<uint32_t>::max();

// A key that has not proved to be a stream: a candidate holding its packets
// until it runs on in sequence, or a rejected key that only counts its
// later ones.  Candidates are kept in the order of their last packet.
struct candidate {
  const stream_key* key = nullptr;  // the map's own
  uint64_t start_number = 0;        // of its first packet among the keys'
  int restart_of = no_restart;      // the entry of the stream restarted
  int32_t max_sequence = 0;
  int probation = 0;  // packets in sequence still needed
  bool rejected = false;
  uint64_t packets = 0;  // held, or counted since rejected
  std::vector<held_packet> held;
  uint32_t older = no_slot;
  uint32_t newer = no_slot;
};

// Where a key's packets go now: a candidate's slot or a stream's entry.
struct key_place {
  uint32_t index = 0;
  bool recognised = false;
};

}  // namespace

// Slots of the cache of recent keys.
constexpr size_t recent_slots = 256;

// A key found before, and its place.
struct cached_key {
  bool used = false;
  stream_key key{};
  key_place place;
};

size_t recent_slot(const stream_key& key) {
  const uint64_t mixed =
      (uint64_t{key.ssrc} << 32 | uint64_t{key.source.port} << 16 |
       key.destination.port) *
      0x9e3779b97f4a7c15u;
  return static_cast<size_t>(mixed >> 56) % recent_slots;
}

struct stream_table_state {
  stream_table_state(packet_sink kept_sink, key_filter filter)
      : kept(kept_sink), keep(filter) {}

  packet_sink kept;
  key_filter keep;
  // The recognised streams, in the order they were, and beside each its
  // entry.
  std::vector<rtp_stream> streams;
  std::vector<table_entry> entries;
  std::vector<candidate> candidates;
  std::vector<uint32_t> free_slots;
  uint32_t oldest = no_slot;  // the candidate whose last packet came first
  uint32_t newest = no_slot;
  size_t unproven = 0;
  size_t room = 0;  // for the packets the candidates hold
  uint64_t starts = 0;
  uint64_t forgotten = 0;  // packets of keys dropped, or started again
  uint64_t dropped = 0;
  std::unordered_map<stream_key, key_place, key_hash> current;
  // The places of recent keys, by a few bits of their SSRC and ports: the
  // packets of a capture's calls come interleaved, and comparing a key
  // costs less than hashing it and finding it in the map.
  std::vector<cached_key> recent = std::vector<cached_key>(recent_slots);

  // The place of key's packets now, or false when it has none.
  bool find(const stream_key& key, key_place& place);
  // Sends key's packets to place; the map's own copy of key.
  const stream_key* remember(const stream_key& key, key_place place);

  void start(const stream_key& key, int restart_of, const held_packet& held);
  void begin(uint32_t slot, int restart_of, held_packet first);
  void hold(uint32_t slot, const held_packet& held);
  void place_in_probation(uint32_t slot, const captured_rtp& packet,
                          held_packet held);
  void recognise(uint32_t slot);
  void hold_restart(size_t index, held_packet held);
  void prove_restart(size_t index);
  void drop(uint32_t slot);
  void release(uint32_t slot);
  void place(size_t index, const captured_rtp& packet, held_packet held);

  uint32_t claim_slot();
  void unlink(uint32_t slot);
  void link_newest(uint32_t slot);
};

bool stream_table_state::find(const stream_key& key, key_place& place) {
  cached_key& slot = recent[recent_slot(key)];
  if (!(slot.used && key == slot.key)) {
    const auto found = current.find(key);
    if (found == current.end()) return false;
    slot = {true, key, found->second};
  }
  place = slot.place;
  return true;
}

const stream_key* stream_table_state::remember(const stream_key& key,
                                               key_place place) {
  recent[recent_slot(key)] = {true, key, place};
  return &current.insert_or_assign(key, place).first->first;
}

uint32_t stream_table_state::claim_slot() {
  if (free_slots.empty()) {
    candidates.emplace_back();
    return static_cast<uint32_t>(candidates.size() - 1);
  }
  const uint32_t slot = free_slots.back();
  free_slots.pop_back();
  return slot;
}

void stream_table_state::unlink(uint32_t slot) {
  candidate& unlinked = candidates[slot];
  (unlinked.older == no_slot ? oldest : candidates[unlinked.older].newer) =
      unlinked.newer;
  (unlinked.newer == no_slot ? newest : candidates[unlinked.newer].older) =
      unlinked.older;
  unlinked.older = unlinked.newer = no_slot;
}

void stream_table_state::link_newest(uint32_t slot) {
  candidates[slot].older = newest;
  (newest == no_slot ? oldest : candidates[newest].newer) = slot;
  newest = slot;
}

// Frees a candidate's slot and the packets it held.
void stream_table_state::release(uint32_t slot) {
  candidate& released = candidates[slot];
  unlink(slot);
  room -= released.held.capacity();
  released = candidate{};
  --unproven;
  free_slots.push_back(slot);
}

// Forgets the key of a candidate, its packets counted as of no stream.
void stream_table_state::drop(uint32_t slot) {
  const stream_key key = *candidates[slot].key;
  forgotten += candidates[slot].packets;
  ++dropped;
  release(slot);
  current.erase(key);
  cached_key& cached = recent[recent_slot(key)];
  if (cached.used && cached.key == key) cached = cached_key{};
}

void stream_table_state::start(const stream_key& key, int restart_of,
                               const held_packet& held) {
  while (unproven >= max_candidates) drop(oldest);
  const uint32_t slot = claim_slot();
  ++unproven;
  candidates[slot].key = remember(key, {slot, false});
  link_newest(slot);
  begin(slot, restart_of, held);
}

// Makes the candidate in slot start afresh from first.
void stream_table_state::begin(uint32_t slot, int restart_of,
                               held_packet first) {
  candidate& begun = candidates[slot];
  room -= begun.held.capacity();
  begun.held = {};
  begun.start_number = starts++;
  begun.restart_of = restart_of;
  begun.probation = min_sequential - 1;
  begun.rejected = false;
  begun.packets = 0;
  first.packet.sequence = extended_base + low_bits(first.packet.sequence);
  hold(slot, first);
}

void stream_table_state::hold(uint32_t slot, const held_packet& held) {
  candidate& holder = candidates[slot];
  // The room grows by doubling, as the bound counts it.
  if (holder.held.size() == holder.held.capacity()) {
    const size_t before = holder.held.capacity();
    holder.held.reserve(before == 0 ? 1 : 2 * before);
    room += holder.held.capacity() - before;
  }
  holder.held.push_back(held);
  holder.max_sequence =
      holder.packets == 0 ? held.packet.sequence
                          : std::max(holder.max_sequence, held.packet.sequence);
  ++holder.packets;
  while (room > max_held_packets && oldest != slot) drop(oldest);
}

void stream_table_state::place_in_probation(uint32_t slot,
                                            const captured_rtp& packet,
                                            held_packet held) {
  unlink(slot);
  link_newest(slot);
  candidate& placed = candidates[slot];
  if (placed.rejected) {
    ++placed.packets;
    return;
  }
  held.packet.sequence = extend(placed.max_sequence, packet.header.sequence);
  if (!in_step(placed.max_sequence, held.packet.sequence)) {
    // A candidate that jumps has shown no run yet: it starts again here.
    forgotten += placed.packets;
    begin(slot, no_restart, held);
    return;
  }
  // A copy, a late packet or a loss neither helps nor breaks the run, so
  // that a lossy call is still recognised; only a far jump, which starts a
  // new candidate, does.
  if (held.packet.sequence - placed.max_sequence == 1) --placed.probation;
  hold(slot, held);
  if (placed.probation == 0) {
    recognise(slot);
  } else if (placed.packets >= uint64_t{max_probation_packets}) {
    // Never ran on in sequence: its packets are not kept.
    placed.rejected = true;
    room -= placed.held.capacity();
    placed.held = {};
  }
}

// Makes a stream of a candidate that ran on, its packets counted and
// handed on as they came.
void stream_table_state::recognise(uint32_t slot) {
  const candidate& proven = candidates[slot];
  const stream_key& key = *proven.key;
  const bool keeps = keep(key);
  streams.emplace_back();
  rtp_stream& stream = streams.back();
  stream.key = key;
  stream.restart_of = proven.restart_of;
  stream.spilled = keeps;
  stream.spill_tag = static_cast<uint32_t>(entries.size());
  entries.push_back(table_entry{});
  table_entry& entry = entries.back();
  entry.start_number = proven.start_number;
  for (const held_packet& held : proven.held) {
    append(stream, entry, held, kept);
  }
  remember(key, {static_cast<uint32_t>(entries.size() - 1), true});
  release(slot);
}

// Adds held, of its low sequence bits, to the restart run of the stream at
// index: the first of a stream of its own once the run is proven, or
// settled in the stream once it holds a candidate's probation unproven.
void stream_table_state::hold_restart(size_t index, held_packet held) {
  restart_run& run = entries[index].restart;
  const uint16_t low = low_bits(held.packet.sequence);
  if (run.held.empty()) {
    held.packet.sequence = extended_base + low;
    run.max_sequence = held.packet.sequence;
    run.probation = min_sequential - 1;
  } else {
    held.packet.sequence = extend(run.max_sequence, low);
    if (held.packet.sequence - run.max_sequence == 1) --run.probation;
    run.max_sequence = std::max(run.max_sequence, held.packet.sequence);
  }
  run.held.push_back(held);
  if (run.probation == 0) {
    prove_restart(index);
  } else if (run.held.size() >= size_t{max_probation_packets}) {
    settle_restart(streams[index], entries[index], kept);
  }
}

// Makes a stream of the restart run of the stream at index, its packets
// taken as a candidate's that ran on.
void stream_table_state::prove_restart(size_t index) {
  const std::vector<held_packet> run = std::move(entries[index].restart.held);
  entries[index].restart = restart_run{};
  start(streams[index].key, static_cast<int>(index), run.front());
  const uint32_t slot = newest;
  for (size_t i = 1; i < run.size(); ++i) hold(slot, run[i]);
  recognise(slot);
}

void stream_table_state::place(size_t index, const captured_rtp& packet,
                               held_packet held) {
  rtp_stream& stream = streams[index];
  table_entry& entry = entries[index];
  const uint16_t low = packet.header.sequence;
  const int32_t sequence = extend(entry.max_sequence, low);
  const bool in_stream = in_step(entry.max_sequence, sequence);
  // A restart's packets may come in any order, between none of the old
  // stream's: one of the old stream's ends the run.
  if (!in_stream && in_run(entry.restart, low)) {
    hold_restart(index, held);
    return;
  }
  settle_restart(stream, entry, kept);
  if (in_stream) {
    held.packet.sequence = sequence;
    append(stream, entry, held, kept);
  } else {
    hold_restart(index, held);
  }
}

stream_table::stream_table(packet_sink kept, key_filter keep)
    : state_(new stream_table_state(kept, keep)) {}

stream_table::~stream_table() = default;

void stream_table::add(const captured_rtp& packet) {
  const stream_key key{*packet.source, *packet.destination, packet.header.ssrc};
  const held_packet held{
      {packet.arrival_ns, packet.header.timestamp, packet.header.sequence},
      packet.header.payload_type,
      packet.header.event_shaped};
  key_place place;
  if (!state_->find(key, place)) {
    state_->start(key, no_restart, held);
  } else if (place.recognised) {
    state_->place(place.index, packet, held);
  } else {
    state_->place_in_probation(place.index, packet, held);
  }
}

std::vector<rtp_stream> stream_table::finish(uint64_t& unrecognised) {
  unrecognised = state_->forgotten;
  for (const candidate& left : state_->candidates) unrecognised += left.packets;
  std::vector<rtp_stream>& streams = state_->streams;
  std::vector<table_entry>& entries = state_->entries;
  for (size_t i = 0; i < streams.size(); ++i) {
    settle_restart(streams[i], entries[i], state_->kept);
    fill_counts(streams[i], entries[i]);
  }
  // The streams go in the order of their first packet: mostly that they
  // were recognised in, so they are put in place where they lie.
  std::vector<size_t> order(entries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&entries](size_t a, size_t b) {
    return entries[a].start_number < entries[b].start_number;
  });
  std::vector<size_t> place_of(order.size());
  for (size_t i = 0; i < order.size(); ++i) place_of[order[i]] = i;
  for (rtp_stream& stream : streams) {
    if (stream.restart_of != no_restart) {
      stream.restart_of = static_cast<int>(place_of[stream.restart_of]);
    }
  }
  for (size_t i = 0; i < streams.size(); ++i) {
    while (place_of[i] != i) {
      const size_t to = place_of[i];
      std::swap(streams[i], streams[to]);
      std::swap(place_of[i], place_of[to]);
    }
  }
  std::vector<rtp_stream> recognised = std::move(streams);
  const uint64_t dropped = state_->dropped;
  state_.reset(new stream_table_state(state_->kept, state_->keep));
  state_->dropped = dropped;
  return recognised;
}

uint64_t stream_table::candidates_dropped() const { return state_->dropped; }

}  // namespace profile2pattern
