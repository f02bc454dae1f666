/* Fonts: string measuring and drawing over the per-character operations, and
 * the bitmap font's characters, kerning pairs, page textures, stored arrays
 * and fallback chain. */
#include "scene/resources/font.h"

#include "core/io/resource_loader.h"
#include "core/math/math_funcs.h"
#include "core/math/real_to_int.h"
#include "core/object_type_db.h"
#include "core/os/file_access.h"
#include "core/string_to_int_saturated.h"
#include "servers/visual_server.h"

/* Font */

Size2 Font::get_string_size(const String &p_string) const {
	// Adds up the advances pair by pair, so kerning is included. With advances of 10 and 9 and a
	// stored kerning of 2 between the two characters, the width is (10 - 2) + 9 = 17.
	const int l = p_string.length();
	// Empty text still has the line height, so a layout that stacks lines keeps room for it.
	if (l == 0)
		return Size2(0, get_height());
	const CharType *str = p_string.c_str(); // terminated: the last one is followed by 0
	float w = 0;
	// On the last pass str[i + 1] is the terminating 0, which tells get_char_size that nothing
	// follows and no kerning applies.
	for (int i = 0; i < l; i++)
		w += get_char_size(str[i], str[i + 1]).x;
	return Size2(w, get_height());
}

// Moves a pen along x only, from p_pos on the baseline. The pen advances by what draw_char
// returns, which for a bitmap font's drawn character is the same get_char_size advance that
// get_string_size sums.
void Font::draw(RID p_canvas_item, const Point2 &p_pos, const String &p_text, const Color &p_modulate, int p_clip_w) const {
	const int l = p_text.length();
	if (l == 0)
		return;
	const CharType *str = p_text.c_str();
	const float clip_w = (float)p_clip_w;
	Vector2 ofs;
	for (int i = 0; i < l; i++) {
		// The clip ignores kerning and whole pixels only count.
		const int width = real_to_int32_saturate(get_char_size(str[i]).x);
		// A character that ends exactly on the limit is still drawn: with the pen at 12 and a
		// width of 8, a clip of 20 passes and 19 stops. The loop breaks instead of skipping, so a
		// narrower character further on isn't drawn either.
		if (p_clip_w >= 0 && (ofs.x + width) > clip_w)
			break;
		ofs.x += draw_char(p_canvas_item, p_pos + ofs, str[i], str[i + 1], p_modulate);
	}
}

// Measures the text first, then turns the alignment into a shift of the starting point. Text that
// fills or exceeds p_width ignores the alignment: it starts at p_pos and loses its right end to
// the clip.
void Font::draw_halign(RID p_canvas_item, const Point2 &p_pos, HAlign p_align, float p_width, const String &p_text, const Color &p_modulate) const {
	const float length = get_string_size(p_text).x;
	const int clip_w = real_to_int32_saturate(p_width);
	if (length >= p_width) {
		draw(p_canvas_item, p_pos, p_text, p_modulate, clip_w);
		return;
	}
	float ofs = 0;
	switch (p_align) {
		// Rounded down so that centering adds no fraction of a pixel: a width of 100 and a length
		// of 35 give 32.5, drawn at 32. Right alignment keeps the fraction, if there is one.
		case HALIGN_CENTER: ofs = (float)Math::floor((double)(p_width - length) * 0.5); break;
		case HALIGN_RIGHT: ofs = p_width - length; break;
		default: break;
	}
	draw(p_canvas_item, p_pos + Point2(ofs, 0), p_text, p_modulate, clip_w);
}

// Meant to be called after a batch of edits: add_char, add_texture, add_kerning_pair, set_fallback
// and clear don't emit the signal themselves.
void Font::update_changes() {
	emit_changed();
}

