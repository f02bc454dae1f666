#!/usr/bin/python3
"""JPEG fixtures for the JPEG loader tests, made at test time.

make_jpeg_fixtures.py OUT writes, into OUT, JPEG files written by PIL (and
jpegtran for restart markers, ImageMagick for one 4:2:0 file) and, beside
each file that must decode, NAME.expect: a line "FORMAT WIDTH HEIGHT" (the
engine's Image format number) and then the pixels PIL decodes from the same
file through the same libjpeg-turbo, as the loader gives them (grey one byte
a pixel, colour as RGBA with alpha 255). Files that must be refused (bad_*)
have no .expect; the tests name the error each one gets.

make_jpeg_fixtures.py --corpus OUT writes a few small seeds for the fuzz target.
"""
import io
import os
import struct
import subprocess
import sys

from PIL import Image

GRAYSCALE, RGBA = 0, 4
CONVERT = "/usr/bin/convert"  # Debian's ImageMagick
JPEGTRAN = "/usr/bin/jpegtran"  # libjpeg-turbo-progs


def picture(mode, width, height):
    """A smooth picture with some edges, so every block has AC terms."""
    img = Image.new("RGB", (width, height))
    px = img.load()
    for y in range(height):
        for x in range(width):
            px[x, y] = ((x * 255) // max(1, width - 1), (y * 255) // max(1, height - 1), ((x ^ y) * 37) & 255)
    return img.convert(mode)


def jpeg(img, **options):
    out = io.BytesIO()
    img.save(out, "JPEG", **options)
    return out.getvalue()


def expect(data):
    img = Image.open(io.BytesIO(data))
    img.load()
    if img.mode == "L":
        return GRAYSCALE, img.size, img.tobytes()
    return RGBA, img.size, img.convert("RGBA").tobytes()


def set_frame_size(data, width, height):
    """The same file with another size in its frame header (SOF0 or SOF2, or
    SOF9 or SOF10 for arithmetic coding)."""
    i = 2
    while i + 4 <= len(data):
        marker, length = data[i + 1], struct.unpack(">H", data[i + 2:i + 4])[0]
        if marker in (0xC0, 0xC2, 0xC9, 0xCA):
            return data[:i + 5] + struct.pack(">HH", height, width) + data[i + 9:]
        i += 2 + length
    raise ValueError("no frame header")


def good_files(out):
    rgb = picture("RGB", 45, 29)
    files = {
        "baseline_420": jpeg(rgb, quality=90, subsampling=2),
        "baseline_444": jpeg(rgb, quality=90, subsampling=0),
        "baseline_422": jpeg(rgb, quality=75, subsampling=1),
        "progressive_420": jpeg(rgb, quality=90, subsampling=2, progressive=True),
        "progressive_444": jpeg(rgb, quality=85, subsampling=0, progressive=True),
        "grey": jpeg(picture("L", 33, 17), quality=90),
        "grey_progressive": jpeg(picture("L", 33, 17), quality=90, progressive=True),
        "one_pixel": jpeg(picture("RGB", 1, 1)),
        "optimized": jpeg(rgb, quality=50, optimize=True),
    }
    source = os.path.join(out, "source.png")
    rgb.save(source)
    files["magick_420"] = subprocess.run([CONVERT, source, "-quality", "80", "-sampling-factor", "2x2", "jpg:-"],
                                         check=True, stdout=subprocess.PIPE).stdout
    os.remove(source)
    files["restart"] = subprocess.run([JPEGTRAN, "-restart", "1"], input=files["baseline_420"], check=True,
                                      stdout=subprocess.PIPE).stdout
    files["restart_progressive"] = subprocess.run([JPEGTRAN, "-restart", "2", "-progressive"],
                                                  input=files["baseline_444"], check=True,
                                                  stdout=subprocess.PIPE).stdout
    files["bytes_between_segments"] = with_bytes_between_segments(files["baseline_444"])
    files["arithmetic_progressive"] = subprocess.run([JPEGTRAN, "-arithmetic", "-progressive"],
                                                     input=files["baseline_420"], check=True,
                                                     stdout=subprocess.PIPE).stdout
    return files


def noise(width, height):
    """Pixels no coder can squeeze: a file of a few kilobytes."""
    img = Image.new("L", (width, height))
    img.putdata([(x * 7919 + y * 104729 + (x * y) % 251) & 255 for y in range(height) for x in range(width)])
    return img


def arithmetic_claiming_16384_cut_before_its_last_scan():
    """An arithmetic-coded progressive file of 16384 x 16384 in a few
    kilobytes: a small picture's scans under a patched frame header, the data
    cut where its last scan would begin (no end-of-image marker)."""
    small = jpeg(noise(128, 128), quality=95)
    data = subprocess.run([JPEGTRAN, "-arithmetic", "-progressive"], input=small, check=True,
                          stdout=subprocess.PIPE).stdout
    data = set_frame_size(data, 16384, 16384)
    data = data[:data.rindex(b"\xff\xda")]
    assert len(data) * 65536 >= 16384 * 16384, "the file must pass the per-byte bound"
    return data


def with_bytes_between_segments(data):
    """Extraneous bytes before the first frame header, which libjpeg skips with
    a warning."""
    i = data.index(b"\xff\xc0")
    return data[:i] + b"\x00\x11\x22" + data[i:]


def bad_files(good):
    png = io.BytesIO()
    picture("RGB", 8, 8).save(png, "PNG")
    base = good["baseline_420"]
    return {
        "bad_arithmetic_huge_cut": arithmetic_claiming_16384_cut_before_its_last_scan(),
        "bad_no_end_marker": base[:-2],
        "bad_cmyk": jpeg(picture("CMYK", 16, 16)),
        "bad_wide": jpeg(picture("L", 20000, 8)),
        "bad_huge_claim": set_frame_size(good["grey"], 16384, 16384),
        "bad_truncated_data": base[:len(base) // 2],
        "bad_truncated_progressive": good["progressive_420"][:len(good["progressive_420"]) * 2 // 3],
        "bad_truncated_header": base[:60],
        "bad_png": png.getvalue(),
        "bad_not_an_image": b"Hello, this is plain text and no picture at all.\n",
        "bad_soi_only": b"\xff\xd8",
    }


def write(out, name, data):
    with open(os.path.join(out, name + ".jpg"), "wb") as f:
        f.write(data)


def main():
    if sys.argv[1] == "--corpus":
        out = sys.argv[2]
        os.makedirs(out, exist_ok=True)
        rgb = picture("RGB", 16, 16)
        seeds = {
            "baseline": jpeg(rgb, quality=60),
            "progressive": jpeg(rgb, quality=60, progressive=True),
            "grey": jpeg(picture("L", 9, 7), quality=60),
            "cmyk": jpeg(picture("CMYK", 8, 8)),
            "arithmetic_huge_cut": arithmetic_claiming_16384_cut_before_its_last_scan(),
        }
        seeds["restart"] = subprocess.run([JPEGTRAN, "-restart", "1"], input=seeds["baseline"], check=True,
                                          stdout=subprocess.PIPE).stdout
        for name, data in seeds.items():
            write(out, name, data)
        return
    out = sys.argv[1]
    good = good_files(out)
    for name, data in good.items():
        write(out, name, data)
        fmt, (width, height), pixels = expect(data)
        with open(os.path.join(out, name + ".expect"), "wb") as f:
            f.write(b"%d %d %d\n" % (fmt, width, height) + pixels)
    for name, data in bad_files(good).items():
        write(out, name, data)


main()
