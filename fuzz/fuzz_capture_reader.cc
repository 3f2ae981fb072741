// libFuzzer target: any bytes as a capture, through libpcap, the decoder,
// the stream table, the delays of every stream found and the SIP and SDP
// readers of its other datagrams; and the same bytes as one SIP datagram.
// Nothing may crash, hang or read out of bounds, whatever the file says.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "capture/capture_reader.h"
#include "delays/stream_delays.h"
#include "signalling/sdp_media.h"
#include "signalling/sdp_rates.h"
#include "signalling/sip_message.h"
#include "streams/sequence_order.h"
#include "streams/stream_table.h"

namespace {

void take(void* context, const profile2pattern::captured_rtp& packet) {
  static_cast<profile2pattern::stream_table*>(context)->add(packet);
}

// Reads a datagram as SIP, and its SDP body, if any, into rates.
void read_signalling(const uint8_t* payload, size_t length, int64_t arrival_ns,
                     profile2pattern::sdp_rates& rates) {
  using namespace profile2pattern;
  std::string_view body;
  if (find_sdp_body(payload, length, body) != sip_result::sdp) return;
  const sdp_reading reading = read_sdp(body);
  rates.add(reading.formats, arrival_ns);
  for (const sdp_format& format : reading.formats) {
    (void)rates.find(format.destination, format.payload_type, arrival_ns);
  }
}

void take_datagram(void* context,
                   const profile2pattern::captured_datagram& datagram) {
  read_signalling(datagram.payload, datagram.length, datagram.arrival_ns,
                  *static_cast<profile2pattern::sdp_rates*>(context));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace profile2pattern;
  if (size == 0) return 0;
  sdp_rates rates;
  read_signalling(data, size, 0, rates);
  owned_file file(fmemopen(const_cast<uint8_t*>(data), size, "rb"));
  if (file == nullptr) return 0;
  stream_table table;
  const capture_outcome outcome =
      read_capture(std::move(file), {take, &table}, {take_datagram, &rates});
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
