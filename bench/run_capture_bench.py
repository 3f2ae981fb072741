#!/usr/bin/env python3
"""Times rtp2profile on a generated capture of a day's call, side by side
with `cat FILE > /dev/null`, a bare libpcap loop over the same file, and
what users script today, `tshark -r FILE -T fields -e rtp.seq`, and prints
each one's peak memory.

usage: bench/run_capture_bench.py [--runs N] [--build DIR] [--work DIR]
                                  [--packets N] [--tshark-runs N]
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


def run_measured(command, stdout=subprocess.DEVNULL):
    """Runs command; returns (seconds, peak resident KiB) by GNU time."""
    with tempfile.NamedTemporaryFile("r") as report:
        start = time.perf_counter()
        result = subprocess.run(["/usr/bin/time", "-f", "%M", "-o",
                                 report.name] + command, stdout=stdout,
                                stderr=subprocess.PIPE, text=True)
        seconds = time.perf_counter() - start
        if result.returncode != 0:
            sys.exit(f"{' '.join(command)} failed: {result.stderr}")
        return seconds, int(report.read().split()[-1])


def measure(name, command, runs, stdout=subprocess.DEVNULL):
    times, memories = [], []
    for _ in range(runs):
        seconds, kib = run_measured(command, stdout)
        times.append(seconds)
        memories.append(kib)
    return name, statistics.median(times), max(memories)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--tshark-runs", type=int, default=1)
    parser.add_argument("--packets", type=int, default=DAY_PACKETS)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--work", default=None)
    options = parser.parse_args()

    subprocess.run(["cmake", "-S", ROOT, "-B", options.build,
                    "-DCMAKE_BUILD_TYPE=Release",
                    "-DPROFILE2PATTERN_TESTS=OFF"], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", options.build, "-j",
                    str(os.cpu_count() or 2), "--target", "rtp2profile",
                    "capture_generator", "pcap_read_loop"], check=True,
                   stdout=subprocess.DEVNULL)
    tools = os.path.join(options.build, "tools", "rtp2profile")
    work = options.work or tempfile.mkdtemp(prefix="capture-bench-")
    capture = os.path.join(work, "day.pcap")
    profile = os.path.join(work, "day.txt")
    subprocess.run([os.path.join(tools, "capture_generator"), capture,
                    str(options.packets), "50"], check=True)
    size = os.path.getsize(capture)
    print(f"capture: {options.packets} packets, {size / 1e6:.0f} MB")

    results = [measure("cat FILE > /dev/null", ["cat", capture],
                       options.runs),
               measure("pcap_next_ex loop over FILE",
                       [os.path.join(tools, "pcap_read_loop"), capture],
                       options.runs),
               measure("rtp2profile -i FILE -o PROFILE",
                       [os.path.join(options.build, "rtp2profile"), "-i",
                        capture,
                        "-o", profile], options.runs)]
    if shutil.which("tshark") and options.tshark_runs > 0:
        results.append(measure("tshark -r FILE -T fields -e rtp.seq",
                               ["tshark", "-r", capture, "-T", "fields",
                                "-e", "rtp.seq", "-d", "udp.port==5004,rtp"],
                               options.tshark_runs))
    base = results[0][1]
    print("| command | median time | ratio to cat | MB/s | peak memory |")
    print("|---|---|---|---|---|")
    for name, seconds, kib in results:
        print(f"| `{name}` | {seconds:.2f} s | {seconds / base:.1f} | "
              f"{size / 1e6 / seconds:.0f} | {kib / 1024:.1f} MiB |")
    if options.work is None:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
