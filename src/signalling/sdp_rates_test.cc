// The format a stream takes from the SDP bodies of its capture: by its
// destination and payload type, the one in force when the stream began.
#include "signalling/sdp_rates.h"

#include <gtest/gtest.h>

#include <vector>

namespace profile2pattern {
namespace {

// Checks which description sdp_rates picks for a stream, given its destination, payload type and
// start time. The test adds formats at times 10, 20 and 30, in capture order, and then looks up
// each row of find_cases in that one table. This helper builds both the formats added and the
// destinations looked up, so their addresses agree and only port and type tell them apart.
sdp_format format_of(uint16_t port, int payload_type, const char* encoding,
                     int32_t clock_rate) {
  sdp_format format;
  format.destination.family = 4;
  format.destination.address[0] = 192;
  format.destination.port = port;
  format.payload_type = payload_type;
  format.encoding = encoding;
  format.clock_rate = clock_rate;
  return format;
}

struct find_case {
  const char* name;
  uint16_t port;
  int payload_type;
  int64_t first_ns;
  const char* encoding;  // null: none found
};

// Type 96 is opus from 10 and AMR-WB from 30: a start at 15 finds opus, 35 finds AMR-WB, and 5
// falls back to the first.
const find_case find_cases[] = {
    {"before every description: the first", 4000, 96, 5, "opus"},
    {"after the first", 4000, 96, 15, "opus"},
    {"after the renegotiation", 4000, 96, 35, "AMR-WB"},
    {"described twice alike, taken from the first", 4000, 97, 25, "L16"},
    {"another payload type", 4000, 98, 25, nullptr},
    {"another port", 4002, 96, 25, nullptr},
};

TEST(SdpRates, TakesTheFormatInForceWhenTheStreamBegan) {
  sdp_rates rates;
  rates.add({format_of(4000, 96, "opus", 48000)}, 10);
  rates.add({format_of(4000, 97, "L16", 16000)}, 10);
  rates.add({format_of(4000, 97, "L16", 16000)}, 20);
  rates.add({format_of(4000, 96, "AMR-WB", 16000)}, 30);
  for (const find_case& c : find_cases) {
    SCOPED_TRACE(c.name);
    // Only the destination of this format is used.
    const described_format* found = rates.find(
        format_of(c.port, 0, "", 0).destination, c.payload_type, c.first_ns);
    if (c.encoding == nullptr) {
      EXPECT_EQ(found, nullptr);
      continue;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->encoding, c.encoding);
  }
}

}  // namespace
}  // namespace profile2pattern
