// libFuzzer target: any bytes as a capture, through libpcap, the decoder,
// the stream table, the RTCP reports, and the delays and the jitter of
// every stream found.  Nothing may crash, hang or read out of bounds,
// whatever the file says.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "capture/capture_reader.h"
#include "delays/jitter_meter.h"
#include "delays/stream_delays.h"
#include "streams/rtcp_summary.h"
#include "streams/sequence_order.h"
#include "streams/stream_table.h"

namespace {

struct gathered {
  profile2pattern::stream_table table;
  profile2pattern::rtcp_summary rtcp;
};

void take(void* context, const profile2pattern::captured_rtp& packet) {
  static_cast<gathered*>(context)->table.add(packet);
}

void take_rtcp(void* context, const profile2pattern::captured_rtcp& packet) {
  static_cast<gathered*>(context)->rtcp.add(packet);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace profile2pattern;
  if (size == 0) return 0;
  owned_file file(fmemopen(const_cast<uint8_t*>(data), size, "rb"));
  if (file == nullptr) return 0;
  gathered into;
  const capture_outcome outcome =
      read_capture(std::move(file), {take, &into, take_rtcp});
  (void)outcome;
  uint64_t unrecognised = 0;
  for (rtp_stream& stream : into.table.finish(unrecognised)) {
    jitter_meter meter;
    for (const stream_packet& packet : stream.packets) {
      meter.add(packet.arrival_ns, packet.timestamp, 8000);
    }
    (void)meter.figures();
    (void)into.rtcp.find(stream.key.ssrc);
    const ordered_packets ordered =
        order_by_sequence(std::move(stream.packets));
    const delay_outcome fastest = delays_from_fastest(ordered, {8000, 0, true});
    const delay_outcome sent = delays_from_sent(ordered, ordered, 90000);
    (void)fastest;
    (void)sent;
  }
  return 0;
}
