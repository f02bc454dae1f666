#!/usr/bin/python3
"""PNG fixtures for the decoder tests, made at test time.

make_png_fixtures.py OUT writes OUT/NAME.png for every row of FIXTURES and
OUT/NAME.expect beside it: a line "FORMAT WIDTH HEIGHT" (the engine's Image
format number) and then the pixels we must decode, worked out from PIL's own
decode of the file by the decoder's rules (low-bit grey keeps its raw
samples, 16 bits keep the high byte, a transparency chunk becomes alpha, a
palette stays indexes followed by a 768-byte palette block). Hostile files
(bad_*.png) have no .expect. Files PIL cannot write (low and high bit depths
with their transparency chunks) are written chunk by chunk here; the Adam7
file is ImageMagick's interlaced copy of a PIL file.

make_png_fixtures.py --corpus OUT writes a few small seeds for the fuzz targets.
"""
import io
import os
import struct
import subprocess
import sys
import zlib

from PIL import Image

GRAYSCALE, GRAYSCALE_ALPHA, RGB, RGBA, INDEXED = 0, 2, 3, 4, 5
CONVERT = "/usr/bin/convert"  # Debian's ImageMagick


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def raw_png(width, height, depth, color, rows, extra=b""):
    """A PNG from packed rows (bytes each, without filter bytes)."""
    ihdr = struct.pack(">IIBBBBB", width, height, depth, color, 0, 0, 0)
    data = b"".join(b"\0" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra + chunk(b"IDAT", zlib.compress(data)) + chunk(b"IEND", b""))


def pack_bits(samples, depth):
    out, acc, n = bytearray(), 0, 0
    for s in samples:
        acc = (acc << depth) | s
        n += depth
        if n == 8:
            out.append(acc)
            acc, n = 0, 0
    if n:
        out.append(acc << (8 - n))
    return bytes(out)


def grey_low(depth, width=13, height=5, trns=None):
    top = (1 << depth) - 1
    grid = [[(x * 3 + y * 5) % (top + 1) for x in range(width)] for y in range(height)]
    extra = chunk(b"tRNS", struct.pack(">H", trns)) if trns is not None else b""
    return raw_png(width, height, depth, 0, [pack_bits(r, depth) for r in grid], extra)


def grey16(width=7, height=3):
    rows = [b"".join(struct.pack(">H", (x * 9001 + y * 4099) & 0xFFFF) for x in range(width)) for y in range(height)]
    return raw_png(width, height, 16, 0, rows)


def rgb16_trns(width=6, height=4):
    key = (0x1234, 0xABCD, 0x0F0F)
    pixels = []
    for y in range(height):
        for x in range(width):
            pixels.append(key if (x + y) % 3 == 0 else ((x * 7919) & 0xFFFF, (y * 104729) & 0xFFFF, (x * y * 31337) & 0xFFFF))
    # The same high bytes without the key: must stay opaque.
    pixels[1] = (0x1299, 0xAB00, 0x0F00)
    rows = [b"".join(struct.pack(">HHH", *pixels[y * width + x]) for x in range(width)) for y in range(height)]
    png = raw_png(width, height, 16, 2, rows, chunk(b"tRNS", struct.pack(">HHH", *key)))
    expect = bytearray()
    for p in pixels:
        expect += bytes([p[0] >> 8, p[1] >> 8, p[2] >> 8, 0 if p == key else 255])
    return png, expect


