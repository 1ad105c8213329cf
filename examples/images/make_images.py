#!/usr/bin/python3
# Writes the pictures of examples/gallery.mml into this folder (Debian's
# python3-pil): run again to make them anew.
#   /usr/bin/python3 examples/images/make_images.py
import math
import os
from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))

# A photo-like picture: a sky with a soft sun over a green hill.
photo = Image.new("RGB", (80, 60))
for y in range(60):
    for x in range(80):
        if y < 30:
            glow = max(0, 40 - int(math.hypot(x - 60, y - 8) * 4))
            photo.putpixel((x, y), (min(255, 135 + glow), min(255, 206 + glow // 2), 235))
        else:
            photo.putpixel((x, y), (46, 125 + (x * 3 + y) % 20, 50))
photo.save(os.path.join(here, "photo.jpg"), quality=85)

# An orange disc on a transparent ground, with a soft edge.
logo = Image.new("RGBA", (48, 48))
for y in range(48):
    for x in range(48):
        d = math.hypot(x - 23.5, y - 23.5)
        alpha = 255 if d < 20 else 0 if d > 23 else int(255 * (23 - d) / 3)
        logo.putpixel((x, y), (255, 152, 0, alpha))
logo.save(os.path.join(here, "logo.png"))

# A red diamond on a transparent colour (palette entry 0).
badge = Image.new("P", (32, 32), 0)
badge.putpalette([0, 0, 0, 229, 57, 53])
for y in range(32):
    for x in range(32):
        if abs(x - 15.5) + abs(y - 15.5) < 15:
            badge.putpixel((x, y), 1)
badge.save(os.path.join(here, "badge.gif"), transparency=0)

# An 8 x 8 tile of four 4 x 4 cells: teal and amber crossed.
tile = Image.new("RGB", (8, 8))
for y in range(8):
    for x in range(8):
        tile.putpixel((x, y), (0, 150, 136) if (x < 4) == (y < 4) else (255, 193, 7))
tile.save(os.path.join(here, "tile.png"))
