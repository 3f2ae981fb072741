#!/usr/bin/env python3
"""Checks the JSON object of --json runs on the shipped examples with a real
parser, and its numbers against the text report and against statistics
worked out here from the profile itself; and the predicted quality against
ITU-T G.107's E-model, the burst ratio and RFC 3611's bursts and gaps worked
out here too.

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


# The warning of predicted quality without --extra-delay.
JBM_DELAY_ALONE = (
    "--extra-delay not given: the mouth-to-ear delay counts the JBM delay "
    "alone, without the delays the profile does not hold (packetisation, the "
    "codec, the network's own delay); --extra-delay MS adds them")


def run(tool, args, warnings=()):
    """Standard output of a run that must warn only of warnings."""
    result = subprocess.run(tool + args, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"{args}: exit status {result.returncode}: {result.stderr}")
    # The examples are plain numbers taken whole: nothing else to warn about.
    want = "".join(f"profile2pattern: warning: {w}\n" for w in warnings)
    check(result.stderr == want, f"{args}: warns {result.stderr!r}")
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


QUALITY_KEYS = ["r", "mos", "mouth_to_ear_ms", "ppl", "burst_ratio", "id",
                "ie_eff", "ie", "bpl", "delay_class"]
RFC3611_KEYS = ["burst_density", "gap_density", "bursts",
                "burst_mean_packets", "gap_mean_packets"]
CLASSES = {"default": (1.0, 100.0), "low": (0.55, 120.0),
           "very-low": (0.4, 150.0)}


def e_model(ta, ppl, burst_ratio, ie, bpl, delay_class):
    """G.107's R and MOS, all defaults but these, with T = Ta, Tr = 2 Ta."""
    lg = math.log10
    slr, rlr, stmr, lstr, ds, telr, wepl = 8, 2, 15, 18, 3, 65, 110
    nc, nfor, ps, pr = -70, -64, 35, 35
    olr = slr + rlr
    pre = pr + 10 * lg(1 + 10 ** ((10 - lstr) / 10))
    nor = rlr - 121 + pre + 0.008 * (pre - 35) ** 2
    nos = ps - slr - ds - 100 + 0.004 * (ps - olr - ds - 14) ** 2
    no = 10 * lg(10 ** (nc / 10) + 10 ** (nos / 10) + 10 ** (nor / 10) +
                 10 ** ((nfor + rlr) / 10))
    ro = 15 - 1.5 * (slr + no)
    xolr = olr + 0.2 * (64 + no - rlr)
    iolr = 20 * ((1 + (xolr / 8) ** 8) ** (1 / 8) - xolr / 8)
    stmro = -10 * lg(10 ** (-stmr / 10) + math.exp(-ta / 4) *
                     10 ** (-telr / 10))
    ist = (12 * (1 + ((stmro - 13) / 6) ** 8) ** (1 / 8) -
           28 * (1 + ((stmro + 1) / 19.4) ** 35) ** (1 / 35) -
           13 * (1 + ((stmro - 3) / 33) ** 13) ** (1 / 13) + 29)
    g = 1.07 + 0.258 * 37 + 0.0602 * 37 * 37
    iq = 15 * lg(1 + 10 ** ((ro - 100) / 15 + 46 / 8.4 - g / 9) +
                 10 ** (46 / 30 - g / 40))
    roe = -1.5 * (no - rlr)
    terv = (telr - 40 * lg((1 + ta / 10) / (1 + ta / 150)) +
            6 * math.exp(-0.3 * ta * ta))
    re = 80 + 2.5 * (terv - 14)
    idte = 0 if ta < 1 else (((roe - re) / 2 + math.sqrt(
        (roe - re) ** 2 / 4 + 100) - 1) * (1 - math.exp(-ta)))
    rle = 10.5 * (wepl + 7) * (2 * ta + 1) ** -0.25
    idle = (ro - rle) / 2 + math.sqrt((ro - rle) ** 2 / 4 + 169)
    sharpness, onset = CLASSES[delay_class]
    idd = 0
    if ta > onset:
        x, power = math.log2(ta / onset), 6 * sharpness
        idd = 25 * ((1 + x ** power) ** (1 / power) -
                    3 * (1 + (x / 3) ** power) ** (1 / power) + 2)
    ie_eff = ie if ppl == 0 else ie + (95 - ie) * ppl / (ppl / burst_ratio +
                                                         bpl)
    r = ro - iolr - ist - iq - idte - idle - idd - ie_eff
    mos = (1 if r <= 0 else 4.5 if r >= 100 else
           max(1, 1 + 0.035 * r + r * (r - 60) * (100 - r) * 7e-6))
    return {"r": r, "mos": mos, "id": idte + idle + idd, "ie_eff": ie_eff}


def burst_ratio(bad):
    """1 / (p + q) over the consecutive pairs; 1 where it cannot be said or
    is below 1."""
    pairs = list(zip(bad, bad[1:]))
    from_arrived = [b for a, b in pairs if not a]
    from_lost = [b for a, b in pairs if a]
    if not from_arrived or not from_lost:
        return 1.0
    p = sum(from_arrived) / len(from_arrived)
    q = (len(from_lost) - sum(from_lost)) / len(from_lost)
    return max(1.0, 1 / (p + q))


