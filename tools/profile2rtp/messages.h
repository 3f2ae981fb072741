// What profile2rtp says of a run: its warnings, the line of a failure, the
// streams that a refused choice leaves, and the summary, every word of it.
#ifndef PROFILE2PATTERN_TOOLS_PROFILE2RTP_MESSAGES_H_
#define PROFILE2PATTERN_TOOLS_PROFILE2RTP_MESSAGES_H_

#include <cstdio>
#include <string>
#include <vector>

#include "replay/impairment.h"
#include "replay/live_relay.h"

namespace profile2pattern {

// The words of a run's failure, from its status and facts; empty for done.
std::string failure_text(const impairment_outcome& outcome);

// The words of the run's warnings, each without the tool's name.
std::vector<std::string> warning_texts(const impairment_outcome& outcome);

// The exit status of a run that ended with status.
int exit_status_of(impairment_status status);

// Prints the warnings, then for a failed run its line and, where the choice
// of a stream went wrong, the capture's streams, all to out.
void print_run_messages(FILE* out, const impairment_outcome& outcome);

// Prints what a done run did, as lines or as one JSON object: with --all,
// each stream's and the totals.
void write_summary(FILE* out, const impairment_outcome& outcome, bool json);

// The words of a relay's failure; empty for done.
std::string relay_failure_text(const relay_outcome& outcome);

// The exit status of a relay that ended as outcome says.
int exit_status_of(const relay_outcome& outcome);

// Prints the profile's warnings and, for a failed relay, its line.
void print_relay_messages(FILE* out, const relay_outcome& outcome);

// Prints what a relay did, as lines or as one JSON object.
void write_relay_summary(FILE* out, const relay_report& report, bool json);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_TOOLS_PROFILE2RTP_MESSAGES_H_
