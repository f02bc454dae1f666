#!/usr/bin/env python3
"""Fixtures of the dynamic font tests, written into the folder given.

tiny.ttf: a TrueType font made here with fontTools: a space and the letters
A, B and V (C is missing, and so is U+FFFD), one legacy kerning pair (A, V).
mono.ttf: the same outlines with an embedded 1-bit bitmap strike at 16 pixels
(EBLC/EBDT, bit-aligned), so FreeType hands over mono bitmaps at that size.
huge.ttf: 16 units to the em and an X whose outline is 20000 units square, so
that at 31 pixels it would render 38750 pixels wide, past what FreeType
renders at all.
expected.txt: what FreeType (through python3-freetype, the same library the
engine links) answers for tiny.ttf and DejaVu Sans at 14, 16 and 64 pixels:
  font <name> <size> <ascent> <descent>
  char <name> <size> <code> <advance> <width> <rows> <left> <top>
  kern <name> <size> <first> <second> <kerning>
and the strike of mono.ttf as FreeType renders it at 16 pixels:
  strike <code> <pixel mode> <width> <rows> <row>,<row>,... (rows of 0 and 1)
"""
import os
import sys

import freetype
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables._k_e_r_n import KernTable_format_0

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def box(pen, x0, y0, x1, y1):
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()


def outline(shape):
    pen = TTGlyphPen(None)
    shape(pen)
    return pen.glyph()


