#!/usr/bin/python3
# Writes the seed files of the image reader fuzz targets into
# fuzz/corpus/<target>/: small pictures of each format and variant, built
# here byte by byte (the JPEG seeds by cjpeg). Run again to make them anew:
#   /usr/bin/python3 fuzz/make_image_seeds.py
import os
import struct
import subprocess
import tempfile
import zlib

here = os.path.dirname(os.path.abspath(__file__))


def save(target, name, data):
    folder = os.path.join(here, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# --- BMP ---------------------------------------------------------------------
def bmp(width, height, bits, pixels, palette=b"", compression=0, colors=0, masks=b"", header_size=40):
    # A header above 40 bytes (V3 56, V4 108, V5 124) holds the masks.
    extension = masks.ljust(header_size - 40, b"\0") if header_size > 40 else masks
    offset = 14 + 40 + len(extension) + len(palette)
    header = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", header_size, width, height, 1, bits, compression, len(pixels), 2835, 2835,
                       colors, 0)
    return header + info + extension + palette + pixels


gray16 = b"".join(bytes((k * 17, k * 17, k * 17, 0)) for k in range(16))
save("bmp_reader", "rgb24", bmp(3, 2, 24, bytes(range(24))))
save("bmp_reader", "topdown32", bmp(2, -2, 32, bytes(range(16))))
save("bmp_reader", "pal8", bmp(4, 2, 8, bytes([0, 1, 2, 3, 3, 2, 1, 0]), gray16[:16], colors=4))
save("bmp_reader", "pal4", bmp(5, 1, 4, bytes([0x12, 0x34, 0x50, 0]), gray16))
save("bmp_reader", "mono", bmp(9, 1, 1, bytes([0xA5, 0x80, 0, 0]), b"\0\0\0\0\xff\xff\xff\0"))
save("bmp_reader", "rle8", bmp(6, 3, 8, bytes([2, 5, 0, 2, 2, 1, 0, 3, 1, 2, 3, 0, 0, 0, 4, 7, 0, 1]), gray16, 1, 16))
save("bmp_reader", "rle4", bmp(8, 2, 4, bytes([0, 3, 0x12, 0x30, 3, 0x45, 0, 0, 0, 5, 0x67, 0x12, 0x30, 0, 0, 1]),
                                gray16, 2, 16))
save("bmp_reader", "fields565", bmp(2, 1, 16, bytes([0, 0xF8, 0xE0, 0x07]), compression=3,
                                    masks=struct.pack("<III", 0xF800, 0x07E0, 0x001F)))
save("bmp_reader", "v5_argb32", bmp(2, -1, 32, struct.pack("<II", 0x800A141E, 0xFFFF0000), compression=3,
                                   masks=struct.pack("<IIII", 0xFF0000, 0xFF00, 0xFF, 0xFF000000), header_size=124))
save("bmp_reader", "v4_argb4444", bmp(2, -1, 16, struct.pack("<HH", 0xF0F0, 0x8F00), compression=3,
                                      masks=struct.pack("<IIII", 0x0F00, 0x00F0, 0x000F, 0xF000), header_size=108))
save("bmp_reader", "v3_1010102", bmp(1, 1, 32, struct.pack("<I", 0x40400401), compression=3,
                                     masks=struct.pack("<IIII", 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000), header_size=56))
save("bmp_reader", "fields_7_18_7", bmp(1, 1, 32, struct.pack("<I", 0x81000001), compression=3,
                                        masks=struct.pack("<III", 0xFE000000, 0x01FFFF80, 0x7F)))
save("bmp_reader", "fields_1_1_1", bmp(2, 1, 16, struct.pack("<HH", 5, 2), compression=3,
                                       masks=struct.pack("<III", 4, 2, 1)))
save("bmp_reader", "short_palette", bmp(3, 1, 8, bytes([0, 1, 5, 0]), gray16[:8], colors=2))
core = b"BM" + struct.pack("<IHHI", 26 + 6 + 4, 0, 0, 32) + struct.pack("<IHHHH", 12, 2, 1, 1, 8)
save("bmp_reader", "os2", core + b"\0\0\0\xff\xff\xff" + bytes([0x40, 0, 0, 0]))
# The OS/2 2.x header cut after its first 16 bytes (32-bit sides, 4-byte
# palette entries, every later field 0).
os2v2 = struct.pack("<IiiHH", 16, 2, 1, 1, 8)
save("bmp_reader", "os2v2_16", b"BM" + struct.pack("<IHHI", 14 + 16 + 1024 + 4, 0, 0, 14 + 16 + 1024) + os2v2 +
     gray16 * 16 + bytes([3, 9, 0, 0]))