void Font::_bind_methods() {
	// The trailing values are defaults for the last arguments, here p_modulate and p_clip_w; -1
	// means no clip.
	ObjectTypeDB::bind_method("draw", &Font::draw, Color(1, 1, 1, 1), -1);
	ObjectTypeDB::bind_method("get_ascent", &Font::get_ascent);
	ObjectTypeDB::bind_method("get_descent", &Font::get_descent);
	ObjectTypeDB::bind_method("get_height", &Font::get_height);
	ObjectTypeDB::bind_method("is_distance_field_hint", &Font::is_distance_field_hint);
	ObjectTypeDB::bind_method("get_string_size", &Font::get_string_size);
	ObjectTypeDB::bind_method("draw_char", &Font::draw_char, -1, Color(1, 1, 1, 1));
	ObjectTypeDB::bind_method("update_changes", &Font::update_changes);
}

/* BitmapFont */

void BitmapFont::register_custom_data_to_otdb() {
	// The extension must match the one BitmapFont::get_base_extension returns.
	ObjectTypeDB::add_resource_base_extension("fnt", "BitmapFont");
}

void BitmapFont::set_distance_field_hint(bool p_distance_field) {
	distance_field_hint = p_distance_field;
	emit_changed();
}

// A page's index is its place in the order of adding, and characters refer to pages by that index.
// Null is refused here because draw_char dereferences the page without testing it.
void BitmapFont::add_texture(const Ref<Texture> &p_texture) {
	ERR_FAIL_COND(p_texture.is_null());
	textures.push_back(p_texture);
}

Ref<Texture> BitmapFont::get_texture(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, textures.size(), Ref<Texture>());
	return textures[p_idx];
}

// The page index isn't checked here but in draw_char, so characters can be added before their
// pages.
void BitmapFont::add_char(CharType p_char, int p_texture_idx, const Rect2 &p_rect, const Size2 &p_align, float p_advance) {
	// Only a negative advance is replaced: -1 with a rect 12 wide gives 12, while 0 stays 0 and
	// leaves the pen in place.
	if (p_advance < 0)
		p_advance = p_rect.size.width;
	Character c;
	c.texture_idx = p_texture_idx;
	c.rect = p_rect;
	c.advance = p_advance;
	c.h_offset = p_align.x;
	c.v_offset = p_align.y;
	char_map[p_char] = c;
}

// The keys come in the hash map's order, which isn't sorted by character code.
Vector<CharType> BitmapFont::get_char_keys() const {
	Vector<CharType> keys;
	keys.resize(char_map.size());
	int i = 0;
	for (const CharType *k = char_map.next(nullptr); k; k = char_map.next(k))
		keys.set(i++, *k);
	return keys;
}

// Looks in this font only, never in the fallback. A missing character reports an error and yields
// a default Character.
BitmapFont::Character BitmapFont::get_character(CharType p_char) const {
	const Character *c = char_map.getptr(p_char);
	if (!c)
		ERR_FAIL_V(Character());
	return *c;
}

// The pair is ordered, so (A, V) and (V, A) are separate entries. The amount is subtracted from
// the first character's advance: 2 brings the next character 2 pixels closer, -2 pushes it away.
void BitmapFont::add_kerning_pair(CharType p_A, CharType p_B, int p_kerning) {
	KerningPairKey kpk(p_A, p_B);
	if (p_kerning == 0 && kerning_map.has(kpk))
		kerning_map.erase(kpk);
	else
		kerning_map[kpk] = p_kerning;
}

int BitmapFont::get_kerning_pair(CharType p_A, CharType p_B) const {
	const Map<KerningPairKey, int>::Element *E = kerning_map.find(KerningPairKey(p_A, p_B));
	return E ? E->get() : 0;
}

// Keys come in ascending order of the packed number, where the second character holds the high
// bits. So (66, 65) comes before (65, 66).
Vector<BitmapFont::KerningPairKey> BitmapFont::get_kerning_pair_keys() const {
	Vector<KerningPairKey> keys;
	keys.resize(kerning_map.size());
	int i = 0;
	for (const Map<KerningPairKey, int>::Element *E = kerning_map.front(); E; E = E->next())
		keys.set(i++, E->key());
	return keys;
}

