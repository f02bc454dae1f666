/* A bitmap font for the text editor's tests: every printable ASCII character
 * the same width without kerning, the space its own width (never drawn);
 * height 10, ascent 8. A glyph's source rect starts at x = its code, so a
 * drawn command says which glyph it is. */
#ifndef TESTS_EVEN_FONT_H
#define TESTS_EVEN_FONT_H

#include "scene/resources/font.h"
#include "scene/resources/texture.h"

inline Ref<BitmapFont> even_font(float p_advance, float p_space) {
	Ref<BitmapFont> f = memnew(BitmapFont);
	Ref<ImageTexture> t = memnew(ImageTexture);
	t->create(256, 16, Image::FORMAT_RGBA);
	f->add_texture(t);
	f->set_height(10);
	f->set_ascent(8);
	for (CharType c = 0x21; c < 0x7F; c++)
		f->add_char(c, 0, Rect2(c, 0, p_advance, 10), Size2(), p_advance);
	f->add_char(' ', -1, Rect2(0, 0, 0, 0), Size2(), p_space);
	return f;
}

#endif // TESTS_EVEN_FONT_H