# --- PNG ---------------------------------------------------------------------
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(width, height, depth, color, rows, plte=b"", trns=b""):
    raw = b"".join(b"\0" + row for row in rows)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, color, 0, 0, 0))
    if plte:
        out += chunk(b"PLTE", plte)
    if trns:
        out += chunk(b"tRNS", trns)
    return out + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


save("png_reader", "rgb", png(2, 2, 8, 2, [bytes(range(6)), bytes(range(6, 12))]))
save("png_reader", "rgba", png(2, 1, 8, 6, [bytes(range(8))]))
save("png_reader", "gray4trns", png(4, 1, 4, 0, [bytes([0x03, 0xF1])], trns=b"\0\3"))
save("png_reader", "palette", png(3, 1, 8, 3, [bytes([0, 1, 2])], plte=bytes(range(9)), trns=b"\x80"))
save("png_reader", "grayalpha16", png(1, 1, 16, 4, [bytes([1, 2, 3, 4])]))
save("png_reader", "rgbtrns", png(1, 2, 8, 2, [b"\1\2\3", b"\4\5\6"], trns=b"\0\1\0\2\0\3"))
save("png_reader", "gray16trns", png(3, 1, 16, 0, [struct.pack(">HHH", 0x1234, 0x1235, 0x12FF)], trns=b"\x12\x34"))
save("png_reader", "rgb16trns", png(2, 1, 16, 2, [struct.pack(">HHHHHH", 1, 2, 3, 1, 2, 4)], trns=struct.pack(">HHH", 1, 2, 3)))
save("png_reader", "gray1trns", png(3, 1, 1, 0, [b"\x40"], trns=b"\0\1"))
save("png_reader", "palette2trns", png(4, 1, 2, 3, [b"\x1b"], plte=bytes(range(12)), trns=b"\xff\x80"))
# A text chunk whose length claims 2 GiB in a file of 53 bytes.
save("png_reader", "text_claims_2gib",
     png(1, 1, 8, 0, [b"\7"])[:33] + struct.pack(">I", 0x7FFFFFF0) + b"tEXtComment\0boom")


# --- GIF ---------------------------------------------------------------------
def literal_lzw(indices, code_size):
    clear = 1 << code_size
    width = code_size + 1
    room = max(1, (1 << width) - (clear + 2))
    acc, bits, out, since = 0, 0, bytearray(), 0

    def put(code):
        nonlocal acc, bits
        acc |= code << bits
        bits += width
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8

    put(clear)
    for index in indices:
        if since == room:
            put(clear)
            since = 0
        put(index)
        since += 1
    put(clear + 1)
    if bits:
        out.append(acc & 0xFF)
    return bytes(out)


def sub_blocks(data):
    out = b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255))
    return out + b"\0"


