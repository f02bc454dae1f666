/* Outside BMFont text descriptions through BitmapFont::create_from_fnt, from
 * a file outside the project (so pages load as textures only, and none
 * exists): whatever the records, quotes and numbers say, the import ends,
 * and the font then measures and draws the codes it read without reading
 * past its textures. */
#include <cstdint>

#include "core/print_string.h"
#include "fuzz/support/fuzz_file.h"
#include "fuzz/support/fuzz_scene.h"
#include "scene/resources/font.h"
#include "servers/visual_server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = [] {
		fuzz_scene_up();
		_print_line_enabled = false;
		_print_error_enabled = false;
		return true;
	}();
	(void)ready;
	if (p_size > (1 << 16))
		return 0;

	std::string path = fuzz_write_file(p_data, p_size, "fnt");
	Ref<BitmapFont> font = memnew(BitmapFont);
	if (font->create_from_fnt(String::utf8(path.c_str())) != OK)
		__builtin_trap();
	String text;
	Vector<CharType> keys = font->get_char_keys();
	for (int i = 0; i < keys.size() && i < 64; i++)
		text += keys[i] ? String::chr(keys[i]) : String("?");
	RID item = VisualServer::get_singleton()->canvas_item_create();
	font->get_string_size(text);
	font->draw(item, Point2(), text);
	VisualServer::get_singleton()->free(item);
	return 0;
}
