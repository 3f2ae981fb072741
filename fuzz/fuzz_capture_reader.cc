// libFuzzer target: any bytes as a capture, through libpcap, the decoder,
// the stream table and the delays of every stream found.  Nothing may
// crash, hang or read out of bounds, whatever the file says.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "capture/capture_reader.h"
#include "delays/stream_delays.h"
#include "streams/sequence_order.h"
#include "streams/stream_table.h"

namespace {

void take(void* context, const profile2pattern::captured_rtp& packet) {
  static_cast<profile2pattern::stream_table*>(context)->add(packet);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace profile2pattern;
  if (size == 0) return 0;
  owned_file file(fmemopen(const_cast<uint8_t*>(data), size, "rb"));
  if (file == nullptr) return 0;
  stream_table table;
  const capture_outcome outcome = read_capture(std::move(file), {take, &table});
  (void)outcome;
  uint64_t unrecognised = 0;
  for (rtp_stream& stream : table.finish(unrecognised)) {
    const ordered_packets ordered =
        order_by_sequence(std::move(stream.packets));
    const delay_outcome fastest = delays_from_fastest(ordered, {8000, 0, true});
    const delay_outcome sent = delays_from_sent(ordered, ordered, 90000);
    (void)fastest;
    (void)sent;
  }
  return 0;
}
