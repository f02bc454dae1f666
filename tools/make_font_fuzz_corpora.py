#!/usr/bin/env python3
"""Writes the seed corpora of fuzz/dynamic_font, fuzz/bmfont_text and
fuzz/theme_text: a tiny TrueType font made with fontTools (the dynamic font
tests' own), its bitmap-strike variant and a truncated copy; small BMFont
descriptions; small ".theme" files. Run from the repository root."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "scene", "resources"))
import make_font_fixtures  # noqa: E402

ROOT = os.path.join(os.path.dirname(__file__), "..", "fuzz", "corpus")


def write(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def main():
    folder = os.path.join(ROOT, "dynamic_font")
    os.makedirs(folder, exist_ok=True)
    make_font_fixtures.make_tiny(os.path.join(folder, "tiny.ttf"), False)
    make_font_fixtures.make_tiny(os.path.join(folder, "mono_strike.ttf"), True)
    with open(os.path.join(folder, "tiny.ttf"), "rb") as f:
        write("dynamic_font", "truncated.ttf", f.read()[:300])
    write("dynamic_font", "empty", b"")

    write("bmfont_text", "basic.fnt", "info face=\"Seed Font\" size=16\r\ncommon lineHeight=16 base=12 pages=1\r\n"
          "page id=0 file=\"seed_0.png\"\r\nchars count=2\r\nchar id=65 x=0 y=0 width=9 height=12 xoffset=0 yoffset=2 xadvance=10 page=0\r\n"
          "char id=86 x=9 y=0 width=8 height=12 page=0\r\nkernings count=1\r\nkerning first=65 second=86 amount=-2\r\n")
    write("bmfont_text", "quotes.fnt", "info face=\"a = b\" charset=\"\nchar id=66 page=7 xadvance=99999999999999999999\nchar\n")
    write("bmfont_text", "huge_page.fnt", "char id=67 width=4 height=4 page=-5\nchar id=68 page=4294967297\n")

    write("theme_text", "library.theme", "[library]\naccent = #ff3080c0\npanelbox = sboxf(2,#202020,#404040,#101010)\nd = default\n"
          "[theme]\nButton.font_color = @accent\nPanel.panel = @panelbox ; comment\nLabel.font = @d\nButton.hseparation = 4\n")
    write("theme_text", "constructors.theme", "Button.normal = sboxt(btn.png,2,2,2,2,6,4,6,4)\nCheckBox.checked = icon(check.png)\n"
          "Panel.x = sbox(/nonexistent/box.tres)\nButton.y = sboxf(1,#ffffff,2,2,2,2)\n")
    write("theme_text", "bad.theme", "[themes]\nButton.x.y = 1\nButton.z = @missing\n")


if __name__ == "__main__":
    main()
