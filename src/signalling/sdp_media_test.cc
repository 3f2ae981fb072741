// SDP bodies with one and several media descriptions, session- and
// media-level addresses of both families, port counts, refused and non-RTP
// media, CRLF and bare LF, and lines that cannot be read.
#include "signalling/sdp_media.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/endpoint.h"

namespace profile2pattern {
namespace {

// A format as text: destination, payload type, encoding and rate.
std::string format_text(const sdp_format& format) {
  // The text holds every field of a format, so comparing strings compares whole formats, and a
  // failed check prints them readably.
  return endpoint_text(format.destination) + " " +
         std::to_string(format.payload_type) + " " + format.encoding + "/" +
         std::to_string(format.clock_rate);
}

// One body with what read_sdp has to make of it. The formats are listed in the order they come
// out, which for a port count means all formats of one port before those of the next.
struct sdp_case {
  const char* name;
  std::string body;
  std::vector<std::string> formats;
  // Counts only lines that were refused. A refused stream, media of no RTP or media without an
  // address gives no formats but leaves this at 0.
  int skipped_lines;
};

// The count of 7 for the malformed lines comes from the line without an equals sign, five rtpmap
// lines (no slash, type 128, empty name, rate 0, rate one above the bound) and the m= line whose
// port is a word. The rtpmap after that m= line reads well, so it is not counted, but its media is
// dropped. The four bad IPv6 addresses fail for nine groups, a second ::, a group of five digits
// and a trailing single colon.
const sdp_case sdp_cases[] = {
    {"an offer with CRLF",
     "v=0\r\no=- 1 1 IN IP4 192.0.2.1\r\ns=-\r\nc=IN IP4 192.0.2.1\r\nt=0 0\r\n"
     "m=audio 4000 RTP/AVP 111 101\r\na=rtpmap:111 opus/48000/2\r\n"
     "a=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-15\r\n",
     {"192.0.2.1:4000 111 opus/48000",
      "192.0.2.1:4000 101 telephone-event/8000"},
     0},
    {"bare LF and no final line end",
     "v=0\nc=IN IP4 198.51.100.7\nm=audio 5004 RTP/AVP 96\na=rtpmap:96 "
     "AMR-WB/16000",
     {"198.51.100.7:5004 96 AMR-WB/16000"},
     0},
    {"several media, the session address and a media one",
     "c=IN IP4 192.0.2.1\r\nm=audio 4000 RTP/AVP 96\r\na=rtpmap:96 "
     "L16/16000\r\n"
     "m=video 4002 RTP/AVP 97\r\nc=IN IP4 192.0.2.9/127\r\n"
     "a=rtpmap:97 H264/90000\r\n",
     {"192.0.2.1:4000 96 L16/16000", "192.0.2.9:4002 97 H264/90000"},
     0},
    {"IPv6 media address",
     "m=audio 49170 RTP/SAVPF 111\r\nc=IN IP6 2001:db8::2:1\r\n"
     "a=rtpmap:111 opus/48000/2\r\n",
     {"[2001:db8::2:1]:49170 111 opus/48000"},
     0},
    {"IPv6 written whole, and with an IPv4 tail",
     "c=IN IP6 2001:DB8:0:0:0:0:0:1\r\nm=audio 6000 RTP/AVP 96\r\n"
     "a=rtpmap:96 EVS/16000\r\nm=audio 6002 RTP/AVP 96\r\n"
     "c=IN IP6 ::ffff:192.0.2.5\r\na=rtpmap:96 EVS/16000\r\n",
     {"[2001:db8::1]:6000 96 EVS/16000",
      "[::ffff:192.0.2.5]:6002 96 EVS/16000"},
     0},
    {"a port count: RTP ports two apart",
     "c=IN IP4 192.0.2.1\r\nm=audio 5000/2 RTP/AVP 96\r\n"
     "a=rtpmap:96 G7221/32000\r\n",
     {"192.0.2.1:5000 96 G7221/32000", "192.0.2.1:5002 96 G7221/32000"},
     0},
    {"a refused stream and a media of no RTP",
     "c=IN IP4 192.0.2.1\r\nm=audio 0 RTP/AVP 96\r\na=rtpmap:96 opus/48000\r\n"
     "m=application 9 UDP/BFCP *\r\na=rtpmap:96 opus/48000\r\n",
     {},
     0},
    {"static types without rtpmap",
     "c=IN IP4 192.0.2.1\r\nm=audio 4000 RTP/AVP 0 8\r\n",
     {},
     0},
    {"no address anywhere",
     "m=audio 4000 RTP/AVP 96\r\na=rtpmap:96 opus/48000\r\n",
     {},
     0},
    {"a host name for the address",
     "c=IN IP4 host.example.com\r\nm=audio 4000 RTP/AVP 96\r\n"
     "a=rtpmap:96 opus/48000\r\n",
     {},
     1},
    {"a bad media address drops its media only",
     "c=IN IP4 192.0.2.1\r\nm=audio 4000 RTP/AVP 96\r\nc=IN IP4 192.0.2.256\r\n"
     "a=rtpmap:96 opus/48000\r\nm=audio 4002 RTP/AVP 97\r\n"
     "a=rtpmap:97 speex/16000\r\n",
     {"192.0.2.1:4002 97 speex/16000"},
     1},
    {"malformed lines",
     "c=IN IP4 192.0.2.1\r\nnonsense\r\nm=audio 4000 RTP/AVP 96 97 98 99 "
     "100\r\n"
     "a=rtpmap:96 opus\r\na=rtpmap:128 x/8000\r\na=rtpmap:97 /8000\r\n"
     "a=rtpmap:98 x/0\r\na=rtpmap:99 x/1000000001\r\na=rtpmap:100  "
     "PCMA/8000\r\n"
     "m=audio port RTP/AVP 0\r\na=rtpmap:96 opus/48000\r\n",
     {"192.0.2.1:4000 100 PCMA/8000"},
     7},
    {"bad IPv6",
     "m=audio 4000 RTP/AVP 96\r\nc=IN IP6 1:2:3:4:5:6:7:8:9\r\n"
     "a=rtpmap:96 opus/48000\r\nm=audio 4000 RTP/AVP 96\r\nc=IN IP6 1::2::3\r\n"
     "m=audio 4000 RTP/AVP 96\r\nc=IN IP6 12345::\r\n"
     "m=audio 4000 RTP/AVP 96\r\nc=IN IP6 1:\r\n",
     {},
     4},
    {"empty", "", {}, 0},
};

// Runs each body through read_sdp alone, with no capture or SIP message around it, and checks both
// the formats and the count of skipped lines, since a dropped media can look the same as one that
// was never read.
TEST(SdpMedia, GivesEachMediaDescriptionsFormatsTheirDestination) {
  for (const sdp_case& c : sdp_cases) {
    // Names the case in a failure, as all cases share the same two checks.
    SCOPED_TRACE(c.name);
    const sdp_reading reading = read_sdp(c.body);
    std::vector<std::string> formats;
    for (const sdp_format& format : reading.formats) {
      formats.push_back(format_text(format));
    }
    // Comparing whole vectors also checks the order and catches formats that should not be there.
    EXPECT_EQ(formats, c.formats);
    EXPECT_EQ(reading.skipped_lines, c.skipped_lines);
  }
}

}  // namespace
}  // namespace profile2pattern
