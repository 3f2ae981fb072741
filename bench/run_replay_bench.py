#!/usr/bin/env python3
"""Times profile2rtp capture to capture against rtp2profile on the same
file, and prints each one's median wall and cpu (user + sys) seconds and
peak memory over alternated runs.

Two captures, written by capture_generator as bench/run_capture_bench.py
writes them, or given: a day's call (4,320,000 packets of 20 ms, --capture)
and 200 calls of 20,000 packets each (--calls), the latter taken with
--all.  The profile holds 4,400,000 lines of 40 to 119 ms with 1 % losses,
the same bytes on every run (--profile gives another).  After the runs
the round trip is checked: rtp2profile --sent gives back the profile's
lines but for the packets the clean capture lacks, which come back as -1.

usage: bench/run_replay_bench.py [--runs N] [--build DIR] [--work DIR]
                                 [--capture FILE] [--calls FILE]
                                 [--profile FILE] [--baseline TOOL]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import tempfile

from run_pairs import run_once

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DAY_PACKETS = 4_320_000  # 24 hours of 20 ms packets
PROFILE_LINES = 4_400_000
CALLS = 200
CALL_PACKETS = 20_000


def measure_alternated(cases, runs):
    """Runs each (name, command) in turn, runs times over, after one run
    each not counted (the page cache); returns (name, median wall, median
    cpu, peak KiB) per case."""
    for _, command in cases:
        run_once(command, None)
    figures = {name: [] for name, _ in cases}
    for _ in range(runs):
        for name, command in cases:
            figures[name].append(run_once(command, None))
    results = []
    for name, _ in cases:
        walls, cpus, peaks = zip(*figures[name])
        results.append((name, statistics.median(walls),
                        statistics.median(cpus), max(peaks)))
    return results


def print_table(title, results):
    print(f"\n{title}")
    print("| command | median wall | median cpu | peak memory |")
    print("|---|---|---|---|")
    for name, wall, cpu, kib in results:
        print(f"| `{name}` | {wall:.2f} s | {cpu:.2f} s | "
              f"{kib / 1024:.1f} MiB |")


def build(options):
    subprocess.run(["cmake", "-S", ROOT, "-B", options.build,
                    "-DCMAKE_BUILD_TYPE=Release",
                    "-DPROFILE2PATTERN_TESTS=OFF"], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", options.build, "-j", "4",
                    "--target", "profile2rtp", "rtp2profile",
                    "capture_generator"], check=True,
                   stdout=subprocess.DEVNULL)


def write_profile(path):
    """Delays of 40 to 119 ms and 1 % losses, drawn by a fixed LCG."""
    state = 1
    lines = []
    for _ in range(PROFILE_LINES):
        state = (state * 6364136223846793005 + 1442695040888963407) % 2**64
        draw = state >> 33
        lines.append("-1\n" if draw % 100 == 0 else f"{40 + draw % 80}\n")
    with open(path, "w") as out:
        out.writelines(lines)


def check_round_trip(tool, clean, impaired, profile, work, all_streams):
    """Counts the lines rtp2profile --sent gives back as the profile's, and
    those of -1 where the profile has a delay: packets the clean capture
    lacks."""
    back = os.path.join(work, "back")
    command = [tool, "-i", impaired, "--sent", clean, "-o", back]
    if all_streams:
        command.append("--all")
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    with open(profile) as lines:
        wanted = [line.strip() for line in lines]
    names = (sorted(os.listdir(back)) if all_streams else [None])
    same = missing = other = 0
    for name in names:
        path = os.path.join(back, name) if name else back
        with open(path) as lines:
            for k, line in enumerate(lines):
                line = line.strip()
                if line == wanted[k]:
                    same += 1
                elif line == "-1":
                    missing += 1
                else:
                    other += 1
    print(f"round trip: {same} lines as the profile's, {missing} of -1 "
          f"for packets the clean capture lacks, {other} otherwise")
    if os.path.isdir(back):
        shutil.rmtree(back)
    else:
        os.remove(back)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--work", default=None)
    parser.add_argument("--capture", default=None,
                        help="a day's call to take instead of writing one")
    parser.add_argument("--calls", default=None,
                        help="200 calls to take instead of writing them")
    parser.add_argument("--profile", default=None)
    parser.add_argument("--baseline", default=None,
                        help="an earlier profile2rtp to time beside")
    options = parser.parse_args()

    build(options)
    replay = os.path.join(options.build, "profile2rtp")
    tool = os.path.join(options.build, "rtp2profile")
    generator = os.path.join(options.build, "tools", "rtp2profile",
                             "capture_generator")
    work = options.work or tempfile.mkdtemp(prefix="replay-bench-")
    day = options.capture or os.path.join(work, "day.pcap")
    calls = options.calls or os.path.join(work, "calls.pcap")
    if options.capture is None:
        subprocess.run([generator, day, str(DAY_PACKETS), "50"], check=True)
    if options.calls is None:
        subprocess.run([generator, calls, str(CALL_PACKETS), "50", "1",
                        str(CALLS)], check=True)
    profile = options.profile or os.path.join(work, "profile.txt")
    if options.profile is None:
        write_profile(profile)
    impaired = os.path.join(work, "impaired.pcap")
    back = os.path.join(work, "back.txt")

    cases = [("profile2rtp -i PROFILE --capture FILE -o IMPAIRED",
              [replay, "-i", profile, "--capture", day, "-o", impaired])]
    if options.baseline:
        cases.append(("the baseline, -i PROFILE --capture FILE -o IMPAIRED",
                      [options.baseline, "-i", profile, "--capture", day,
                       "-o", impaired]))
    cases += [("rtp2profile -i FILE -o PROFILE",
               [tool, "-i", day, "-o", back]),
              ("rtp2profile -i IMPAIRED --sent FILE -o BACK",
               [tool, "-i", impaired, "--sent", day, "-o", back])]
    print_table(f"one call: {os.path.getsize(day) / 1e6:.0f} MB",
                measure_alternated(cases, options.runs))
    check_round_trip(tool, day, impaired, profile, work, False)

    folder = os.path.join(work, "profiles")
    print_table(
        f"{CALLS} calls at once: {os.path.getsize(calls) / 1e6:.0f} MB",
        measure_alternated(
            [("profile2rtp -i PROFILE --capture FILE -o IMPAIRED --all",
              [replay, "-i", profile, "--capture", calls, "-o", impaired,
               "--all"]),
             ("rtp2profile -i FILE --all -o FOLDER",
              [tool, "-i", calls, "--all", "-o", folder])], options.runs))
    check_round_trip(tool, calls, impaired, profile, work, True)
    if options.work is None:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
