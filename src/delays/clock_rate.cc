// RFC 3551's table of static payload types, and a guess at a dynamic one's
// rate that only ever names a rate for the user to give.
#include "delays/clock_rate.h"

#include <cmath>
#include <cstdlib>

namespace profile2pattern {
namespace {

struct static_type {
  int payload_type;
  int32_t clock_rate;
};

// RFC 3551, tables 4 and 5: PCMU, GSM, G723, DVI4, DVI4, LPC, PCMA, G722,
// L16 stereo, L16 mono, QCELP, CN, MPA, G728, DVI4, DVI4, G729; CelB, JPEG,
// nv, H261, MPV, MP2T, H263.
constexpr static_type static_types[] = {
    {0, 8000},   {3, 8000},   {4, 8000},   {5, 8000},   {6, 16000},
    {7, 8000},   {8, 8000},   {9, 8000},   {10, 44100}, {11, 44100},
    {12, 8000},  {13, 8000},  {14, 90000}, {15, 8000},  {16, 11025},
    {17, 22050}, {18, 8000},  {25, 90000}, {26, 90000}, {28, 90000},
    {31, 90000}, {32, 90000}, {33, 90000}, {34, 90000},
};

// The rates dynamic payload types use in practice.
constexpr int32_t usual_rates[] = {8000,  11025, 12000, 16000, 22050,
                                   24000, 32000, 44100, 48000, 90000};

// Less than this between the first and the last arrival tells no rate.
constexpr int64_t min_span_ns = 100000000;

}  // namespace

int32_t static_clock_rate(int payload_type) {
  for (const static_type& type : static_types) {
    if (type.payload_type == payload_type) return type.clock_rate;
  }
  return 0;
}

int32_t suggested_clock_rate(const rtp_stream& stream) {
  if (stream.packet_count == 0) return 0;
  const stream_packet* first = &stream.lowest_packet;
  const stream_packet* last = &stream.highest_packet;
  const int64_t span_ns = last->arrival_ns - first->arrival_ns;
  if (span_ns < min_span_ns) return 0;
  // Timestamps wrap in 32 bits: the difference modulo 2^32 is the advance,
  // for any stream shorter than 13 hours at 90 kHz.
  const uint32_t advance = last->timestamp - first->timestamp;
  return usual_clock_rate_near(advance / (static_cast<double>(span_ns) * 1e-9));
}

int32_t usual_clock_rate_near(double rate) {
  int32_t nearest = usual_rates[0];
  for (int32_t usual : usual_rates) {
    if (std::fabs(rate - usual) < std::fabs(rate - nearest)) nearest = usual;
  }
  return nearest;
}

}  // namespace profile2pattern
