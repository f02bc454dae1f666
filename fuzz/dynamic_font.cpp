/* Outside bytes as a font file in memory: a sized font opened over them
 * measures and draws a string of letters, a space, a character no font has
 * and U+FFFD, at two sizes, with the bytes as their own fallback too. A face
 * FreeType refuses leaves the font unloaded; nothing may crash or read past
 * a glyph's bitmap, whatever sizes and pitches the face claims. */
#include <cstdint>

#include "core/print_string.h"
#include "fuzz/support/fuzz_scene.h"
#include "scene/resources/dynamic_font.h"
#include "servers/visual_server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = [] {
		fuzz_scene_up();
		_print_line_enabled = false;
		_print_error_enabled = false;
		return true;
	}();
	(void)ready;
	if (p_size > (1 << 18))
		return 0;

	Ref<DynamicFontData> data = memnew(DynamicFontData);
	data->set_font_ptr(p_data, (int)p_size);
	Ref<DynamicFontData> other = memnew(DynamicFontData);
	other->set_font_ptr(p_data, (int)p_size);
	other->set_force_autohinter(true);
	const String text = String::utf8("AVa g\xc3\xa9\xf0\x9f\x98\x80\xef\xbf\xbd");
	RID item = VisualServer::get_singleton()->canvas_item_create();
	for (int size : { 9, 31 }) {
		Ref<DynamicFont> font = memnew(DynamicFont);
		font->set_size(size);
		font->set_font_data(data);
		font->add_fallback(other);
		font->get_string_size(text);
		font->draw(item, Point2(1, 20), text);
	}
	VisualServer::get_singleton()->free(item);
	return 0;
}
