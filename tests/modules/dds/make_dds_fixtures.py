#!/usr/bin/python3
"""DDS fixtures for the DDS loader tests, made at test time.

make_dds_fixtures.py OUT writes, into OUT, DDS files made by ImageMagick
(convert, DXT1 and DXT5 with and without mipmaps, and uncompressed) and by
nvcompress (BC4/ATI1 and BC5/ATI2 with mipmaps) from pictures PIL writes as
PNG; beside each DXT file NAME.rgba holds PIL's decoding of its first level.

make_dds_fixtures.py --corpus OUT writes small seeds for the fuzz target.
"""
import os
import struct
import subprocess
import sys

from PIL import Image

CONVERT = "convert"
NVCOMPRESS = "/usr/bin/nvcompress"


def picture(width, height, alpha):
    img = Image.new("RGBA", (width, height))
    px = img.load()
    for y in range(height):
        for x in range(width):
            a = (x * 255) // max(1, width - 1) if alpha else 255
            px[x, y] = ((x * 7 + y * 3) & 255, (y * 255) // max(1, height - 1), ((x ^ y) * 16) & 255, a)
    return img


def run(args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def header(flags, width, height, pitch, mipmaps, pf_flags, fourcc=0, bits=0, masks=(0, 0, 0, 0)):
    h = struct.pack("<4sIIIIIII", b"DDS ", 124, flags, height, width, pitch, 0, mipmaps)
    h += b"\0" * 44
    h += struct.pack("<IIII", 32, pf_flags, fourcc, bits) + struct.pack("<IIII", *masks)
    h += b"\0" * 20
    return h


def make_fixtures(out):
    for name, width, height, alpha in (("rgb64", 64, 64, False), ("rgba_wide", 256, 64, True)):
        picture(width, height, alpha).save(os.path.join(out, name + ".png"))
    cases = [
        ("dxt1_mips", "rgb64", "dxt1", 7),
        ("dxt1_one", "rgba_wide", "dxt1", 0),
        ("dxt5_mips", "rgba_wide", "dxt5", 9),
        ("none_mips", "rgba_wide", "none", 3),
    ]
    for name, source, compression, mipmaps in cases:
        run([CONVERT, os.path.join(out, source + ".png"), "-define", "dds:compression=" + compression,
             "-define", "dds:mipmaps=%d" % mipmaps, os.path.join(out, name + ".dds")])
        if compression != "none":
            decoded = Image.open(os.path.join(out, name + ".dds")).convert("RGBA")
            with open(os.path.join(out, name + ".rgba"), "wb") as f:
                f.write(decoded.tobytes())
    for name, option in (("bc4_mips", "-bc4"), ("bc5_mips", "-bc5")):
        run([NVCOMPRESS, option, os.path.join(out, "rgb64.png"), os.path.join(out, name + ".dds")])


def make_corpus(out):
    os.makedirs(out, exist_ok=True)
    make_fixtures(out)
    for name in os.listdir(out):
        if not name.endswith(".dds"):
            os.remove(os.path.join(out, name))
    # Hand-made layouts: 16-bit, palette and grey.
    with open(os.path.join(out, "bgr565.dds"), "wb") as f:
        f.write(header(0x1007, 4, 4, 8, 0, 0x40, 0, 16, (0xF800, 0x7E0, 0x1F, 0)) + bytes(range(32)))
    with open(os.path.join(out, "palette.dds"), "wb") as f:
        f.write(header(0x100F, 4, 4, 4, 0, 0x20, 0, 8) + bytes([1, 2, 3, 255]) * 256 + bytes(16))
    with open(os.path.join(out, "grey.dds"), "wb") as f:
        f.write(header(0x1007, 4, 2, 4, 0, 0, 0, 8, (0xFF, 0xFF, 0xFF, 0)) + bytes(8))


if __name__ == "__main__":
    if sys.argv[1] == "--corpus":
        make_corpus(sys.argv[2])
    else:
        make_fixtures(sys.argv[1])
