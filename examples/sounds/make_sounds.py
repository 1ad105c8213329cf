#!/usr/bin/env python3
"""Writes the sounds of the example templates with Python's wave module.

usage: python3 examples/sounds/make_sounds.py

chime.wav: 0.6 s of two falling tones, 11025 Hz, 16-bit mono, fading out.
click.wav: 40 ms of a short tick, 11025 Hz, 16-bit mono.
"""
import math
import os
import struct
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 11025


def write(name, samples):
    with wave.open(os.path.join(HERE, name), 'wb') as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b''.join(struct.pack('<h', max(-32768, min(32767, round(s * 32767)))) for s in samples))


def chime():
    frames = int(RATE * 0.6)
    for k in range(frames):
        t = k / RATE
        tone = 880 if t < 0.25 else 660
        yield 0.5 * math.sin(2 * math.pi * tone * t) * (1 - k / frames)


def click():
    frames = int(RATE * 0.04)
    for k in range(frames):
        yield 0.7 * math.sin(2 * math.pi * 2000 * k / RATE) * math.exp(-k / 60)


if __name__ == '__main__':
    write('chime.wav', chime())
    write('click.wav', click())
