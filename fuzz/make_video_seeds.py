#!/usr/bin/python3
# Writes the seed files of the video source fuzz target into
# fuzz/corpus/video_sources/: a source byte (0 AVI, 1 QuickTime, 2 animated
# GIF), then the file. Uncompressed AVI files are built here byte by byte
# (one with a damaged last frame); ffmpeg makes small MJPEG and MPEG-4 files
# from them in AVI and QuickTime form; the GIF is the image seeds' animated
# one (fuzz/make_image_seeds.py), and a file of the media tests' data. Run
# again to make them anew:
#   /usr/bin/python3 fuzz/make_video_seeds.py
import os
import struct
import subprocess
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
folder = os.path.join(here, "corpus", "video_sources")


def save(name, role, data):
    os.makedirs(folder, exist_ok=True)
    assert len(data) < 4095, (name, len(data))
    with open(os.path.join(folder, name), "wb") as f:
        f.write(bytes([role]) + data)


def chunk(fourcc, body):
    return fourcc + struct.pack("<I", len(body)) + body + (b"\0" if len(body) & 1 else b"")


def rows(width, height, k):
    """A bottom-up 24-bit frame: colour bands that move with k."""
    pitch = (width * 3 + 3) & ~3
    out = bytearray()
    for y in range(height):
        row = bytearray()
        for x in range(width):
            row += bytes(((x * 40 + k * 30) % 256, (y * 50) % 256, (k * 70) % 256))
        out += row + bytes(pitch - len(row))
    return bytes(out)


def avi(width, height, rate, frames, codec=b"DIB "):
    size = ((width * 3 + 3) & ~3) * height
    avih = struct.pack("<10I16x", 1000000 // rate, size * rate, 0, 0x10, len(frames), 0, 1, size, width, height)
    strh = b"vids" + codec + struct.pack("<IHHIIIIIIIIHHHH", 0, 0, 0, 0, 1, rate, 0, len(frames), size,
                                           0xFFFFFFFF, 0, 0, 0, width, height)
    compression = 0 if codec == b"DIB " else struct.unpack("<I", codec)[0]
    strf = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, compression, size, 0, 0, 0, 0)
    hdrl = b"hdrl" + chunk(b"avih", avih) + chunk(b"LIST", b"strl" + chunk(b"strh", strh) + chunk(b"strf", strf))
    movi, idx1 = b"movi", b""
    for f in frames:
        idx1 += b"00db" + struct.pack("<III", 0x10, len(movi), len(f))
        movi += chunk(b"00db", f)
    return chunk(b"RIFF", b"AVI " + chunk(b"LIST", hdrl) + chunk(b"LIST", movi) + chunk(b"idx1", idx1))


def box(kind, body):
    return struct.pack(">I", len(body) + 8) + kind + body


def shared_chunks_mov(chunks, per_chunk):
    """A QuickTime file of a 1 x 1 raw video track whose every chunk starts at the same offset."""
    samples = chunks * per_chunk
    ftyp = box(b"ftyp", b"qt  " + struct.pack(">I", 0x200) + b"qt  ")
    pixels = b"".join(bytes(((i * 7) % 256, 90, 200)) for i in range(per_chunk))
    data_at = len(ftyp) + 8
    matrix = struct.pack(">9I", 0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000)
    mvhd = bytes(12) + struct.pack(">IIIH", 25, samples, 0x10000, 0x100) + bytes(10) + matrix + bytes(24) + struct.pack(">I", 2)
    tkhd = struct.pack(">I", 3) + bytes(8) + struct.pack(">III", 1, 0, samples) + bytes(16) + matrix + struct.pack(">II", 1 << 16, 1 << 16)
    mdhd = bytes(12) + struct.pack(">III", 25, samples, 0)
    hdlr = bytes(4) + b"mhlrvide" + bytes(13)
    dinf = box(b"dref", bytes(4) + struct.pack(">I", 1) + box(b"alis", struct.pack(">I", 1)))
    entry = bytes(6) + struct.pack(">H", 1) + bytes(16) + struct.pack(">HHIIIH", 1, 1, 72 << 16, 72 << 16, 0, 1) + bytes(32) + struct.pack(">HH", 24, 0xFFFF)
    stbl = (box(b"stsd", bytes(4) + struct.pack(">I", 1) + box(b"raw ", entry))
            + box(b"stts", bytes(4) + struct.pack(">III", 1, samples, 1))
            + box(b"stsc", bytes(4) + struct.pack(">IIII", 1, 1, per_chunk, 1))
            + box(b"stsz", bytes(4) + struct.pack(">II", 3, samples))
            + box(b"stco", bytes(4) + struct.pack(">I", chunks) + struct.pack(">I", data_at) * chunks))
    minf = box(b"vmhd", struct.pack(">I", 1) + bytes(8)) + box(b"dinf", dinf) + box(b"stbl", stbl)
    trak = box(b"tkhd", tkhd) + box(b"mdia", box(b"mdhd", mdhd) + box(b"hdlr", hdlr) + box(b"minf", minf))
    return ftyp + box(b"mdat", pixels) + box(b"moov", box(b"mvhd", mvhd) + box(b"trak", trak))


def ffmpeg(source, suffix, *options):
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, "raw.avi")
        out = os.path.join(tmp, "out" + suffix)
        with open(raw, "wb") as f:
            f.write(source)
        subprocess.run(["ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-i", raw, *options, out], check=True)
        with open(out, "rb") as f:
            return f.read()


four = [rows(4, 4, k) for k in range(6)]
save("raw", 0, avi(4, 4, 5, four))
save("raw_qt", 1, avi(4, 4, 5, four))
save("damaged_end", 0, avi(4, 4, 10, four[:4] + [four[4][:5], four[5][:5]]))
save("damaged_middle", 0, avi(4, 4, 10, four[:2] + [b"\x55" * 7] + four[3:]))
eight = avi(8, 8, 10, [rows(8, 8, k) for k in range(4)])
# ffmpeg's own AVI files reserve room for a large index: the MJPEG frames
# go into an AVI of ours instead.
jpegs = ffmpeg(eight, ".mjpeg", "-c:v", "mjpeg", "-q:v", "20", "-f", "mjpeg")
frames = [b"\xff\xd8" + part for part in jpegs.split(b"\xff\xd8")[1:]]
# Tables that name 24,000 pictures of the same three bytes (every chunk at
# one offset): refused once the walk passes a packet per byte of the file.
save("mov_shared_chunks", 1, shared_chunks_mov(120, 200))
save("mjpeg_avi", 0, avi(8, 8, 10, frames, b"MJPG"))
save("mjpeg_mov", 1, ffmpeg(eight, ".mov", "-c:v", "mjpeg", "-q:v", "20"))
save("mpeg4_gop_mov", 1, ffmpeg(eight, ".mov", "-c:v", "mpeg4", "-q:v", "20", "-g", "3", "-bf", "1"))
# A raw MPEG-4 stream whose times span fourteen hours: the search for its
# decodable end seeks again and again over its 426 bytes.
with open(os.path.join(here, "..", "tests", "media", "data", "endless_seeks.mov"), "rb") as f:
    save("endless_seeks", 1, f.read())
with open(os.path.join(here, "corpus", "gif_reader", "animated"), "rb") as f:
    save("gif_animated", 2, f.read())