def photo(width, height, mode):
    im = Image.new("RGBA", (width, height))
    im.putdata([((x * 255) // max(1, width - 1), (y * 255) // max(1, height - 1), (x * y) & 255, (x + 3 * y) & 255) for y in range(height) for x in range(width)])
    return im.convert(mode) if mode != "RGBA" else im


def saved(im, **options):
    out = io.BytesIO()
    im.save(out, "PNG", **options)
    return out.getvalue()


def palette_image(width=11, height=7, colours=20):
    im = Image.new("P", (width, height))
    im.putpalette([(i * 37 + k * 91) & 255 for i in range(colours) for k in range(3)])
    im.putdata([(x + y * 3) % colours for y in range(height) for x in range(width)])
    return im


def plte_of(png):
    pos = 8
    while pos < len(png):
        length, kind = struct.unpack(">I4s", png[pos:pos + 8])
        if kind == b"PLTE":
            return png[pos + 8:pos + 8 + length]
        pos += 12 + length
    return b""


def expected(png, raw_depth=8, forced=None):
    """What the decoder must give, from PIL's decode of the bytes."""
    im = Image.open(io.BytesIO(png))
    im.load()
    w, h = im.size
    has_trns = "transparency" in im.info
    if forced is not None:
        return forced
    if im.mode == "P" and not has_trns:
        block = bytearray(768)
        plte = plte_of(png)
        block[:len(plte)] = plte
        return INDEXED, w, h, bytes(im.getdata()) + bytes(block)
    if im.mode == "P":
        return RGBA, w, h, im.convert("RGBA").tobytes()
    if im.mode in ("1", "L", "I", "I;16", "I;16B"):
        if im.mode == "1":
            values = [1 if v else 0 for v in im.getdata()]
        elif im.mode.startswith("I"):
            values = [v >> 8 for v in im.getdata()]
        elif raw_depth < 8:
            top = (1 << raw_depth) - 1
            values = [v * top // 255 for v in im.getdata()]
        else:
            values = list(im.getdata())
        if has_trns:
            # Expanded to eight bits, alpha 0 where the sample is the key.
            im8 = im.convert("L") if im.mode != "L" else im
            key = im.info["transparency"]
            top = (1 << raw_depth) - 1
            scaled_key = key * 255 // top if raw_depth < 8 else key
            return GRAYSCALE_ALPHA, w, h, bytes(b for v in im8.getdata() for b in (v, 0 if v == scaled_key else 255))
        return GRAYSCALE, w, h, bytes(values)
    if im.mode == "LA":
        return GRAYSCALE_ALPHA, w, h, im.tobytes()
    if im.mode == "RGB":
        if has_trns:
            return RGBA, w, h, im.convert("RGBA").tobytes()
        return RGB, w, h, im.tobytes()
    if im.mode == "RGBA":
        return RGBA, w, h, im.tobytes()
    raise SystemExit("no rule for PIL mode " + im.mode)


def interlaced(png):
    return subprocess.run([CONVERT, "png:-", "-interlace", "PNG", "png:-"], input=png, stdout=subprocess.PIPE, check=True).stdout


def fixtures():
    rows = []
    for depth in (1, 2, 4):
        rows.append(("grey%d" % depth, grey_low(depth), depth))
        rows.append(("grey%d_trns" % depth, grey_low(depth, trns=1), depth))
    rows.append(("grey8", saved(photo(17, 9, "L")), 8))
    rows.append(("grey8_trns", saved(photo(17, 9, "L"), transparency=40), 8))
    rows.append(("grey16", grey16(), 16))
    rows.append(("grey_alpha", saved(photo(10, 6, "LA")), 8))
    rows.append(("rgb", saved(photo(19, 8, "RGB")), 8))
    rows.append(("rgb_trns", saved(photo(19, 8, "RGB"), transparency=(0, 0, 0)), 8))
    rows.append(("rgba", saved(photo(23, 11, "RGBA")), 8))
    rows.append(("palette", saved(palette_image()), 8))
    rows.append(("palette_trns", saved(palette_image(), transparency=bytes([0, 128, 255, 7])), 8))
    rows.append(("palette4", saved(palette_image(colours=9), bits=4), 4))
    rows.append(("rgba_adam7", interlaced(saved(photo(33, 21, "RGBA"))), 8))
    rows.append(("grey_adam7", interlaced(saved(photo(9, 13, "L"))), 8))
    return rows


def hostile():
    good = saved(photo(16, 16, "RGB"))
    ihdr_at = 8
    idat_at = good.index(b"IDAT") - 4
    idat_len = struct.unpack(">I", good[idat_at:idat_at + 4])[0]

    def header(width, height):
        ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
        return good[:ihdr_at] + chunk(b"IHDR", ihdr) + good[ihdr_at + 25:]

    bad_crc = bytearray(good)
    bad_crc[idat_at + 8 + idat_len // 2] ^= 0x55
    return [
        ("bad_signature", b"\x89PNH" + good[4:]),
        ("bad_crc", bytes(bad_crc)),
        ("bad_truncated_idat", good[:idat_at + 8 + idat_len // 2]),
        ("bad_wide_20000", header(20000, 1)),
        ("bad_wide_2e31", header(1 << 31, 1)),
        ("bad_huge_header", header(16384, 16384)),  # within the size limit, far beyond its data
        ("bad_empty", b""),
    ]


def claiming(length):
    """A 1 x 1 grey picture in 60 bytes whose data chunk claims `length`
    bytes: the picture's data are there, the rest of the chunk is not."""
    head = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 0, 0, 0, 0))
    data = head + struct.pack(">I", length) + b"IDAT" + zlib.compress(b"\x00\x00")
    return data + b"\x00" * (60 - len(data))


def huge_chunk(kind=b"tEXt"):
    """57 bytes: a 1 x 1 grey header, then a chunk whose length says
    0x3fffffff bytes, cut short; also checked in for the decoder tests as
    tests/drivers/png/huge_text_chunk.png."""
    head = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 0, 0, 0, 0))
    data = head + struct.pack(">I", 0x3FFFFFFF) + kind + b"Comment\x00"
    return data + b"x" * (57 - len(data))


def write(out, name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


def main():
    if sys.argv[1] == "--corpus":
        out = sys.argv[2]
        os.makedirs(out, exist_ok=True)
        write(out, "grey2.png", grey_low(2, 5, 3))
        write(out, "palette_trns.png", saved(palette_image(4, 3, 5), transparency=bytes([0, 9])))
        write(out, "rgb16_trns.png", rgb16_trns(3, 2)[0])
        write(out, "rgba_adam7.png", interlaced(saved(photo(9, 9, "RGBA"))))
        write(out, "packed_la.bin", b"PNG " + saved(photo(4, 4, "LA")))
        write(out, "idat_claims_1350mb.png", claiming(0x50000000))
        write(out, "idat_claims_1350mb.bin", b"PNG " + claiming(0x50000000))
        write(out, "huge_text_chunk.png", huge_chunk())
        write(out, "huge_text_chunk.bin", b"PNG " + huge_chunk())
        return
    out = sys.argv[1]
    for name, png, depth in fixtures():
        fmt, w, h, pixels = expected(png, depth)
        write(out, name + ".png", png)
        write(out, name + ".expect", b"%d %d %d\n" % (fmt, w, h) + pixels)
    png, pixels = rgb16_trns()
    # PIL keeps the high bytes of each sample; the alpha follows the 16-bit key.
    im = Image.open(io.BytesIO(png)).convert("RGB").tobytes()
    if im != bytes(b for i, b in enumerate(pixels) if i % 4 != 3):
        raise SystemExit("PIL disagrees on the 16-bit samples")
    write(out, "rgb16_trns.png", png)
    write(out, "rgb16_trns.expect", b"%d 6 4\n" % RGBA + bytes(pixels))
    for name, data in hostile():
        write(out, name + ".png", data)


if __name__ == "__main__":
    main()
