#!/usr/bin/python3
"""Writes scene/resources/default_theme/theme_data.h: the built-in theme's
images and its two bitmap fonts. Every image is drawn here from plain shapes
and gradients at its fixed size and PNG colour form (palette of 1, 2, 4 or 8
bits, grey, grey and alpha, RGBA), and the glyph sheets are rasterised from
DejaVu Sans. The output depends on nothing but this script, Pillow, FreeType
and the font, so running it again gives the same pixels and tables.

Usage: make_default_theme_data.py [OUTPUT]   (default: the committed header)
Run it with Debian's own python3 (python3-pil, python3-freetype,
fonts-dejavu-core); clang-format lays the header out."""

import io
import os
import subprocess
import sys
import zlib

import freetype
from PIL import Image, ImageDraw

FONT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

# name, width, height, PNG colour form ("P1".."P8" palette bits, "L" grey,
# "LA" grey and alpha, "RGBA").
IMAGES = [
    ("arrow_down", 12, 12, "RGBA"), ("arrow_right", 12, 12, "RGBA"),
    ("button_disabled", 16, 16, "LA"), ("button_focus", 16, 16, "P4"),
    ("button_hover", 16, 16, "P8"), ("button_normal", 16, 16, "P8"),
    ("button_pressed", 16, 16, "P8"), ("checked", 16, 16, "P8"),
    ("close", 16, 16, "RGBA"), ("close_hl", 16, 16, "RGBA"),
    ("dropdown", 8, 8, "LA"), ("error_icon", 32, 32, "LA"),
    ("focus", 12, 12, "P4"), ("full_panel_bg", 32, 32, "P8"),
    ("graph_node", 16, 64, "RGBA"), ("graph_node_breakpoint", 16, 64, "RGBA"),
    ("graph_node_close", 12, 12, "RGBA"), ("graph_node_comment", 16, 64, "RGBA"),
    ("graph_node_comment_focus", 16, 64, "RGBA"), ("graph_node_default", 16, 16, "P8"),
    ("graph_node_default_focus", 16, 16, "LA"), ("graph_node_position", 16, 64, "RGBA"),
    ("graph_node_selected", 16, 64, "RGBA"), ("graph_port", 10, 10, "RGBA"),
    ("hseparator", 8, 8, "P2"), ("hslider_bg", 16, 16, "P8"),
    ("hslider_grabber", 16, 16, "LA"), ("hslider_grabber_hl", 16, 16, "P8"),
    ("hslider_tick", 4, 16, "P4"), ("hsplit_bg", 8, 8, "P1"),
    ("hsplitter", 8, 64, "L"), ("icon_add", 16, 16, "RGBA"),
    ("icon_close", 16, 16, "RGBA"), ("icon_color_pick", 16, 16, "RGBA"),
    ("icon_folder", 16, 16, "RGBA"), ("icon_reload", 16, 16, "RGBA"),
    ("icon_snap", 16, 16, "RGBA"), ("icon_zoom_less", 16, 16, "RGBA"),
    ("icon_zoom_more", 16, 16, "RGBA"), ("icon_zoom_reset", 16, 16, "RGBA"),
    ("line_edit", 10, 10, "P4"), ("line_edit_disabled", 10, 10, "LA"),
    ("logo", 128, 128, "RGBA"), ("option_arrow", 12, 12, "RGBA"),
    ("option_button_disabled", 32, 16, "P8"), ("option_button_hover", 32, 16, "P8"),
    ("option_button_normal", 32, 16, "P8"), ("option_button_pressed", 32, 16, "P8"),
    ("panel_bg", 8, 8, "P1"), ("popup_bg", 16, 16, "P8"),
    ("popup_bg_disabled", 16, 16, "P8"), ("popup_window", 42, 70, "P8"),
    ("progress_bar", 16, 16, "P8"), ("progress_fill", 16, 16, "LA"),
    ("radio_checked", 16, 16, "P8"), ("radio_unchecked", 16, 16, "P4"),
    ("reference_border", 16, 16, "P4"), ("scroll_bg", 12, 12, "P8"),
    ("scroll_button_left", 16, 16, "P4"), ("scroll_button_left_hl", 16, 16, "P8"),
    ("scroll_button_right", 16, 16, "P4"), ("scroll_button_right_hl", 16, 16, "P8"),
    ("scroll_grabber", 12, 12, "P8"), ("scroll_grabber_hl", 12, 12, "P8"),
    ("selection", 16, 16, "P4"), ("selection_oof", 16, 16, "P4"),
    ("spinbox_updown", 16, 16, "RGBA"), ("submenu", 8, 8, "RGBA"),
    ("tab", 8, 8, "LA"), ("tab_behind", 16, 16, "P8"),
    ("tab_close", 16, 16, "RGBA"), ("tab_container_bg", 16, 16, "P8"),
    ("tab_current", 16, 16, "P8"), ("tab_menu", 16, 16, "RGBA"),
    ("tab_menu_hl", 16, 16, "RGBA"), ("toggle_off", 64, 32, "P8"),
    ("toggle_on", 64, 32, "P8"), ("tooltip_bg", 16, 16, "P8"),
    ("tree_bg", 10, 10, "P4"), ("tree_title", 16, 16, "P1"),
    ("tree_title_pressed", 16, 16, "P1"), ("unchecked", 16, 16, "P8"),
    ("updown", 8, 16, "RGBA"), ("vseparator", 8, 8, "P2"),
    ("vslider_bg", 16, 16, "P8"), ("vslider_grabber", 16, 16, "LA"),
    ("vslider_grabber_hl", 16, 16, "P8"), ("vslider_tick", 16, 4, "P4"),
    ("vsplit_bg", 8, 8, "P1"), ("vsplitter", 64, 8, "L"),
    ("window_resizer", 16, 16, "RGBA"),
]

