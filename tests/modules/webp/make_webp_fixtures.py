#!/usr/bin/python3
"""WebP fixtures for the WebP loader tests, made at test time.

make_webp_fixtures.py OUT writes, into OUT, WebP files made by cwebp from
pictures PIL writes as PNG, and beside each file that must decode NAME.expect:
a line "FORMAT WIDTH HEIGHT" (the engine's Image format number: RGB without
alpha, RGBA with) and the pixels dwebp decodes from the same file (its PAM
output, alpha dropped for a file without alpha). bad_* files must be refused.

make_webp_fixtures.py --corpus OUT writes a few small seeds for the fuzz targets
(files, and lossy blobs: the "WEBP" tag and one file).
"""
import io
import os
import struct
import subprocess
import sys

from PIL import Image

RGB, RGBA = 3, 4
CWEBP = "/usr/bin/cwebp"
DWEBP = "/usr/bin/dwebp"


def picture(mode, width, height):
    img = Image.new("RGBA", (width, height))
    px = img.load()
    for y in range(height):
        for x in range(width):
            a = 255 if mode == "RGB" else (0 if x < width // 4 else (x * 255) // max(1, width - 1))
            px[x, y] = ((x * 255) // max(1, width - 1), (y * 255) // max(1, height - 1), ((x ^ y) * 29) & 255, a)
    return img.convert(mode)


def cwebp(out, img, *options):
    source = os.path.join(out, "source.png")
    target = os.path.join(out, "source.webp")
    img.save(source)
    subprocess.run([CWEBP, "-quiet", *options, source, "-o", target], check=True)
    with open(target, "rb") as f:
        data = f.read()
    os.remove(source)
    os.remove(target)
    return data


def dwebp_pam(out, data):
    """(width, height, RGBA bytes) as dwebp decodes the file."""
    source = os.path.join(out, "decode.webp")
    with open(source, "wb") as f:
        f.write(data)
    pam = subprocess.run([DWEBP, "-quiet", source, "-pam", "-o", "-"], check=True, stdout=subprocess.PIPE).stdout
    os.remove(source)
    header, _, pixels = pam.partition(b"ENDHDR\n")
    fields = dict(line.split(b" ", 1) for line in header.split(b"\n")[1:] if b" " in line)
    return int(fields[b"WIDTH"]), int(fields[b"HEIGHT"]), pixels


def with_lossless_size(data, width, height):
    """A lossless file with another size in its header. A flat picture's
    codes each have one symbol and spend no bits, so its few bytes describe
    a picture of any size."""
    assert data[12:16] == b"VP8L" and data[20] == 0x2F
    bits = struct.unpack("<I", data[21:25])[0] & ~0x0FFFFFFF
    bits |= (width - 1) | ((height - 1) << 14)
    return data[:21] + struct.pack("<I", bits) + data[25:]


def files(out):
    rgb = picture("RGB", 41, 23)
    rgba = picture("RGBA", 41, 23)
    flat = cwebp(out, Image.new("RGBA", (1, 1), (10, 20, 30, 255)), "-lossless")
    return {
        "flat_64": with_lossless_size(flat, 64, 64),
        "lossy": cwebp(out, rgb, "-q", "80"),
        "lossless": cwebp(out, rgb, "-lossless"),
        "lossy_alpha": cwebp(out, rgba, "-q", "75"),
        "lossless_alpha": cwebp(out, rgba, "-lossless"),
        "one_pixel": cwebp(out, picture("RGB", 1, 1), "-q", "50"),
    }


def main():
    if sys.argv[1] == "--corpus":
        out = sys.argv[2]
        blobs = sys.argv[3]
        os.makedirs(out, exist_ok=True)
        os.makedirs(blobs, exist_ok=True)
        seeds = {
            "lossy": cwebp(out, picture("RGB", 12, 9), "-q", "40"),
            "lossless_alpha": cwebp(out, picture("RGBA", 12, 9), "-lossless"),
            "lossy_alpha": cwebp(out, picture("RGBA", 8, 8), "-q", "40"),
            "flat_16383": with_lossless_size(cwebp(out, Image.new("RGBA", (1, 1), (10, 20, 30, 255)), "-lossless"),
                                             16383, 16383),
        }
        for name, data in seeds.items():
            with open(os.path.join(out, name + ".webp"), "wb") as f:
                f.write(data)
            with open(os.path.join(blobs, name + ".blob"), "wb") as f:
                f.write(b"WEBP" + data)
        return
    out = sys.argv[1]
    good = files(out)
    for name, data in good.items():
        with open(os.path.join(out, name + ".webp"), "wb") as f:
            f.write(data)
        width, height, pixels = dwebp_pam(out, data)
        alpha = name.endswith("_alpha")
        if not alpha:
            pixels = b"".join(pixels[i:i + 3] for i in range(0, len(pixels), 4))
        with open(os.path.join(out, name + ".expect"), "wb") as f:
            f.write(b"%d %d %d\n" % (RGBA if alpha else RGB, width, height) + pixels)
    png = io.BytesIO()
    picture("RGB", 8, 8).save(png, "PNG")
    bad = {
        "bad_truncated_lossy": good["lossy"][:len(good["lossy"]) // 2],
        "bad_truncated_lossless": good["lossless_alpha"][:len(good["lossless_alpha"]) // 2],
        "bad_truncated_header": good["lossy"][:16],
        "bad_png": png.getvalue(),
        "bad_empty": b"",
    }
    for name, data in bad.items():
        with open(os.path.join(out, name + ".webp"), "wb") as f:
            f.write(data)
    # A legal picture of 16383 x 16383 (1 GB decoded) in a few dozen bytes,
    # without its pixels: the tests only load it from outside the project.
    with open(os.path.join(out, "flat_16383.webp"), "wb") as f:
        f.write(with_lossless_size(good["flat_64"], 16383, 16383))


main()
