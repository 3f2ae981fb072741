// Writes a synthetic delay and error profile to standard output: delays of
// a base plus skewed jitter with rare spikes, and losses in bursts.  The
// same arguments always give the same bytes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// A 64-bit generator of fixed definition (splitmix64), so that profiles are
// the same on every platform and library.
struct random_source {
  uint64_t state;

  uint64_t next() {
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }

  // Uniform in (0, 1).
  double uniform() {
    return (static_cast<double>(next() >> 11) + 0.5) / 9007199254740992.0;
  }
};

void print_usage() {
  std::fputs(
      "usage: profile_generator ENTRIES [BASE_MS JITTER_MS LOSS_PERCENT "
      "BURST_LENGTH SEED]\n"
      "  defaults: 60 20 3 3 1; delays are BASE_MS plus an exponential\n"
      "  jitter of mean JITTER_MS, with a spike of up to ten times that in\n"
      "  one packet of 200; losses come in bursts of mean BURST_LENGTH.\n",
      stderr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 7) {
    print_usage();
    return 2;
  }
  const long long entries = std::atoll(argv[1]);
  const double base = argc > 2 ? std::atof(argv[2]) : 60.0;
  const double jitter = argc > 3 ? std::atof(argv[3]) : 20.0;
  const double loss = (argc > 4 ? std::atof(argv[4]) : 3.0) / 100.0;
  const double burst = argc > 5 ? std::atof(argv[5]) : 3.0;
  random_source random{argc > 6 ? std::strtoull(argv[6], nullptr, 10) : 1};
  if (entries < 0 || base < 0 || jitter < 0 || loss < 0 || loss >= 1 ||
      burst < 1) {
    print_usage();
    return 2;
  }
  // Two states, as in a Gilbert model: losses start with the chance that
  // makes their share come out at loss, and end after burst packets on
  // average.
  const double leave_burst = 1.0 / burst;
  const double enter_burst = loss * leave_burst / (1.0 - loss);
  bool in_burst = false;
  static char block[1 << 16];
  size_t held = 0;
  for (long long k = 0; k < entries; ++k) {
    in_burst = in_burst ? random.uniform() >= leave_burst
                        : random.uniform() < enter_burst;
    long delay = -1;
    if (!in_burst) {
      double late = -jitter * std::log(random.uniform());
      if (random.uniform() < 0.005) late += 10.0 * jitter * random.uniform();
      delay = std::lround(base + late);
      if (delay > 1999) delay = 1999;
    }
    held += static_cast<size_t>(
        std::snprintf(block + held, sizeof block - held, "%ld\n", delay));
    if (held > sizeof block - 32) {
      std::fwrite(block, 1, held, stdout);
      held = 0;
    }
  }
  std::fwrite(block, 1, held, stdout);
  return std::fclose(stdout) == 0 ? 0 : 1;
}
