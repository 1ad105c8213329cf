#!/usr/bin/python3
# Writes the seeds of the image settings fuzz target into
# fuzz/corpus/image_settings/: 12 setting bytes (see
# fuzz/image_settings_fuzz.cpp) before a picture. The pictures are the image
# reader seeds (fuzz/make_image_seeds.py) and three larger ones built here
# (24 by 16 pixels: an RGBA PNG with a gradient, the same as a JPEG by cjpeg, the system's
# own container), so that a resample has pixels to drop. Run again to make
# them anew: /usr/bin/python3 fuzz/make_image_settings_seeds.py
import os
import struct
import subprocess
import tempfile
import zlib

here = os.path.dirname(os.path.abspath(__file__))
corpus = os.path.join(here, "corpus")
W, H = 24, 16


def png(width, height, rows, colour_type, depth=8):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def pixel(x, y):
    return (x * 255 // (W - 1), y * 255 // (H - 1), 128 if (x // 8 + y // 8) % 2 else 0)


rgba_rows = [b"".join(bytes(pixel(x, y) + ((x * 9) & 255,)) for x in range(W)) for y in range(H)]
rgb_rows = [b"".join(bytes(pixel(x, y)) for x in range(W)) for y in range(H)]
pictures = {"gradient_rgba.png": png(W, H, rgba_rows, 6), "gradient_rgb.png": png(W, H, rgb_rows, 2)}

# The system's container: "\0bag", version 1, one chunk of all rows.
padded = [row + b"\0" * (-len(row) % 4) for row in rgb_rows]
stream = zlib.compress(b"".join(padded))
pictures["gradient.bag"] = (b"\0bag" + struct.pack(">I", 1) + struct.pack(">IIII", 1, 8 + len(stream), W, H)
                            + stream)

with tempfile.TemporaryDirectory() as work:
    ppm = os.path.join(work, "in.ppm")
    with open(ppm, "wb") as f:
        f.write(b"P6 %d %d 255\n" % (W, H) + b"".join(rgb_rows))
    out = os.path.join(work, "out.jpg")
    subprocess.run(["cjpeg", "-quality", "75", "-outfile", out, ppm], check=True)
    with open(out, "rb") as f:
        pictures["gradient.jpg"] = f.read()

for target, name in [("png_reader", "rgba"), ("png_reader", "palette2trns"), ("png_reader", "gray1trns"),
                     ("jpeg_reader", "baseline"), ("jpeg_reader", "progressive"), ("gif_reader", "still"), ("gif_reader", "transparent_beyond"),
                     ("bmp_reader", "v5_argb32"), ("bmp_reader", "pal8"), ("tiff_reader", "rgba")]:
    path = os.path.join(corpus, target, name)
    if os.path.exists(path):
        with open(path, "rb") as f:
            pictures[target.split("_")[0] + "_" + name] = f.read()


def settings(encoding=None, quality=None, gray=False, blackwhite=None, smooth=None, key=None, resample=(0, 0),
             method=2, system_smooth=0, size=0):
    """The 12 setting bytes; encoding is a string of j, z, n; key (alpha, r, g, b)."""
    e = 0
    if encoding is not None:
        e = 8 | (1 if "j" in encoding else 0) | (2 if "z" in encoding else 0) | (4 if "n" in encoding else 0)
    effects = (1 if gray else 0) | (2 if blackwhite is not None else 0) | (4 if smooth is not None else 0) | \
              (8 if key else 0)
    n = blackwhite if blackwhite is not None else smooth if smooth is not None else 0
    alpha, r, g, b = key or (0, 0, 0, 0)
    return bytes([e, 255 if quality is None else quality, effects, n, alpha, r, g, b, resample[0], resample[1],
                  (method & 3) | (system_smooth << 2), size])


cases = {
    "plain": settings(),
    "jpeg_q10": settings("j", 10),
    "zlib": settings("z"),
    "native": settings("n"),
    "all_encodings": settings("jzn", 80),
    "gray": settings(gray=True),
    "blackwhite": settings(blackwhite=128),
    "smooth": settings(smooth=3),
    "system_smooth": settings(system_smooth=2),
    "key_black": settings(key=(0, 0, 0, 0)),
    "key_half": settings("j", 60, key=(128, 255, 0, 128)),
    "key_zlib": settings("z", key=(255, 0, 255, 0)),
    "resample_nearest": settings(resample=(13, 0), method=0),
    "resample_box": settings(resample=(7, 5), method=1),
    "resample_quadratic": settings("z", resample=(21, 11), method=2),
    "resample_cubic": settings(resample=(3, 15), method=3),
    "resample_gray_smooth": settings("j", 50, gray=True, smooth=2, resample=(9, 0), method=3),
    "sized": settings(size=77),
    "jpeg_alpha": settings("j", 70),
}
folder = os.path.join(corpus, "image_settings")
os.makedirs(folder, exist_ok=True)
for picture, data in sorted(pictures.items()):
    for case, head in cases.items():
        # Every picture with every setting would be some 250 seeds: the
        # larger pictures take them all, the small ones a few.
        if not picture.startswith("gradient") and case not in ("plain", "key_half", "resample_box", "jpeg_alpha"):
            continue
        with open(os.path.join(folder, picture.replace(".", "_") + "-" + case), "wb") as f:
            f.write(head + data)
