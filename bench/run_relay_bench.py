#!/usr/bin/env python3
"""Measures profile2rtp's live relay on loopback: a sender paced by the
monotonic clock sends RTP packets through the relay to a receiver, at 50,
500 and 5,000 packets a second, and each packet's error is its arrival
less its send time less its profile line's delay.  Prints the median, the
99th percentile and the largest error, the share within 1 ms, and the
relay's own scheduling misses and largest lateness.

Arrivals are the kernel's receive times (SO_TIMESTAMPNS) and send times
are taken just before each send, both on the system clock, so that the
receiver's own wake-ups are left out; the sender's are not, and the
errors bound the relay's from above.  Linux only.

usage: bench/run_relay_bench.py [--build DIR] [--seconds S] [--rates R,...]
"""
import argparse
import json
import os
import socket
import struct
import subprocess
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SSRC = 0x5EED1999
# Linux's option for receive times in nanoseconds.
SO_TIMESTAMPNS = 35


def profile_lines(count):
    """Delays of 20 to 119 ms that overtake each other, a loss in fifty."""
    return [-1 if k % 50 == 7 else 20 + (k * 37) % 100 for k in range(count)]


def free_port():
    probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


def run(tool, rate, seconds, folder):
    count = int(rate * seconds)
    lines = profile_lines(count)
    path = os.path.join(folder, "profile.txt")
    with open(path, "w") as out:
        out.writelines(f"{line}\n" for line in lines)
    receiver = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    receiver.bind(("127.0.0.1", 0))
    receiver.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
    receiver.settimeout(0.2)
    listen = free_port()
    relay = subprocess.Popen(
        [tool, "-i", path, "--listen", f"127.0.0.1:{listen}", "--to",
         f"127.0.0.1:{receiver.getsockname()[1]}", "--json"],
        stdout=subprocess.PIPE)
    time.sleep(0.3)
    arrivals = {}

    def receive():
        while True:
            try:
                data, ancillary, _, _ = receiver.recvmsg(2048, 64)
            except socket.timeout:
                if relay.poll() is not None:
                    return
                continue
            for level, kind, value in ancillary:
                if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS:
                    seconds, nanoseconds = struct.unpack("qq", value[:16])
                    arrivals[struct.unpack("!H", data[2:4])[0]] = (
                        seconds * 1_000_000_000 + nanoseconds)

    listener = threading.Thread(target=receive)
    listener.start()
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sent = {}
    start = time.monotonic_ns()
    interval = 1_000_000_000 // rate
    for k in range(count):
        due = start + k * interval
        # Sleeps to within a millisecond of the send, then waits it out.
        ahead = due - time.monotonic_ns() - 1_000_000
        if ahead > 0:
            time.sleep(ahead / 1e9)
        while time.monotonic_ns() < due:
            pass
        sequence = k & 0xFFFF
        packet = struct.pack("!BBHII", 0x80, 0, sequence, k * 160, SSRC)
        sent[sequence] = time.time_ns()
        sender.sendto(packet + bytes(160), ("127.0.0.1", listen))
    report = json.loads(relay.communicate(timeout=10)[0])
    listener.join()
    errors = []
    for k, line in enumerate(lines):
        if line < 0:
            continue
        sequence = k & 0xFFFF
        if sequence in arrivals:
            errors.append(arrivals[sequence] - sent[sequence] - line * 1_000_000)
    errors.sort()
    within = sum(abs(e) <= 1_000_000 for e in errors) / len(errors)
    return {
        "rate": rate,
        "packets": count,
        "p50_ms": errors[len(errors) // 2] / 1e6,
        "p99_ms": errors[int(len(errors) * 0.99)] / 1e6,
        "max_ms": errors[-1] / 1e6,
        "within_1ms": within,
        "lost": sum(line >= 0 for line in lines) - len(errors),
        "misses": report["scheduling_misses"],
        "relay_max_lateness_ms": report["max_lateness_ms"],
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--rates", default="50,500,5000")
    args = parser.parse_args()
    tool = os.path.join(args.build, "profile2rtp")
    print("| rate (packets/s) | packets | p50 | p99 | max | within 1 ms "
          "| misses | relay's largest lateness |")
    print("|---|---|---|---|---|---|---|---|")
    with tempfile.TemporaryDirectory() as folder:
        for rate in (int(r) for r in args.rates.split(",")):
            r = run(tool, rate, args.seconds, folder)
            print(f"| {r['rate']} | {r['packets']} | {r['p50_ms']:.3f} ms "
                  f"| {r['p99_ms']:.3f} ms | {r['max_ms']:.3f} ms "
                  f"| {100 * r['within_1ms']:.2f} % | {r['misses']} "
                  f"| {r['relay_max_lateness_ms']:.3f} ms |")


if __name__ == "__main__":
    main()