def rfc3611(bad, gmin=16):
    """Bursts: the runs of losses with fewer than gmin received packets
    between them and two losses or more; the rest are gaps."""
    losses = [k for k, b in enumerate(bad) if b]
    clusters = []
    for k in losses:
        if clusters and k - clusters[-1][-1] - 1 < gmin:
            clusters[-1].append(k)
        else:
            clusters.append([k])
    bursts = [c for c in clusters if len(c) > 1]
    in_bursts = [False] * len(bad)
    for c in bursts:
        for k in range(c[0], c[-1] + 1):
            in_bursts[k] = True
    gaps = sum(1 for k in range(len(bad))
               if not in_bursts[k] and (k == 0 or in_bursts[k - 1]))
    burst_packets = sum(in_bursts)
    burst_losses = sum(len(c) for c in bursts)
    gap_packets = len(bad) - burst_packets
    return {"burst_density":
            burst_losses * 100 / burst_packets if bursts else None,
            "gap_density": (sum(bad) - burst_losses) * 100 / gap_packets
            if gaps else None,
            "bursts": len(bursts),
            "burst_mean_packets":
            burst_packets / len(bursts) if bursts else None,
            "gap_mean_packets": gap_packets / gaps if gaps else None}


def check_close(got, want, what):
    for key, value in want.items():
        if value is None or isinstance(value, (int, str)) and not isinstance(
                value, bool) and not isinstance(value, float):
            check(got[key] == value, f"{what}: {key} {got[key]} != {value}")
        else:
            check(math.isclose(got[key], value, rel_tol=1e-9, abs_tol=1e-12),
                  f"{what}: {key} {got[key]} != {value}")


def quality_at(values, delay, extra, ie, bpl, delay_class):
    bad = [v == -1 or v > delay for v in values]
    ratio = burst_ratio(bad)
    ppl = sum(bad) * 100 / len(values)
    return bad, ppl, ratio, e_model(delay + extra, ppl, ratio, ie, bpl,
                                    delay_class)


def check_quality(tool, folder, name, args, model):
    """The quality and RFC 3611 objects at the run's delay, and the best
    quality's delay: between two delays a profile holds, Ppl and BurstR stay
    and only the delay grows, so the best is 1 or a delay held."""
    profile = os.path.join(folder, name + ".txt")
    with open(profile) as lines_file:
        lines = lines_file.read().splitlines()
    what = f"{name} {' '.join(args + model)}"
    alone = [] if "--extra-delay" in model else [JBM_DELAY_ALONE]
    report = json.loads(run(tool, ["-i", profile, "--json", "--stats",
                                   "--quality"] + args + model, alone),
                        parse_constant=refuse_constant)
    check(report["warnings"] ==
          [{"kind": "jbm_delay_alone", "message": w} for w in alone],
          f"{what}: warnings {report['warnings']}")
    values = entries_taken(lines, int(args[args.index("-L") + 1]), 0)
    extra = float(model[model.index("--extra-delay") + 1]) \
        if "--extra-delay" in model else 0.0
    ie, bpl = (float(model[model.index("--ie") + 1]),
               float(model[model.index("--bpl") + 1])) \
        if "--ie" in model else (0.0, 25.1)
    delay_class = model[model.index("--delay-class") + 1] \
        if "--delay-class" in model else "default"
    delay = report["jbm_delay_ms"]
    bad, ppl, ratio, rating = quality_at(values, delay, extra, ie, bpl,
                                         delay_class)
    check(list(report["quality"]) == QUALITY_KEYS,
          f"{what}: quality keys {list(report['quality'])}")
    check_close(report["quality"],
                dict(rating, mouth_to_ear_ms=delay + extra, ppl=ppl,
                     burst_ratio=ratio, ie=ie, bpl=bpl,
                     delay_class=delay_class), what)
    check(list(report["rfc3611"]) == RFC3611_KEYS,
          f"{what}: rfc3611 keys {list(report['rfc3611'])}")
    check_close(report["rfc3611"], rfc3611(bad), what)
    count = args[:args.index("-L") + 2]
    best = json.loads(run(tool, ["-i", profile, "--json", "--best-quality"] +
                          count + model, alone))
    candidates = sorted({1} | {v for v in values if v >= 1})
    ratings = [quality_at(values, d, extra, ie, bpl, delay_class)[3]["r"]
               for d in candidates]
    want = candidates[ratings.index(max(ratings))]
    check(best["jbm_delay_ms"] == want,
          f"{what}: best quality at {best['jbm_delay_ms']}, not {want}")
    check(best["quality"].get("best_quality") is True, f"{what}: best_quality")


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
    models = [
        ("jittery", ["-L", "1000", "-l", "3"], []),
        ("bursty", ["-L", "1000", "-d", "80"],
         ["--codec", "g711-plc"]),
        ("long", ["-L", "20000", "-l", "2"],
         ["--ie", "11", "--bpl", "19", "--delay-class", "low",
          "--extra-delay", "45.5"]),
        ("call", ["-L", "500", "-d", "60"], ["--delay-class", "very-low"]),
    ]
    for name, args, model in models:
        check_quality(tool, folder, name, args, model)
    check_warnings(tool)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