def make_tiny(path, with_strike):
    order = [".notdef", "space", "A", "B", "V"]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({32: "space", ord("A"): "A", ord("B"): "B", ord("V"): "V"})
    glyphs = {
        ".notdef": outline(lambda p: box(p, 50, 0, 450, 700)),
        "space": outline(lambda p: None),
        "A": outline(lambda p: (box(p, 40, 0, 200, 700), box(p, 400, 0, 560, 700), box(p, 200, 300, 400, 420))),
        "B": outline(lambda p: box(p, 80, 0, 520, 700)),
        "V": outline(lambda p: (box(p, 20, 100, 180, 700), box(p, 420, 100, 580, 700), box(p, 180, -120, 420, 100))),
    }
    fb.setupGlyf(glyphs)
    metrics = {".notdef": (500, 50), "space": (300, 0), "A": (600, 40), "B": (575, 80), "V": (600, 20)}
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=900, descent=-250)
    fb.setupNameTable({"familyName": "Tarvo Tiny", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=900, sTypoDescender=-250, usWinAscent=900, usWinDescent=250)
    fb.setupPost()
    kern = newTable("kern")
    kern.version = 0
    sub = KernTable_format_0()
    sub.version = 0
    sub.length = None
    sub.coverage = 1
    sub.format = 0
    sub.kernTable = {("A", "V"): -150}
    kern.kernTables = [sub]
    fb.font["kern"] = kern
    if with_strike:
        add_mono_strike(fb.font, order)
    fb.save(path)


def make_huge(path):
    order = [".notdef", "X"]
    fb = FontBuilder(16, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({ord("X"): "X"})
    fb.setupGlyf({".notdef": outline(lambda p: box(p, 1, 0, 8, 12)), "X": outline(lambda p: box(p, 0, 0, 20000, 20000))})
    fb.setupHorizontalMetrics({".notdef": (10, 1), "X": (20000, 0)})
    fb.setupHorizontalHeader(ascent=14, descent=-4)
    fb.setupNameTable({"familyName": "Tarvo Huge", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=14, sTypoDescender=-4, usWinAscent=14, usWinDescent=4)
    fb.setupPost()
    fb.save(path)


# The 1-bit strike: per glyph (width, height, bearing x, bearing y, advance);
# each glyph's rows are bit-aligned (EBDT image format 2), so they cross byte
# borders, and FreeType hands them over as FT_PIXEL_MODE_MONO bitmaps.
STRIKE_PPEM = 16
STRIKE = {"A": (9, 11, 1, 11, 10), "B": (7, 11, 1, 11, 9), "V": (13, 5, 0, 11, 14)}


def strike_bit(x, y):
    return (x + y) % 3 != 0


def add_mono_strike(font, order):
    import io
    lines = ["<ttFont>", '<EBDT><header version="2.0"/><strikedata index="0">']
    for name, (w, h, bx, by, adv) in STRIKE.items():
        bits = "".join("1" if strike_bit(x, y) else "0" for y in range(h) for x in range(w))
        bits += "0" * (-len(bits) % 8)
        data = "".join("%02x" % int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
        lines.append('<ebdt_bitmap_format_2 name="%s"><SmallGlyphMetrics>'
                     '<height value="%d"/><width value="%d"/><BearingX value="%d"/>'
                     '<BearingY value="%d"/><Advance value="%d"/></SmallGlyphMetrics>'
                     "<rawimagedata>%s</rawimagedata></ebdt_bitmap_format_2>" % (name, h, w, bx, by, adv, data))
    lines.append("</strikedata></EBDT>")
    first, last = order.index("A"), order.index("V")
    line_metrics = "".join('<%s value="%d"/>' % (k, v) for k, v in (
        ("ascender", 13), ("descender", -3), ("widthMax", 14), ("caretSlopeNumerator", 0),
        ("caretSlopeDenominator", 0), ("caretOffset", 0), ("minOriginSB", 0), ("minAdvanceSB", 0),
        ("maxBeforeBL", 0), ("minAfterBL", 0), ("pad1", 0), ("pad2", 0)))
    lines.append('<EBLC><header version="2.0"/><strike index="0"><bitmapSizeTable>'
                 '<sbitLineMetrics direction="hori">%s</sbitLineMetrics>'
                 '<sbitLineMetrics direction="vert">%s</sbitLineMetrics>'
                 '<colorRef value="0"/><startGlyphIndex value="%d"/><endGlyphIndex value="%d"/>'
                 '<ppemX value="%d"/><ppemY value="%d"/><bitDepth value="1"/><flags value="1"/>'
                 "</bitmapSizeTable>" % (line_metrics, line_metrics, first, last, STRIKE_PPEM, STRIKE_PPEM))
    lines.append('<eblc_index_sub_table_1 imageFormat="2" firstGlyphIndex="%d" lastGlyphIndex="%d">' % (first, last))
    for name in ("A", "B", "V"):
        lines.append('<glyphLoc name="%s"/>' % name)
    lines.append("</eblc_index_sub_table_1></strike></EBLC></ttFont>")
    font.importXML(io.StringIO("".join(lines)))


def describe_strike(out, path):
    """The strike's coverage as FreeType renders it, one row of 0/1 per line."""
    face = freetype.Face(path)
    face.set_pixel_sizes(0, STRIKE_PPEM)
    for code in (65, 66, 86):
        face.load_char(code, freetype.FT_LOAD_RENDER)
        b = face.glyph.bitmap
        rows = []
        for y in range(b.rows):
            row = b.buffer[y * b.pitch:(y + 1) * b.pitch] if b.pitch > 0 else None
            bits = "".join("1" if (row[x >> 3] >> (7 - (x & 7))) & 1 else "0" for x in range(b.width))
            rows.append(bits)
        out.write("strike %d %d %d %d %s\n" % (code, b.pixel_mode, b.width, b.rows, ",".join(rows)))


def describe(out, name, path, sizes, codes):
    face = freetype.Face(path)
    for size in sizes:
        face.set_pixel_sizes(0, size)
        out.write("font %s %d %d %d\n" % (name, size, face.size.ascender >> 6, (-face.size.descender) >> 6))
        for code in codes:
            if face.get_char_index(code) == 0:
                continue
            face.load_char(code, freetype.FT_LOAD_RENDER)
            g = face.glyph
            out.write("char %s %d %d %d %d %d %d %d\n" % (name, size, code, g.advance.x >> 6, g.bitmap.width, g.bitmap.rows, g.bitmap_left, g.bitmap_top))
        for a in codes:
            for b in codes:
                if face.get_char_index(a) and face.get_char_index(b):
                    # freetype-py looks the glyphs of the two characters up itself
                    k = face.get_kerning(chr(a), chr(b), freetype.FT_KERNING_DEFAULT).x
                    if k:
                        out.write("kern %s %d %d %d %d\n" % (name, size, a, b, k >> 6))


def main():
    folder = sys.argv[1]
    tiny = os.path.join(folder, "tiny.ttf")
    make_tiny(tiny, False)
    mono = os.path.join(folder, "mono.ttf")
    make_tiny(mono, True)
    make_huge(os.path.join(folder, "huge.ttf"))
    with open(os.path.join(folder, "expected.txt"), "w") as out:
        describe(out, "tiny", tiny, (14, 16, 64), [32, 65, 66, 67, 86])
        describe_strike(out, mono)
        describe(out, "dejavu", DEJAVU, (14, 16, 64), [32] + list(range(65, 91)) + list(range(97, 123)) + [0xE9, 0x416])


if __name__ == "__main__":
    main()
