// Tests the profile reader against the plain line reader, and the scan.
#include "profile/profile_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/reference_reader.h"
#include "support/temp_file.h"

namespace profile2pattern {

namespace {

// What one pass over a profile gives: the entries taken, and how it ended.
struct pass_result {
  bool shift_ok = true;
  bool read_ok = true;
  std::vector<int32_t> values;

  bool operator==(const pass_result& other) const {
    return shift_ok == other.shift_ok && read_ok == other.read_ok &&
           values == other.values;
  }
};

// The batch the tests mostly take entries in.
constexpr size_t entry_batch_size = 1024;

profile_reader& shared_reader() {
  static profile_reader reader;
  return reader;
}

// How a test sets up the reader, whatever this processor has.
enum class reader_kind { as_found, narrow, slow_bit_extract };
constexpr reader_kind reader_kinds[] = {
    reader_kind::as_found, reader_kind::narrow, reader_kind::slow_bit_extract};

// Starts the shared reader on file as kind says.
profile_reader& start_as(FILE* file, reader_kind kind) {
  profile_reader& reader = shared_reader();
  start_reader(reader, file);
  if (kind == reader_kind::narrow) reader.wide_windows = false;
  if (kind == reader_kind::slow_bit_extract) reader.fast_bit_extract = false;
  return reader;
}

// Passes through the reader, as a run makes them: each after setting the
// reader back to the start and skipping shift entries, then count entries
// in batches of at most batch, through take(reader, wanted, result), which
// adds what it took to result and returns how many that was.
template <typename pass_type, typename take_type>
std::vector<pass_type> fast_passes(const std::string& bytes, int32_t shift,
                                   int32_t count, int passes, size_t batch,
                                   reader_kind kind, take_type take) {
  FILE* file = file_holding(bytes);
  profile_reader& reader = start_as(file, kind);
  std::vector<pass_type> results;
  for (int pass = 0; pass < passes; ++pass) {
    if (pass > 0) rewind_reader(reader);
    pass_type result;
    result.shift_ok = skip_shift(reader, shift);
    for (int32_t k = 0; result.shift_ok && k < count;) {
      const size_t wanted = std::min(batch, static_cast<size_t>(count - k));
      const size_t got = take(reader, wanted, result);
      k += static_cast<int32_t>(got);
      if (got < wanted) {
        result.read_ok = false;
        break;
      }
    }
    results.push_back(result);
  }
  std::fclose(file);
  return results;
}

// The values of passes through the reader, taken in batches of batch, 0
// meaning one at a time through read_entry.
std::vector<pass_result> read_passes(const std::string& bytes, int32_t shift,
                                     int32_t count, int passes = 2,
                                     size_t batch = entry_batch_size,
                                     bool narrow = false) {
  std::vector<int32_t> values(std::max<size_t>(batch, 1));
  return fast_passes<pass_result>(
      bytes, shift, count, passes, std::max<size_t>(batch, 1),
      narrow ? reader_kind::narrow : reader_kind::as_found,
      [&](profile_reader& reader, size_t wanted, pass_result& result) {
        size_t got = 0;
        if (batch == 0) {
          got = read_entry(reader, values[0]) ? 1 : 0;
        } else {
          got = read_entries(reader, values.data(), wanted);
        }
        result.values.insert(result.values.end(), values.begin(),
                             values.begin() + static_cast<ptrdiff_t>(got));
        return got;
      });
}

std::vector<pass_result> reference_passes(const std::string& bytes,
                                          int32_t shift, int32_t count,
                                          int passes = 2) {
  FILE* file = file_holding(bytes);
  reference_reader reader{file, {}};
  std::vector<pass_result> results;
  for (int pass = 0; pass < passes; ++pass) {
    if (pass > 0) std::fseek(file, 0, SEEK_SET);
    pass_result result;
    result.shift_ok = reference_skip_shift(reader, shift);
    for (int32_t k = 0; result.shift_ok && k < count; ++k) {
      int32_t value;
      result.read_ok = reference_read_entry(reader, value);
      if (!result.read_ok) break;
      result.values.push_back(value);
    }
    results.push_back(result);
  }
  std::fclose(file);
  return results;
}

std::vector<int32_t> values_of(const std::string& bytes, int32_t shift,
                               int32_t count) {
  return read_passes(bytes, shift, count, 1)[0].values;
}

std::string numbered_lines(int lines) {
  std::string bytes;
  for (int line = 1; line <= lines; ++line) {
    bytes += std::to_string(line) + "\n";
  }
  return bytes;
}

TEST(ProfileReaderTest, ReadsTheLeadingNumberOfEachLine) {
  const std::string bytes =
      std::string("35 ms\n  -1\n+7\n\nabc\n12\r\n\r\n") +
      "4294967297\n-4294967297\n" + std::string("12\0 34\n", 7) +
      std::string("\0 5\n", 4) + " \t 1999 \n" + "-0\n" + "2147483647\n";
  const std::vector<int32_t> expected = {
      35, -1, 7, 0, 0, 12, 0, INT32_MAX, INT32_MIN, 12, 0, 1999, 0, INT32_MAX};
  EXPECT_EQ(values_of(bytes, 0, static_cast<int32_t>(expected.size())),
            expected);
}

TEST(ProfileReaderTest, SplitsLongLinesIntoReadsOf62Bytes) {
  // 70 characters and a line feed: 62, then the other 8 with the line feed.
  const std::string seventy = "1" + std::string(61, 'a') + "  42abcd";
  EXPECT_EQ(values_of(seventy + "\n7\n", 0, 4),
            (std::vector<int32_t>{1, 42, 7, 1}));
  // Exactly 62 characters: the line feed is an entry of its own.
  const std::string sixty_two = "5" + std::string(61, ' ');
  EXPECT_EQ(values_of(sixty_two + "\n7\n", 0, 4),
            (std::vector<int32_t>{5, 0, 7, 5}));
  // 61 characters and the line feed make one read.
  const std::string sixty_one = "5" + std::string(60, ' ');
  EXPECT_EQ(values_of(sixty_one + "\n7\n", 0, 3),
            (std::vector<int32_t>{5, 7, 5}));
  // A NUL does not end a read, but hides the rest from the value.
  const std::string with_nul =
      "3" + std::string(1, '\0') + std::string(60, '9') + "8\n";
  EXPECT_EQ(values_of(with_nul, 0, 3), (std::vector<int32_t>{3, 8, 3}));
}

TEST(ProfileReaderTest, WrapsToTheFirstLineWithoutSkippingTheShiftAgain) {
  std::vector<int32_t> expected;
  for (int line = 4; line <= 10; ++line) expected.push_back(line);
  for (int line = 1; line <= 10; ++line) expected.push_back(line);
  for (int line = 1; line <= 8; ++line) expected.push_back(line);
  const std::vector<pass_result> passes =
      read_passes(numbered_lines(10), 3, 25);
  EXPECT_EQ(passes[0].values, expected);
  EXPECT_EQ(passes[1].values, expected);
}

TEST(ProfileReaderTest, TakesALastLineWithoutLineFeed) {
  EXPECT_EQ(values_of("1\n2\n3", 0, 5), (std::vector<int32_t>{1, 2, 3, 1, 2}));
}

TEST(ProfileReaderTest, ShiftLimits) {
  const std::string bytes = numbered_lines(10);
  // A shift of the whole file is accepted and the pass wraps at once.
  EXPECT_EQ(values_of(bytes, 10, 2), (std::vector<int32_t>{1, 2}));
  EXPECT_FALSE(read_passes(bytes, 11, 2, 1)[0].shift_ok);
  EXPECT_EQ(values_of(bytes, -5, 2), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(values_of(bytes, 0, 2), (std::vector<int32_t>{1, 2}));
}

// A short profile is laid through the buffer again and again at its first
// wrap; what is read must not change, nor where a shift ends.
TEST(ProfileReaderTest, ShortProfilesWrapManyTimes) {
  const std::string shapes[] = {
      numbered_lines(10),
      "7\r\n-1\r\n\n" + std::string(70, '3') + "\n12 ms\n",
      "-1\n",
      "\n",
      numbered_lines(3) + "4",  // no last line feed: never repeated
      std::string(read_buffer_size / 2 - 3, '\n') + "5\n",
  };
  // Enough for the 10-line profile to wrap around the buffer as well.
  const int32_t count = 300000;
  for (const std::string& bytes : shapes) {
    const std::vector<pass_result> expected = reference_passes(bytes, 2, count);
    for (size_t batch : {size_t{0}, size_t{7}, entry_batch_size}) {
      for (bool narrow : {false, true}) {
        EXPECT_EQ(read_passes(bytes, 2, count, 2, batch, narrow), expected)
            << bytes.size() << " bytes, batch " << batch
            << (narrow ? ", 16-byte windows" : "");
      }
    }
  }
}

TEST(ProfileReaderTest, AShiftStopsAtTheEndOfTheFileWhenItIsRepeated) {
  FILE* file = file_holding(numbered_lines(10));
  profile_reader& reader = shared_reader();
  start_reader(reader, file);
  ASSERT_TRUE(skip_shift(reader, 3));
  int32_t values[25];
  ASSERT_EQ(read_entries(reader, values, 25), 25u);
  rewind_reader(reader);
  EXPECT_FALSE(skip_shift(reader, 11));
  rewind_reader(reader);
  ASSERT_TRUE(skip_shift(reader, 10));
  ASSERT_EQ(read_entries(reader, values, 2), 2u);
  EXPECT_EQ(values[0], 1);
  EXPECT_EQ(values[1], 2);
  std::fclose(file);
}

TEST(ProfileReaderTest, EmptyFile) {
  for (const pass_result& result : read_passes("", 0, 3)) {
    EXPECT_TRUE(result.shift_ok);
    EXPECT_FALSE(result.read_ok);
  }
  pass_result result = read_passes("", 0, 1, 1)[0];
  EXPECT_FALSE(read_passes("", 1, 1, 1)[0].shift_ok);
  result = read_passes("", 0, 0, 1)[0];
  EXPECT_TRUE(result.read_ok);
  EXPECT_TRUE(result.values.empty());
}

TEST(ProfileReaderTest, FilesLargerThanTheBufferWrapThroughTheStream) {
  std::string bytes;
  for (int line = 0; bytes.size() < 3 * read_buffer_size; ++line) {
    bytes += std::to_string(line % 2000) + (line % 7 == 0 ? "\r\n" : "\n");
  }
  bytes += "77";
  const int32_t count = 2000000;
  EXPECT_EQ(read_passes(bytes, 1234, count),
            reference_passes(bytes, 1234, count));
}

#if defined(__GLIBC__)
// What a pass asked of the stream under the reader.
struct stream_calls {
  int reads = 0;
  int seeks = 0;
};

// The calls to the stream of a scan of count entries over bytes.
stream_calls calls_of_scan(const std::string& bytes, int32_t count) {
  struct counted_stream {
    FILE* file;
    stream_calls calls;
  };
  counted_stream stream{file_holding(bytes), {}};
  cookie_io_functions_t functions{};
  functions.read = [](void* cookie, char* buffer, size_t size) -> ssize_t {
    auto& counted = *static_cast<counted_stream*>(cookie);
    ++counted.calls.reads;
    return static_cast<ssize_t>(std::fread(buffer, 1, size, counted.file));
  };
  functions.seek = [](void* cookie, off64_t* offset, int whence) {
    auto& counted = *static_cast<counted_stream*>(cookie);
    ++counted.calls.seeks;
    if (std::fseek(counted.file, static_cast<long>(*offset), whence) != 0) {
      return -1;
    }
    *offset = std::ftell(counted.file);
    return 0;
  };
  FILE* file = fopencookie(&stream, "r", functions);
  static profile_reader reader;
  static delay_histogram histogram;
  start_reader(reader, file);
  int32_t processed = 0;
  int32_t bad = 0;
  EXPECT_EQ(scan_profile(reader, count, &histogram, processed, bad),
            scan_status::complete);
  std::fclose(file);
  std::fclose(stream.file);
  return stream.calls;
}

TEST(ProfileReaderTest, AFileThatFillsTheBufferExactlyIsReadOnce) {
  std::string lines;
  for (size_t k = 0; k < read_buffer_size / 3 - 1; ++k) lines += "20\n";
  const std::string exact = lines + "100\n";
  const std::string smaller = lines + "1\n";
  ASSERT_EQ(exact.size(), read_buffer_size);
  const int32_t count = 25 * static_cast<int32_t>(read_buffer_size / 3);
  const stream_calls exact_calls = calls_of_scan(exact, count);
  const stream_calls smaller_calls = calls_of_scan(smaller, count);
  EXPECT_EQ(exact_calls.seeks, smaller_calls.seeks);
  EXPECT_LE(exact_calls.reads, smaller_calls.reads + 1);
}
#endif

// Random profiles of the shapes that trouble a buffered reader: lines near
// the 62-byte read, files near the buffer's size, NULs, CRs, signs, blanks,
// long runs of digits, with and without a last line feed.
std::string random_profile(std::mt19937& random) {
  std::uniform_int_distribution<int> percent(0, 99);
  const int shape = percent(random);
  size_t target_size;
  if (shape < 50) {
    target_size = std::uniform_int_distribution<size_t>(0, 400)(random);
  } else if (shape < 80) {
    target_size = read_buffer_size - 200 +
                  std::uniform_int_distribution<size_t>(0, 400)(random);
  } else {
    target_size = std::uniform_int_distribution<size_t>(
        0, 2 * read_buffer_size + 300)(random);
  }
  static const char fillers[] = {' ', '\t', '\r', '\0', '+', '-',
                                 'x', '9',  '0',  '\v', '\n'};
  std::string bytes;
  while (bytes.size() < target_size) {
    const int kind = percent(random);
    std::string line;
    if (kind < 60) {
      line =
          std::to_string(std::uniform_int_distribution<int>(-1, 1999)(random));
    } else if (kind < 70) {
      const size_t length =
          std::uniform_int_distribution<size_t>(55, 70)(random);
      while (line.size() < length) {
        line += fillers[random() % sizeof fillers];
      }
    } else if (kind < 80) {
      line = std::string(1, "+- \t"[random() % 4]) +
             std::string(std::uniform_int_distribution<size_t>(1, 80)(random),
                         static_cast<char>('0' + random() % 10));
    } else if (kind < 90) {
      for (int i = 0; i < 5; ++i) line += fillers[random() % sizeof fillers];
      line += std::to_string(random() % 3000);
    } else {
      line = "";
    }
    bytes += line;
    bytes += percent(random) < 10 ? "\r\n" : "\n";
  }
  if (!bytes.empty() && percent(random) < 50) bytes.pop_back();
  return bytes;
}

TEST(ProfileReaderTest, GivesTheEntriesOfThePlainLineReader) {
  std::mt19937 random(20261222);
  for (int round = 0; round < 300; ++round) {
    const std::string bytes = random_profile(random);
    const int32_t lines = static_cast<int32_t>(bytes.size() / 4 + 1);
    const int32_t shift =
        std::uniform_int_distribution<int32_t>(-2, lines)(random);
    const int32_t count =
        std::uniform_int_distribution<int32_t>(0, 3 * lines + 10)(random);
    // One at a time through read_entry, and in batches of every kind.
    const size_t batch =
        std::array<size_t, 4>{0, 1, 7, entry_batch_size}[round % 4];
    const bool narrow = round % 8 >= 4;
    ASSERT_EQ(read_passes(bytes, shift, count, 2, batch, narrow),
              reference_passes(bytes, shift, count))
        << "round " << round << ", " << bytes.size() << " bytes, shift "
        << shift << ", count " << count << ", batch " << batch
        << (narrow ? ", 16-byte windows" : "");
  }
}

TEST(ClassifyEntryTest, ComparesDelaysWithTheJbmDelayAsUnsigned) {
  EXPECT_EQ(classify_entry(100, 100), entry_class::on_time);
  EXPECT_EQ(classify_entry(101, 100), entry_class::late);
  EXPECT_EQ(classify_entry(0, 1), entry_class::on_time);
  EXPECT_EQ(classify_entry(-1, 100), entry_class::lost);
  EXPECT_EQ(classify_entry(1999, -5), entry_class::on_time);
  EXPECT_EQ(classify_entry(-1, -5), entry_class::lost);
}

// One pass of read_classes as the pattern pass makes it, and the same from
// the plain line reader's values through classify_entry.  lost holds the
// lost bits when they are asked for, and is empty when they are not and
// read_classes left them untouched.
struct class_pass {
  bool shift_ok = true;
  bool read_ok = true;
  std::vector<bool> bad;
  std::vector<bool> lost;
  uint32_t network_lost = 0;
  uint32_t late_lost = 0;

  bool operator==(const class_pass& other) const {
    return shift_ok == other.shift_ok && read_ok == other.read_ok &&
           bad == other.bad && lost == other.lost &&
           network_lost == other.network_lost && late_lost == other.late_lost;
  }
};

std::vector<class_pass> class_passes(const std::string& bytes, int32_t shift,
                                     int32_t count, int32_t jbm_delay,
                                     size_t batch, reader_kind kind,
                                     bool record_lost = false) {
  static entry_classes classes;
  return fast_passes<class_pass>(
      bytes, shift, count, 2, batch, kind,
      [jbm_delay, record_lost](profile_reader& reader, size_t wanted,
                               class_pass& result) {
        // Bits a pass does not set must not leak into the result.
        std::memset(classes.bad_bits, 0xa5, sizeof classes.bad_bits);
        std::memset(classes.lost_bits, 0x5a, sizeof classes.lost_bits);
        const size_t got =
            read_classes(reader, jbm_delay, wanted, classes, record_lost);
        for (size_t entry = 0; entry < got; ++entry) {
          result.bad.push_back(
              (classes.bad_bits[entry / 64] >> (entry % 64) & 1) != 0);
          if (record_lost) {
            result.lost.push_back(
                (classes.lost_bits[entry / 64] >> (entry % 64) & 1) != 0);
          }
        }
        if (!record_lost) {
          for (uint64_t word : classes.lost_bits) {
            if (word != 0x5a5a5a5a5a5a5a5a) result.lost.push_back(true);
          }
        }
        result.network_lost += classes.network_lost;
        result.late_lost += classes.late_lost;
        return got;
      });
}

std::vector<class_pass> reference_class_passes(const std::string& bytes,
                                               int32_t shift, int32_t count,
                                               int32_t jbm_delay,
                                               bool record_lost = false) {
  std::vector<class_pass> results;
  for (const pass_result& values : reference_passes(bytes, shift, count)) {
    class_pass result;
    result.shift_ok = values.shift_ok;
    result.read_ok = values.read_ok;
    for (int32_t value : values.values) {
      const entry_class kind = classify_entry(value, jbm_delay);
      result.bad.push_back(kind != entry_class::on_time);
      if (record_lost) result.lost.push_back(kind == entry_class::lost);
      result.network_lost += kind == entry_class::lost;
      result.late_lost += kind == entry_class::late;
    }
    results.push_back(result);
  }
  return results;
}

TEST(ReadClassesTest, ClassifiesThePlainLineReadersEntries) {
  std::mt19937 random(122);
  // Delays at the edges of the digits the windows compare.
  const int32_t delays[] = {-5,   0,     1,     9,        10,   99,
                            100,  101,   150,   1999,     2000, 9998,
                            9999, 10000, 65536, INT32_MAX};
  for (int round = 0; round < 300; ++round) {
    const std::string bytes = random_profile(random);
    const int32_t lines = static_cast<int32_t>(bytes.size() / 4 + 1);
    const int32_t shift =
        std::uniform_int_distribution<int32_t>(-2, lines)(random);
    const int32_t count =
        std::uniform_int_distribution<int32_t>(0, 3 * lines + 10)(random);
    const int32_t jbm_delay =
        round % 3 == 0 ? std::uniform_int_distribution<int32_t>(0, 2100)(random)
                       : delays[random() % std::size(delays)];
    const size_t batch =
        std::array<size_t, 4>{1, 7, 100, class_batch_size}[round % 4];
    const auto kind = static_cast<reader_kind>(round / 4 % 3);
    const bool record_lost = round % 24 >= 12;
    ASSERT_EQ(
        class_passes(bytes, shift, count, jbm_delay, batch, kind, record_lost),
        reference_class_passes(bytes, shift, count, jbm_delay, record_lost))
        << "round " << round << ", " << bytes.size() << " bytes, shift "
        << shift << ", count " << count << ", delay " << jbm_delay << ", batch "
        << batch << ", reader " << static_cast<int>(kind)
        << (record_lost ? ", lost bits" : "");
  }
}

// A profile larger than the buffer, with a loss every seventh line and a
// carriage return every fifth.
std::string long_lossy_profile() {
  std::string bytes;
  for (int line = 0; bytes.size() < 2 * read_buffer_size + 100; ++line) {
    bytes += line % 7 == 3 ? "-1" : std::to_string(line % 2000);
    bytes += line % 5 == 0 ? "\r\n" : "\n";
  }
  return bytes;
}

// Profiles at the edges of the lost bits: -1 on the common line and in
// the general read (after blanks, at the end of a 62-character read), with
// and without carriage returns and a last line feed, copies of a short
// file, a file larger than the buffer, and the empty file.
TEST(ReadClassesTest, RecordsTheLostEntriesOnlyWhenAsked) {
  struct lost_case {
    std::string bytes;
    int32_t shift;
    int32_t count;
  };
  std::string lossy_lines;
  for (int line = 0; line < 150; ++line) {
    lossy_lines += line % 3 == 0 ? "-1\n" : std::to_string(line) + "\n";
  }
  const lost_case cases[] = {
      {"-1\n", 0, 5000},
      {"-1", 0, 130},
      {"5\n-1\r\n7\n-1\n", 1, 4097},
      {"  -1\n-1 ms\n" + std::string(60, ' ') + "-1\n8\n", 0, 300},
      {"-1" + std::string(60, ' ') + "\n-1\n", 0, 200},
      {lossy_lines, 0, 63},
      {lossy_lines, 0, 64},
      {lossy_lines, 150, 65},
      {lossy_lines, 7, 3 * 4096 + 1},
      {long_lossy_profile(), 100, 300000},
      {"", 0, 10},
  };
  for (const lost_case& c : cases) {
    for (bool record_lost : {true, false}) {
      const std::vector<class_pass> expected =
          reference_class_passes(c.bytes, c.shift, c.count, 150, record_lost);
      for (reader_kind kind : reader_kinds) {
        for (size_t batch :
             {size_t{1}, size_t{64}, size_t{100}, class_batch_size}) {
          EXPECT_EQ(class_passes(c.bytes, c.shift, c.count, 150, batch, kind,
                                 record_lost),
                    expected)
              << c.bytes.size() << " bytes, shift " << c.shift << ", count "
              << c.count << ", batch " << batch << ", reader "
              << static_cast<int>(kind) << (record_lost ? ", lost bits" : "");
        }
      }
    }
  }
}

TEST(ReadClassesTest, TakesAtMostABatch) {
  FILE* file = file_holding(numbered_lines(10));
  profile_reader& reader = shared_reader();
  start_reader(reader, file);
  static entry_classes classes;
  EXPECT_EQ(read_classes(reader, 5, 3 * class_batch_size, classes),
            class_batch_size);
  // Lines 6 to 10 are late, and 4096 entries are 409 turns and 6 lines.
  EXPECT_EQ(classes.late_lost, 409u * 5 + 1);
  std::fclose(file);
}

struct scan_outcome {
  scan_status status;
  int32_t processed_count;
  int32_t bad_entry;
  delay_histogram histogram;
};

// A scan, checked to end as one that does not count the delays ends.
scan_outcome scan(const std::string& bytes, int32_t shift, int32_t count,
                  bool narrow = false) {
  FILE* file = file_holding(bytes);
  profile_reader& reader = shared_reader();
  scan_outcome outcome{};
  scan_outcome checked_only{};
  for (scan_outcome* run : {&outcome, &checked_only}) {
    std::rewind(file);
    start_reader(reader, file);
    if (narrow) reader.wide_windows = false;
    EXPECT_TRUE(skip_shift(reader, shift));
    run->status =
        scan_profile(reader, count, run == &outcome ? &run->histogram : nullptr,
                     run->processed_count, run->bad_entry);
  }
  std::fclose(file);
  EXPECT_EQ(checked_only.status, outcome.status);
  EXPECT_EQ(checked_only.processed_count, outcome.processed_count);
  EXPECT_EQ(checked_only.bad_entry, outcome.bad_entry);
  return outcome;
}

TEST(ScanProfileTest, CountsDelaysButNotLosses) {
  const scan_outcome outcome =
      scan("20\n40\n40\n60\n80\n-1\n100\n120\n20\n40\n", 0, 25);
  EXPECT_EQ(outcome.status, scan_status::complete);
  EXPECT_EQ(outcome.processed_count, 25);
  EXPECT_EQ(outcome.histogram.counts[40], 8u);
  EXPECT_EQ(outcome.histogram.counts[20], 5u);
  EXPECT_EQ(outcome.histogram.counts[120], 2u);
  uint32_t total = 0;
  for (uint32_t counter : outcome.histogram.counts) total += counter;
  EXPECT_EQ(total, 23u);  // two of the 25 entries are lost
}

TEST(ScanProfileTest, ReportsTheOrdinalOfTheFirstBadEntry) {
  struct bad_case {
    std::string bytes;
    int32_t shift;
    int32_t bad_entry;
  };
  const bad_case cases[] = {
      {"1\n2\n3\n4\n2000\n", 0, 5},
      {"1\n2\n3\n4\n-2\n", 0, 5},
      {"1\n2\n3\n4\n4294967297\n", 0, 5},
      {"1\n2\n3\n4\n" + std::string(200, '7') + "\n", 0, 5},
      // Counted from the shift and across the wrap, not by file line.
      {"1\n2000\n3\n4\n5\n6\n7\n8\n9\n10\n", 3, 9},
  };
  for (const bad_case& c : cases) {
    const scan_outcome outcome = scan(c.bytes, c.shift, 100);
    EXPECT_EQ(outcome.status, scan_status::out_of_range) << c.bytes;
    EXPECT_EQ(outcome.bad_entry, c.bad_entry) << c.bytes;
  }
}

TEST(ScanProfileTest, TakesNothingForACountOfZeroOrLess) {
  for (int32_t count : {0, -5}) {
    const scan_outcome outcome = scan("", 0, count);
    EXPECT_EQ(outcome.status, scan_status::complete);
    EXPECT_EQ(outcome.processed_count, 0);
  }
  EXPECT_EQ(scan("", 0, 1).status, scan_status::read_failed);
}

// The scan as the plain line reader sees the profile.
scan_outcome reference_scan(const std::string& bytes, int32_t shift,
                            int32_t count) {
  FILE* file = file_holding(bytes);
  reference_reader reader{file, {}};
  scan_outcome outcome{};
  EXPECT_TRUE(reference_skip_shift(reader, shift));
  outcome.status =
      reference_scan(reader, count, outcome.histogram, outcome.bad_entry);
  if (outcome.status == scan_status::complete) {
    outcome.processed_count = std::max(count, 0);
  } else {
    outcome.histogram = delay_histogram{};
  }
  std::fclose(file);
  return outcome;
}

TEST(ScanProfileTest, CountsWhatThePlainLineReaderReads) {
  std::mt19937 random(1222);
  for (int round = 0; round < 200; ++round) {
    std::string bytes = random_profile(random);
    // Now and then a value out of range somewhere.
    if (round % 3 == 0 && !bytes.empty()) {
      bytes.insert(random() % bytes.size(), round % 2 ? "\n2000\n" : "\n-2\n");
    }
    const int32_t count = std::uniform_int_distribution<int32_t>(
        0, static_cast<int32_t>(bytes.size()))(random);
    const bool narrow = round % 2 == 1;
    scan_outcome outcome = scan(bytes, 0, count, narrow);
    const scan_outcome expected = reference_scan(bytes, 0, count);
    if (outcome.status != scan_status::complete) {
      outcome.histogram = delay_histogram{};
    }
    ASSERT_EQ(outcome.status, expected.status) << "round " << round;
    ASSERT_EQ(outcome.bad_entry, expected.bad_entry) << "round " << round;
    ASSERT_EQ(outcome.processed_count, expected.processed_count)
        << "round " << round;
    ASSERT_EQ(std::memcmp(&outcome.histogram, &expected.histogram,
                          sizeof expected.histogram),
              0)
        << "round " << round;
  }
}

// What a scan with an observer gives, and the values the observer saw.
struct observed_outcome {
  scan_outcome outcome;
  std::vector<int32_t> seen;
};

void collect_values(void* context, const int32_t* values, size_t count) {
  auto* seen = static_cast<std::vector<int32_t>*>(context);
  seen->insert(seen->end(), values, values + count);
}

// A scan after the shift, with an observer or without one, counting the
// delays when counting is asked.
observed_outcome observed_scan(const std::string& bytes, int32_t shift,
                               int32_t count, bool counting, bool observed,
                               reader_kind kind) {
  FILE* file = file_holding(bytes);
  profile_reader& reader = start_as(file, kind);
  observed_outcome result{};
  const value_observer observer{collect_values, &result.seen};
  EXPECT_TRUE(skip_shift(reader, shift));
  result.outcome.status = scan_profile(
      reader, count, counting ? &result.outcome.histogram : nullptr,
      result.outcome.processed_count, result.outcome.bad_entry,
      observed ? &observer : nullptr);
  std::fclose(file);
  return result;
}

// The plain line reader's values after the shift, up to the first out of
// range.
std::vector<int32_t> values_up_to_bad(const std::string& bytes, int32_t shift,
                                      int32_t count) {
  std::vector<int32_t> values =
      reference_passes(bytes, shift, count, 1)[0].values;
  const auto bad = std::find_if(values.begin(), values.end(), [](int32_t v) {
    return v < lost_value || v > max_delay;
  });
  values.erase(bad, values.end());
  return values;
}

TEST(ScanProfileTest, HandsTheObserverEveryValueUpToTheFirstBadOne) {
  struct observed_case {
    std::string bytes;
    int32_t shift;
    int32_t count;
  };
  std::string bad_at_batch_edges[3];
  for (int edge = 0; edge < 3; ++edge) {
    // The bad value is entry 4095, 4096 or 4097 of the scan.
    for (int line = 1; line < 4094 + edge; ++line) {
      bad_at_batch_edges[edge] += line % 9 == 0 ? "-1\n" : "12\n";
    }
    bad_at_batch_edges[edge] += "2000\n5\n";
  }
  const observed_case cases[] = {
      {numbered_lines(10), 3, 25},
      {numbered_lines(10), 10, 300000},
      {"7\r\n-1\r\n" + std::string(62, ' ') + "\n  40 ms\n-1", 1, 9000},
      {long_lossy_profile(), 7, 250000},
      {bad_at_batch_edges[0], 0, 10000},
      {bad_at_batch_edges[1], 0, 10000},
      {bad_at_batch_edges[2], 0, 10000},
      {bad_at_batch_edges[2], 2, 4095},  // ends right before the bad one
      {"2000\n1\n", 0, 5},
      {"1\n2\n-2\n", 1, 5},
      {"1\n2000\n3\n", 2, 5},  // bad after the wrap
      {"", 0, 3},
      {"", 0, 0},
  };
  for (const observed_case& c : cases) {
    const std::vector<int32_t> expected_values =
        values_up_to_bad(c.bytes, c.shift, c.count);
    for (reader_kind kind : {reader_kind::as_found, reader_kind::narrow}) {
      for (bool counting : {true, false}) {
        const observed_outcome plain =
            observed_scan(c.bytes, c.shift, c.count, counting, false, kind);
        const observed_outcome observed =
            observed_scan(c.bytes, c.shift, c.count, counting, true, kind);
        const std::string where =
            std::to_string(c.bytes.size()) + " bytes, shift " +
            std::to_string(c.shift) + ", count " + std::to_string(c.count) +
            (counting ? ", counting" : "") +
            (kind == reader_kind::narrow ? ", narrow" : "");
        EXPECT_EQ(observed.outcome.status, plain.outcome.status) << where;
        EXPECT_EQ(observed.outcome.processed_count,
                  plain.outcome.processed_count)
            << where;
        EXPECT_EQ(observed.outcome.bad_entry, plain.outcome.bad_entry) << where;
        EXPECT_EQ(
            std::memcmp(&observed.outcome.histogram, &plain.outcome.histogram,
                        sizeof plain.outcome.histogram),
            0)
            << where;
        EXPECT_EQ(observed.seen, expected_values) << where;
      }
    }
  }
}

// The pairs a scan counted, whatever tables it counted them in.
struct counted_pairs {
  uint64_t values;
  uint32_t first_key;
  uint32_t last_key;
  std::vector<uint64_t> lower_keys;
  bool operator==(const counted_pairs& other) const {
    return values == other.values && first_key == other.first_key &&
           last_key == other.last_key && lower_keys == other.lower_keys;
  }
};

counted_pairs pairs_of(const loss_transitions& transitions) {
  counted_pairs pairs{transitions.values, transitions.first_key,
                      transitions.last_key,
                      std::vector<uint64_t>(lost_key + 1)};
  for (const auto& table : transitions.lower_keys) {
    // The spare key's counts mean nothing.
    for (uint32_t key = 0; key <= lost_key; ++key) {
      pairs.lower_keys[key] += table[key];
    }
  }
  return pairs;
}

TEST(ScanProfileTest, CountsThePairsOfLossesOfTheValuesItTakes) {
  std::mt19937 random(2323);
  std::vector<std::pair<std::string, int32_t>> profiles = {
      {numbered_lines(10), 300000},
      {long_lossy_profile(), 250000},
      {"7\r\n-1\r\n" + std::string(62, ' ') + "\n  40 ms\n-1", 9000},
      {"-1\n", 1},
      {"", 0},
  };
  for (int round = 0; round < 40; ++round) {
    std::string bytes = random_profile(random);
    profiles.emplace_back(bytes, static_cast<int32_t>(bytes.size()));
  }
  static loss_transitions transitions;
  static loss_transitions expected;
  for (const auto& [bytes, most] : profiles) {
    // Up to the first value out of range, so that the scan is complete.
    const std::vector<int32_t> values = values_up_to_bad(bytes, 0, most);
    const auto count = static_cast<int32_t>(values.size());
    clear_transitions(expected);
    add_transition_values(expected, values.data(), values.size());
    // The scan with pairs counts the delays through its pair tables.
    delay_histogram expected_histogram{};
    for (int32_t value : values) {
      if (value != lost_value) ++expected_histogram.counts[value];
    }
    for (reader_kind kind : {reader_kind::as_found, reader_kind::narrow}) {
      for (bool observed : {false, true}) {
        FILE* file = file_holding(bytes);
        profile_reader& reader = start_as(file, kind);
        std::vector<int32_t> seen;
        const value_observer observer{collect_values, &seen};
        delay_histogram histogram{};
        int32_t processed = 0;
        int32_t bad_entry = 0;
        clear_transitions(transitions);
        EXPECT_EQ(scan_profile(reader, count, &histogram, processed, bad_entry,
                               observed ? &observer : nullptr, &transitions),
                  scan_status::complete);
        std::fclose(file);
        const std::string where =
            std::to_string(bytes.size()) + " bytes" +
            (kind == reader_kind::narrow ? ", narrow" : "") +
            (observed ? ", observed" : "");
        EXPECT_EQ(pairs_of(transitions), pairs_of(expected)) << where;
        EXPECT_EQ(
            std::memcmp(&histogram, &expected_histogram, sizeof histogram), 0)
            << where;
      }
    }
  }
}

TEST(ScanProfileTest, CountingThePairsStopsAtTheFirstBadEntry) {
  const struct {
    std::string bytes;
    int32_t bad_entry;
  } cases[] = {
      {"2000\n1\n", 1},  // no line of the window before it to count
      {"1\n2\n3\n4\n2000\n", 5},
      {"1\n2\n-2\n", 3},
      {numbered_lines(70) + "2000\n", 71},
  };
  static loss_transitions transitions;
  for (const auto& c : cases) {
    for (reader_kind kind : {reader_kind::as_found, reader_kind::narrow}) {
      FILE* file = file_holding(c.bytes);
      profile_reader& reader = start_as(file, kind);
      delay_histogram histogram{};
      int32_t processed = 0;
      int32_t bad_entry = 0;
      clear_transitions(transitions);
      EXPECT_EQ(scan_profile(reader, 100, &histogram, processed, bad_entry,
                             nullptr, &transitions),
                scan_status::out_of_range)
          << c.bytes;
      EXPECT_EQ(bad_entry, c.bad_entry) << c.bytes;
      std::fclose(file);
    }
  }
}

TEST(ScanProfileTest, LeavesTheHistogramAloneUnlessComplete) {
  for (bool observed : {false, true}) {
    for (const char* bytes : {"1\n2\n2000\n", "1\n2\n-7\n", ""}) {
      const observed_outcome result =
          observed_scan(bytes, 0, 5, true, observed, reader_kind::as_found);
      EXPECT_NE(result.outcome.status, scan_status::complete) << bytes;
      const delay_histogram empty{};
      EXPECT_EQ(std::memcmp(&result.outcome.histogram, &empty, sizeof empty), 0)
          << bytes;
    }
  }
}

// The entries of a whole file as the plain line reader counts them.
int64_t reference_file_entries(const std::string& bytes) {
  FILE* file = file_holding(bytes);
  char line[reference_line_size];
  int64_t count = 0;
  while (std::fgets(line, reference_line_size - 1, file) != nullptr) ++count;
  std::fclose(file);
  return count;
}

// A profile of about twice the buffer whose lines of 1000 bytes cross the
// buffer's end wherever a fill leaves it.
std::string long_lines_profile() {
  std::string bytes;
  for (int line = 0; bytes.size() < 2 * read_buffer_size; ++line) {
    bytes += line % 50 == 0 ? "7" + std::string(999, ' ')
                            : std::to_string(line % 2000);
    bytes += "\n";
  }
  return bytes;
}

const std::string file_shapes[] = {
    "",
    "\n",
    "1\n2\n3\n",
    "1\n2\n3",
    "7\r\n-1\r\n\r\n12 ms\r\n",
    std::string(61, '4') + "\n",   // one read
    std::string(62, '4') + "\n",   // two: the line feed on its own
    std::string(62, '4'),          // one, without a line feed
    std::string(63, '4'),          // two
    std::string(124, '4') + "\n",  // three
    std::string("1\0 2\n\0\n", 7),
    numbered_lines(10),
    long_lossy_profile(),
    long_lines_profile(),
};

TEST(CountFileEntriesTest, CountsTheReadsOfTheWholeFile) {
  for (const std::string& bytes : file_shapes) {
    const int64_t expected = reference_file_entries(bytes);
    FILE* file = file_holding(bytes);
    profile_reader& reader = start_as(file, reader_kind::as_found);
    // From the start, from the middle of a pass, and after a pass has laid
    // copies of a short file through the buffer.
    for (int32_t read_first : {0, 3, 100000}) {
      int32_t values[entry_batch_size];
      for (int32_t k = 0; k < read_first; k += entry_batch_size) {
        read_entries(reader, values, entry_batch_size);
      }
      int64_t count = -1;
      EXPECT_TRUE(count_file_entries(reader, count));
      EXPECT_EQ(count, expected) << bytes.size() << " bytes, " << read_first;
      rewind_reader(reader);
    }
    // The reader reads on as from the start.
    int32_t value = 0;
    EXPECT_EQ(read_entry(reader, value), !bytes.empty());
    if (!bytes.empty()) {
      EXPECT_EQ(value, reference_passes(bytes, 0, 1, 1)[0].values[0]);
    }
    std::fclose(file);
  }
}

// The file is emptied under the reader: what it counts then comes from the
// buffer alone.
TEST(CountFileEntriesTest, ReadsNothingWhenTheBufferHoldsTheFile) {
  for (const std::string& bytes : {numbered_lines(10), std::string("1\n2\n3"),
                                   std::string(62, '4') + "\n"}) {
    FILE* file = file_holding(bytes);
    profile_reader& reader = start_as(file, reader_kind::as_found);
    int32_t values[50];
    ASSERT_EQ(read_entries(reader, values, 50), 50u);
    ASSERT_EQ(ftruncate(fileno(file), 0), 0);
    int64_t count = -1;
    EXPECT_TRUE(count_file_entries(reader, count));
    EXPECT_EQ(count, reference_file_entries(bytes)) << bytes;
    rewind_reader(reader);
    ASSERT_EQ(read_entries(reader, values, 50), 50u);
    std::fclose(file);
  }
}

// How a pass takes entries, through each of the reader's ways.
enum class take_way { entry, entries, classes, scan, observed_scan };

// Takes count entries from the reader as way says; false when fewer came.
bool take_by(profile_reader& reader, take_way way, int32_t count) {
  static int32_t values[entry_batch_size];
  static entry_classes classes;
  static delay_histogram histogram;
  int32_t taken = 0;
  while (taken < count) {
    const auto wanted = static_cast<size_t>(std::min<int32_t>(
        count - taken, static_cast<int32_t>(class_batch_size)));
    size_t got = 0;
    if (way == take_way::entry) {
      got = read_entry(reader, values[0]) ? 1 : 0;
      if (got == 0) return false;
      ++taken;
      continue;
    }
    if (way == take_way::entries) {
      got = read_entries(reader, values, std::min(wanted, entry_batch_size));
    } else if (way == take_way::classes) {
      got = read_classes(reader, 100, wanted, classes);
    } else {
      const value_observer observer{[](void*, const int32_t*, size_t) {},
                                    nullptr};
      int32_t processed = 0;
      int32_t bad = 0;
      if (scan_profile(reader, count - taken, &histogram, processed, bad,
                       way == take_way::observed_scan ? &observer : nullptr) !=
          scan_status::complete) {
        return false;
      }
      got = static_cast<size_t>(count - taken);
    }
    if (got == 0) return false;
    taken += static_cast<int32_t>(got);
  }
  return true;
}

// A pass after a shift s of a file of E entries goes back to the first line
// after E - s entries; pass_wrapped says so from that entry on, through
// every way of taking entries, whether the file is read from the stream or
// from the buffer, and from copies of it laid through the buffer.
TEST(PassWrappedTest, TellsFromTheEntryThatGoesBackToTheFirstLine) {
  struct wrap_case {
    std::string bytes;
    int32_t shift;
  };
  const wrap_case cases[] = {
      {numbered_lines(10), 0},
      {numbered_lines(10), 3},
      {numbered_lines(10), 10},  // a shift of the whole file
      {"1\n2\n3", 1},            // no last line feed: never repeated
      {"7\r\n-1\r\n4" + std::string(61, ' ') + "\n5\n", 2},
      {"-1\n", 0},
      {long_lossy_profile(), 5},
      {long_lines_profile(), 0},
  };
  for (const wrap_case& c : cases) {
    const auto entries = static_cast<int32_t>(reference_file_entries(c.bytes));
    const int32_t before_wrap = entries - c.shift;
    for (take_way way : {take_way::entry, take_way::entries, take_way::classes,
                         take_way::scan, take_way::observed_scan}) {
      for (reader_kind kind : {reader_kind::as_found, reader_kind::narrow}) {
        FILE* file = file_holding(c.bytes);
        profile_reader& reader = start_as(file, kind);
        const std::string where =
            std::to_string(c.bytes.size()) + " bytes, shift " +
            std::to_string(c.shift) + ", way " +
            std::to_string(static_cast<int>(way)) +
            (kind == reader_kind::narrow ? ", narrow" : "");
        // The second and third passes read from the copies laid in the first.
        for (int pass = 0; pass < 3; ++pass) {
          if (pass > 0) rewind_reader(reader);
          EXPECT_FALSE(pass_wrapped(reader)) << where;
          ASSERT_TRUE(skip_shift(reader, c.shift)) << where;
          EXPECT_FALSE(pass_wrapped(reader)) << where;
          ASSERT_TRUE(take_by(reader, way, before_wrap)) << where;
          EXPECT_FALSE(pass_wrapped(reader)) << where << ", pass " << pass;
          ASSERT_TRUE(take_by(reader, way, 1)) << where;
          EXPECT_TRUE(pass_wrapped(reader)) << where << ", pass " << pass;
          ASSERT_TRUE(take_by(reader, way, 2 * entries + 3)) << where;
          EXPECT_TRUE(pass_wrapped(reader)) << where << ", pass " << pass;
        }
        std::fclose(file);
      }
    }
  }
}

}  // namespace

}  // namespace profile2pattern
