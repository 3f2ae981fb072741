// Checks the formats read from a call's SIP signalling against tshark's
// sip and sdp dissectors on the same capture.
#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/capture_reader.h"
#include "capture_support/capture_writer.h"
#include "signalling/sdp_media.h"
#include "signalling/sip_message.h"
#include "support/process_runner.h"
#include "support/temp_file.h"

namespace profile2pattern {
namespace {

// Writes a capture of one call's signalling, reads its formats once through read_capture,
// find_sdp_body and read_sdp and once through tshark, and expects the same list from both. Each
// side turns a format into one line of tab-separated text, so the lists compare as strings, order
// included. The test runs for IPv4 and IPv6 and is skipped where tshark is not installed.
constexpr int64_t start_ns = 1700000000000000000;

// A format as both readers give it: address, port, encoding and rate.
std::string format_line(const sdp_format& format) {
  std::string address = endpoint_text(format.destination);
  // The last colon is the one before the port, as an IPv6 host has colons of its own.
  const size_t colon = address.rfind(':');
  std::string host = address.substr(0, colon);
  // "[2001:db8::2]" becomes "2001:db8::2", the bare form that is compared with tshark's address
  // field.
  if (host.front() == '[') host = host.substr(1, host.size() - 2);
  return host + "\t" + std::to_string(format.destination.port) + "\t" +
         format.encoding + "\t" + std::to_string(format.clock_rate);
}

// A sink that notes the media descriptions of SDP bodies in lines.
struct sdp_lines {
  std::vector<std::string>& lines;
  void operator()(const captured_datagram& datagram) const;
};

void sdp_lines::operator()(const captured_datagram& datagram) const {
  std::string_view body;
  if (find_sdp_body(datagram.payload, datagram.length, body) !=
      sip_result::sdp) {
    return;
  }
  for (const sdp_format& format : read_sdp(body).formats) {
    lines.push_back(format_line(format));
  }
}

std::vector<std::string> our_formats(const std::string& path) {
  std::vector<std::string> lines;
  owned_file file(std::fopen(path.c_str(), "rb"));
  if (file == nullptr) return lines;
  const auto ignore_rtp = [](const captured_rtp&) {};
  const sdp_lines take_sdp{lines};
  const capture_outcome outcome =
      read_capture(std::move(file), {ignore_rtp, ignore_rtcp, take_sdp});
  EXPECT_EQ(outcome.status, capture_status::complete);
  return lines;
}

std::vector<std::string> split(const std::string& text, char separator) {
  // Starting with one empty part makes n separators give n + 1 parts, so an empty field keeps its
  // place: "a,,b" splits into "a", "" and "b".
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == separator) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

// tshark's formats: one line per rtpmap of each SDP body, with the body's
// connection address and media port (one of each in these captures).
std::vector<std::string> tshark_formats(const std::string& path) {
  const std::string command =
      "tshark -r '" + path +
      "' -Y 'sip && sdp' -T fields -E occurrence=a -E aggregator=, "
      "-e sdp.connection_info.address -e sdp.media.port -e sdp.mime.type "
      "-e sdp.sample_rate 2>/dev/null";
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return lines;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // The fields follow the order of the -e options: address, port, encoding names, rates.
    const std::vector<std::string> fields = split(text, '\t');
    // The occurrences of the last two fields, one per rtpmap.
    const std::vector<std::string> types = split(fields.at(2), ',');
    const std::vector<std::string> rates = split(fields.at(3), ',');
    // Pairs names and rates by position: "opus,telephone-event" with "48000,8000" gives two lines
    // with the same address and port.
    for (size_t i = 0; i < types.size() && i < rates.size(); ++i) {
      lines.push_back(fields[0] + "\t" + fields[1] + "\t" + types[i] + "\t" +
                      rates[i]);
    }
  }
  // pclose gives the exit status of the command, so a failed tshark run shows up here and not just
  // as missing lines.
  EXPECT_EQ(pclose(pipe), 0);
  return lines;
}

TEST(SdpPeer, ReadsTheRtpmapsTsharkReads) {
  if (!program_installed("tshark")) GTEST_SKIP() << "tshark is not installed";
  const std::filesystem::path folder = make_temporary_folder();
  const std::string path = (folder / "call.pcap").string();
  // Both families use the same path, so each capture has to be read by both sides before the next
  // one is written.
  for (int family : {4, 6}) {
    SCOPED_TRACE(family);
    udp_flow flow;
    flow.family = family;
    if (family == 6) {
      flow.source = "2001:db8::1";
      flow.destination = "2001:db8::2";
    }
    ASSERT_TRUE(
        write_capture(path, DLT_EN10MB, call_signalling(flow, start_ns)));
    const std::vector<std::string> ours = our_formats(path);
    // Without this count, two empty lists would compare as equal and the test would pass having
    // read nothing.
    EXPECT_EQ(ours.size(), 4u);
    EXPECT_EQ(ours, tshark_formats(path));
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace profile2pattern
