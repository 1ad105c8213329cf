#!/usr/bin/env python3
"""Writes a WAV file of the media tests' test signal with Python's wave module.

usage: make_wav.py OUT.wav RATE BITS CHANNELS FRAMES

Sample of frame k, channel c: 16-bit ((k * 37 + c * 1000) % 65536) - 32768,
8-bit (k * 7 + c * 100) % 256 (the formulas of tests/media/sound_fixtures.h).
"""
import struct
import sys
import wave


def main():
    path, rate, bits, channels, frames = sys.argv[1], *map(int, sys.argv[2:6])
    data = bytearray()
    for k in range(frames):
        for c in range(channels):
            if bits == 8:
                data.append((k * 7 + c * 100) % 256)
            else:
                data += struct.pack('<h', ((k * 37 + c * 1000) % 65536) - 32768)
    with wave.open(path, 'wb') as out:
        out.setnchannels(channels)
        out.setsampwidth(bits // 8)
        out.setframerate(rate)
        out.writeframes(bytes(data))


if __name__ == '__main__':
    main()
