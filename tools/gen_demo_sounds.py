#!/usr/bin/env python3
"""Writes the demo's two sounds with the standard library only: a short click as a 16-bit
AIFF file and a two-note chime as an 8-bit WAVE file. The files it made are committed in
examples/data/sounds/; the build never runs this script."""
import math
import os
import struct
import wave

RATE = 22050
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "examples", "data", "sounds")


def extended(value):
    """An 80-bit IEEE 754 extended number, big-endian, as AIFF stores its sample rate."""
    exponent = int(math.floor(math.log2(value)))
    mantissa = int(value / 2 ** exponent * (1 << 63))
    return struct.pack(">HQ", exponent + 16383, mantissa)


def click():
    """60 ms of a 1.6 kHz square wave that dies away quickly."""
    count = RATE * 60 // 1000
    samples = []
    for i in range(count):
        level = 12000 * math.exp(-i / (RATE * 0.012))
        samples.append(int(level if (i * 1600 * 2 // RATE) % 2 == 0 else -level))
    return samples


def write_aiff(path, samples):
    data = struct.pack(">%dh" % len(samples), *samples)
    comm = struct.pack(">hIh", 1, len(samples), 16) + extended(RATE)
    ssnd = struct.pack(">II", 0, 0) + data
    body = b"AIFF" + b"COMM" + struct.pack(">I", len(comm)) + comm
    body += b"SSND" + struct.pack(">I", len(ssnd)) + ssnd
    with open(path, "wb") as f:
        f.write(b"FORM" + struct.pack(">I", len(body)) + body)


def chime():
    """Two bell-like notes, a fifth apart, 0.35 s in all, as unsigned 8-bit samples."""
    count = RATE * 350 // 1000
    out = bytearray()
    for i in range(count):
        t = i / RATE
        note = 660.0 if t < 0.15 else 990.0
        start = 0.0 if t < 0.15 else 0.15
        level = 0.8 * math.exp(-(t - start) * 9.0)
        value = level * (math.sin(2 * math.pi * note * t) + 0.3 * math.sin(4 * math.pi * note * t)) / 1.3
        out.append(max(0, min(255, int(128 + 127 * value))))
    return bytes(out)


def write_wave(path, frames):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(1)
        w.setframerate(RATE)
        w.writeframes(frames)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    write_aiff(os.path.join(OUT, "click.aiff"), click())
    write_wave(os.path.join(OUT, "join.wav"), chime())
