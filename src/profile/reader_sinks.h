// What the reader's passes do with the entries they take, shared by every
// room of window reading: store them, count them, or classify them.
#ifndef PROFILE2PATTERN_PROFILE_READER_SINKS_H_
#define PROFILE2PATTERN_PROFILE_READER_SINKS_H_

#include <cstddef>
#include <cstdint>

#include "profile/profile_reader.h"
#include "stats/loss_transitions.h"

namespace profile2pattern {

// Where a value is counted during the scan: lost entries in slot 0, delays
// from slot 1; any slot past max_slot is out of range.
constexpr uint32_t max_slot = max_delay - lost_value;
constexpr int spare_slot = max_slot + 1;
static_assert(spare_slot + 1 == count_slots,
              "the tables end at the spare slot");

// The slot of value, past max_slot when value is out of range.
inline uint32_t slot_of(int32_t value) {
  return static_cast<uint32_t>(value) - static_cast<uint32_t>(lost_value);
}

// A sink takes the entries of a pass: sink.put(value) takes one, or refuses
// it, sets sink.stopped and returns false: the pass ends there.  A room may
// also hand a sink a whole window at once, as its own code for that sink.

// Puts the values into an array.
struct value_store {
  static constexpr bool stopped = false;
  int32_t* next;
  bool put(int32_t value) {
    *next++ = value;
    return true;
  }
};

// Counts the values by slot into the reader's tables, and stops at the
// first one out of range.
struct delay_counter {
  uint32_t (*counts)[count_slots];  // count_tables of them
  bool counting;                    // the counts are wanted, not only the check
  bool stopped;                     // at an entry out of range
  bool put(int32_t value) {
    const uint32_t slot = slot_of(value);
    if (slot > max_slot) {
      stopped = true;
      return false;
    }
    ++counts[0][slot];
    return true;
  }
};

struct pair_counter;

// Counts every value a pair_counter holds but the last, and keeps the last
// two keys.
void count_pairs(pair_counter& counter);

// Holds the loss keys of the values in order and counts them a batch at a
// time, each in the pair slot of profile_reader.h that its keys before and
// after it tell: a value's slot is known only once the next one is.  The
// tables hold two keys from before the batch, of values counted already
// but for the last, which waits for the next value.
struct pair_counter {
  scan_tables* tables;
  size_t held;   // keys in tables->keys, those two included
  bool stopped;  // at an entry out of range
  bool put(int32_t value) {
    if (slot_of(value) > max_slot) {
      stopped = true;
      return false;
    }
    tables->keys[held++] = static_cast<uint16_t>(loss_key(value));
    if (held >= pair_batch_size) count_pairs(*this);
    return true;
  }
};

// Classifies the values against a delay, one bit each in the order taken;
// with record_lost, also a bit for each lost one.  A template parameter, so
// that a pass that does not want those bits pays nothing for them.
template <bool record_lost>
struct class_recorder {
  static constexpr bool stopped = false;
  uint64_t* bad_bits;
  uint64_t* lost_bits;  // written only with record_lost
  int32_t jbm_delay;
  // The delay split as the wide windows hold digits: a value is late when
  // its hundreds pass late_high, or equal it and its last two digits pass
  // late_low.  late_high is 100 when no value of four digits is late.
  char late_high;
  char late_low;
  bool fast_bit_extract;  // see profile_reader
  uint32_t network_lost;
  uint32_t late_lost;
  uint64_t pending;       // bad bits not stored yet, from the lowest
  uint64_t pending_lost;  // lost bits not stored yet, as pending
  unsigned held;          // how many bits pending holds, 0 to 63
  size_t word;            // where pending goes in bad_bits

  // Adds the lowest count bits of bad, and of lost with record_lost, count
  // being at most 64.
  void append(uint64_t bad, uint64_t lost, unsigned count) {
    pending |= bad << held;
    bad_bits[word] = pending;
    if constexpr (record_lost) {
      pending_lost |= lost << held;
      lost_bits[word] = pending_lost;
    }
    const unsigned total = held + count;
    if (total >= 64) {
      // The bits that did not fit; two shifts, as held may be 0.
      pending = (bad >> 1) >> (63 - held);
      if constexpr (record_lost) pending_lost = (lost >> 1) >> (63 - held);
      ++word;
    }
    held = total % 64;
  }

  bool put(int32_t value) {
    const entry_class kind = classify_entry(value, jbm_delay);
    network_lost += kind == entry_class::lost;
    late_lost += kind == entry_class::late;
    // One bit fills a word at most, so no bits carry over as in append.
    pending |= uint64_t{kind != entry_class::on_time} << held;
    if constexpr (record_lost) {
      pending_lost |= uint64_t{kind == entry_class::lost} << held;
    }
    if (++held == 64) {
      bad_bits[word] = pending;
      pending = 0;
      if constexpr (record_lost) {
        lost_bits[word] = pending_lost;
        pending_lost = 0;
      }
      ++word;
      held = 0;
    }
    return true;
  }

  // Stores the bits of a last word that is not full.
  void finish() {
    if (held == 0) return;
    bad_bits[word] = pending;
    if constexpr (record_lost) lost_bits[word] = pending_lost;
  }
};

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_PROFILE_READER_SINKS_H_
