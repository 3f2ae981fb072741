// Times the two reading passes of a run through the fast reader and through
// the plain line reader, on one profile.
// usage: reader_bench PROFILE ENTRY_COUNT [benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "profile_reader.h"
#include "reference_reader.h"

namespace {

// Both passes, as a run makes them: entry_count entries, a seek back to the
// start, and entry_count entries again.
void fast_passes(benchmark::State& state, const std::string& path,
                 int32_t entry_count) {
  static profile_reader reader;
  int32_t values[entry_batch_size];
  for (auto _ : state) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
      state.SkipWithError("unable to open the profile");
      return;
    }
    start_reader(reader, file);
    int64_t sum = 0;
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 1) rewind_reader(reader);
      for (int32_t taken = 0; taken < entry_count;) {
        const auto wanted = static_cast<size_t>(
            std::min<int64_t>(entry_batch_size, int64_t{entry_count} - taken));
        const size_t got = read_entries(reader, values, wanted);
        for (size_t k = 0; k < got; ++k) sum += values[k];
        if (got < wanted) break;
        taken += static_cast<int32_t>(got);
      }
    }
    benchmark::DoNotOptimize(sum);
    std::fclose(file);
  }
  state.SetItemsProcessed(state.iterations() * entry_count);
}

void reference_passes(benchmark::State& state, const std::string& path,
                      int32_t entry_count) {
  for (auto _ : state) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
      state.SkipWithError("unable to open the profile");
      return;
    }
    reference_reader reader{file, {}};
    int64_t sum = 0;
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 1) std::fseek(file, 0, SEEK_SET);
      for (int32_t taken = 0; taken < entry_count; ++taken) {
        int32_t value;
        if (!reference_read_entry(reader, value)) break;
        sum += value;
      }
    }
    benchmark::DoNotOptimize(sum);
    std::fclose(file);
  }
  state.SetItemsProcessed(state.iterations() * entry_count);
}

}  // namespace

int main(int argc, char** argv) {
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
  argv[2] = argv[0];
  int remaining = argc - 2;
  benchmark::Initialize(&remaining, argv + 2);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
