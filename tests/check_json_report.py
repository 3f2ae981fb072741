#!/usr/bin/env python3
"""Checks the JSON object of --json runs on the shipped examples with a real
parser, and its numbers against the text report and against statistics
worked out here from the profile itself.

usage: check_json_report.py EXAMPLES_FOLDER TOOL [ARGUMENT...]
TOOL and its arguments start the tool: an emulator may come first.
"""
import json
import math
import os
import subprocess
import sys
import tempfile

ALWAYS = ["processed_packets", "network_lost_packets", "late_packets",
          "network_loss_rate", "late_loss_rate", "distorted_frames",
          "frames_per_packet", "pattern_frames", "jbm_delay_ms",
          "jbm_delay_selected", "target_late_loss_rate", "pattern_format"]
WITH_STATS = ["delay_ms", "distorted_bursts", "network_loss_bursts"]
DELAY_KEYS = ["count", "min", "mean", "median", "p90", "p95", "p99", "max"]
BURST_KEYS = ["count", "longest", "mean_length", "lengths"]

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def refuse_constant(name):
    raise ValueError(f"not JSON: {name}")


def run(tool, args):
    result = subprocess.run(tool + args, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"{args}: exit status {result.returncode}: {result.stderr}")
    # The examples are plain numbers taken whole: nothing to warn about.
    check(result.stderr == "", f"{args}: warns {result.stderr!r}")
    return result.stdout


def entries_taken(lines, count, shift):
    """The values a pass takes: after the shift, wrapping to the first line."""
    values = []
    position = max(shift, 0)
    while len(values) < max(count, 0):
        if position == len(lines):
            position = 0
        values.append(int(lines[position]))
        position += 1
    return values


