#!/usr/bin/python3
"""ETC1 fixtures for the PKM loader and ETC1 hook tests, made at test time.

make_etc1_fixtures.py OUT writes, into OUT, for each test picture NAME: NAME.png
(made by PIL), NAME.rgb (its RGB pixels), NAME.pkm (etc1tool --encode) and
NAME.decoded.rgb (the RGB pixels of etc1tool --decode of that file).

make_etc1_fixtures.py --corpus OUT writes small PKM seeds for the fuzz targets.
"""
import os
import subprocess
import sys

from PIL import Image

ETC1TOOL = "/usr/bin/etc1tool"


def picture(kind, width, height):
    img = Image.new("RGB", (width, height))
    px = img.load()
    for y in range(height):
        for x in range(width):
            if kind == "gradient":
                px[x, y] = ((x * 255) // (width - 1), (y * 255) // (height - 1), 128)
            else:  # photo-like: soft shapes, edges and some grain
                disc = (x - width * 0.6) ** 2 + (y - height * 0.4) ** 2 < (width * 0.22) ** 2
                grain = ((x * 37 + y * 91) % 17) * 2
                if disc:
                    px[x, y] = (230, 180 - x // 2 % 60, 50 + grain)
                else:
                    px[x, y] = (50 + grain, 100 + (y * 120) // height, 200 - (y * 80) // height)
    return img


PICTURES = (("gradient", 64, 64), ("photo", 128, 64), ("odd", 20, 12))


def make_fixtures(out):
    for name, width, height in PICTURES:
        png = os.path.join(out, name + ".png")
        img = picture("gradient" if name == "gradient" else "photo", width, height)
        img.save(png)
        with open(os.path.join(out, name + ".rgb"), "wb") as f:
            f.write(img.tobytes())
        pkm = os.path.join(out, name + ".pkm")
        subprocess.run([ETC1TOOL, png, "--encode", "-o", pkm], check=True, stdout=subprocess.DEVNULL)
        decoded = os.path.join(out, name + ".decoded.png")
        subprocess.run([ETC1TOOL, pkm, "--decode", "-o", decoded], check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(out, name + ".decoded.rgb"), "wb") as f:
            f.write(Image.open(decoded).convert("RGB").tobytes())


def make_corpus(out):
    os.makedirs(out, exist_ok=True)
    make_fixtures(out)
    for name in os.listdir(out):
        if not name.endswith(".pkm"):
            os.remove(os.path.join(out, name))


if __name__ == "__main__":
    if sys.argv[1] == "--corpus":
        make_corpus(sys.argv[2])
    else:
        make_fixtures(sys.argv[1])