void BitmapFont::set_fallback(const Ref<BitmapFont> &p_fallback) {
	// The chain from p_fallback ends (no cycle was ever let in), so this walk
	// ends; if it meets this font, the new link would close a cycle.
	bool cycle = false;
	// With A falling back to B and B to C, giving C the fallback A walks A, B, C, meets this font
	// and is refused. Passing the font itself is caught on the first step, and null skips the loop
	// and simply removes the fallback.
	for (const BitmapFont *f = p_fallback.ptr(); f && !cycle; f = f->fallback.ptr())
		cycle = f == this;
	ERR_EXPLAIN("A font's fallback chain must not lead back to the font itself.");
	ERR_FAIL_COND(cycle);
	fallback = p_fallback;
}

// Characters and pages go together because a character's texture_idx means nothing without the
// list it points into.
void BitmapFont::clear() {
	height = 1;
	ascent = 0;
	char_map.clear();
	textures.clear();
	kerning_map.clear();
	distance_field_hint = false;
}

// The nearest font in the chain wins. r_char is written only on success and points into that
// font's char_map, so it must be used before the map changes.
const BitmapFont *BitmapFont::_font_with(CharType p_char, const Character **r_char) const {
	for (const BitmapFont *f = this; f; f = f->fallback.ptr()) {
		if (const Character *c = f->char_map.getptr(p_char)) {
			*r_char = c;
			return f;
		}
	}
	return nullptr;
}

Size2 BitmapFont::get_char_size(CharType p_char, CharType p_next) const {
	const Character *c = char_map.getptr(p_char);
	if (unlikely(!c)) {
		// A fallback answers as itself; the chain is walked here, not recursed.
		const BitmapFont *f = fallback.is_valid() ? fallback->_font_with(p_char, &c) : nullptr;
		// f holds the character itself, so this call finds it at once and goes no deeper. Kerning
		// then comes from f's pairs, not this font's. If no font has the character, the size is
		// zero and no error is raised.
		return f ? f->get_char_size(p_char, p_next) : Size2();
	}
	Size2 ret(c->advance, c->rect.size.y);
	// A p_next of 0 means that nothing follows, and the lookup is skipped.
	if (p_next && !kerning_map.empty()) {
		const Map<KerningPairKey, int>::Element *E = kerning_map.find(KerningPairKey(p_char, p_next));
		if (E)
			ret.x -= (float)E->get();
	}
	return ret;
}

float BitmapFont::draw_char(RID p_canvas_item, const Point2 &p_pos, CharType p_char, CharType p_next, const Color &p_modulate) const {
	const Character *c = char_map.getptr(p_char);
	if (!c) {
		const BitmapFont *f = fallback.is_valid() ? fallback->_font_with(p_char, &c) : nullptr;
		// p_pos is on the baseline, so the fallback can apply its own ascent, pages and kerning
		// and its glyph still lines up with this font's.
		return f ? f->draw_char(p_canvas_item, p_pos, p_char, p_next, p_modulate) : 0;
	}
	// -1 passes on purpose, as the mark of a character without an image. Any other index without a
	// page draws nothing and returns 0.
	ERR_FAIL_COND_TEXT_V(c->texture_idx < -1 || c->texture_idx >= textures.size(), "c->texture_idx<-1 || c->texture_idx>=textures.size()", 0);
	if (c->texture_idx != -1) {
		Point2 cpos = p_pos;
		cpos.x += c->h_offset;
		// Goes from the baseline up to the top of the line, then down by the glyph's own offset: a
		// baseline at 100, an ascent of 12 and a v_offset of 3 put the top edge at 91.
		cpos.y -= ascent;
		cpos.y += c->v_offset;
		VisualServer::get_singleton()->canvas_item_add_texture_rect_region(p_canvas_item, Rect2(cpos, c->rect.size), textures[c->texture_idx]->get_rid(), c->rect, p_modulate, false);
	}
	return get_char_size(p_char, p_next).x;
}

