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
def bmp(width, height, bits, pixels, palette=b"", compression=0, colors=0, masks=b""):
    offset = 14 + 40 + len(masks) + len(palette)
    header = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(pixels), 2835, 2835, colors, 0)
    return header + info + masks + palette + pixels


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
core = b"BM" + struct.pack("<IHHI", 26 + 6 + 4, 0, 0, 32) + struct.pack("<IHHHH", 12, 2, 1, 1, 8)
save("bmp_reader", "os2", core + b"\0\0\0\xff\xff\xff" + bytes([0x40, 0, 0, 0]))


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


# --- GIF ---------------------------------------------------------------------
def literal_lzw(indices, code_size):
    clear = 1 << code_size
    width = code_size + 1
    room = (1 << width) - (clear + 2)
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


def gif(width, height, palette, frames, loop=None):
    bits = max(1, (len(palette) // 3 - 1).bit_length())
    out = b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80 | (bits - 1), 0, 0) + palette
    if loop is not None:
        out += b"\x21\xff\x0bNETSCAPE2.0\x03\x01" + struct.pack("<H", loop) + b"\0"
    for f in frames:
        if "delay" in f:
            flags = (f.get("disposal", 0) << 2) | (1 if "transparent" in f else 0)
            out += b"\x21\xf9\x04" + struct.pack("<BHB", flags, f["delay"], f.get("transparent", 0)) + b"\0"
        packed = 0x40 if f.get("interlaced") else 0
        out += b"\x2c" + struct.pack("<HHHHB", f["left"], f["top"], f["w"], f["h"], packed)
        out += b"\x02" + sub_blocks(literal_lzw(f["indices"], 2))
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


# --- TIFF --------------------------------------------------------------------
def tiff(width, height, samples, pixels, compression=1):
    entries = [(256, 4, 1, width), (257, 4, 1, height), (258, 3, samples, None), (259, 3, 1, compression),
               (262, 3, 1, 2), (273, 4, 1, None), (277, 3, 1, samples), (278, 4, 1, height),
               (279, 4, 1, len(pixels)), (284, 3, 1, 1)]
    if samples == 4:
        entries.append((338, 3, 1, 2))
    bits_at = 8 + 2 + 12 * len(entries) + 4
    data_at = bits_at + 2 * samples
    out = b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        if tag == 258:
            value = bits_at
        if tag == 273:
            value = data_at
        if kind == 3 and count == 1:
            out += struct.pack("<HHIHH", tag, kind, count, value, 0)
        else:
            out += struct.pack("<HHII", tag, kind, count, value)
    return out + struct.pack("<I", 0) + struct.pack("<" + "H" * samples, *([8] * samples)) + pixels


save("tiff_reader", "rgb", tiff(3, 2, 3, bytes(range(18))))
save("tiff_reader", "rgba", tiff(2, 2, 4, bytes(range(16))))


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