def table_bits(palette):
    return max(1, (len(palette) // 3 - 1).bit_length())


def gif(width, height, palette, frames, loop=None, background=0):
    flags = 0x80 | (table_bits(palette) - 1) if palette else 0
    out = b"GIF89a" + struct.pack("<HHBBB", width, height, flags, background, 0) + palette
    if loop is not None:
        out += b"\x21\xff\x0bNETSCAPE2.0\x03\x01" + struct.pack("<H", loop) + b"\0"
    for f in frames:
        if "delay" in f:
            flags = (f.get("disposal", 0) << 2) | (1 if "transparent" in f else 0)
            out += b"\x21\xf9\x04" + struct.pack("<BHB", flags, f["delay"], f.get("transparent", 0)) + b"\0"
        packed = 0x40 if f.get("interlaced") else 0
        local = f.get("palette", b"")
        if local:
            packed |= 0x80 | (table_bits(local) - 1)
        code_size = f.get("code_size", 2)
        out += b"\x2c" + struct.pack("<HHHHB", f["left"], f["top"], f["w"], f["h"], packed) + local
        out += bytes([code_size]) + sub_blocks(literal_lzw(f["indices"], code_size))
    return out + b"\x3b"


four = bytes([0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255])
save("gif_reader", "still", gif(2, 2, four, [dict(left=0, top=0, w=2, h=2, indices=[1, 2, 3, 0])]))
save("gif_reader", "interlaced", gif(2, 10, four, [dict(left=0, top=0, w=2, h=10, interlaced=True,
                                                         indices=[k % 4 for k in range(20)])]))
save("gif_reader", "animated", gif(4, 1, four, [
    dict(left=0, top=0, w=4, h=1, delay=10, disposal=3, transparent=0, indices=[1, 1, 0, 1]),
    dict(left=1, top=0, w=1, h=1, delay=0, disposal=2, indices=[3]),
    dict(left=3, top=0, w=1, h=1, delay=7, indices=[2]),
], loop=0))
# A first frame at an offset on a background, one of two blocks (the second
# without a control of its own), one with a colour table of its own, one
# coded with 11 bits, one whose transparent index is beyond its table.
save("gif_reader", "offset", gif(4, 2, four, [dict(left=1, top=1, w=2, h=1, indices=[1, 3])], background=2))
save("gif_reader", "blocks", gif(4, 2, four, [
    dict(left=0, top=0, w=2, h=2, delay=10, transparent=1, indices=[1, 2, 1, 2]),
    dict(left=2, top=1, w=2, h=1, indices=[3, 3]),
    dict(left=0, top=0, w=4, h=2, delay=10, indices=[3] * 8),
]))
save("gif_reader", "local_table", gif(4, 2, b"", [dict(left=1, top=0, w=2, h=1, palette=four, indices=[0, 3])]))
save("gif_reader", "code_size_11", gif(4, 1, four, [dict(left=0, top=0, w=4, h=1, code_size=11, indices=[1, 2, 3, 0])]))
save("gif_reader", "transparent_beyond", gif(2, 1, four, [dict(left=0, top=0, w=2, h=1, delay=1, transparent=200,
                                                              indices=[0, 1])]))
# Frames that all restore what was under them; a block of no pixels; a block
# that ends before its data (the trailer right after its descriptor); no
# colour table anywhere.
save("gif_reader", "restore_chain", gif(4, 1, four, [
    dict(left=0, top=0, w=4, h=1, delay=10, disposal=3, transparent=0, indices=[1, 0, 1, 0]),
    dict(left=1, top=0, w=2, h=1, delay=10, disposal=3, indices=[3, 3]),
    dict(left=3, top=0, w=1, h=1, delay=10, disposal=3, indices=[2]),
]))
save("gif_reader", "zero_size_block", gif(3, 1, four, [dict(left=0, top=0, w=0, h=0, indices=[])], background=2))
save("gif_reader", "no_data", gif(3, 1, four, [dict(left=0, top=0, w=3, h=1, indices=[1, 2, 3])])[:13 + 12 + 10] + b"\x3b")
save("gif_reader", "no_table", gif(3, 1, b"", [dict(left=0, top=0, w=3, h=1, indices=[0, 1, 3])]))


# --- TIFF --------------------------------------------------------------------
def tiff(width, height, samples, pixels, compression=1, photometric=2, bits=8, extra=None, planar=1,
         rows_per_strip=None, orientation=None):
    planes = samples if planar == 2 else 1
    if extra is None:
        extra = [2] if samples == 4 else []
    # One strip per plane, or rows_per_strip rows a strip of chunky samples.
    per_strip = height if planar == 2 or not rows_per_strip else min(rows_per_strip, height)
    row_bytes = len(pixels) // planes // height
    strip_bytes = [row_bytes * min(per_strip, height - row) for _ in range(planes) for row in range(0, height, per_strip)]
    entries = [(256, 4, [width]), (257, 4, [height]), (258, 3, [bits] * samples), (259, 3, [compression]),
               (262, 3, [photometric]), (273, 4, None), (277, 3, [samples]), (278, 4, [per_strip]),
               (279, 4, strip_bytes), (284, 3, [planar])]
    if orientation:
        entries.insert(6, (274, 3, [orientation]))
    if extra:
        entries.append((338, 3, extra))
    after = 8 + 2 + 12 * len(entries) + 4
    size = lambda kind, values: (2 if kind == 3 else 4) * len(values)
    strips = len(strip_bytes)
    outside = sum(size(k, v) for t, k, v in entries if v is not None and size(k, v) > 4) + (4 * strips if strips > 1 else 0)
    data_at = after + outside
    offsets = [data_at + sum(strip_bytes[:k]) for k in range(strips)]
    out = b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", len(entries))
    values = b""
    for tag, kind, value in entries:
        if tag == 273:
            value = offsets
        raw = struct.pack("<" + ("H" if kind == 3 else "I") * len(value), *value)
        out += struct.pack("<HHI", tag, kind, len(value))
        if len(raw) > 4:
            out += struct.pack("<I", after + len(values))
            values += raw
        else:
            out += raw.ljust(4, b"\0")
    return out + struct.pack("<I", 0) + values + pixels


save("tiff_reader", "rgb", tiff(3, 2, 3, bytes(range(18))))
save("tiff_reader", "rgba", tiff(2, 2, 4, bytes(range(16))))
save("tiff_reader", "rgba_associated", tiff(2, 1, 4, bytes([100, 50, 25, 128, 10, 20, 30, 255]), extra=[1]))
save("tiff_reader", "rgba16_unassociated", tiff(1, 1, 4, struct.pack("<HHHH", 200 * 257, 100 * 257, 50 * 257, 128 * 257),
                                                bits=16))
save("tiff_reader", "gray_alpha", tiff(2, 1, 2, bytes([100, 128, 7, 255]), photometric=1, extra=[2]))
save("tiff_reader", "rgba_planes", tiff(2, 1, 4, bytes([100, 10, 50, 20, 25, 30, 128, 255]), extra=[1], planar=2))
# Strips of two rows, read in bands of whole strips; rows from the bottom.
save("tiff_reader", "strips_from_bottom", tiff(3, 5, 3, bytes(range(45)), rows_per_strip=2, orientation=4))


# --- the own bitmap container ------------------------------------------------
def bag_chunk(width, rows, raw):
    data = zlib.compress(raw)
    return struct.pack(">IIII", 1, len(data) + 8, width, rows) + data


pitch = (3 * 3 + 3) & ~3
save("bag_reader", "two_chunks", b"\0bag" + struct.pack(">I", 1) + bag_chunk(3, 2, bytes(2 * pitch)) +
     bag_chunk(3, 1, bytes([7]) * pitch))
save("bag_reader", "one_chunk", b"\0BAG" + struct.pack(">I", 1) + bag_chunk(3, 4, bytes(range(4 * pitch))))


# --- JPEG (cjpeg) and stored data ---------------------------------------------
with tempfile.TemporaryDirectory() as tmp:
    ppm = os.path.join(tmp, "in.ppm")
    with open(ppm, "wb") as f:
        f.write(b"P6\n8 8\n255\n" + bytes((x * 30 + y) % 256 for y in range(8) for x in range(24)))
    jpegs = {}
    for name, options in [("baseline", ["-quality", "75"]), ("progressive", ["-progressive"]),
                          ("gray", ["-grayscale"]), ("arithmetic", ["-arithmetic"]),
                          ("restart", ["-restart", "1", "-quality", "30"])]:
        out = os.path.join(tmp, name + ".jpg")
        subprocess.run(["cjpeg"] + options + ["-outfile", out, ppm], check=True)
        with open(out, "rb") as f:
            jpegs[name] = f.read()
        save("jpeg_reader", name, jpegs[name])

# Stored data: format byte, width - 1, height - 1, colours - 1, the cut
# (little-endian), the data.
argb = bytes([255, 1, 2, 3, 129, 64, 64, 64, 0, 0, 0, 0, 1, 1, 1, 1])
save("stored_bitmap", "format5_alpha", bytes([0x82, 3, 0, 0, 0, 0]) + zlib.compress(argb))
save("stored_bitmap", "format4", bytes([1, 1, 0, 0, 0, 0]) + zlib.compress(bytes([0x7F, 0xFF, 0x03, 0xE0])))
save("stored_bitmap", "format3", bytes([0, 2, 0, 1, 0, 0]) + zlib.compress(bytes([1, 2, 3, 4, 5, 6, 0, 1, 9, 0])))
baseline = jpegs["baseline"]
cut = baseline.index(b"\xff\xc0")
save("stored_bitmap", "jpeg_streams", bytes([2, 0, 0, 0, cut & 0xFF, cut >> 8]) + baseline)
