// rtp2profile's words for every status and warning, and the exit status of
// each: the texts users and scripts read.
#include "messages.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/exit_status.h"
#include "support/temp_file.h"

namespace profile2pattern {
namespace {

struct failure_case {
  extraction_status status;
  extraction_facts facts;
  const char* text;
  int exit_status;
};

extraction_facts on(const char* path) {
  extraction_facts facts;
  facts.path = path;
  return facts;
}

extraction_facts with(extraction_facts facts, void (*set)(extraction_facts&)) {
  set(facts);
  return facts;
}

TEST(MessagesTest, WordsEveryFailureWithItsFacts) {
  using status = extraction_status;
  const failure_case cases[] = {
      {status::capture_unopenable,
       with(on("c.pcap"), [](extraction_facts& f) { f.system_error = ENOENT; }),
       "unable to open c.pcap: No such file or directory", exit_open},
      {status::capture_unopenable, on("c.pcap"), "unable to open c.pcap",
       exit_open},
      {status::capture_is_fifo, on("f"), "f is a FIFO: give a capture file",
       exit_open},
      {status::profile_is_capture, on("c.pcap"),
       "output file c.pcap is a capture it reads", exit_open},
      {status::profile_unopenable,
       with(on("p"),
            [](extraction_facts& f) { f.detail = "Permission denied"; }),
       "unable to open p: Permission denied", exit_open},
      {status::not_a_capture,
       with(on("n"),
            [](extraction_facts& f) { f.detail = "unknown file format"; }),
       "n is no pcap or pcapng capture (unknown file format)", exit_read},
      {status::capture_unreadable, on("c"), "unable to read c", exit_read},
      {status::profile_unwritable,
       with(on("p"), [](extraction_facts& f) { f.detail = "No space left"; }),
       "unable to write p: No space left", exit_write},
      {status::profile_unwritable,
       with(on("-"), [](extraction_facts& f) { f.detail = "Broken pipe"; }),
       "unable to write standard output: Broken pipe", exit_write},
      {status::profile_unopenable,
       with(on("-"), [](extraction_facts& f) { f.detail = "Bad file"; }),
       "unable to open standard output: Bad file", exit_open},
      {status::folder_unwritable,
       with(on("out"),
            [](extraction_facts& f) { f.detail = "Permission denied"; }),
       "unable to write into the folder out: Permission denied", exit_open},
      {status::unsupported_link,
       with(on("w"), [](extraction_facts& f) { f.detail = "link type 105"; }),
       "w has link type 105, which rtp2profile does not read", exit_failure},
      {status::scratch_unopenable,
       with(on(nullptr),
            [](extraction_facts& f) {
              f.folder = "/tmp";
              f.detail = "Permission denied";
            }),
       "unable to make a temporary file in /tmp: Permission denied", exit_open},
      {status::scratch_unwritable,
       with(on(nullptr),
            [](extraction_facts& f) {
              f.folder = "out/";
              f.detail = "No space left on device";
            }),
       "unable to keep the packets in a temporary file in out/: No space "
       "left on device",
       exit_write},
      {status::folder_unmakable,
       with(on("out"), [](extraction_facts& f) { f.detail = "File exists"; }),
       "unable to make the folder out: File exists", exit_open},
      {status::no_stream, on("c"),
       "no RTP stream in c: read 0 frames, 0 UDP datagrams, none of them "
       "RTP-like",
       exit_failure},
      {status::no_stream_number,
       with(on("c"),
            [](extraction_facts& f) {
              f.stream_number = 3;
              f.count = 2;
            }),
       "no stream 3: c has 2", exit_failure},
      {status::no_stream_of_ssrc,
       with(on("c"), [](extraction_facts& f) { f.ssrc = 0xabc; }),
       "no stream of SSRC 0x00000abc in c", exit_failure},
      {status::no_stream_on_port,
       with(on("c"), [](extraction_facts& f) { f.port = 5004; }),
       "no stream to or from port 5004 in c", exit_failure},
      {status::several_streams,
       with(on("c"),
            [](extraction_facts& f) {
              f.count = 2;
              f.narrowed = true;
              f.ssrc_splits = true;
              f.port_splits = true;
            }),
       "c has 2 RTP streams of that choice: choose one with --ssrc, --stream "
       "or --port",
       exit_failure},
      // The two directions of one call share their ports; a restart keeps
      // its SSRC.
      {status::several_streams,
       with(on("c"),
            [](extraction_facts& f) {
              f.count = 2;
              f.ssrc_splits = true;
            }),
       "c has 2 RTP streams: choose one with --ssrc or --stream", exit_failure},
      {status::several_streams,
       with(on("c"),
            [](extraction_facts& f) {
              f.count = 3;
              f.port_splits = true;
            }),
       "c has 3 RTP streams: choose one with --stream or --port", exit_failure},
      {status::several_streams,
       with(on("c"), [](extraction_facts& f) { f.count = 2; }),
       "c has 2 RTP streams: choose one with --stream", exit_failure},
      {status::no_clock_rate,
       with({},
            [](extraction_facts& f) {
              f.payload_type = 96;
              f.clock_rate = 16000;
            }),
       "payload type 96 has no fixed clock rate: the timestamps suggest 16000 "
       "Hz (give --clock-rate 16000)",
       exit_failure},
      {status::no_clock_rate,
       with({}, [](extraction_facts& f) { f.payload_type = 97; }),
       "payload type 97 has no fixed clock rate: give it with --clock-rate",
       exit_failure},
      // Where a plain rate would change other streams', the type's alone.
      {status::no_clock_rate,
       with({},
            [](extraction_facts& f) {
              f.payload_type = 96;
              f.clock_rate = 16000;
              f.rate_per_type = true;
            }),
       "payload type 96 has no fixed clock rate: the timestamps suggest 16000 "
       "Hz (give --clock-rate 96=16000)",
       exit_failure},
      {status::no_clock_rate,
       with({},
            [](extraction_facts& f) {
              f.payload_type = 97;
              f.rate_per_type = true;
            }),
       "payload type 97 has no fixed clock rate: give it with --clock-rate "
       "97=HZ",
       exit_failure},
      {status::sent_stream_count,
       with(on("s"),
            [](extraction_facts& f) {
              f.count = 0;
              f.ssrc = 1;
              f.port = -1;
            }),
       "the sent capture s holds no stream of SSRC 0x00000001", exit_failure},
      {status::delay_out_of_range,
       with({},
            [](extraction_facts& f) {
              f.sequence = 3410;
              f.line = 3411;
              f.delay = 2004;
            }),
       "the packet of sequence number 3410 (line 3411 of the profile) has a "
       "delay of 2004 ms, above 1999: a wrong clock rate, clock skew "
       "(--deskew) or a sender restart?",
       exit_failure},
      {status::arrived_before_sent,
       with({},
            [](extraction_facts& f) {
              f.sequence = 7;
              f.delay = 12;
            }),
       "the packet of sequence number 7 arrived 12 ms before it was sent: "
       "are the captures on one clock?",
       exit_failure},
      {status::sent_lacks_packets,
       with(on("s"),
            [](extraction_facts& f) {
              f.count = 2;
              f.sequence = 9;
            }),
       "the sent capture s lacks 2 packets that were received, the first of "
       "sequence number 9",
       exit_failure},
      {status::sent_holds_none, on("s"),
       "the sent capture s holds none of the received packets", exit_failure},
      {status::stream_too_long,
       with({}, [](extraction_facts& f) { f.count = 300000000; }),
       "the stream spans 300000000 sequence numbers: more than the 268435456 "
       "lines a profile is given",
       exit_failure},
      {status::send_time_out_of_range,
       with({},
            [](extraction_facts& f) {
              f.sequence = 1003;
              f.clock_rate = 1;
            }),
       "the timestamp of the packet of sequence number 1003 lies more than "
       "4294967296 s from the first packet's at 1 Hz: a wrong clock rate?",
       exit_failure},
  };
  for (const failure_case& c : cases) {
    extraction_outcome outcome;
    outcome.status = c.status;
    outcome.facts = c.facts;
    EXPECT_EQ(failure_text(outcome), c.text);
    EXPECT_EQ(exit_status_of(c.status), c.exit_status) << c.text;
  }
  EXPECT_EQ(exit_status_of(extraction_status::done), exit_success);
}

TEST(MessagesTest, PrintsWarningsThenTheFailureThenTheStreams) {
  extraction_outcome outcome;
  outcome.warnings = {
      {extraction_warning_kind::ends_inside_packet, "c.pcap"},
      {extraction_warning_kind::stream_restarts, nullptr, 2, 1}};
  outcome.status = extraction_status::no_stream_on_port;
  outcome.facts = on("c.pcap");
  outcome.facts.port = 9;
  stream_overview stream;
  stream.number = 1;
  stream.key.source = {{192, 0, 2, 1}, 4, 4000};
  stream.key.destination = {{192, 0, 2, 2}, 4, 5000};
  outcome.streams = {stream};
  EXPECT_EQ(bytes_written(
                [&outcome](FILE* out) { print_run_messages(out, outcome); }),
            "rtp2profile: warning: c.pcap ends inside a packet: read up to "
            "its last whole packet\n"
            "rtp2profile: warning: stream 2 restarts stream 1: its sequence "
            "numbers jumped\n"
            "rtp2profile: no stream to or from port 9 in c.pcap\n"
            "1 192.0.2.1:4000 -> 192.0.2.2:5000 SSRC 0x00000000 payload type "
            "0: 0 packets, 0 lost, 0 duplicates, first "
            "1970-01-01T00:00:00.000Z, last 1970-01-01T00:00:00.000Z, no "
            "clock rate\n");
}

// The results of a run that takes every stream, by their statuses.
extraction_outcome results_of(const std::vector<extraction_status>& statuses) {
  extraction_outcome outcome;
  for (extraction_status status : statuses) {
    outcome.results.emplace_back();
    outcome.results.back().number = static_cast<int>(outcome.results.size());
    outcome.results.back().status = status;
    outcome.results.back().facts.payload_type = 96;
  }
  return outcome;
}

// A wrong clock rate of one stream of --all, its skew taken out or not.
TEST(MessagesTest, CallsARateFarOffAWrongClockRate) {
  extraction_warning warning{extraction_warning_kind::clock_rate_wrong};
  warning.stream = 3;
  warning.clock_rate = 47000;
  warning.timestamp_rate = 48000;
  warning.suggested_rate = 48000;
  const std::string start =
      "stream 3: the timestamps advance at 48000.0 Hz, 2.1 % above the clock "
      "rate of 47000 Hz, against the arrivals: a wrong clock rate, not clock "
      "skew, which stays within 0.1 %";
  const std::string end = ": they suggest 48000 Hz (give --clock-rate 48000)";
  EXPECT_EQ(warning_text(warning), start + end);
  warning.deskewed = true;
  EXPECT_EQ(warning_text(warning),
            start + " (--deskew took it out as a skew of -20833.3 ppm)" + end);
}

TEST(MessagesTest, CountsTheFramesWithoutATimeStamp) {
  extraction_warning warning{extraction_warning_kind::no_time_stamps,
                             "c.pcapng"};
  warning.count = 1;
  EXPECT_EQ(warning_text(warning),
            "c.pcapng has 1 frame without a time stamp (pcapng Simple Packet "
            "Blocks): left out of every stream");
}

TEST(MessagesTest, NamesEachRefusedStreamAndGivesTheWorstStatus) {
  using status = extraction_status;
  const struct {
    std::vector<extraction_status> statuses;
    int exit_status;
  } cases[] = {
      {{status::done, status::done}, exit_success},
      {{status::done, status::no_clock_rate}, exit_failure},
      {{status::no_clock_rate, status::profile_unwritable, status::done},
       exit_write},
      {{status::profile_unopenable, status::profile_unwritable}, exit_open},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(exit_status_of_results(results_of(c.statuses)), c.exit_status);
  }
  const extraction_outcome outcome =
      results_of({status::done, status::no_clock_rate});
  const std::vector<std::string> texts = result_texts(outcome);
  EXPECT_EQ(texts[0], "");
  EXPECT_EQ(bytes_written([&outcome, &texts](FILE* out) {
              print_result_messages(out, outcome, texts);
            }),
            "rtp2profile: stream 2: payload type 96 has no fixed clock rate: "
            "give it with --clock-rate\n");
}

}  // namespace
}  // namespace profile2pattern
