/* Bitmap fonts for the GUI tests: runs of characters each drawn at a fixed
 * advance without kerning, a glyph's source rect starting at x = its code so
 * a drawn command says which glyph it is. Characters no run names are absent
 * (zero width, never drawn); space() adds a blank that advances only. */
#ifndef TESTS_EVEN_FONT_H
#define TESTS_EVEN_FONT_H

#include "scene/resources/font.h"
#include "scene/resources/texture.h"

class GlyphFont {
public:
	Ref<BitmapFont> font;

	explicit GlyphFont(float p_height = 10, float p_ascent = 8)
	    : GlyphFont(memnew(BitmapFont), p_height, p_ascent) {}
	/* Fills a font made elsewhere, such as a subclass that counts calls. */
	GlyphFont(BitmapFont *p_into, float p_height, float p_ascent)
	    : font(p_into) {
		Ref<ImageTexture> t = memnew(ImageTexture);
		t->create(256, 16, Image::FORMAT_RGBA);
		font->add_texture(t);
		font->set_height(p_height);
		font->set_ascent(p_ascent);
	}

	/* p_first..p_last inclusive, each p_advance wide, its glyph p_glyph_height tall. */
	GlyphFont &glyphs(CharType p_first, CharType p_last, float p_advance, float p_glyph_height = 10) {
		for (CharType c = p_first; c <= p_last; c++)
			font->add_char(c, 0, Rect2(c, 0, p_advance, p_glyph_height), Size2(), p_advance);
		return *this;
	}
	GlyphFont &glyph(CharType p_char, float p_advance) { return glyphs(p_char, p_char, p_advance); }
	GlyphFont &space(float p_advance) {
		font->add_char(' ', -1, Rect2(0, 0, 0, 0), Size2(), p_advance);
		return *this;
	}

	operator Ref<BitmapFont>() const { return font; }
};

/* Every printable ASCII character p_advance wide, the space p_space wide. */
inline Ref<BitmapFont> even_font(float p_advance, float p_space, float p_height = 10, float p_ascent = 8) {
	return GlyphFont(p_height, p_ascent).glyphs(0x21, 0x7E, p_advance).space(p_space);
}

/* The lower-case letters 6 wide, nothing else: a space or a digit takes no room. */
inline Ref<BitmapFont> lower_case_font() {
	return GlyphFont().glyphs('a', 'z', 6);
}

#endif // TESTS_EVEN_FONT_H
