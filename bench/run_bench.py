#!/usr/bin/env python3
"""Builds profile2pattern with its benchmarks, makes its own profiles and
prints how fast and how small the tool runs, next to `wc -l`.

usage: bench/run_bench.py [--runs N] [--build DIR] [--work DIR] [--huge]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LONG_ENTRIES = 20_000_000


def run_measured(command):
    """Runs command; returns (seconds, peak resident KiB).

    GNU time reports the peak of the command alone: a child of this script
    would count the script's own memory from before its exec.
    """
    with tempfile.NamedTemporaryFile("r") as report:
        start = time.perf_counter()
        result = subprocess.run(["/usr/bin/time", "-f", "%M", "-o",
                                 report.name] + command,
                                stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True)
        seconds = time.perf_counter() - start
        if result.returncode != 0:
            sys.exit(f"{' '.join(command)} failed: {result.stderr}")
        return seconds, int(report.read().split()[-1])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--work", default=None,
                        help="folder for the profiles (default: a new one)")
    parser.add_argument("--huge", action="store_true",
                        help="also time -L 2147483647 on a short profile")
    options = parser.parse_args()
    if options.runs < 5:
        sys.exit("--runs must be at least 5")

    subprocess.run(["cmake", "-S", ROOT, "-B", options.build,
                    "-DCMAKE_BUILD_TYPE=Release", "-DPROFILE2PATTERN_BENCH=ON",
                    "-DPROFILE2PATTERN_TESTS=OFF"], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", options.build, "-j"], check=True,
                   stdout=subprocess.DEVNULL)
    tool = os.path.join(options.build, "profile2pattern")
    generator = os.path.join(options.build, "profile_generator")
    reader_bench = os.path.join(options.build, "reader_bench")

    work = options.work or tempfile.mkdtemp(prefix="profile2pattern_bench_")
    os.makedirs(work, exist_ok=True)
    long_profile = os.path.join(work, "long.txt")
    short_profile = os.path.join(work, "short.txt")
    pattern = os.path.join(work, "pattern")
    picture = os.path.join(work, "picture.svg")
    for path, entries in ((long_profile, LONG_ENTRIES), (short_profile, 10)):
        if not os.path.exists(path):
            with open(path, "wb") as out:
                subprocess.run([generator, str(entries)], stdout=out,
                               check=True)

    cases = [
        ("wc -l, long profile", ["wc", "-l", long_profile], LONG_ENTRIES),
        ("1: long profile", [tool, "-i", long_profile, "-L", str(LONG_ENTRIES),
                             "-l", "3", "-w", "-o", pattern], LONG_ENTRIES),
        ("1s: case 1, --stats --json", [tool, "-i", long_profile, "-L",
                                        str(LONG_ENTRIES), "-l", "3", "-w",
                                        "-o", pattern, "--stats", "--json"],
         LONG_ENTRIES),
        ("1p: case 1, --plot", [tool, "-i", long_profile, "-L",
                                str(LONG_ENTRIES), "-l", "3", "-w", "-o",
                                pattern, "--plot", picture], LONG_ENTRIES),
        ("1b: --best-quality for -l 3", [tool, "-i", long_profile, "-L",
                                         str(LONG_ENTRIES), "--best-quality",
                                         "-w", "-o", pattern], LONG_ENTRIES),
        ("2: 10 lines, 2e6 wraps", [tool, "-i", short_profile, "-L",
                                    str(LONG_ENTRIES), "-l", "3", "-w", "-o",
                                    pattern], LONG_ENTRIES),
        ("10 entries", [tool, "-i", short_profile, "-L", "10", "-l", "3",
                        "-w", "-o", pattern], 10),
    ]
    times = {name: [] for name, _, _ in cases}
    memory = {name: 0 for name, _, _ in cases}
    for _ in range(options.runs):
        for name, command, _ in cases:
            # Every run makes its pattern file anew, as a user's run would:
            # emptying the last run's 40 MB costs the kernel tens of ms.
            if os.path.exists(pattern):
                os.remove(pattern)
            seconds, kib = run_measured(command)
            times[name].append(seconds)
            memory[name] = max(memory[name], kib)

    baseline = statistics.median(times[cases[0][0]])
    print(f"{'case':<28}{'median s':>10}{'ratio':>8}{'entries/s':>14}"
          f"{'peak MiB':>10}")
    rates = {}
    for name, _, entries in cases:
        median = statistics.median(times[name])
        rates[name] = entries / median
        print(f"{name:<28}{median:>10.4f}{median / baseline:>8.2f}"
              f"{rates[name]:>14.3e}{memory[name] / 1024:>10.2f}")

    # The reading passes alone, fast reader against the plain line reader.
    for label, path in (("long profile", long_profile),
                        ("10 lines", short_profile)):
        result = subprocess.run(
            [reader_bench, path, str(LONG_ENTRIES),
             "--benchmark_repetitions=5", "--benchmark_report_aggregates_only",
             "--benchmark_format=csv"],
            check=True, capture_output=True, text=True)
        medians = {}
        for line in result.stdout.splitlines():
            fields = line.split(",")
            if len(fields) > 3 and fields[0].endswith('_median"'):
                medians[fields[0].strip('"').split("_median")[0]] = (
                    float(fields[2]) / 1e3)  # real_time is in milliseconds
        fast, plain = medians["fast_reader"], medians["reference_reader"]
        print(f"reading passes, {label}: fast {fast:.4f} s, plain line "
              f"reader {plain:.4f} s, speedup {plain / fast:.1f}")
        print(f"scan, {label}: {medians['scan']:.4f} s, with an observer "
              f"{medians['observed_scan'] / medians['scan']:.2f} times that, "
              f"counting the pairs of losses "
              f"{medians['pair_scan'] / medians['scan']:.2f} times; "
              f"counting the file's entries {medians['file_entries']:.4f} s")

    one, two = "1: long profile", "2: 10 lines, 2e6 wraps"
    with_stats = "1s: case 1, --stats --json"
    with_plot = "1p: case 1, --plot"
    best_quality = "1b: --best-quality for -l 3"
    growth = (memory[one] - memory["10 entries"]) / 1024
    print(f"memory growth from 10 entries to case 1: {growth:.2f} MiB")
    checks = [
        ("case 1 at most 10 times wc -l",
         statistics.median(times[one]) <= 10 * baseline),
        ("case 2 at least 2/3 of case 1's entries/s",
         rates[two] >= rates[one] * 2 / 3),
        ("peak memory at most 8 MiB",
         max(memory[one], memory[two]) <= 8 * 1024),
        ("memory growth under 1 MiB", growth < 1),
        ("--stats --json add at most 20% to case 1",
         statistics.median(times[with_stats]) <=
         1.2 * statistics.median(times[one])),
        ("--plot costs case 1 at most 1.5 times",
         statistics.median(times[with_plot]) <=
         1.5 * statistics.median(times[one])),
        ("--best-quality within 10% of case 1's -l 3",
         statistics.median(times[best_quality]) <=
         1.1 * statistics.median(times[one])),
        ("the picture of case 1 under 500 KB",
         os.path.getsize(picture) < 500_000),
    ]
    for text, passed in checks:
        print(f"{'met' if passed else 'NOT MET'}: {text}")

    if options.huge:
        seconds, kib = run_measured([tool, "-i", short_profile, "-L",
                                     "2147483647", "-d", "100"])
        print(f"-L 2147483647, 10-line profile, no -o: {seconds:.2f} s, "
              f"{kib / 1024:.2f} MiB")


if __name__ == "__main__":
    main()
