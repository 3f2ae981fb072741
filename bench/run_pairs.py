#!/usr/bin/env python3
"""Times two commands pair by pair, the order reversed every round (A B,
B A, A B, ...), and prints for each the median wall and cpu (user + sys)
seconds and peak memory, and the medians of the pairs' ratios A/B: a shared
machine's speed wanders from minute to minute, and a ratio taken within a
pair holds where single figures do not.

usage: bench/run_pairs.py [--rounds N] [--cpus LIST] --a 'COMMAND' --b 'COMMAND'

--cpus holds both commands to those processors (taskset -c LIST).
"""
import argparse
import os
import shlex
import statistics
import subprocess
import sys
import tempfile
import time


def run_once(command, cpus):
    """Runs command; returns (wall s, cpu s, peak KiB) of its process.

    GNU time reports the peak of the command alone: a child of this script
    would count the script's own memory from before its exec.
    """
    if cpus:
        command = ["taskset", "-c", cpus] + command
    with tempfile.NamedTemporaryFile("r") as report:
        start = time.perf_counter()
        child = subprocess.Popen(
            ["/usr/bin/time", "-f", "%M", "-o", report.name] + command,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit(f"{' '.join(command)} failed")
        peak = int(report.read().split()[-1])
    return wall, usage.ru_utime + usage.ru_stime, peak


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=16)
    parser.add_argument("--cpus", default="")
    parser.add_argument("--a", required=True)
    parser.add_argument("--b", required=True)
    options = parser.parse_args()
    commands = {"A": shlex.split(options.a), "B": shlex.split(options.b)}
    for name in commands:  # one run each not counted: the page cache
        run_once(commands[name], options.cpus)
    figures = {"A": [], "B": []}
    for round_number in range(options.rounds):
        order = ("A", "B") if round_number % 2 == 0 else ("B", "A")
        for name in order:
            figures[name].append(run_once(commands[name], options.cpus))
    for name in ("A", "B"):
        walls, cpus, peaks = zip(*figures[name])
        print(f"{name}: wall {statistics.median(walls):.3f} s, cpu "
              f"{statistics.median(cpus):.3f} s, peak "
              f"{max(peaks) / 1024:.1f} MiB")
    wall_ratio = statistics.median(
        a[0] / b[0] for a, b in zip(figures["A"], figures["B"]))
    cpu_ratio = statistics.median(
        a[1] / b[1] for a, b in zip(figures["A"], figures["B"]))
    print(f"A/B: wall {wall_ratio:.3f}, cpu {cpu_ratio:.3f} "
          f"({options.rounds} pairs)")


if __name__ == "__main__":
    main()
