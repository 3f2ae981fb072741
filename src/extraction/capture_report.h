// Writes what rtp2profile found: the list of a capture's streams, and the
// summary of the stream it took, as text or as JSON.
#ifndef PROFILE2PATTERN_EXTRACTION_CAPTURE_REPORT_H_
#define PROFILE2PATTERN_EXTRACTION_CAPTURE_REPORT_H_

#include <cstdio>
#include <string>
#include <vector>

#include "extraction/extraction.h"

namespace profile2pattern {

// A skew that drifts this far over a stream this long is worth removing;
// over a shorter one the lower line follows the jitter as much as the
// clocks.
constexpr double large_drift_ms = 2;
constexpr double min_skew_span_s = 60;

// Writes one line per stream to out with its clock rate, its arrival and
// RTCP figures, or with json one JSON object per stream, one per line; the
// text ends with a line of the frames captured short when there were any.
// The caller checks out for errors.
void write_stream_list(FILE* out, const std::vector<stream_overview>& streams,
                       const capture_counts& counts, bool json);

// Writes one line per stream to out without the arrival and RTCP figures,
// as a refusal lists the streams to choose from.  The caller checks out.
void write_stream_choices(FILE* out,
                          const std::vector<stream_overview>& streams);

// Writes the summary of a run to out, or with json one JSON object on one
// line.  The caller checks out for errors.
void write_summary(FILE* out, const stream_report& report, bool json);

// Writes a block of the summary for each stream of a run that takes every
// stream, blocks apart by an empty line, or with json one JSON object per
// stream, one per line, with the profile written or the stream's error:
// errors[i], the words of the i-th result's refusal.  The caller checks
// out for errors.
void write_all_summaries(FILE* out, const extraction_outcome& outcome,
                         const std::vector<std::string>& errors, bool json);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_EXTRACTION_CAPTURE_REPORT_H_
