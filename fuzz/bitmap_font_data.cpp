/* Arbitrary stored arrays into a bitmap font, the way a resource file hands
 * them over: the first byte picks the "textures" array (up to four elements,
 * each a texture, a null or an object of another class), the second how many
 * of the following 32-bit words go to "chars" (the rest go to "kernings").
 * The font then measures and draws a string of the stored codes and the raw
 * words, clipped and aligned, with a fallback built from the same arrays and
 * an attempt to close the fallback into a cycle. Nothing may crash, hang or
 * read out of bounds, whatever the counts, indices and sizes say. */
#include <cstdint>
#include <cstring>

#include "core/print_string.h"
#include "fuzz/support/fuzz_scene.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "servers/visual_server.h"

namespace {

Ref<BitmapFont> font_from(uint8_t p_pages, const DVector<int> &p_chars, const DVector<int> &p_kernings) {
	Ref<BitmapFont> font = memnew(BitmapFont);
	Array textures;
	for (int i = 0; i < (p_pages & 3) + 1; i++) {
		switch ((p_pages >> (2 + i * 2)) & 3) {
			case 0: textures.push_back(Variant()); break;
			case 1: textures.push_back(Ref<Resource>(memnew(StyleBoxEmpty))); break;
			default: {
				Ref<ImageTexture> page = memnew(ImageTexture);
				page->create(4, 4, Image::FORMAT_RGBA);
				textures.push_back(page);
			} break;
		}
	}
	font->set("textures", textures);
	font->set("chars", p_chars);
	font->set("kernings", p_kernings);
	return font;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = [] {
		fuzz_scene_up();
		_print_line_enabled = false;
		_print_error_enabled = false;
		return true;
	}();
	(void)ready;
	if (p_size < 2 || p_size > 4096)
		return 0;

	const int words = (int)((p_size - 2) / 4);
	const int char_words = words ? p_data[1] % (words + 1) : 0;
	DVector<int> chars, kernings;
	for (int i = 0; i < words; i++) {
		int32_t v;
		memcpy(&v, p_data + 2 + i * 4, 4);
		(i < char_words ? chars : kernings).push_back(v);
	}

	Ref<BitmapFont> font = font_from(p_data[0], chars, kernings);
	Ref<BitmapFont> fallback = font_from((uint8_t)~p_data[0], kernings, chars);
	font->set_fallback(fallback);
	fallback->set_fallback(font); // refused: the chain would close

	String text;
	for (int i = 0; i < chars.size() && text.length() < 256; i += 9)
		text += (CharType)chars[i];
	for (int i = 0; i < kernings.size() && text.length() < 512; i++)
		text += (CharType)kernings[i];

	RID canvas_item = VisualServer::get_singleton()->canvas_item_create();
	font->get_string_size(text);
	font->draw(canvas_item, Point2(1, 2), text, Color(1, 1, 1, 1), -1);
	font->draw(canvas_item, Point2(1, 2), text, Color(1, 1, 1, 1), p_data[1]);
	font->draw_halign(canvas_item, Point2(), (HAlign)(p_data[0] % 4), (float)p_data[1] * 0.75f, text);
	VisualServer::get_singleton()->canvas_item_clear(canvas_item);
	VisualServer::get_singleton()->free(canvas_item);

	// Its own stored form always loads.
	Ref<BitmapFont> again = font_from(0, font->get("chars"), font->get("kernings"));
	if (again->get_character_count() != font->get_character_count())
		__builtin_trap();
	fallback->set_fallback(Ref<BitmapFont>());
	font->set_fallback(Ref<BitmapFont>());
	return 0;
}
