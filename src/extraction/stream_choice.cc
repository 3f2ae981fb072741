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
  } else if (request.stream_number != 0) {
    outcome.status = extraction_status::no_stream_number;
    facts.stream_number = request.stream_number;
    facts.count = streams.size();
  } else if (candidates.empty()) {
    outcome.status = request.has_ssrc ? extraction_status::no_stream_of_ssrc
                                      : extraction_status::no_stream_on_port;
    facts.ssrc = request.ssrc;
    facts.port = request.port;
  } else {
    outcome.status = extraction_status::several_streams;
    facts.count = candidates.size();
    facts.narrowed = candidates.size() < streams.size();
  }
  return -1;
}

}  // namespace profile2pattern