/* BMFont text descriptions: a record word, then key=value fields separated
 * by blanks; a value is bare up to the next blank or quoted up to the next
 * double quote. */

namespace {

/* The fields of one line; an unterminated quote ends them, keeping the
 * fields read before it. */
Map<String, String> fnt_fields(const String &p_line, int p_from) {
	// For the text id=65 face="My Font" this yields id with 65 and face with My Font. Each pass
	// moves pos beyond the equals sign it found, so the loop ends.
	Map<String, String> keys;
	const int len = p_line.length();
	int pos = p_from;
	while (pos < len && p_line[pos] == ' ')
		pos++;
	while (pos < len) {
		const int eq = p_line.find("=", pos);
		if (eq == -1)
			break;
		const String key = p_line.substr(pos, eq - pos);
		String value;
		if (eq + 1 < len && p_line[eq + 1] == '"') {
			// Starts just after the opening quote. For an empty quoted value the closing quote is
			// found right there and the length is 0.
			const int close = p_line.find("\"", eq + 2);
			if (close == -1)
				break;
			value = p_line.substr(eq + 2, close - (eq + 2));
			pos = close + 1;
		} else {
			int end = p_line.find(" ", eq + 1);
			if (end == -1)
				end = len;
			value = p_line.substr(eq + 1, end - (eq + 1));
			pos = end;
		}
		// Fields may be padded with several blanks; skipping them keeps blanks out of the next
		// key.
		while (pos < len && p_line[pos] == ' ')
			pos++;
		// A key that appears twice keeps its last value.
		keys[key] = value;
	}
	return keys;
}

/* A field's number, or p_default when the field is absent. */
int fnt_int(const Map<String, String> &p_keys, const char *p_key, int p_default) {
	const Map<String, String>::Element *E = p_keys.find(p_key);
	return E ? string_to_int_saturated(E->get()) : p_default;
}

} // namespace

Error BitmapFont::create_from_fnt(const String &p_path) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f)
		ERR_FAIL_V(ERR_FILE_NOT_FOUND);

	// Runs only once the file is open, which is what leaves the font untouched when opening fails.
	// From here on the old content is gone and the result is OK, even if a page can't be loaded.
	clear();
	const String base_dir = p_path.get_base_dir();
	// A description from outside the project loads its pages as textures only.
	const bool restricted = ResourceLoader::is_path_restricted(p_path);
	do {
		const String line = f->get_line();
		const int delimiter = line.find(" ");
		// A line without a blank gets an empty type, matches no branch below and is ignored.
		const String type = delimiter == -1 ? String() : line.substr(0, delimiter);
		const Map<String, String> keys = fnt_fields(line, delimiter + 1);

		if (type == "info") {
			if (keys.has("face"))
				set_name(keys["face"]);
		} else if (type == "common") {
			if (keys.has("lineHeight"))
				set_height((float)string_to_int_saturated(keys["lineHeight"]));
			if (keys.has("base"))
				set_ascent((float)string_to_int_saturated(keys["base"]));
		} else if (type == "page") {
			if (keys.has("file")) {
				const String file = base_dir + "/" + keys["file"];
				Ref<Texture> tex = ResourceLoader::load(file, restricted ? "Texture" : "");
				if (tex.is_null()) {
					ERR_PRINT("Can't load font texture!");
				} else {
					// textures grows by one for each page loaded, in the order of the page lines,
					// and a char record's page field is used as an index into it.
					add_texture(tex);
				}
			}
		} else if (type == "char") {
			const Rect2 rect((float)fnt_int(keys, "x", 0), (float)fnt_int(keys, "y", 0), (float)fnt_int(keys, "width", 0), (float)fnt_int(keys, "height", 0));
			const Size2 ofs((float)fnt_int(keys, "xoffset", 0), (float)fnt_int(keys, "yoffset", 0));
			// A missing xadvance becomes -1, which add_char replaces with the width. A record with
			// width=10 and xadvance=11 advances 11, and without xadvance it advances 10.
			add_char(fnt_int(keys, "id", 0), fnt_int(keys, "page", 0), rect, ofs, (float)fnt_int(keys, "xadvance", -1));
		} else if (type == "kerning") {
			// Stored negated: the font subtracts the stored amount.
			const int amount = fnt_int(keys, "amount", 0);
			// An amount of -2 is stored as 2 and so narrows the pair by 2. INT32_MIN has no
			// positive counterpart and negating it would overflow, so it becomes INT32_MAX.
			add_kerning_pair(fnt_int(keys, "first", 0), fnt_int(keys, "second", 0), amount == INT32_MIN ? INT32_MAX : -amount);
		}
	} while (!f->eof_reached());

	f->close();
	memdelete(f);
	return OK;
}

