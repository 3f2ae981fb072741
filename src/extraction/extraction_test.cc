// A run of the capture tool as a function: the stream it takes, the
// figures of its report, and the facts of every refusal, on
// captures written through libpcap.
#include "extraction/extraction.h"

#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "capture_support/capture_writer.h"
#include "support/temp_file.h"

namespace profile2pattern {
namespace {

// Each test builds a request against captures in its own temporary folder, calls run_extraction
// once for each request, and checks the returned outcome and, where one is wanted, the profile's
// bytes. The fixture writes call.pcap before every test: one stream of six packets, sequences 100
// to 105, delayed by 4, 0, 9, 2, 0 and 0 ms. Tests that need other traffic write further captures
// beside it. Requests and outcomes hold bare pointers to paths, so the fixture owns the strings
// behind them until the test ends.
constexpr int64_t start_ns = 1700000000000000000;

class ExtractionTest : public testing::Test {
 protected:
  // The folder has to exist before write, which builds its path from folder_. Only four delays are
  // given for six packets; the last two arrive with none, as the profiles expected below show.
  void SetUp() override {
    folder_ = make_temporary_folder();
    write("call.pcap",
          stream_frames(regular_stream(100, 0, 6, start_ns, {4, 0, 9, 2})));
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Returns void because ASSERT_TRUE may only stand in a function that does.
  void write(const char* name, const std::vector<test_frame>& frames) {
    ASSERT_TRUE(write_capture(path(name), DLT_EN10MB, frames));
  }
  // Paths live as long as the test, for requests that point at them.
  const char* path(const char* name) {
    // Each call adds a string, even for a name asked for before, so equal paths may have different
    // addresses. That is why the tests compare paths with EXPECT_STREQ and not by pointer.
    paths_.push_back((folder_ / name).string());
    return paths_.back().c_str();
  }
  capture_request request_of(const char* capture) {
    capture_request request;
    request.capture_path = path(capture);
    return request;
  }

  std::filesystem::path folder_;
  // A vector would move its strings as it grew, and the pointer to a short string's characters
  // would then dangle.
  std::deque<std::string> paths_;  // which never moves what it holds
};

TEST_F(ExtractionTest, TakesTheOneStreamAndReportsItsFigures) {
  capture_request request = request_of("call.pcap");
  request.profile_path = path("profile.txt");
  extraction_outcome outcome = run_extraction(request);
  ASSERT_FALSE(failed(outcome.failure));
  EXPECT_TRUE(settle_outputs(true, outcome));
  EXPECT_TRUE(outcome.warnings.empty());
  ASSERT_EQ(outcome.streams.size(), 1u);
  const stream_report& report = outcome.report;
  EXPECT_EQ(report.stream.number, 1);
  EXPECT_EQ(report.stream.key.ssrc, 0x11223344u);
  EXPECT_EQ(report.clock_rate, 8000);
  EXPECT_EQ(report.profile_lines, 6u);
  EXPECT_EQ(report.received, 6u);
  EXPECT_EQ(report.counts.frames, 6u);
  EXPECT_EQ(report.counts.rtp, 6u);
  EXPECT_EQ(report.delays.min, 0);
  EXPECT_EQ(report.delays.max, 9);
  EXPECT_FALSE(report.from_sent);
  EXPECT_EQ(file_bytes(folder_ / "profile.txt"), "4\n0\n9\n2\n0\n0\n");
}

TEST_F(ExtractionTest, ListsTheStreamsWithoutChoosingOne) {
  std::vector<test_frame> frames =
      stream_frames(regular_stream(1, 0, 5, start_ns));
  rtp_fields other;
  other.ssrc = 0xcafe;
  other.payload_type = 8;
  udp_flow flow;
  flow.source_port = 6000;
  const std::vector<test_frame> second =
      stream_frames(regular_stream(9, 0, 4, start_ns + 1000), other, flow);
  frames.insert(frames.end(), second.begin(), second.end());
  write("two.pcap", frames);
  capture_request request = request_of("two.pcap");
  request.list = true;
  const extraction_outcome outcome = run_extraction(request);
  ASSERT_FALSE(failed(outcome.failure));
  ASSERT_EQ(outcome.streams.size(), 2u);
  EXPECT_EQ(outcome.streams[0].received, 5u);
  EXPECT_EQ(outcome.streams[1].key.ssrc, 0xcafeu);
  EXPECT_EQ(outcome.streams[1].payload_type, 8);
  EXPECT_EQ(outcome.streams[1].key.source.port, 6000);
  EXPECT_EQ(outcome.streams[1].restart_of, no_restart);
}

struct refusal_case {
  const char* name;
  void (*change)(capture_request& request);
  stream_choice_kind kind;
};

TEST_F(ExtractionTest, GivesTheStatusOfEachRefusal) {
  rtp_fields dynamic;
  dynamic.payload_type = 96;
  write("dynamic.pcap",
        stream_frames(regular_stream(1, 0, 20, start_ns), dynamic));
  const refusal_case cases[] = {
      {"another SSRC",
       [](capture_request& r) {
         r.has_ssrc = true;
         r.ssrc = 7;
       },
       stream_choice_kind::no_stream_of_ssrc},
      {"another port", [](capture_request& r) { r.port = 9; },
       stream_choice_kind::no_stream_on_port},
      {"a stream number too high",
       [](capture_request& r) { r.stream_number = 2; },
       stream_choice_kind::no_stream_number},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.name);
    capture_request request = request_of("call.pcap");
    c.change(request);
    const extraction_outcome outcome = run_extraction(request);
    const auto* refusal = std::get_if<stream_choice_refusal>(&outcome.failure);
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->kind, c.kind);
    EXPECT_STREQ(refusal->path, request.capture_path);
    EXPECT_EQ(outcome.streams.size(), 1u);
  }
  const extraction_outcome no_rate = run_extraction(request_of("dynamic.pcap"));
  const auto* rate = std::get_if<clock_rate_refusal>(&no_rate.failure);
  ASSERT_NE(rate, nullptr);
  EXPECT_EQ(rate->payload_type, 96);
  EXPECT_EQ(rate->clock_rate, 0);
  EXPECT_EQ(rate->suggested_rate, 8000);
}

// The failure of a run that failed on a file, or none.
file_failure file_failure_of(const extraction_outcome& outcome) {
  const auto* failure = std::get_if<file_failure>(&outcome.failure);
  if (failure != nullptr) return *failure;
  ADD_FAILURE() << "no file failure";
  return {};
}

TEST_F(ExtractionTest, NamesTheFileOfEachFailureToOpen) {
  capture_request missing = request_of("none.pcap");
  const file_failure not_there = file_failure_of(run_extraction(missing));
  EXPECT_EQ(not_there.kind, file_failure_kind::capture_unopenable);
  EXPECT_EQ(not_there.path, missing.capture_path);
  EXPECT_FALSE(not_there.reason.empty());

  capture_request clash = request_of("call.pcap");
  clash.profile_path = clash.capture_path;
  const file_failure same = file_failure_of(run_extraction(clash));
  EXPECT_EQ(same.kind, file_failure_kind::profile_is_capture);
  EXPECT_EQ(same.path, clash.capture_path);

  std::FILE* notes = std::fopen(path("notes.txt"), "wb");
  std::fputs("12\n", notes);
  std::fclose(notes);
  const extraction_outcome no_capture = run_extraction(request_of("notes.txt"));
  const auto* unread = std::get_if<capture_read_failure>(&no_capture.failure);
  ASSERT_NE(unread, nullptr);
  EXPECT_EQ(unread->status, capture_status::not_capture);
  EXPECT_FALSE(unread->detail.empty());

  capture_request unwritable = request_of("call.pcap");
  unwritable.profile_path = path("missing/profile.txt");
  const file_failure no_folder = file_failure_of(run_extraction(unwritable));
  EXPECT_EQ(no_folder.kind, file_failure_kind::profile_unopenable);
  EXPECT_EQ(no_folder.path, unwritable.profile_path);
}

TEST_F(ExtractionTest, TakesTrueDelaysAgainstTheSentCapture) {
  std::vector<stream_step> sent = regular_stream(100, 0, 6, start_ns);
  for (stream_step& step : sent) step.arrival_ns -= 30000000;
  write("sent.pcap", stream_frames(sent));
  capture_request request = request_of("call.pcap");
  request.sent_path = path("sent.pcap");
  request.profile_path = path("profile.txt");
  extraction_outcome outcome = run_extraction(request);
  ASSERT_FALSE(failed(outcome.failure));
  EXPECT_TRUE(settle_outputs(true, outcome));
  EXPECT_TRUE(outcome.report.from_sent);
  EXPECT_EQ(file_bytes(folder_ / "profile.txt"), "34\n30\n39\n32\n30\n30\n");

  sent.erase(sent.begin() + 2);
  write("short.pcap", stream_frames(sent));
  request.sent_path = path("short.pcap");
  const extraction_outcome lacking = run_extraction(request);
  const auto* refusal = std::get_if<delay_refusal>(&lacking.failure);
  ASSERT_NE(refusal, nullptr);
  EXPECT_EQ(refusal->status, delay_status::missing_sent);
  EXPECT_EQ(refusal->missing, 1u);
  EXPECT_EQ(refusal->sequence, 102);
  EXPECT_STREQ(refusal->sent_path, request.sent_path);
}

TEST_F(ExtractionTest, WarnsOfARestartOfTheStreamTaken) {
  std::vector<stream_step> steps = regular_stream(1, 0, 5, start_ns);
  const std::vector<stream_step> restarted =
      regular_stream(30000, 0, 5, start_ns + 100000000);
  steps.insert(steps.end(), restarted.begin(), restarted.end());
  write("restart.pcap", stream_frames(steps));
  capture_request request = request_of("restart.pcap");
  request.stream_number = 2;
  const extraction_outcome outcome = run_extraction(request);
  ASSERT_FALSE(failed(outcome.failure));
  ASSERT_EQ(outcome.streams.size(), 2u);
  EXPECT_EQ(outcome.streams[1].restart_of, 0);
  ASSERT_EQ(outcome.warnings.size(), 1u);
  EXPECT_EQ(outcome.warnings[0].kind, extraction_warning_kind::stream_restarts);
  EXPECT_EQ(outcome.warnings[0].stream, 2);
  EXPECT_EQ(outcome.warnings[0].restarted, 1);
}

}  // namespace
}  // namespace profile2pattern