# Base colours of the boxes: dark greys with a slight blue, lighter when
# hovered, darker when pressed.
BOX_TONES = {
    "hover": (96, 98, 110), "pressed": (44, 45, 52), "disabled": (60, 60, 64),
    "hl": (110, 112, 126), "current": (84, 86, 96), "behind": (52, 53, 60),
    "selection": (70, 90, 150), "error": (200, 40, 40), "tooltip": (230, 230, 200),
    "comment": (70, 96, 70), "breakpoint": (140, 60, 60), "position": (60, 80, 140),
}


def tone_of(name):
    for key, tone in BOX_TONES.items():
        if key in name:
            return tone
    return (72, 74, 84)


def lerp(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def draw_box(img, tone, border=True, fill=True, radius=2, steps=8):
    """A rounded panel with a vertical gradient (steps bands) and a lighter rim."""
    w, h = img.size
    d = ImageDraw.Draw(img)
    top = lerp(tone, (255, 255, 255), 0.15)
    bottom = lerp(tone, (0, 0, 0), 0.25)
    if fill:
        for y in range(h):
            band = min(steps - 1, y * steps // h)
            c = lerp(top, bottom, band / max(1, steps - 1))
            d.line([(0, y), (w - 1, y)], fill=c + (255,))
        # round the corners by clearing them
        for cx, cy in ((0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1)):
            for i in range(radius - 1):
                d.point((cx, cy + (i if cy == 0 else -i)), fill=(0, 0, 0, 0))
                d.point((cx + (i if cx == 0 else -i), cy), fill=(0, 0, 0, 0))
    if border:
        rim = lerp(tone, (255, 255, 255), 0.4) + (255,)
        d.rounded_rectangle([0, 0, w - 1, h - 1], radius=radius, outline=rim)


def draw_triangle(d, w, h, direction, colour):
    m = max(1, min(w, h) // 4)
    if direction == "down":
        pts = [(m, h // 3), (w - 1 - m, h // 3), (w // 2, h - 1 - h // 4)]
    elif direction == "up":
        pts = [(m, h - 1 - h // 3), (w - 1 - m, h - 1 - h // 3), (w // 2, h // 4)]
    elif direction == "left":
        pts = [(w - 1 - w // 3, m), (w - 1 - w // 3, h - 1 - m), (w // 4, h // 2)]
    else:
        pts = [(w // 3, m), (w // 3, h - 1 - m), (w - 1 - w // 4, h // 2)]
    d.polygon(pts, fill=colour)


def draw_image(name, w, h, levels):
    """The picture of one image as RGBA; levels bounds the gradient bands."""
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    light = (224, 224, 230, 255)
    hl = "_hl" in name or "hover" in name
    icon_colour = (255, 255, 255, 255) if hl else light

    if name in ("arrow_down", "dropdown", "option_arrow"):
        draw_triangle(d, w, h, "down", icon_colour)
    elif name in ("arrow_right", "submenu"):
        draw_triangle(d, w, h, "right", icon_colour)
    elif name.startswith("scroll_button_"):
        draw_box(img, tone_of(name), steps=levels)
        draw_triangle(d, w, h, "left" if "left" in name else "right", icon_colour)
    elif name in ("close", "close_hl", "icon_close", "tab_close", "graph_node_close"):
        m = max(2, w // 4)
        d.line([(m, m), (w - 1 - m, h - 1 - m)], fill=icon_colour, width=2)
        d.line([(w - 1 - m, m), (m, h - 1 - m)], fill=icon_colour, width=2)
    elif name in ("icon_add", "icon_zoom_more"):
        d.rectangle([w // 2 - 1, 3, w // 2, h - 4], fill=icon_colour)
        d.rectangle([3, h // 2 - 1, w - 4, h // 2], fill=icon_colour)
    elif name == "icon_zoom_less":
        d.rectangle([3, h // 2 - 1, w - 4, h // 2], fill=icon_colour)
    elif name == "icon_zoom_reset":
        d.ellipse([3, 3, w - 4, h - 4], outline=icon_colour, width=2)
    elif name == "icon_reload":
        d.arc([2, 2, w - 3, h - 3], 40, 320, fill=icon_colour, width=2)
        d.polygon([(w - 4, 1), (w - 1, 6), (w - 7, 6)], fill=icon_colour)
    elif name == "icon_snap":
        for i in range(3, w - 2, 4):
            d.line([(i, 2), (i, h - 3)], fill=(160, 160, 170, 255))
            d.line([(2, i), (w - 3, i)], fill=(160, 160, 170, 255))
        d.rectangle([5, 5, 10, 10], fill=(120, 200, 255, 255))
    elif name == "icon_folder":
        d.rectangle([1, 3, 7, 5], fill=(230, 190, 90, 255))
        d.rectangle([1, 5, w - 2, h - 3], fill=(240, 205, 110, 255))
    elif name == "icon_color_pick":
        d.line([(3, h - 4), (w - 5, 4)], fill=icon_colour, width=3)
        d.ellipse([w - 7, 1, w - 2, 6], fill=(255, 120, 120, 255))
    elif name in ("tab_menu", "tab_menu_hl"):
        for y in (4, 7, 10):
            d.rectangle([3, y, w - 4, y + 1], fill=icon_colour)
    elif name in ("updown", "spinbox_updown"):
        draw_triangle(d, w, h // 2, "up", icon_colour)
        lower = Image.new("RGBA", (w, h - h // 2), (0, 0, 0, 0))
        draw_triangle(ImageDraw.Draw(lower), w, h - h // 2, "down", icon_colour)
        img.alpha_composite(lower, (0, h // 2))
    elif name == "graph_port":
        d.ellipse([0, 0, w - 1, h - 1], fill=(230, 230, 240, 255), outline=(90, 90, 100, 255))
    elif name == "window_resizer":
        for i in range(3):
            o = 4 + 4 * i
            d.line([(w - 1, o), (o, h - 1)], fill=(200, 200, 210, 255))
    elif name == "logo":
        for y in range(h):
            c = lerp((60, 110, 200), (20, 40, 90), y / (h - 1))
            d.line([(0, y), (w - 1, y)], fill=c + (255,))
        d.ellipse([24, 24, w - 25, h - 25], fill=(240, 240, 250, 255))
        d.ellipse([44, 44, w - 45, h - 45], fill=(60, 110, 200, 255))
    elif name in ("checked", "unchecked"):
        d.rectangle([2, 2, w - 3, h - 3], fill=(40, 40, 46, 255), outline=light)
        if name == "checked":
            d.line([(4, 8), (7, 11), (12, 4)], fill=(120, 220, 120, 255), width=2)
    elif name in ("radio_checked", "radio_unchecked"):
        d.ellipse([2, 2, w - 3, h - 3], fill=(40, 40, 46, 255), outline=light)
        if name == "radio_checked":
            d.ellipse([5, 5, w - 6, h - 6], fill=(120, 220, 120, 255))
    elif name in ("toggle_on", "toggle_off"):
        on = name == "toggle_on"
        d.rounded_rectangle([2, 6, w - 3, h - 7], radius=9, fill=(70, 150, 80, 255) if on else (70, 70, 78, 255))
        x = w - 30 if on else 2
        d.ellipse([x, 2, x + 27, h - 3], fill=light)
    elif name in ("hslider_grabber", "vslider_grabber", "hslider_grabber_hl", "vslider_grabber_hl"):
        d.ellipse([2, 2, w - 3, h - 3], fill=icon_colour, outline=(90, 90, 100, 255))
    elif name in ("hslider_tick", "vslider_tick"):
        if w < h:
            d.line([(w // 2, 0), (w // 2, h - 1)], fill=light)
        else:
            d.line([(0, h // 2), (w - 1, h // 2)], fill=light)
    elif name in ("hsplitter", "vsplitter"):
        for i in range(0, max(w, h)):
            v = 90 + (i * 60 // max(w, h))
            if w < h:
                d.line([(0, i), (w - 1, i)], fill=(v, v, v, 255))
            else:
                d.line([(i, 0), (i, h - 1)], fill=(v, v, v, 255))
    elif name in ("hseparator", "vseparator"):
        if name == "hseparator":
            d.line([(w // 2 - 1, 0), (w // 2 - 1, h - 1)], fill=(40, 40, 44, 255))
            d.line([(w // 2, 0), (w // 2, h - 1)], fill=(120, 120, 128, 255))
        else:
            d.line([(0, h // 2 - 1), (w - 1, h // 2 - 1)], fill=(40, 40, 44, 255))
            d.line([(0, h // 2), (w - 1, h // 2)], fill=(120, 120, 128, 255))
    elif name == "tab":
        d.line([(1, h // 2), (w - 2, h // 2)], fill=(160, 160, 160, 160))
        d.line([(w - 3, h // 2 - 2), (w - 2, h // 2), (w - 3, h // 2 + 2)], fill=(160, 160, 160, 160))
    elif name in ("focus", "button_focus", "graph_node_default_focus", "reference_border"):
        rim = (150, 170, 230, 255) if name != "reference_border" else (230, 80, 80, 255)
        d.rounded_rectangle([0, 0, w - 1, h - 1], radius=2, outline=rim)
        d.rounded_rectangle([1, 1, w - 2, h - 2], radius=2, outline=rim[:3] + (96,))
    elif name == "error_icon":
        d.rectangle([0, 0, w - 1, h - 1], fill=(200, 200, 200, 255), outline=(60, 60, 60, 255))
        d.line([(4, 4), (w - 5, h - 5)], fill=(40, 40, 40, 255), width=3)
        d.line([(w - 5, 4), (4, h - 5)], fill=(40, 40, 40, 255), width=3)
    elif name in ("hsplit_bg", "vsplit_bg", "panel_bg", "tree_title", "tree_title_pressed"):
        # two colours only: these are 1-bit images
        tone = (50, 50, 56, 255) if "pressed" in name else (64, 64, 72, 255)
        d.rectangle([0, 0, w - 1, h - 1], fill=tone, outline=(110, 110, 120, 255))
    elif name == "full_panel_bg":
        draw_box(img, (64, 64, 72), steps=levels, radius=4)
        d.rectangle([6, 6, w - 7, h - 7], fill=(0, 0, 0, 0))
    else:
        draw_box(img, tone_of(name), steps=levels, radius=3 if min(w, h) >= 16 else 2)
        if name.startswith("option_button"):
            d.line([(w - 18, 3), (w - 18, h - 4)], fill=(40, 40, 44, 255))
        if name == "popup_window":
            d.rectangle([1, 1, w - 2, 24], fill=(110, 120, 150, 255))
    return img


def to_png(img, form):
    """The PNG bytes of an RGBA picture in the given colour form."""
    out = io.BytesIO()
    if form == "RGBA":
        img.save(out, "PNG", optimize=False, compress_level=9)
    elif form == "LA":
        img.convert("LA").save(out, "PNG", optimize=False, compress_level=9)
    elif form == "L":
        img.convert("L").save(out, "PNG", optimize=False, compress_level=9)
    else:
        bits = int(form[1:])
        limit = 1 << bits
        step = 1
        while True:
            q = [tuple((c // step) * step for c in px) if px[3] else (0, 0, 0, 0) for px in img.getdata()]
            colours = sorted(set(q))
            if len(colours) <= limit:
                break
            step *= 2
        index = {c: i for i, c in enumerate(colours)}
        pal = Image.new("P", img.size)
        pal.putdata([index[c] for c in q])
        flat = []
        for c in colours:
            flat += list(c[:3])
        flat += [0, 0, 0] * (limit - len(colours))
        pal.putpalette(flat[:3 * limit])
        alpha = bytes(c[3] for c in colours)
        # an opaque picture carries no transparency, so it decodes as palette indices
        extra = {"transparency": alpha} if any(a != 255 for a in alpha) else {}
        pal.save(out, "PNG", bits=bits, optimize=False, compress_level=9, **extra)
    return out.getvalue()


# The font tables: per density the glyph sheet, metrics, DejaVu pixel size,
# the fixed rows and the ranges the rows keep.
FONTS = {
    "lodpi": dict(size=(128, 256), height=14, ascent=11, pixels=13, space=4,
                  fixed={65: (2, 16, 11, 10, 1, -1, 9), 103: (13, 107, 7, 11, 3, 1, 7)},
                  v=(-3, 12), hofs=(-2, 3), adv=(3, 13)),
    "hidpi": dict(size=(256, 512), height=25, ascent=19, pixels=23, space=6,
                  fixed={65: (163, 23, 16, 17, 2, -1, 15), 103: (159, 67, 13, 19, 6, 0, 13)},
                  v=(-4, 21), hofs=(-2, 6), adv=(5, 22)),
}

CODES = list(range(32, 127)) + list(range(160, 256))


def clamp(v, r):
    return max(r[0], min(r[1], v))


def make_font(spec):
    """The glyph sheet (RGBA PNG bytes) and the 191 rows of one density."""
    face = freetype.Face(FONT_PATH)
    face.set_pixel_sizes(0, spec["pixels"])
    sw, sh = spec["size"]
    sheet = Image.new("RGBA", (sw, sh), (255, 255, 255, 0))
    used = [[False] * sw for _ in range(sh)]

    def mark(x, y, w, h):
        for yy in range(max(0, y - 1), min(sh, y + h + 1)):
            row = used[yy]
            for xx in range(max(0, x - 1), min(sw, x + w + 1)):
                row[xx] = True

    def free(x, y, w, h):
        if x + w > sw or y + h > sh:
            return False
        for yy in range(y, y + h):
            row = used[yy]
            for xx in range(x, x + w):
                if row[xx]:
                    return False
        return True

    def blit(bitmap, x, y, w, h):
        for yy in range(min(h, bitmap.rows)):
            for xx in range(min(w, bitmap.width)):
                a = bitmap.buffer[yy * bitmap.pitch + xx]
                sheet.putpixel((x + xx, y + yy), (255, 255, 255, a))

    for x, y, w, h, *_ in spec["fixed"].values():
        mark(x, y, w, h)

    rows = []
    cursor = (1, 1)
    for code in CODES:
        if code in (32, 160):
            rows.append((code, 0, 0, 0, 0, spec["ascent"], 0, spec["space"]))
            continue
        face.load_char(chr(code), freetype.FT_LOAD_RENDER | freetype.FT_LOAD_TARGET_NORMAL)
        g = face.glyph
        bm = g.bitmap
        if code in spec["fixed"]:
            x, y, w, h, vo, ho, adv = spec["fixed"][code]
            blit(bm, x, y, w, h)
            rows.append((code, x, y, w, h, vo, ho, adv))
            continue
        w, h = bm.width, bm.rows
        vo = clamp(spec["ascent"] - g.bitmap_top, spec["v"])
        ho = clamp(g.bitmap_left, spec["hofs"])
        adv = clamp((g.advance.x + 32) >> 6, spec["adv"])
        if w == 0 or h == 0:
            rows.append((code, 0, 0, 0, 0, vo, ho, adv))
            continue
        # first free place, scanning rows from where the last glyph went
        x, y = cursor
        while not free(x, y, w, h):
            x += 1
            if x + w > sw:
                x, y = 1, y + 1
            if y + h > sh:
                raise SystemExit("glyph sheet full at code %d" % code)
        mark(x, y, w, h)
        blit(bm, x, y, w, h)
        cursor = (x, y)
        rows.append((code, x, y, w, h, vo, ho, adv))
    out = io.BytesIO()
    sheet.save(out, "PNG", optimize=False, compress_level=9)
    return out.getvalue(), rows


def c_bytes(data):
    lines = []
    for i in range(0, len(data), 20):
        lines.append("\t" + ", ".join(str(b) for b in data[i:i + 20]) + ",")
    return "\n".join(lines)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "scene/resources/default_theme/theme_data.h")
    parts = [
        "/* The built-in theme's images and font tables, written by",
        " * tools/make_default_theme_data.py: do not edit, run the script. Each image",
        " * is a whole PNG file; a character row is code, x, y, width, height,",
        " * vertical offset, horizontal offset, advance. */",
        "#ifndef THEME_DATA_H",
        "#define THEME_DATA_H",
        "",
    ]
    for name, w, h, form in IMAGES:
        levels = {"P1": 1, "P2": 2, "P4": 4}.get(form, 8)
        png = to_png(draw_image(name, w, h, levels), form)
        parts.append("static const unsigned char %s_png[] = {\n%s\n};\n" % (name, c_bytes(png)))
    for density in ("lodpi", "hidpi"):
        png, rows = make_font(FONTS[density])
        parts.append("static const unsigned char _%s_font_img_data[] = {\n%s\n};\n" % (density, c_bytes(png)))
        parts.append("static const int _%s_font_charrects[%d][8] = {" % (density, len(rows)))
        parts += ["\t{ %s }," % ", ".join(str(v) for v in r) for r in rows]
        parts.append("};\n")
        parts.append("static const int _%s_font_kerning_pairs[1][3] = {\n\t{ 0, 0, 0 },\n};\n" % density)
    parts.append("#endif // THEME_DATA_H")
    text = "\n".join(parts) + "\n"
    # The header is a tracked source: lay it out as the repository's clang-format does.
    text = subprocess.run(["clang-format", "--style=file:" + os.path.join(root, ".clang-format")],
                          input=text, capture_output=True, text=True, check=True).stdout
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    print("%s: %d bytes, crc %08x" % (path, len(text), zlib.crc32(text.encode()) & 0xFFFFFFFF))


if __name__ == "__main__":
    main()