def nearest_rank(sorted_delays, percent):
    rank = max(1, -(-percent * len(sorted_delays) // 100))
    return sorted_delays[rank - 1]


def bursts(marks):
    lengths = {}
    run_length = 0
    for mark in marks + [False]:
        if mark:
            run_length += 1
        elif run_length:
            lengths[run_length] = lengths.get(run_length, 0) + 1
            run_length = 0
    return lengths


def check_bursts(name, got, marks):
    check(list(got) == BURST_KEYS, f"{name}: keys {list(got)}")
    lengths = bursts(marks)
    count = sum(lengths.values())
    check(got["count"] == count, f"{name}: count {got['count']} != {count}")
    check(got["longest"] == max(lengths, default=0), f"{name}: longest")
    check(got["lengths"] == {str(k): v for k, v in sorted(lengths.items())},
          f"{name}: lengths {got['lengths']}")
    if count == 0:
        check(got["mean_length"] is None, f"{name}: mean_length of none")
    else:
        total = sum(k * v for k, v in lengths.items())
        check(math.isclose(got["mean_length"], total / count, rel_tol=1e-15),
              f"{name}: mean_length")


def check_run(tool, folder, name, args):
    profile = os.path.join(folder, name + ".txt")
    with open(profile) as lines_file:
        lines = lines_file.read().splitlines()
    text = run(tool, ["-i", profile] + args).splitlines()
    printed = run(tool, ["-i", profile, "--json", "--stats"] + args)
    what = f"{name} {' '.join(args)}"
    check(printed.endswith("}\n") and printed.count("\n") == 1,
          f"{what}: not one line")
    report = json.loads(printed, parse_constant=refuse_constant)
    check(list(report) == ALWAYS + WITH_STATS + ["warnings"],
          f"{what}: keys {list(report)}")
    check(report["warnings"] == [], f"{what}: warnings {report['warnings']}")
    plain = json.loads(run(tool, ["-i", profile, "--json"] + args))
    check(list(plain) == ALWAYS + ["warnings"], f"{what}: keys without --stats")
    check({k: report[k] for k in ALWAYS + ["warnings"]} == plain,
          f"{what}: --stats changes the common fields")

    # The text report, rounded, says the same.
    if text[0].startswith("selected"):
        check(report["jbm_delay_selected"], f"{what}: selected")
        text = text[1:]
    processed = report["processed_packets"]
    check(text[0] == f"#processed delay and error values: {processed}",
          f"{what}: processed")
    check(text[1] == f"network loss rate:   {report['network_loss_rate']:.3f}%",
          f"{what}: network loss rate")
    check(text[2] == f"late loss rate:      {report['late_loss_rate']:.3f}%",
          f"{what}: late loss rate")
    check(text[3] == f"distorted frames:    {report['distorted_frames']}",
          f"{what}: distorted frames")

    # Against the profile itself.
    count = int(args[args.index("-L") + 1])
    shift = int(args[args.index("-s") + 1]) if "-s" in args else 0
    frames = int(args[args.index("-f") + 1]) if "-f" in args else 1
    values = entries_taken(lines, count, shift)
    delay = report["jbm_delay_ms"]
    lost = [v == -1 for v in values]
    bad = [v == -1 or v > delay for v in values]
    check(processed == len(values), f"{what}: processed_packets")
    check(report["network_lost_packets"] == sum(lost), f"{what}: lost")
    check(report["late_packets"] == sum(bad) - sum(lost), f"{what}: late")
    check(report["network_loss_rate"] == sum(lost) * 100.0 / len(values),
          f"{what}: network_loss_rate")
    check(report["late_loss_rate"] ==
          (sum(bad) - sum(lost)) * 100.0 / len(values), f"{what}: late rate")
    check(report["distorted_frames"] == sum(bad) * frames, f"{what}: frames")
    check(report["pattern_frames"] == len(values) * frames, f"{what}: frames")
    delays = sorted(v for v in values if v != -1)
    got = report["delay_ms"]
    check(list(got) == DELAY_KEYS, f"{what}: delay keys {list(got)}")
    want = {"count": len(delays), "min": delays[0],
            "median": nearest_rank(delays, 50), "p90": nearest_rank(delays, 90),
            "p95": nearest_rank(delays, 95), "p99": nearest_rank(delays, 99),
            "max": delays[-1]}
    for key, value in want.items():
        check(got[key] == value, f"{what}: delay {key} {got[key]} != {value}")
    check(math.isclose(got["mean"], sum(delays) / len(delays), rel_tol=1e-15),
          f"{what}: delay mean")
    check_bursts(f"{what}: distorted", report["distorted_bursts"], bad)
    check_bursts(f"{what}: network losses", report["network_loss_bursts"], lost)


def check_warnings(tool):
    """A profile with a header, taken without -L, and a stray word: the
    warnings array names each trap once, in the words of standard error."""
    with tempfile.TemporaryDirectory() as scratch:
        profile = os.path.join(scratch, "header.txt")
        with open(profile, "w") as out:
            out.write("# delay_ms\n20\n40\n")
        result = subprocess.run(
            tool + ["-i", profile, "-d", "30", "--json", "stray"],
            capture_output=True, text=True)
        quiet = subprocess.run(
            tool + ["-i", profile, "-d", "30", "--json", "stray", "--quiet"],
            capture_output=True, text=True)
    what = "warnings"
    check(result.returncode == 0, f"{what}: status {result.returncode}")
    report = json.loads(result.stdout, parse_constant=refuse_constant)
    warnings = report["warnings"]
    check([w["kind"] for w in warnings] ==
          ["not_a_number", "length_default", "stray_argument"],
          f"{what}: kinds {warnings}")
    check(all(list(w) == ["kind", "message"] for w in warnings),
          f"{what}: keys {warnings}")
    printed = "".join(f"profile2pattern: warning: {w['message']}\n"
                      for w in warnings)
    check(result.stderr == printed, f"{what}: {result.stderr!r}")
    # --quiet keeps standard error for errors; a script still gets the facts.
    check(quiet.stderr == "", f"{what}: --quiet prints {quiet.stderr!r}")
    check(quiet.stdout == result.stdout, f"{what}: --quiet changes the JSON")


def main():
    folder, tool = sys.argv[1], sys.argv[2:]
    runs = [
        ("worked", ["-L", "10", "-d", "100"]),
        ("worked", ["-L", "25", "-s", "7", "-d", "35", "-f", "2", "-c"]),
        ("jittery", ["-L", "7500", "-l", "3"]),
        ("bursty", ["-L", "1000", "-l", "1", "-b"]),
        ("bursty", ["-L", "3333", "-s", "999", "-l", "0.5", "-w"]),
        ("long", ["-L", "20000", "-f", "2", "-l", "2", "-w"]),
    ]
    for name, args in runs:
        check_run(tool, folder, name, args)
    check_warnings(tool)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
