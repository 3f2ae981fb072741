// libFuzzer target: any bytes as a capture, through libpcap, the decoder,
// the stream table, the RTCP reports, the delays and the jitter of every
// stream found and the SIP and SDP readers of its other datagrams, with the
// clock rate and the delay options taken from the input too; and the same
// bytes as one SIP datagram.  Nothing may crash, hang, overflow or read out
// of bounds, whatever the file says.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture_reader.h"
#include "delays/jitter_meter.h"
#include "delays/stream_delays.h"
#include "extraction/stream_walks.h"
#include "signalling/sdp_media.h"
#include "signalling/sdp_rates.h"
#include "signalling/sip_message.h"
#include "streams/rtcp_summary.h"
#include "streams/stream_table.h"

namespace {

// The input's first bytes choose the options: 4 for the clock rate, 1 for
// the flags (the usual rates, the read-ahead, deskew), 2 for the minimum
// delay; the rest is the capture.
constexpr size_t option_bytes = 7;
// The clock rates the command line accepts.
constexpr uint32_t max_clock_rate = 1000000000;
constexpr int32_t max_min_delay = 1999;

// The scratch files, in memory: an input of max_len bytes spills far less,
// and a spill that outgrows one fails as a full disk would, which the
// walks must take too.
constexpr size_t scratch_bytes = size_t{1} << 22;
// The read-ahead's blocks: a few frames each, so that an input fills and
// hands over every one of them.
constexpr size_t ahead_block_bytes = 2048;
std::vector<char> packet_scratch(scratch_bytes);
std::vector<char> early_scratch(scratch_bytes);
std::vector<char> late_scratch(scratch_bytes);

FILE* scratch_stream(std::vector<char>& bytes) {
  return fmemopen(bytes.data(), bytes.size(), "w+b");
}

// What the reading of a capture gathers: its streams' packets go to a
// spill and to the early lines, at the input's clock rate, as the tool's
// do.
struct gathered {
  gathered(FILE* scratch, FILE* transits, int32_t clock_rate)
      : spill(profile2pattern::owned_file(scratch)),
        early(profile2pattern::owned_file(transits)),
        clock_rate(clock_rate) {}
  void operator()(const profile2pattern::spilled_packet& packet,
                  const profile2pattern::rtp_stream&) {
    using profile2pattern::line_meters;
    spill.add(packet);
    if (packet.tag >= tags_seen) {
      tags_seen = packet.tag + 1;
      if (packet.tag < line_meters::max_early_streams) {
        early.start(packet.tag, clock_rate, line_meters::early_depth - 1,
                    nullptr, {});
      }
    }
    early.add(packet);
  }
  profile2pattern::packet_spill spill;
  profile2pattern::line_meters early;
  profile2pattern::stream_table table{*this, profile2pattern::every_key};
  profile2pattern::rtcp_summary rtcp;
  int32_t clock_rate;
  uint32_t tags_seen = 0;
};

// The options the first bytes give: any accepted clock rate, with the
// usual ones and the smallest more likely.
profile2pattern::delay_options options_of(const uint8_t* data) {
  const uint32_t word = uint32_t{data[0]} << 24 | uint32_t{data[1]} << 16 |
                        uint32_t{data[2]} << 8 | data[3];
  constexpr int32_t usual[] = {1, 8000, 16000, 48000, 90000};
  const int32_t rate = (data[4] & 0x80) != 0
                           ? usual[word % 5]
                           : static_cast<int32_t>(word % max_clock_rate + 1);
  const int32_t min_delay = (data[5] << 8 | data[6]) % (max_min_delay + 1);
  return {rate, min_delay, (data[4] & 1) != 0};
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

// A walk of every stream from the fastest packet, or against itself as its
// own sent capture: one walk per stream at a time, as the tool takes them.
std::vector<profile2pattern::profile_walk> walks_of(
    const std::vector<profile2pattern::rtp_stream>& streams,
    const profile2pattern::delay_options& options,
    const std::vector<std::unique_ptr<profile2pattern::sent_index>>* sent) {
  using namespace profile2pattern;
  std::vector<profile_walk> walks(streams.size());
  for (size_t i = 0; i < streams.size(); ++i) {
    walks[i].stream = &streams[i];
    walks[i].options = options;
    if (sent != nullptr) {
      walks[i].sent = (*sent)[i].get();
      walks[i].sent_stream = &streams[i];
    }
  }
  return walks;
}

// Takes every stream found on to its jitter, its reports and its delays,
// through the walks the tool takes.
void walk_streams(gathered& into,
                  const profile2pattern::delay_options& options) {
  using namespace profile2pattern;
  uint64_t unrecognised = 0;
  const std::vector<rtp_stream> streams = into.table.finish(unrecognised);
  std::string reason;
  if (!into.spill.finish_writing(reason) || !into.early.finish(reason)) {
    return;
  }
  std::vector<arrival_figures> figures;
  (void)measure_arrivals(
      into.spill, streams,
      std::vector<int32_t>(streams.size(), options.clock_rate),
      std::vector<payload_type_set>(streams.size()), figures, reason);
  std::vector<std::unique_ptr<sent_index>> sent;
  for (const rtp_stream& stream : streams) {
    (void)into.rtcp.find(stream.key.ssrc);
    sent.push_back(std::make_unique<sent_index>(stream.first_sequence,
                                                stream.counts.span));
    sent_index& index = *sent.back();
    const auto add = [&index](const spilled_packet& spilled) {
      index.add(spilled.packet);
    };
    if (stream.counts.span <= max_profile_lines) {
      (void)walk_arrivals(into.spill, {&stream}, {add}, reason);
    }
  }
  for (const auto* against : {static_cast<decltype(&sent)>(nullptr), &sent}) {
    std::vector<profile_walk> walks = walks_of(streams, options, against);
    for (profile_walk& walk : walks) into.early.fill_line(walk);
    std::unique_ptr<line_meters> late;
    if (any_unmeasured(walks)) {
      FILE* transits = scratch_stream(late_scratch);
      if (transits == nullptr) return;
      late = std::make_unique<line_meters>(owned_file(transits));
      if (!measure_lines(into.spill, *late, walks, reason)) continue;
    }
    (void)work_out_delays(into.spill, walks, reason);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace profile2pattern;
  if (size <= option_bytes) return 0;
  const delay_options options = options_of(data);
  const uint8_t* capture = data + option_bytes;
  const size_t capture_size = size - option_bytes;
  sdp_rates rates;
  read_signalling(capture, capture_size, 0, rates);
  owned_file file(fmemopen(const_cast<uint8_t*>(capture), capture_size, "rb"));
  if (file == nullptr) return 0;
  FILE* scratch = scratch_stream(packet_scratch);
  FILE* transits = scratch_stream(early_scratch);
  if (scratch == nullptr || transits == nullptr) {
    if (scratch != nullptr) std::fclose(scratch);
    if (transits != nullptr) std::fclose(transits);
    return 0;
  }
  gathered into(scratch, transits, options.clock_rate);
  // Half the inputs go through the read-ahead's thread, which a capture
  // takes past its first megabyte, in blocks small enough to go round.
  const reading_plan plan = (data[4] & 0x40) != 0
                                ? reading_plan{0, ahead_block_bytes}
                                : reading_plan{};
  const auto rtp = [&into](const captured_rtp& packet) {
    into.table.add(packet);
  };
  const auto rtcp = [&into](const captured_rtcp& packet) {
    into.rtcp.add(packet);
  };
  const auto others = [&rates](const captured_datagram& datagram) {
    read_signalling(datagram.payload, datagram.length, datagram.arrival_ns,
                    rates);
  };
  const capture_outcome outcome =
      read_capture(std::move(file), {rtp, rtcp, others}, plan);
  (void)outcome;
  walk_streams(into, options);
  return 0;
}
