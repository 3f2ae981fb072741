#!/usr/bin/env python3
"""Times rtp2profile on generated captures, side by side with a bare
libpcap pcap_next_ex loop over the same file, with `cat FILE > /dev/null`,
with an earlier build of the tool (--baseline), and with what users script
today, `tshark -r FILE -T fields -e rtp.seq`, and prints each one's median
time and peak memory over alternated runs.

Two captures: a day's call (4,320,000 packets of 20 ms) and 200 streams of
20,000 packets each, taken with --all.  Then captures of many short
streams (10,000 to 250,000 of 4 packets, --list), and two made to exhaust
the tool: a datagram per key (1,000,000, 160 bytes of payload) and RTP
headers alone (2,000,000), each with --list and -o.

usage: bench/run_capture_bench.py [--runs N] [--build DIR] [--work DIR]
                                  [--packets N] [--streams N]
                                  [--stream-packets N] [--baseline TOOL]
                                  [--tshark-runs N] [--short-streams N,...]
                                  [--baseline-short-max N]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DAY_PACKETS = 4_320_000  # 24 hours of 20 ms packets


def run_measured(command, stdout=subprocess.DEVNULL, allowed=(0,)):
    """Runs command; returns (seconds, peak resident KiB) by GNU time."""
    with tempfile.NamedTemporaryFile("r") as report:
        start = time.perf_counter()
        result = subprocess.run(["/usr/bin/time", "-f", "%M", "-o",
                                 report.name] + command, stdout=stdout,
                                stderr=subprocess.PIPE, text=True)
        seconds = time.perf_counter() - start
        if result.returncode not in allowed:
            sys.exit(f"{' '.join(command)} failed: {result.stderr}")
        return seconds, int(report.read().split()[-1])


def measure_alternated(cases, runs, allowed=(0,)):
    """Runs each (name, command) in turn, runs times over; returns (name,
    median seconds, peak KiB) per case."""
    times = {name: [] for name, _ in cases}
    memories = {name: 0 for name, _ in cases}
    for _ in range(runs):
        for name, command in cases:
            seconds, kib = run_measured(command, allowed=allowed)
            times[name].append(seconds)
            memories[name] = max(memories[name], kib)
    return [(name, statistics.median(times[name]), memories[name])
            for name, _ in cases]


def print_table(title, size, results):
    base = results[0][1]
    print(f"\n{title}")
    print("| command | median time | ratio to the pcap_next_ex loop | MB/s "
          "| peak memory |")
    print("|---|---|---|---|---|")
    for name, seconds, kib in results:
        print(f"| `{name}` | {seconds:.2f} s | {seconds / base:.2f} | "
              f"{size / 1e6 / seconds:.0f} | {kib / 1024:.1f} MiB |")


def build(options):
    subprocess.run(["cmake", "-S", ROOT, "-B", options.build,
                    "-DCMAKE_BUILD_TYPE=Release",
                    "-DPROFILE2PATTERN_TESTS=OFF"], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", options.build, "-j", "4",
                    "--target", "rtp2profile", "capture_generator",
                    "pcap_read_loop"], check=True, stdout=subprocess.DEVNULL)


def day_cases(tools, tool, capture, work, options):
    profile = os.path.join(work, "day.txt")
    cases = [("pcap_read_loop FILE",
              [os.path.join(tools, "pcap_read_loop"), capture]),
             ("cat FILE > /dev/null", ["cat", capture]),
             ("rtp2profile -i FILE -o PROFILE",
              [tool, "-i", capture, "-o", profile]),
             ("rtp2profile -i FILE -o PROFILE --deskew",
              [tool, "-i", capture, "-o", profile, "--deskew"])]
    cases.append(("cat FILE | rtp2profile -i - -o PROFILE",
                  ["sh", "-c", f"cat '{capture}' | '{tool}' -i - -o "
                               f"'{profile}'"]))
    if options.baseline:
        cases.append(("baseline -i FILE -o PROFILE",
                      [options.baseline, "-i", capture, "-o", profile]))
    return cases


def print_plain_table(title, results):
    print(f"\n{title}")
    print("| command | median time | peak memory |")
    print("|---|---|---|")
    for name, seconds, kib in results:
        print(f"| `{name}` | {seconds:.2f} s | {kib / 1024:.1f} MiB |")


def short_streams(generator, tool, work, options):
    """Times --list on captures of many streams of 4 packets each, and the
    baseline on those of at most --baseline-short-max streams."""
    results = []
    for count in [int(n) for n in options.short_streams.split(",")]:
        capture = os.path.join(work, f"short-{count}.pcap")
        subprocess.run([generator, capture, "4", "50", "1", str(count)],
                       check=True)
        cases = [(f"{count} streams: rtp2profile -i FILE --list",
                  [tool, "-i", capture, "--list"])]
        if options.baseline and count <= options.baseline_short_max:
            cases.append((f"{count} streams: the baseline",
                          [options.baseline, "-i", capture, "--list"]))
        results += measure_alternated(cases, options.runs)
        os.remove(capture)
    print_plain_table("short streams of 4 packets", results)


def hostile(generator, tool, work, options):
    """Times the tool on a datagram per key and on RTP headers alone, which
    give no stream: -o exits 1."""
    results = []
    for name, count, payload in [("a datagram per key", 1_000_000, "160"),
                                 ("RTP headers alone", 2_000_000, "0")]:
        capture = os.path.join(work, "hostile.pcap")
        subprocess.run([generator, capture, "1", payload, "1", str(count)],
                       check=True)
        profile = os.path.join(work, "hostile.txt")
        results += measure_alternated(
            [(f"{name}, {count}: --list", [tool, "-i", capture, "--list"]),
             (f"{name}, {count}: -o PROFILE",
              [tool, "-i", capture, "-o", profile])],
            options.runs, allowed=(0, 1))
        os.remove(capture)
    print_plain_table("captures made to exhaust the tool", results)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--tshark-runs", type=int, default=0)
    parser.add_argument("--packets", type=int, default=DAY_PACKETS)
    parser.add_argument("--streams", type=int, default=200)
    parser.add_argument("--stream-packets", type=int, default=20_000)
    parser.add_argument("--baseline", default=None,
                        help="an earlier rtp2profile to time beside")
    parser.add_argument("--short-streams",
                        default="10000,20000,40000,80000,160000,250000")
    parser.add_argument("--baseline-short-max", type=int, default=40000,
                        help="the most short streams the baseline is timed "
                        "on: it once took their square")
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--work", default=None)
    options = parser.parse_args()

    build(options)
    tools = os.path.join(options.build, "tools", "rtp2profile")
    tool = os.path.join(options.build, "rtp2profile")
    work = options.work or tempfile.mkdtemp(prefix="capture-bench-")
    day = os.path.join(work, "day.pcap")
    many = os.path.join(work, "many.pcap")
    generator = os.path.join(tools, "capture_generator")
    subprocess.run([generator, day, str(options.packets), "50"], check=True)
    subprocess.run([generator, many, str(options.stream_packets), "50", "1",
                    str(options.streams)], check=True)

    results = measure_alternated(day_cases(tools, tool, day, work, options),
                                 options.runs)
    if shutil.which("tshark") and options.tshark_runs > 0:
        results += measure_alternated(
            [("tshark -r FILE -T fields -e rtp.seq",
              ["tshark", "-r", day, "-T", "fields", "-e", "rtp.seq",
               "-d", "udp.port==5004,rtp"])], options.tshark_runs)
    print_table(f"one call: {options.packets} packets, "
                f"{os.path.getsize(day) / 1e6:.0f} MB", os.path.getsize(day),
                results)

    folder = os.path.join(work, "profiles")
    results = measure_alternated(
        [("pcap_read_loop FILE",
          [os.path.join(tools, "pcap_read_loop"), many]),
         ("rtp2profile -i FILE --all -o FOLDER",
          [tool, "-i", many, "--all", "-o", folder])], options.runs)
    print_table(f"{options.streams} streams of {options.stream_packets} "
                f"packets: {os.path.getsize(many) / 1e6:.0f} MB",
                os.path.getsize(many), results)
    short_streams(generator, tool, work, options)
    hostile(generator, tool, work, options)
    if options.work is None:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
