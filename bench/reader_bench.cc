// Times the two reading passes of a run, the scan and the classes of the
// pattern pass, through the fast reader and through the plain line reader;
// and the scan alone with an observer and without, and counting the pairs
// of losses as --best-quality does, and the file's count.
// usage: reader_bench PROFILE ENTRY_COUNT [benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "profile/profile_reader.h"
#include "support/reference_reader.h"

namespace profile2pattern {

namespace {

// The delay the second pass compares with.
constexpr int32_t bench_delay = 100;

// Both passes, as a run makes them: a scan of entry_count entries, a seek
// back to the start, and entry_count entries classified against a delay.
void fast_passes(benchmark::State& state, const std::string& path,
                 int32_t entry_count) {
  static profile_reader reader;
  static delay_histogram histogram;
  static entry_classes classes;
  for (auto _ : state) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
      state.SkipWithError("unable to open the profile");
      return;
    }
    start_reader(reader, file);
    int32_t processed_count = 0;
    int32_t bad_entry = 0;
    if (scan_profile(reader, entry_count, &histogram, processed_count,
                     bad_entry) != scan_status::complete) {
      state.SkipWithError("the scan failed");
      return;
    }
    rewind_reader(reader);
    uint64_t bad = 0;
    for (int32_t taken = 0; taken < entry_count;) {
      const auto wanted = static_cast<size_t>(
          std::min<int64_t>(class_batch_size, int64_t{entry_count} - taken));
      const size_t got = read_classes(reader, bench_delay, wanted, classes);
      bad += classes.network_lost + classes.late_lost;
      if (got < wanted) break;
      taken += static_cast<int32_t>(got);
    }
    benchmark::DoNotOptimize(bad);
    std::fclose(file);
  }
  state.SetItemsProcessed(state.iterations() * entry_count);
}

// The scan alone, counting the delays, without an observer or with one
// that only counts what it is handed: the cost of the observer's path; or,
// with pairs, counting the pairs of losses too, as --best-quality's scan.
void scan_only(benchmark::State& state, const std::string& path,
               int32_t entry_count, bool observed, bool pairs) {
  static profile_reader reader;
  static delay_histogram histogram;
  static loss_transitions transitions;
  size_t handed = 0;
  const value_observer observer{
      [](void* context, const int32_t*, size_t count) {
        *static_cast<size_t*>(context) += count;
      },
      &handed};
  for (auto _ : state) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
      state.SkipWithError("unable to open the profile");
      return;
    }
    start_reader(reader, file);
    int32_t processed_count = 0;
    int32_t bad_entry = 0;
    if (pairs) clear_transitions(transitions);
    if (scan_profile(reader, entry_count, &histogram, processed_count,
                     bad_entry, observed ? &observer : nullptr,
                     pairs ? &transitions : nullptr) != scan_status::complete) {
      state.SkipWithError("the scan failed");
      return;
    }
    std::fclose(file);
  }
  benchmark::DoNotOptimize(handed);
  state.SetItemsProcessed(state.iterations() * entry_count);
}

// The entries of the whole file, as count_file_entries counts them: from
// the buffer when it holds the file, else through the stream.
void file_entries(benchmark::State& state, const std::string& path) {
  static profile_reader reader;
  FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) {
    state.SkipWithError("unable to open the profile");
    return;
  }
  start_reader(reader, file);
  int64_t count = 0;
  for (auto _ : state) {
    if (!count_file_entries(reader, count)) {
      state.SkipWithError("the count failed");
      break;
    }
  }
  std::fclose(file);
  state.SetItemsProcessed(state.iterations() * count);
}

void reference_passes(benchmark::State& state, const std::string& path,
                      int32_t entry_count) {
  static delay_histogram histogram;
  for (auto _ : state) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
      state.SkipWithError("unable to open the profile");
      return;
    }
    reference_reader reader{file, {}};
    int32_t bad_entry = 0;
    if (reference_scan(reader, entry_count, histogram, bad_entry) !=
        scan_status::complete) {
      state.SkipWithError("the scan failed");
      return;
    }
    std::fseek(file, 0, SEEK_SET);
    uint64_t bad = 0;
    for (int32_t taken = 0; taken < entry_count; ++taken) {
      int32_t value;
      if (!reference_read_entry(reader, value)) break;
      bad += classify_entry(value, bench_delay) != entry_class::on_time;
    }
    benchmark::DoNotOptimize(bad);
    std::fclose(file);
  }
  state.SetItemsProcessed(state.iterations() * entry_count);
}

}  // namespace

}  // namespace profile2pattern

int main(int argc, char** argv) {
  using namespace profile2pattern;
  if (argc < 3) {
    std::fputs("usage: reader_bench PROFILE ENTRY_COUNT [benchmark flags]\n",
               stderr);
    return 2;
  }
  const std::string path = argv[1];
  const auto entry_count = static_cast<int32_t>(std::atol(argv[2]));
  benchmark::RegisterBenchmark("fast_reader", fast_passes, path, entry_count)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("reference_reader", reference_passes, path,
                               entry_count)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("scan", scan_only, path, entry_count, false,
                               false)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("observed_scan", scan_only, path, entry_count,
                               true, false)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("pair_scan", scan_only, path, entry_count, false,
                               true)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("file_entries", file_entries, path)
      ->Unit(benchmark::kMillisecond);
  argv[2] = argv[0];
  int remaining = argc - 2;
  benchmark::Initialize(&remaining, argv + 2);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
