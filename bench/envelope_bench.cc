// Times gathering a run's entries into the delay trace's columns: alone, on
// values held in memory, and riding on a pass that reads them.
// usage: envelope_bench PROFILE ENTRY_COUNT [benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "profile/profile_reader.h"
#include "stats/delay_envelope.h"

namespace profile2pattern {

namespace {

// Entries are read, and handed to the envelope, this many at a time.
constexpr size_t value_batch = 4096;

// Reads entry_count entries of the profile at path in batches, handing each
// batch to use; false when the profile cannot be read.
template <typename use_type>
bool read_profile(const std::string& path, int32_t entry_count, use_type use) {
  // Static, so the reader and the batch are reused from one timed iteration to the next; a call
  // must finish before the same instantiation is entered again.
  static profile_reader reader;
  static int32_t values[value_batch];
  FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return false;
  start_reader(reader, file);
  bool complete = true;
  // With entry_count 10000 the batches are 4096, 4096 and 1808 entries. A count of zero or less
  // reads nothing and still succeeds, provided the file opens.
  for (int32_t taken = 0; taken < entry_count && complete;) {
    const auto wanted = static_cast<size_t>(
        std::min<int64_t>(value_batch, int64_t{entry_count} - taken));
    const size_t got = read_entries(reader, values, wanted);
    // A short batch is handed over too, even one of no entries, before the loop ends on it and the
    // result turns false.
    use(values, got);
    complete = got == wanted;
    taken += static_cast<int32_t>(got);
  }
  std::fclose(file);
  return complete;
}

// The profile is read once, before the timed loop, so that neither file access nor parsing counts
// in the time.
void envelope_alone(benchmark::State& state, const std::string& path,
                    int32_t entry_count) {
  std::vector<int32_t> values;
  // A negative count would become a huge size_t and make reserve throw.
  values.reserve(static_cast<size_t>(std::max(entry_count, 0)));
  if (!read_profile(path, entry_count,
                    [&values](const int32_t* batch, size_t count) {
                      values.insert(values.end(), batch, batch + count);
                    })) {
    state.SkipWithError("unable to read the profile");
    return;
  }
  static delay_envelope envelope;
  for (auto _ : state) {
    start_envelope(envelope, entry_count);
    // Steps by the batch size read_profile uses, so that the envelope gets the same pieces here as
    // when it rides on a read.
    for (size_t first = 0; first < values.size(); first += value_batch) {
      add_to_envelope(envelope, values.data() + first,
                      std::min(value_batch, values.size() - first));
    }
    benchmark::DoNotOptimize(envelope.highest[envelope_columns - 1]);
  }
  state.SetItemsProcessed(state.iterations() * entry_count);
}

// Each iteration opens, reads and closes the file. The run without the envelope is the baseline:
// what the other takes beyond it is the cost of gathering.
void reading(benchmark::State& state, const std::string& path,
             int32_t entry_count, bool with_envelope) {
  static delay_envelope envelope;
  for (auto _ : state) {
    // Done in both variants, so that the difference between them is add_to_envelope alone.
    start_envelope(envelope, entry_count);
    int64_t sum = 0;
    const bool read =
        read_profile(path, entry_count,
                     [&sum, with_envelope](const int32_t* batch, size_t count) {
                       // One value per batch gives the read a visible result at almost no cost.
                       sum += batch[0];
                       if (with_envelope)
                         add_to_envelope(envelope, batch, count);
                     });
    if (!read) {
      state.SkipWithError("unable to read the profile");
      return;
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(envelope.highest[envelope_columns - 1]);
  }
  state.SetItemsProcessed(state.iterations() * entry_count);
}

}  // namespace

}  // namespace profile2pattern

int main(int argc, char** argv) {
  using namespace profile2pattern;
  if (argc < 3) {
    std::fputs("usage: envelope_bench PROFILE ENTRY_COUNT [benchmark flags]\n",
               stderr);
    return 2;
  }
  const std::string path = argv[1];
  const auto entry_count = static_cast<int32_t>(std::atol(argv[2]));
  benchmark::RegisterBenchmark("envelope_alone", envelope_alone, path,
                               entry_count)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("read_entries", reading, path, entry_count,
                               false)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("read_entries_with_envelope", reading, path,
                               entry_count, true)
      ->Unit(benchmark::kMillisecond);
  // The library expects a program name first, so it overwrites ENTRY_COUNT, which has been read by
  // now. With four arguments in argv, remaining is 2: the name and one flag.
  argv[2] = argv[0];
  int remaining = argc - 2;
  benchmark::Initialize(&remaining, argv + 2);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
