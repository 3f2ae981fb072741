// The user's word first, then the call's own, then the standard's: an SDP
// body says what the endpoints agreed, RFC 3551 only what a type meant.
#include "extraction/rate_choice.h"

#include <cctype>
#include <string>

#include "delays/clock_rate.h"

namespace profile2pattern {
namespace {

struct static_name {
  int payload_type;
  const char* encoding;
};

// RFC 3551, tables 4 and 5: the encoding names of the static payload
// types, beside their rates in delays/clock_rate.
constexpr static_name static_names[] = {
    {0, "PCMU"},   {3, "GSM"},   {4, "G723"},  {5, "DVI4"},  {6, "DVI4"},
    {7, "LPC"},    {8, "PCMA"},  {9, "G722"},  {10, "L16"},  {11, "L16"},
    {12, "QCELP"}, {13, "CN"},   {14, "MPA"},  {15, "G728"}, {16, "DVI4"},
    {17, "DVI4"},  {18, "G729"}, {25, "CelB"}, {26, "JPEG"}, {28, "nv"},
    {31, "H261"},  {32, "MPV"},  {33, "MP2T"}, {34, "H263"},
};

// RFC 3551's dynamic payload types, where SDP names an event's.
constexpr int first_dynamic_type = 96;

// Encoding names are case-insensitive (RFC 4566 6).
bool encoding_is(const std::string& encoding, const char* name) {
  size_t i = 0;
  for (; i < encoding.size() && name[i] != '\0'; ++i) {
    if (std::tolower(static_cast<unsigned char>(encoding[i])) != name[i]) {
      return false;
    }
  }
  return i == encoding.size() && name[i] == '\0';
}

const char* static_encoding(int payload_type) {
  for (const static_name& entry : static_names) {
    if (entry.payload_type == payload_type) return entry.encoding;
  }
  return "";
}

}  // namespace

void choose_clock_rate(const capture_request& request, const sdp_rates& rates,
                       stream_overview& stream) {
  const int type = stream.payload_type;
  const described_format* described =
      rates.find(stream.key.destination, type, stream.first_arrival_ns);
  stream.encoding =
      described != nullptr ? described->encoding : static_encoding(type);
  const int32_t given = request.payload_clock_rates[type] > 0
                            ? request.payload_clock_rates[type]
                            : request.clock_rate;
  if (given > 0) {
    stream.clock_rate = given;
    stream.clock_rate_source = rate_source::option;
  } else if (described != nullptr) {
    stream.clock_rate = described->clock_rate;
    stream.clock_rate_source = rate_source::sdp;
  } else if (static_clock_rate(type) > 0) {
    stream.clock_rate = static_clock_rate(type);
    stream.clock_rate_source = rate_source::rfc_3551;
  }
}

payload_type_set choose_event_types(const capture_request& request,
                                    const sdp_rates& rates,
                                    const stream_key& key, int64_t first_ns) {
  payload_type_set types = request.event_types;
  for (int type = first_dynamic_type; type < payload_type_count; ++type) {
    const described_format* described =
        rates.find(key.destination, type, first_ns);
    if (described != nullptr &&
        encoding_is(described->encoding, "telephone-event")) {
      types.set(static_cast<size_t>(type));
    }
  }
  return types;
}

}  // namespace profile2pattern
