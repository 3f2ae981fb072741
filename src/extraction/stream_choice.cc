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
void refuse_empty_choice(const capture_request& request,
                         const std::vector<rtp_stream>& streams,
                         extraction_outcome& outcome) {
  extraction_facts& facts = outcome.facts;
  facts.ssrc = request.ssrc;
  facts.port = request.port;
  facts.stream_number = request.stream_number;
  facts.count = streams.size();
  if (request.stream_number != 0) {
    outcome.status =
        request.stream_number <= static_cast<int32_t>(streams.size())
            ? extraction_status::stream_not_on_port
            : extraction_status::no_stream_number;
  } else if (request.has_ssrc) {
    facts.count = streams_of_ssrc(streams, request.ssrc);
    outcome.status = facts.count != 0 && request.port >= 0
                         ? extraction_status::ssrc_not_on_port
                         : extraction_status::no_stream_of_ssrc;
  } else {
    outcome.status = extraction_status::no_stream_on_port;
  }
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
                  extraction_outcome& outcome) {
  const std::vector<int> candidates = candidates_of(request, streams);
  if (candidates.size() == 1) return candidates.front();
  extraction_facts& facts = outcome.facts;
  facts.path = request.capture_path;
  if (streams.empty()) {
    outcome.status = extraction_status::no_stream;
  } else if (candidates.empty()) {
    refuse_empty_choice(request, streams, outcome);
  } else {
    outcome.status = extraction_status::several_streams;
    facts.count = candidates.size();
    facts.narrowed = candidates.size() < streams.size();
    facts.choices = candidates;
    facts.ssrc_splits = !request.has_ssrc && ssrcs_differ(streams, candidates);
    facts.port_splits = request.port < 0 && ports_differ(streams, candidates);
  }
  return -1;
}

}  // namespace profile2pattern
