#!/usr/bin/python3
# Writes bars.avi for examples/video.mml: 4 seconds at 4 frames a second of
# 32 x 24 uncompressed 24-bit pictures, a white bar crossing a background
# whose colour changes every second. Run again to make it anew:
#   /usr/bin/python3 examples/videos/make_video.py
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
width, height, rate, seconds = 32, 24, 4, 4
backgrounds = [(229, 57, 53), (67, 160, 71), (30, 136, 229), (253, 216, 53)]


def chunk(fourcc, body):
    return fourcc + struct.pack("<I", len(body)) + body + (b"\0" if len(body) & 1 else b"")


def picture(k):
    """Rows bottom up, B, G, R, each padded to 4 bytes."""
    r, g, b = backgrounds[k // rate]
    bar = k * width // (rate * seconds)
    pitch = (width * 3 + 3) & ~3
    out = bytearray()
    for y in reversed(range(height)):
        row = bytearray()
        for x in range(width):
            row += bytes((255, 255, 255)) if bar <= x < bar + 3 and 4 <= y < height - 4 else bytes((b, g, r))
        out += row + bytes(pitch - len(row))
    return bytes(out)


frames = [picture(k) for k in range(rate * seconds)]
size = len(frames[0])
avih = struct.pack("<10I16x", 1000000 // rate, size * rate, 0, 0x10, len(frames), 0, 1, size, width, height)
strh = b"vids" + b"DIB " + struct.pack("<IHHIIIIIIIIHHHH", 0, 0, 0, 0, 1, rate, 0, len(frames), size, 0xFFFFFFFF,
                                       0, 0, 0, width, height)
strf = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, size, 0, 0, 0, 0)
hdrl = b"hdrl" + chunk(b"avih", avih) + chunk(b"LIST", b"strl" + chunk(b"strh", strh) + chunk(b"strf", strf))
movi, idx1 = b"movi", b""
for f in frames:
    idx1 += b"00db" + struct.pack("<III", 0x10, len(movi), len(f))
    movi += chunk(b"00db", f)
with open(os.path.join(here, "bars.avi"), "wb") as out:
    out.write(chunk(b"RIFF", b"AVI " + chunk(b"LIST", hdrl) + chunk(b"LIST", movi) + chunk(b"idx1", idx1)))