/* The stored arrays. A stored count never sizes anything: each record is read
 * from what the array holds. */

void BitmapFont::_set_chars(const DVector<int> &p_chars) {
	const int len = p_chars.size();
	// Each record is nine ints: character, page, x, y, width, height, horizontal offset, vertical
	// offset, advance. An array of any other multiple is refused whole, before a character is
	// added.
	ERR_FAIL_COND_SQUEEZED(len % 9);
	DVector<int>::Read r = p_chars.read();
	for (int i = 0; i < len; i += 9) {
		const int *d = &r[i];
		add_char(d[0], d[1], Rect2((float)d[2], (float)d[3], (float)d[4], (float)d[5]), Size2((float)d[6], (float)d[7]), (float)d[8]);
	}
}

DVector<int> BitmapFont::_get_chars() const {
	DVector<int> chars;
	chars.resize(char_map.size() * 9);
	DVector<int>::Write w = chars.write();
	int i = 0;
	for (const CharType *k = char_map.next(nullptr); k; k = char_map.next(k)) {
		const Character &c = char_map[*k];
		// The order must match what _set_chars reads. Values are stored as whole numbers, so a
		// fractional offset or advance doesn't survive saving.
		const int record[9] = { *k, c.texture_idx,
			real_to_int32_saturate(c.rect.pos.x), real_to_int32_saturate(c.rect.pos.y),
			real_to_int32_saturate(c.rect.size.x), real_to_int32_saturate(c.rect.size.y),
			real_to_int32_saturate(c.h_offset), real_to_int32_saturate(c.v_offset), real_to_int32_saturate(c.advance) };
		for (int j = 0; j < 9; j++)
			w[i++] = record[j];
	}
	return chars;
}

// Reads triples of first, second and amount. The amounts are already in the stored sign, so they
// aren't negated as those of a text description are.
void BitmapFont::_set_kernings(const DVector<int> &p_kernings) {
	const int len = p_kernings.size();
	ERR_FAIL_COND_SQUEEZED(len % 3);
	DVector<int>::Read r = p_kernings.read();
	for (int i = 0; i < len; i += 3)
		add_kerning_pair(r[i], r[i + 1], r[i + 2]);
}

DVector<int> BitmapFont::_get_kernings() const {
	DVector<int> kernings;
	kernings.resize(kerning_map.size() * 3);
	DVector<int>::Write w = kernings.write();
	int i = 0;
	// The map is walked in key order, so the same pairs give the same array however they were
	// added.
	for (const Map<KerningPairKey, int>::Element *E = kerning_map.front(); E; E = E->next()) {
		w[i++] = E->key().first();
		w[i++] = E->key().second();
		w[i++] = E->get();
	}
	return kernings;
}

