#!/usr/bin/env python3
"""Sends a 10-second RTP call (PCMU, 20 ms packets) over the loopback
interface with jitter, a few reordered packets and losses, for a capture
to be made of it: the road from a capture to a pattern in the README."""
import random
import socket
import struct
import time

DESTINATION = ("127.0.0.1", 5004)
SOURCE_PORT = 4004
SSRC = 0x5EED1999
FIRST_SEQUENCE = 65300  # the sequence numbers wrap during the call
PACKETS = 500
PACKET_TIME = 0.020
TICKS = 160

random.seed(1999)
socket_ = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
socket_.bind(("127.0.0.1", SOURCE_PORT))

# Each packet leaves late by a jitter that wanders between 0 and 60 ms,
# so that a packet late by more than 20 ms more than the next one is
# overtaken by it; a few are lost, one burst of five among them.
plan = []
jitter = 0.0
for i in range(PACKETS):
    jitter = min(0.060, max(0.0, jitter + random.gauss(0, 0.006)))
    if random.random() < 0.02:
        jitter += 0.030
    lost = random.random() < 0.02 or 300 <= i < 305
    if not lost:
        plan.append((i * PACKET_TIME + jitter, i))
plan.sort()

start = time.monotonic() + 0.2
for due, i in plan:
    wait = start + due - time.monotonic()
    if wait > 0:
        time.sleep(wait)
    header = struct.pack("!BBHII", 0x80, 0,
                         (FIRST_SEQUENCE + i) & 0xFFFF,
                         (1000 + i * TICKS) & 0xFFFFFFFF, SSRC)
    socket_.sendto(header + bytes([0xD5]) * TICKS, DESTINATION)
