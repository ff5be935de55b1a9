#!/usr/bin/env python3
"""Writes the program's sounds: sound/msg.wav, the chime of a new message.

Usage: client/resources/make-sounds.py [output folder]   (default: sound/ here)

Two bell-like notes (a fifth up, E6 after A5), each a sine with two soft
overtones and a quick rise and exponential fall, mixed into 16-bit mono PCM
at 22050 Hz. The result depends on nothing but this script, so the file in
the tree is the same on every machine.
"""
import math
import os
import struct
import sys
import wave

RATE = 22050
LENGTH = 0.6  # seconds
PEAK = 0.5    # of full scale: a notice, not an alarm


def note(t, start, freq):
    if t < start:
        return 0.0
    u = t - start
    attack = min(1.0, u / 0.004)
    decay = math.exp(-u * 7.0)
    tone = (math.sin(2 * math.pi * freq * u)
            + 0.35 * math.sin(2 * math.pi * 2 * freq * u) * math.exp(-u * 6.0)
            + 0.12 * math.sin(2 * math.pi * 3.01 * freq * u) * math.exp(-u * 12.0))
    return attack * decay * tone


def chime():
    frames = int(RATE * LENGTH)
    raw = []
    for i in range(frames):
        t = i / RATE
        raw.append(note(t, 0.0, 880.0) * 0.8 + note(t, 0.12, 1318.51))
    # The last 20 ms fade to silence, so the end never clicks.
    fade = int(RATE * 0.02)
    for i in range(fade):
        raw[frames - fade + i] *= 1.0 - (i + 1) / fade
    top = max(abs(v) for v in raw)
    scale = PEAK * 32767 / top
    return b"".join(struct.pack("<h", int(round(v * scale))) for v in raw)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "sound")
    os.makedirs(out, exist_ok=True)
    path = os.path.join(out, "msg.wav")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(chime())
    print(path)


if __name__ == "__main__":
    main()
