// Chooses the stream a run takes among a capture's streams, by its number,
// its SSRC or its port, and says why when none or several remain.
#ifndef PROFILE2PATTERN_EXTRACTION_STREAM_CHOICE_H_
#define PROFILE2PATTERN_EXTRACTION_STREAM_CHOICE_H_

#include <vector>

#include "extraction/extraction.h"
#include "streams/rtp_stream.h"

namespace profile2pattern {

// Whether the request's SSRC and port, where given, let it take a stream
// of key.
bool may_take_stream(const capture_request& request, const stream_key& key);

// The index of the one stream the request takes, or -1 with refusal
// saying why none was taken.
int choose_stream(const capture_request& request,
                  const std::vector<rtp_stream>& streams,
                  stream_choice_refusal& refusal);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_EXTRACTION_STREAM_CHOICE_H_
