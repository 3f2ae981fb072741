// Writes the blocks of a pcapng capture of one interface: libpcap 1.10
// reads pcapng but writes none.
#ifndef PROFILE2PATTERN_REPLAY_PCAPNG_BLOCKS_H_
#define PROFILE2PATTERN_REPLAY_PCAPNG_BLOCKS_H_

#include <cstdint>
#include <cstdio>

namespace profile2pattern {

// Writes a Section Header Block of unknown length, then an Interface
// Description Block of link_type (a LINKTYPE value) and snapshot_length,
// its time stamps in nanoseconds.  False when a write failed.
bool write_pcapng_header(FILE* out, int link_type, uint32_t snapshot_length);

// Writes an Enhanced Packet Block on that interface: time_ns since 1970,
// the captured_length bytes of a frame wire_length long.  False when a
// write failed.
bool write_pcapng_frame(FILE* out, int64_t time_ns, const uint8_t* bytes,
                        uint32_t captured_length, uint32_t wire_length);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_REPLAY_PCAPNG_BLOCKS_H_
