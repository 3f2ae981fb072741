// Choosing among the streams, not among the packets, keeps every stream
// its number in the list whatever the choice.
#include "extraction/stream_choice.h"

namespace profile2pattern {
namespace {

// The indexes of the streams the request may take: all, or those of its
// SSRC or port, or the one of its number.
std::vector<int> candidates_of(const capture_request& request,
                               const std::vector<rtp_stream>& streams) {
  std::vector<int> candidates;
  for (int i = 0; i < static_cast<int>(streams.size()); ++i) {
    if (request.stream_number != 0 && request.stream_number != i + 1) continue;
    if (may_take_stream(request, streams[i].key)) candidates.push_back(i);
  }
  return candidates;
}

// The streams of ssrc, on any port.
uint64_t streams_of_ssrc(const std::vector<rtp_stream>& streams,
                         uint32_t ssrc) {
  uint64_t count = 0;
  for (const rtp_stream& stream : streams) count += stream.key.ssrc == ssrc;
  return count;
}

// Why no stream is left when the request's number, SSRC or port each
// name streams: the port is the one that rules them out.
stream_choice_kind empty_choice_kind(const capture_request& request,
                                     const stream_choice_refusal& refusal) {
  if (request.stream_number != 0) {
    return request.stream_number <= static_cast<int64_t>(refusal.streams)
               ? stream_choice_kind::stream_not_on_port
               : stream_choice_kind::no_stream_number;
  }
  if (request.has_ssrc) {
    return refusal.ssrc_streams != 0 && request.port >= 0
               ? stream_choice_kind::ssrc_not_on_port
               : stream_choice_kind::no_stream_of_ssrc;
  }
  return stream_choice_kind::no_stream_on_port;
}

// Whether the candidates' SSRCs differ.
bool ssrcs_differ(const std::vector<rtp_stream>& streams,
                  const std::vector<int>& candidates) {
  for (const int index : candidates) {
    if (streams[index].key.ssrc != streams[candidates.front()].key.ssrc) {
      return true;
    }
  }
  return false;
}

// Whether some port is not one of every candidate's: a port they all have,
// as the two directions of one call, leaves them all.
bool ports_differ(const std::vector<rtp_stream>& streams,
                  const std::vector<int>& candidates) {
  const stream_key& first = streams[candidates.front()].key;
  for (const uint16_t port : {first.source.port, first.destination.port}) {
    bool everyone = true;
    for (const int index : candidates) {
      const stream_key& key = streams[index].key;
      everyone =
          everyone && (key.source.port == port || key.destination.port == port);
    }
    if (!everyone) return true;
  }
  return false;
}

}  // namespace

bool may_take_stream(const capture_request& request, const stream_key& key) {
  if (request.has_ssrc && key.ssrc != request.ssrc) return false;
  return request.port < 0 || key.source.port == request.port ||
         key.destination.port == request.port;
}

int choose_stream(const capture_request& request,
                  const std::vector<rtp_stream>& streams,
                  stream_choice_refusal& refusal) {
  const std::vector<int> candidates = candidates_of(request, streams);
  if (candidates.size() == 1) return candidates.front();
  refusal = {stream_choice_kind::several_streams,
             request.capture_path,
             request.stream_number,
             request.ssrc,
             request.port,
             streams.size(),
             request.has_ssrc ? streams_of_ssrc(streams, request.ssrc) : 0,
             candidates};
  if (streams.empty()) {
    refusal.kind = stream_choice_kind::no_stream;
  } else if (candidates.empty()) {
    refusal.kind = empty_choice_kind(request, refusal);
  } else {
    refusal.ssrc_splits =
        !request.has_ssrc && ssrcs_differ(streams, candidates);
    refusal.port_splits = request.port < 0 && ports_differ(streams, candidates);
  }
  return -1;
}

}  // namespace profile2pattern
