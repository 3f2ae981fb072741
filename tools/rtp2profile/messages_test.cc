// rtp2profile's words for every failure and warning, and the exit status of
// each: the texts users and scripts read.
#include "messages.h"

#include <gtest/gtest.h>

#include "platform/exit_status.h"
#include "support/temp_file.h"

namespace profile2pattern {
namespace {

struct failure_case {
  extraction_failure failure;
  const char* text;
  int exit_status;
};

file_failure file(file_failure_kind kind, const char* path,
                  const char* reason = "") {
  return {kind, path, reason};
}

stream_choice_refusal choice(stream_choice_kind kind,
                             void (*set)(stream_choice_refusal&) = nullptr) {
  stream_choice_refusal refusal;
  refusal.kind = kind;
  refusal.path = "c";
  if (set != nullptr) set(refusal);
  return refusal;
}

delay_refusal delay(delay_status status, void (*set)(delay_refusal&)) {
  delay_refusal refusal{status};
  set(refusal);
  return refusal;
}

TEST(MessagesTest, WordsEveryFailureWithItsFacts) {
  using kind = file_failure_kind;
  using choosing = stream_choice_kind;
  const failure_case cases[] = {
      {file(kind::capture_unopenable, "c.pcap", "No such file or directory"),
       "unable to open c.pcap: No such file or directory", exit_open},
      {file(kind::capture_unopenable, "c.pcap"), "unable to open c.pcap",
       exit_open},
      {file(kind::capture_unopenable, "-", "Bad file"),
       "unable to open standard input: Bad file", exit_open},
      {file(kind::capture_is_fifo, "f"), "f is a FIFO: give a capture file",
       exit_open},
      {file(kind::profile_is_capture, "c.pcap"),
       "output file c.pcap is a capture it reads", exit_open},
      {file(kind::profile_unopenable, "p", "Permission denied"),
       "unable to open p: Permission denied", exit_open},
      {capture_read_failure{capture_status::not_capture, "n",
                            "unknown file format"},
       "n is no pcap or pcapng capture (unknown file format)", exit_read},
      {capture_read_failure{capture_status::read_failed, "c"},
       "unable to read c", exit_read},
      {capture_read_failure{capture_status::damaged, "c", "truncated", 7},
       "unable to read c at frame 7: truncated", exit_read},
      {capture_read_failure{capture_status::interfaces_differ, "c", "mixed", 3},
       "unable to read c at frame 3: mixed (libpcap reads one link type per "
       "capture: split it per interface, e.g. tshark -Y "
       "frame.interface_id==N -w, then editcap -F pcap -T TYPE)",
       exit_read},
      {file(kind::profile_unwritable, "p", "No space left"),
       "unable to write p: No space left", exit_write},
      {file(kind::profile_unwritable, "-", "Broken pipe"),
       "unable to write standard output: Broken pipe", exit_write},
      {file(kind::profile_unopenable, "-", "Bad file"),
       "unable to open standard output: Bad file", exit_open},
      {file(kind::folder_unwritable, "out", "Permission denied"),
       "unable to write into the folder out: Permission denied", exit_open},
      {capture_read_failure{capture_status::unsupported_link, "w",
                            "link type 105"},
       "w has link type 105, which rtp2profile does not read", exit_failure},
      {file(kind::scratch_unopenable, "/tmp", "Permission denied"),
       "unable to make a temporary file in /tmp: Permission denied", exit_open},
      {file(kind::scratch_unwritable, "out/", "No space left on device"),
       "unable to keep the packets in a temporary file in out/: No space "
       "left on device",
       exit_write},
      {file(kind::folder_unmakable, "out", "File exists"),
       "unable to make the folder out: File exists", exit_open},
      {choice(choosing::no_stream),
       "no RTP stream in c: read 0 frames, 0 UDP datagrams, none of them "
       "RTP-like",
       exit_failure},
      {choice(choosing::no_stream_number,
              [](stream_choice_refusal& r) {
                r.stream_number = 3;
                r.streams = 2;
              }),
       "no stream 3: c has 2", exit_failure},
      {choice(choosing::no_stream_of_ssrc,
              [](stream_choice_refusal& r) { r.ssrc = 0xabc; }),
       "no stream of SSRC 0x00000abc in c", exit_failure},
      {choice(choosing::no_stream_on_port,
              [](stream_choice_refusal& r) { r.port = 5004; }),
       "no stream to or from port 5004 in c", exit_failure},
      {choice(choosing::stream_not_on_port,
              [](stream_choice_refusal& r) {
                r.stream_number = 2;
                r.port = 5004;
              }),
       "stream 2 is not on port 5004", exit_failure},
      {choice(choosing::ssrc_not_on_port,
              [](stream_choice_refusal& r) {
                r.ssrc = 1;
                r.port = 9;
                r.ssrc_streams = 1;
              }),
       "the stream of SSRC 0x00000001 is not on port 9", exit_failure},
      {choice(choosing::ssrc_not_on_port,
              [](stream_choice_refusal& r) {
                r.ssrc = 1;
                r.port = 9;
                r.ssrc_streams = 2;
              }),
       "the 2 streams of SSRC 0x00000001 are not on port 9", exit_failure},
      {choice(choosing::several_streams,
              [](stream_choice_refusal& r) {
                r.streams = 3;
                r.candidates = {0, 1};
                r.ssrc_splits = true;
                r.port_splits = true;
              }),
       "c has 2 RTP streams of that choice: choose one with --ssrc, --stream "
       "or --port",
       exit_failure},
      // The two directions of one call share their ports; a restart keeps
      // its SSRC.
      {choice(choosing::several_streams,
              [](stream_choice_refusal& r) {
                r.streams = 2;
                r.candidates = {0, 1};
                r.ssrc_splits = true;
              }),
       "c has 2 RTP streams: choose one with --ssrc or --stream", exit_failure},
      {choice(choosing::several_streams,
              [](stream_choice_refusal& r) {
                r.streams = 3;
                r.candidates = {0, 1, 2};
                r.port_splits = true;
              }),
       "c has 3 RTP streams: choose one with --stream or --port", exit_failure},
      {choice(choosing::several_streams,
              [](stream_choice_refusal& r) {
                r.streams = 2;
                r.candidates = {0, 1};
              }),
       "c has 2 RTP streams: choose one with --stream", exit_failure},
      {clock_rate_refusal{96, 0, 0, 16000},
       "payload type 96 has no fixed clock rate: the timestamps suggest 16000 "
       "Hz (give --clock-rate 16000)",
       exit_failure},
      {clock_rate_refusal{97},
       "payload type 97 has no fixed clock rate: give it with --clock-rate",
       exit_failure},
      // Where a plain rate would change other streams', the type's alone.
      {clock_rate_refusal{96, 0, 0, 16000, true},
       "payload type 96 has no fixed clock rate: the timestamps suggest 16000 "
       "Hz (give --clock-rate 96=16000)",
       exit_failure},
      {clock_rate_refusal{97, 0, 0, 0, true},
       "payload type 97 has no fixed clock rate: give it with --clock-rate "
       "97=HZ",
       exit_failure},
      {clock_rate_refusal{96, 8000, 16000, 16000, true},
       "the timestamps advance at 16000.0 Hz, 100.0 % above the clock rate of "
       "8000 Hz, against the arrivals: they suggest 16000 Hz (give "
       "--clock-rate 96=16000)",
       exit_failure},
      {sent_stream_refusal{"s", 1, -1, {}},
       "the sent capture s holds no stream of SSRC 0x00000001", exit_failure},
      {sent_stream_refusal{
           "s",
           1,
           5004,
           {{{{192, 0, 2, 1}, 4, 4000}, {{192, 0, 2, 2}, 4, 5004}, 1},
            {{{192, 0, 2, 3}, 4, 4000}, {{192, 0, 2, 2}, 4, 5004}, 1}}},
       "the sent capture s holds 2 streams of SSRC 0x00000001 on port 5004: "
       "choose one with --sent-port (192.0.2.1:4000 -> 192.0.2.2:5004, "
       "192.0.2.3:4000 -> 192.0.2.2:5004)",
       exit_failure},
      {delay(delay_status::out_of_range,
             [](delay_refusal& r) {
               r.sequence = 3410;
               r.line = 3411;
               r.delay = 2004;
             }),
       "the packet of sequence number 3410 (line 3411 of the profile) has a "
       "delay of 2004 ms, above 1999: a wrong clock rate, clock skew "
       "(--deskew) or a sender restart?",
       exit_failure},
      {delay(delay_status::negative,
             [](delay_refusal& r) {
               r.sequence = 7;
               r.delay = -12;
             }),
       "the packet of sequence number 7 arrived 12 ms before it was sent: "
       "are the captures on one clock?",
       exit_failure},
      {delay(delay_status::missing_sent,
             [](delay_refusal& r) {
               r.sent_path = "s";
               r.missing = 2;
               r.sequence = 9;
             }),
       "the sent capture s lacks 2 packets that were received, the first of "
       "sequence number 9",
       exit_failure},
      {delay(delay_status::no_sent_match,
             [](delay_refusal& r) { r.sent_path = "s"; }),
       "the sent capture s holds none of the received packets", exit_failure},
      {delay(delay_status::too_long,
             [](delay_refusal& r) { r.span = 300000000; }),
       "the stream spans 300000000 sequence numbers: more than the 268435456 "
       "lines a profile is given",
       exit_failure},
      {delay(delay_status::send_time_out_of_range,
             [](delay_refusal& r) {
               r.sequence = 1003;
               r.clock_rate = 1;
             }),
       "the timestamp of the packet of sequence number 1003 lies more than "
       "4294967296 s from the first packet's at 1 Hz: a wrong clock rate?",
       exit_failure},
  };
  for (const failure_case& c : cases) {
    extraction_outcome outcome;
    outcome.failure = c.failure;
    EXPECT_EQ(failure_text(outcome), c.text);
    EXPECT_EQ(exit_status_of(c.failure), c.exit_status) << c.text;
  }
  EXPECT_EQ(failure_text(extraction_outcome{}), "");
  EXPECT_EQ(exit_status_of(no_failure{}), exit_success);
}

TEST(MessagesTest, PrintsWarningsThenTheFailureThenTheStreams) {
  extraction_outcome outcome;
  outcome.warnings = {
      {extraction_warning_kind::ends_inside_packet, "c.pcap"},
      {extraction_warning_kind::stream_restarts, nullptr, 2, 1}};
  stream_choice_refusal refusal;
  refusal.kind = stream_choice_kind::no_stream_on_port;
  refusal.path = "c.pcap";
  refusal.port = 9;
  outcome.failure = refusal;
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

// The results of a run that takes every stream, by their failures.
extraction_outcome results_of(const std::vector<extraction_failure>& failures) {
  extraction_outcome outcome;
  for (const extraction_failure& failure : failures) {
    outcome.results.emplace_back();
    outcome.results.back().number = static_cast<int>(outcome.results.size());
    outcome.results.back().failure = failure;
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
  const clock_rate_refusal no_rate{96};
  const file_failure unwritable{file_failure_kind::profile_unwritable, "p", ""};
  const file_failure unopenable{file_failure_kind::profile_unopenable, "p", ""};
  const struct {
    std::vector<extraction_failure> failures;
    int exit_status;
  } cases[] = {
      {{no_failure{}, no_failure{}}, exit_success},
      {{no_failure{}, no_rate}, exit_failure},
      {{no_rate, unwritable, no_failure{}}, exit_write},
      {{unopenable, unwritable}, exit_open},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(exit_status_of_results(results_of(c.failures)), c.exit_status);
  }
  const extraction_outcome outcome = results_of({no_failure{}, no_rate});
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