void BitmapFont::_set_textures(const Array &p_textures) {
	for (int i = 0; i < p_textures.size(); i++) {
		Ref<Texture> tex = p_textures[i];
		ERR_CONTINUE(!tex.is_valid());
		add_texture(tex);
	}
}

// Pages are written in index order, since the saved characters refer to them by position.
Array BitmapFont::_get_textures() const {
	Array rt;
	for (int i = 0; i < textures.size(); i++)
		rt.push_back(textures[i].get_ref_ptr());
	return rt;
}

void BitmapFont::_bind_methods() {
	ObjectTypeDB::bind_method("set_height", &BitmapFont::set_height);
	ObjectTypeDB::bind_method("set_ascent", &BitmapFont::set_ascent);
	ObjectTypeDB::bind_method("add_kerning_pair", &BitmapFont::add_kerning_pair);
	ObjectTypeDB::bind_method("get_kerning_pair", &BitmapFont::get_kerning_pair);
	ObjectTypeDB::bind_method("add_texture", &BitmapFont::add_texture);
	ObjectTypeDB::bind_method("add_char", &BitmapFont::add_char, Point2(), -1);
	ObjectTypeDB::bind_method("get_texture_count", &BitmapFont::get_texture_count);
	ObjectTypeDB::bind_method("get_texture:Texture", &BitmapFont::get_texture);
	ObjectTypeDB::bind_method("get_char_size", &BitmapFont::get_char_size, 0);
	ObjectTypeDB::bind_method("set_distance_field_hint", &BitmapFont::set_distance_field_hint);
	ObjectTypeDB::bind_method("clear", &BitmapFont::clear);
	ObjectTypeDB::bind_method("_set_chars", &BitmapFont::_set_chars);
	ObjectTypeDB::bind_method("_get_chars", &BitmapFont::_get_chars);
	ObjectTypeDB::bind_method("_set_kernings", &BitmapFont::_set_kernings);
	ObjectTypeDB::bind_method("_get_kernings", &BitmapFont::_get_kernings);
	ObjectTypeDB::bind_method("_set_textures", &BitmapFont::_set_textures);
	ObjectTypeDB::bind_method("_get_textures", &BitmapFont::_get_textures);
	ObjectTypeDB::bind_method("create_from_fnt", &BitmapFont::create_from_fnt);
	ObjectTypeDB::bind_method("set_fallback", &BitmapFont::set_fallback);
	ObjectTypeDB::bind_method("get_fallback", &BitmapFont::get_fallback);

	// The accessors are named by string and must match the names bound above. NOEDITOR properties
	// are saved with the resource but not shown in the inspector.
	ObjectTypeDB::add_property("BitmapFont", PropertyInfo(Variant::ARRAY, "textures", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_textures", "_get_textures");
	ObjectTypeDB::add_property("BitmapFont", PropertyInfo(Variant::INT_ARRAY, "chars", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_chars", "_get_chars");
	ObjectTypeDB::add_property("BitmapFont", PropertyInfo(Variant::INT_ARRAY, "kernings", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_kernings", "_get_kernings");
	// The range only guides the editor; set_height accepts any value. The getters for height,
	// ascent and distance_field are bound by Font.
	ObjectTypeDB::add_property("BitmapFont", PropertyInfo(Variant::REAL, "height", PROPERTY_HINT_RANGE, "-1024,1024,1"), "set_height", "get_height");
	ObjectTypeDB::add_property("BitmapFont", PropertyInfo(Variant::REAL, "ascent", PROPERTY_HINT_RANGE, "-1024,1024,1"), "set_ascent", "get_ascent");
	ObjectTypeDB::add_property("BitmapFont", PropertyInfo(Variant::BOOL, "distance_field"), "set_distance_field_hint", "is_distance_field_hint");
	ObjectTypeDB::add_property("BitmapFont", PropertyInfo(Variant::OBJECT, "fallback", PROPERTY_HINT_RESOURCE_TYPE, "BitmapFont"), "set_fallback", "get_fallback");
}
