// libFuzzer target: a whole conversion (shift, scan, selection, pattern
// pass, picture) on arbitrary profile bytes, with options taken from the
// first bytes, and the fast reader, its classes, its scan and its observer,
// where it wraps and its count of the file's entries checked against the
// plain line reader.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "conversion/conversion.h"
#include "profile/profile_reader.h"
#include "support/reference_reader.h"

namespace profile2pattern {

namespace {

constexpr size_t option_bytes = 8;

struct fuzz_options {
  int32_t entry_count;
  int32_t shift;
  int32_t frames_per_packet;
  pattern_format format;
  bool use_rate;
  bool observed;  // the scan hands its values to an observer
  float late_loss_rate;
  int32_t jbm_delay;
};

// The most entries a run takes over a profile of profile_size bytes.  An
// entry takes a byte at least, so counts of two rounds of the file and
// more are drawn, which wrap and read on into the copies the reader lays
// after a short file; the floor keeps counts past the 64-byte windows and
// the 97-entry batches of compare_readers open over a profile of a few
// bytes.  Counts past the 1080 columns of the picture are open from about
// 480 bytes on, past the 4096 entries of a class batch and of an
// observer's batch from about 2000, and the whole range from about 2400.
// Thousands of rounds of a tiny profile take most of the time and reach
// nothing a few rounds do not.
int32_t max_entry_count(size_t profile_size) {
  constexpr size_t floor_count = 128;
  constexpr size_t rounds = 2;
  constexpr size_t full_range = 4900;
  return static_cast<int32_t>(
      std::min(full_range, floor_count + rounds * profile_size));
}

fuzz_options options_from(const uint8_t* data, size_t profile_size) {
  fuzz_options options;
  // From -100, so that runs of no entries and of a negative count are
  // tried too.
  options.entry_count =
      (data[0] | data[1] << 8) % (max_entry_count(profile_size) + 100) - 100;
  options.shift = data[2] % 80 - 8;
  options.frames_per_packet = 1 + (data[3] & 1);
  options.format = static_cast<pattern_format>((data[3] >> 1) & 3);
  options.use_rate = (data[4] & 1) != 0;
  options.observed = (data[3] & 8) != 0;
  options.late_loss_rate = static_cast<float>(data[5]) / 2.0f - 10.0f;
  options.jbm_delay = (data[6] | data[7] << 8) % 2200 - 100;
  return options;
}

// An in-memory stream over the profile; an empty one reads like an empty
// file.
FILE* open_profile(const uint8_t* bytes, size_t size) {
  if (size == 0) return std::fopen("/dev/null", "r");
  return fmemopen(const_cast<uint8_t*>(bytes), size, "r");
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// A pass of a run as the plain line reader reads it: whether the shift
// could be skipped and the values of the entry_count entries after it,
// fewer only where an entry cannot be read even from the start of the
// file, and then no later one can.  Each pass starts at the file's first
// line and the plain reader keeps nothing else from one pass to the next:
// reading it again for every pass of the fast reader gave these values
// again, so all those passes are held against this one read.
struct plain_pass {
  bool shifted;
  std::vector<int32_t> values;
};

plain_pass read_plain_pass(const uint8_t* bytes, size_t size,
                           const fuzz_options& options) {
  FILE* file = open_profile(bytes, size);
  if (file == nullptr) std::abort();
  reference_reader plain{file, {}};
  plain_pass pass{reference_skip_shift(plain, options.shift), {}};
  const auto wanted = static_cast<size_t>(std::max(options.entry_count, 0));
  int32_t value;
  while (pass.shifted && pass.values.size() < wanted &&
         reference_read_entry(plain, value)) {
    pass.values.push_back(value);
  }
  std::fclose(file);
  return pass;
}

// Both passes of a run through the fast reader, across the rewind between
// them, held against the plain line reader's, in batches of batch entries:
// compare(reader, first, wanted) takes a batch from the fast reader,
// checks it against the plain values from the one at first and returns
// how many the fast reader took.
template <typename compare_type>
void compare_passes(const uint8_t* bytes, size_t size,
                    const fuzz_options& options, const plain_pass& plain,
                    size_t batch, compare_type compare) {
  static profile_reader reader;
  FILE* fast_file = open_profile(bytes, size);
  if (fast_file == nullptr) std::abort();
  start_reader(reader, fast_file);
  // Either window width and either way of packing bits, whatever this
  // processor has; compare_classes asks for the lost bits by the next bit.
  if ((batch & 1) != 0) reader.wide_windows = false;
  if ((batch & 2) != 0) reader.fast_bit_extract = false;
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) rewind_reader(reader);
    const bool fast_shift = skip_shift(reader, options.shift);
    if (fast_shift != plain.shifted) {
      fail("skip_shift differs from the line reader");
    }
    if (!fast_shift) break;
    for (int32_t taken = 0; taken < options.entry_count;) {
      const size_t wanted = std::min<size_t>(
          batch, static_cast<size_t>(options.entry_count - taken));
      const size_t got = compare(reader, static_cast<size_t>(taken), wanted);
      if (got < wanted) break;
      taken += static_cast<int32_t>(got);
    }
  }
  std::fclose(fast_file);
}

// The fast reader must give the reference reader's entries.
void compare_readers(const uint8_t* bytes, size_t size,
                     const fuzz_options& options, const plain_pass& plain,
                     size_t batch) {
  std::vector<int32_t> fast_values(batch);
  compare_passes(
      bytes, size, options, plain, batch,
      [&](profile_reader& reader, size_t first, size_t wanted) {
        const size_t got = read_entries(reader, fast_values.data(), wanted);
        for (size_t k = 0; k < wanted; ++k) {
          const bool plain_ok = first + k < plain.values.size();
          if (plain_ok != (k < got)) fail("read failure differs");
          if (plain_ok && plain.values[first + k] != fast_values[k]) {
            fail("entry value differs");
          }
        }
        return got;
      });
}

// The classes of the pattern pass must be those of the reference reader's
// values, and so must the lost bits where they are asked for; where they
// are not, they must be left as they were.
void compare_classes(const uint8_t* bytes, size_t size,
                     const fuzz_options& options, const plain_pass& plain,
                     size_t batch) {
  static entry_classes classes;
  const bool record_lost = (batch & 4) != 0;
  compare_passes(
      bytes, size, options, plain, batch,
      [&options, &plain, record_lost](profile_reader& reader, size_t first,
                                      size_t wanted) {
        constexpr uint64_t untouched = 0x5a5a5a5a5a5a5a5a;
        std::memset(classes.lost_bits, 0x5a, sizeof classes.lost_bits);
        const size_t got = read_classes(reader, options.jbm_delay, wanted,
                                        classes, record_lost);
        if (!record_lost) {
          for (uint64_t word : classes.lost_bits) {
            if (word != untouched) fail("lost bits written unasked");
          }
        }
        uint32_t network_lost = 0;
        uint32_t late_lost = 0;
        for (size_t k = 0; k < wanted; ++k) {
          const bool plain_ok = first + k < plain.values.size();
          if (plain_ok != (k < got)) fail("read failure differs");
          if (!plain_ok) break;
          const entry_class kind =
              classify_entry(plain.values[first + k], options.jbm_delay);
          network_lost += kind == entry_class::lost;
          late_lost += kind == entry_class::late;
          const bool bad = (classes.bad_bits[k / 64] >> (k % 64) & 1) != 0;
          if (bad != (kind != entry_class::on_time)) {
            fail("entry class differs");
          }
          const bool lost = (classes.lost_bits[k / 64] >> (k % 64) & 1) != 0;
          if (record_lost && lost != (kind == entry_class::lost)) {
            fail("lost bit differs");
          }
        }
        if (network_lost != classes.network_lost ||
            late_lost != classes.late_lost) {
          fail("loss counts differ");
        }
        return got;
      });
}

// The scan must count what the plain line reader reads, and stop where it
// meets the first value out of range.
void check_scan(const uint8_t* bytes, size_t size, const fuzz_options& options,
                scan_status status, const delay_histogram& histogram,
                int32_t bad_entry) {
  FILE* file = open_profile(bytes, size);
  if (file == nullptr) std::abort();
  reference_reader plain{file, {}};
  static delay_histogram expected;
  expected = delay_histogram{};
  int32_t expected_bad = 0;
  if (!reference_skip_shift(plain, options.shift)) fail("shift differs");
  const scan_status expected_status =
      reference_scan(plain, options.entry_count, expected, expected_bad);
  std::fclose(file);
  if (status != expected_status)
    fail("scan ends otherwise than the line reader");
  if (status == scan_status::out_of_range && bad_entry != expected_bad) {
    fail("scan reports another bad entry");
  }
  if (status == scan_status::complete &&
      std::memcmp(&histogram, &expected, sizeof expected) != 0) {
    fail("scan counts otherwise than the line reader");
  }
}

// What the scan's observer saw.
struct observed_values {
  int64_t count;
  int64_t sum;
  bool in_range;
};

void observe(void* context, const int32_t* values, size_t count) {
  auto& seen = *static_cast<observed_values*>(context);
  for (size_t k = 0; k < count; ++k) {
    seen.sum += values[k];
    if (values[k] < lost_value || values[k] > max_delay) seen.in_range = false;
  }
  seen.count += static_cast<int64_t>(count);
}

// The observer must have seen the plain line reader's values after the
// shift, as many as the scan took up to the first bad one.
void check_observed(const plain_pass& plain, scan_status status,
                    int32_t processed_count, int32_t bad_entry,
                    const observed_values& seen) {
  if (!seen.in_range) fail("the observer saw a value out of range");
  int64_t expected_count = seen.count;
  if (status == scan_status::complete) expected_count = processed_count;
  if (status == scan_status::out_of_range) expected_count = bad_entry - 1;
  if (seen.count != expected_count) fail("the observer saw another count");
  if (!plain.shifted) fail("shift differs");
  if (seen.count > static_cast<int64_t>(plain.values.size())) {
    fail("the observer saw more");
  }
  int64_t sum = 0;
  for (int64_t k = 0; k < seen.count; ++k) sum += plain.values[k];
  if (sum != seen.sum) fail("the observer saw other values");
}

// The entries of the whole file as the plain line reader counts them.
int64_t plain_file_entries(const uint8_t* bytes, size_t size) {
  FILE* file = open_profile(bytes, size);
  if (file == nullptr) std::abort();
  char line[reference_line_size];
  int64_t count = 0;
  while (std::fgets(line, reference_line_size - 1, file) != nullptr) ++count;
  std::fclose(file);
  return count;
}

void check_run(const uint8_t* bytes, size_t size, const fuzz_options& options,
               const plain_pass& plain) {
  static profile_reader reader;
  static delay_histogram histogram;
  histogram = delay_histogram{};
  FILE* input = open_profile(bytes, size);
  if (input == nullptr) std::abort();
  start_reader(reader, input);
  if (!skip_shift(reader, options.shift)) {
    std::fclose(input);
    return;
  }
  int32_t processed_count = 0;
  int32_t bad_entry = 0;
  observed_values seen{0, 0, true};
  const value_observer observer{observe, &seen};
  const scan_status scanned =
      scan_profile(reader, options.entry_count, &histogram, processed_count,
                   bad_entry, options.observed ? &observer : nullptr);
  check_scan(bytes, size, options, scanned, histogram, bad_entry);
  if (options.observed) {
    check_observed(plain, scanned, processed_count, bad_entry, seen);
  }
  if (scanned != scan_status::complete) {
    std::fclose(input);
    return;
  }
  if (processed_count != std::max(options.entry_count, 0)) {
    fail("processed_count is not the entry count");
  }
  // The scan went back to the first line once it took more than the
  // entries after the shift; the reader then counts the file's entries
  // from wherever the scan left it.
  const int64_t file_entries = plain_file_entries(bytes, size);
  if (pass_wrapped(reader) !=
      (processed_count > file_entries - std::max(options.shift, 0))) {
    fail("pass_wrapped says otherwise");
  }
  int64_t file_count = -1;
  if (!count_file_entries(reader, file_count) || file_count != file_entries) {
    fail("count_file_entries differs from the line reader");
  }
  std::fclose(input);
}

// A whole conversion, run twice in one workspace: the same outcome and
// picture both times, a pattern of entry_count x frames_per_packet symbols,
// losses and delays that add up, and a chosen delay that meets its target.
void check_conversion(const uint8_t* bytes, size_t size,
                      const fuzz_options& options) {
  static conversion_workspace workspace;
  conversion_request request{};
  request.profile_name = "profile";
  request.entry_count = options.entry_count;
  request.shift = options.shift;
  request.frames_per_packet = options.frames_per_packet;
  request.late_loss_rate = options.use_rate ? options.late_loss_rate : 0.0f;
  request.jbm_delay = options.jbm_delay;
  request.format = options.format;
  request.statistics = options.observed;
  request.entry_count_given = (options.shift & 1) != 0;
  request.quality = (options.shift & 2) != 0;
  request.best_quality = request.quality && (options.shift & 4) != 0;
  request.quality_model = {default_codec, delay_class::standard, 0.0};
  std::string patterns[2];
  std::string pictures[2];
  conversion_outcome outcomes[2];
  for (int run = 0; run < 2; ++run) {
    FILE* input = open_profile(bytes, size);
    char* pattern_bytes = nullptr;
    size_t pattern_size = 0;
    FILE* pattern = open_memstream(&pattern_bytes, &pattern_size);
    char* picture_bytes = nullptr;
    size_t picture_size = 0;
    FILE* plot = open_memstream(&picture_bytes, &picture_size);
    if (input == nullptr || pattern == nullptr || plot == nullptr) std::abort();
    outcomes[run] = run_conversion(request, {input, pattern, plot}, workspace);
    std::fclose(plot);
    std::fclose(pattern);
    std::fclose(input);
    patterns[run].assign(pattern_bytes, pattern_size);
    pictures[run].assign(picture_bytes, picture_size);
    std::free(pattern_bytes);
    std::free(picture_bytes);
  }
  const run_outcome& first = outcomes[0].run;
  const run_outcome& second = outcomes[1].run;
  if (outcomes[0].status != outcomes[1].status ||
      outcomes[0].bad_entry != outcomes[1].bad_entry ||
      first.processed_count != second.processed_count ||
      first.jbm_delay != second.jbm_delay ||
      first.losses.network_lost != second.losses.network_lost ||
      first.losses.late_lost != second.losses.late_lost ||
      patterns[0] != patterns[1]) {
    fail("a second conversion differs from the first");
  }
  // The second picture is drawn from an envelope the first one used.
  if (pictures[0] != pictures[1]) fail("a second picture differs");
  if (outcomes[0].status != conversion_status::complete ||
      !first.pattern_made) {
    return;
  }
  const size_t symbol_size = options.format == pattern_format::text ||
                                     options.format == pattern_format::g192_byte
                                 ? 1
                                 : 2;
  if (patterns[0].size() != static_cast<size_t>(first.processed_count) *
                                static_cast<size_t>(options.frames_per_packet) *
                                symbol_size) {
    fail("pattern does not hold entry_count x frames_per_packet symbols");
  }
  const uint64_t lost =
      uint64_t{first.losses.network_lost} + first.losses.late_lost;
  if (lost > static_cast<uint64_t>(first.processed_count)) {
    fail("more losses than entries");
  }
  uint64_t counted = first.losses.network_lost;
  for (uint32_t counter : workspace.histogram.counts) counted += counter;
  if (counted != static_cast<uint64_t>(first.processed_count)) {
    fail("histogram and lost entries do not add up to processed_count");
  }
  if (request.best_quality &&
      (first.jbm_delay < first_quality_delay || first.jbm_delay > max_delay ||
       first.quality->r != workspace.quality_trace.ratings[first.jbm_delay])) {
    fail("the best quality's delay is not one of the curve's");
  }
  if (first.jbm_delay_selected && !request.best_quality &&
      request.late_loss_rate >= 0.0f &&
      first.losses.late_lost * 100.0 / first.processed_count >
          request.late_loss_rate) {
    fail("the chosen delay lets more than the target arrive late");
  }
}

}  // namespace

}  // namespace profile2pattern

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace profile2pattern;
  if (size < option_bytes) return 0;
  const uint8_t* profile = data + option_bytes;
  const size_t profile_size = size - option_bytes;
  const fuzz_options options = options_from(data, profile_size);
  const plain_pass plain = read_plain_pass(profile, profile_size, options);
  compare_readers(profile, profile_size, options, plain, 1 + data[4] % 97);
  compare_classes(profile, profile_size, options, plain,
                  1 + (data[4] | data[5] << 8) % class_batch_size);
  check_run(profile, profile_size, options, plain);
  check_conversion(profile, profile_size, options);
  return 0;
}
