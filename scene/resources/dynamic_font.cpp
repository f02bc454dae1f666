/* Dynamic fonts over FreeType: the font data and its cache of sized fonts,
 * the sized font's glyph rendering and packing, the Font that adds spacings
 * and fallbacks, and the loader of ".ttf" and ".otf" paths. Every count taken
 * from a face (glyph sizes, pitches, the stored pixel size) is checked or
 * widened before it sizes a buffer or an offset. */
#include "scene/resources/dynamic_font.h"

#include <climits>

#include FT_OUTLINE_H

#include "core/os/file_access.h"
#include "servers/visual_server.h"

/* DynamicFontData */

void DynamicFontData::set_font_ptr(const uint8_t *p_font_mem, int p_font_mem_size) {
	font_bytes = p_font_mem;
	font_bytes_size = p_font_mem_size;
}

void DynamicFontData::set_font_path(const String &p_path) {
	font_path = p_path;
}

Ref<DynamicFontAtSize> DynamicFontData::_get_dynamic_font_at_size(CacheID p_id) {
	if (Map<CacheID, DynamicFontAtSize *>::Element *E = sized_fonts.find(p_id))
		return Ref<DynamicFontAtSize>(E->get());

	Ref<DynamicFontAtSize> dfas = memnew(DynamicFontAtSize);
	dfas->font_data = Ref<DynamicFontData>(this);
	sized_fonts[p_id] = dfas.ptr();
	dfas->cache_key = p_id;
	dfas->_load(); // a font that fails stays cached, answering as not loaded
	return dfas;
}

void DynamicFontData::_bind_methods() {
	ObjectTypeDB::bind_method("set_font_path", &DynamicFontData::set_font_path);
	ObjectTypeDB::bind_method("get_font_path", &DynamicFontData::get_font_path);
	ObjectTypeDB::add_property("DynamicFontData", PropertyInfo(Variant::STRING, "font_path", PROPERTY_HINT_FILE, "*.ttf,*.otf"), "set_font_path", "get_font_path");
}

/* DynamicFontAtSize */

DynamicFontAtSize::DynamicFontAtSize() {
	memset(&ft_stream, 0, sizeof(ft_stream));
}

DynamicFontAtSize::~DynamicFontAtSize() {
	if (loaded)
		FT_Done_FreeType(ft_library); // closes the face, and through the stream the file
	if (font_data.is_valid())
		font_data->sized_fonts.erase(cache_key);
}

unsigned long DynamicFontAtSize::_ft_stream_io(FT_Stream p_stream, unsigned long p_offset, unsigned char *p_buffer, unsigned long p_count) {
	FileAccess *f = (FileAccess *)p_stream->descriptor.pointer;
	if (f->get_pos() != p_offset)
		f->seek(p_offset);
	if (p_count == 0)
		return 0;
	const int count = p_count > (unsigned long)INT_MAX ? INT_MAX : (int)p_count;
	const int read = f->get_buffer(p_buffer, count);
	return read > 0 ? (unsigned long)read : 0;
}

void DynamicFontAtSize::_ft_stream_close(FT_Stream p_stream) {
	FileAccess *f = (FileAccess *)p_stream->descriptor.pointer;
	f->close();
	memdelete(f);
}

Error DynamicFontAtSize::_load() {
	int error = FT_Init_FreeType(&ft_library);
	ERR_FAIL_COND_TEXT_V(error != 0, "error !=0", ERR_CANT_CREATE);

	FT_Open_Args fargs;
	memset(&fargs, 0, sizeof(fargs));
	if (font_data->font_path != String()) {
		FileAccess *f = FileAccess::open(font_data->font_path, FileAccess::READ);
		if (!f)
			FT_Done_FreeType(ft_library);
		ERR_FAIL_COND_V(!f, ERR_CANT_OPEN);
		memset(&ft_stream, 0, sizeof(ft_stream));
		ft_stream.size = (unsigned long)f->get_len();
		ft_stream.pos = 0;
		ft_stream.descriptor.pointer = f;
		ft_stream.read = _ft_stream_io;
		ft_stream.close = _ft_stream_close;
		fargs.flags = FT_OPEN_STREAM;
		fargs.stream = &ft_stream;
	} else if (font_data->font_bytes) {
		memset(&ft_stream, 0, sizeof(ft_stream));
		ft_stream.base = (unsigned char *)font_data->font_bytes;
		ft_stream.size = (unsigned long)MAX(font_data->font_bytes_size, 0);
		fargs.flags = FT_OPEN_MEMORY;
		fargs.memory_base = font_data->font_bytes;
		fargs.memory_size = (FT_Long)MAX(font_data->font_bytes_size, 0);
		fargs.stream = &ft_stream;
	} else {
		FT_Done_FreeType(ft_library);
		ERR_FAIL_V(ERR_UNCONFIGURED);
	}

	error = FT_Open_Face(ft_library, &fargs, 0, &ft_face);
	if (error)
		FT_Done_FreeType(ft_library);
	ERR_FAIL_COND_V(error, ERR_FILE_CANT_OPEN);

	FT_Set_Pixel_Sizes(ft_face, 0, (FT_UInt)MAX(cache_key.size, 0));
	ascent = (int)(ft_face->size->metrics.ascender >> 6);
	descent = (int)(-ft_face->size->metrics.descender >> 6);

	texture_flags = 0;
	if (cache_key.mipmaps)
		texture_flags |= Texture::FLAG_MIPMAPS;
	if (cache_key.filter)
		texture_flags |= Texture::FLAG_FILTER;
	loaded = true;
	return OK;
}

int DynamicFontAtSize::get_texture_side(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, textures.size(), 0);
	return textures[p_idx].side;
}

Ref<ImageTexture> DynamicFontAtSize::get_texture(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, textures.size(), Ref<ImageTexture>());
	return textures[p_idx].image_texture;
}

int DynamicFontAtSize::_find_cell(int p_mw, int p_mh, int &r_x, int &r_y) const {
	for (int i = 0; i < textures.size(); i++) {
		const CharTexture &ct = textures[i];
		if (p_mh > ct.side || p_mw >= ct.side)
			continue;
		// The position flush with the right edge is never tried.
		const int *tops = ct.column_tops.ptr();
		int best_x = -1;
		int best_top = INT_MAX;
		for (int x = 0; x < ct.side - p_mw; x++) {
			// Only a strictly lower top replaces the kept one, so a column at
			// or above it ends this candidate.
			int top = 0;
			for (int j = 0; j < p_mw && top < best_top; j++)
				top = MAX(top, tops[x + j]);
			if (top < best_top) {
				best_top = top;
				best_x = x;
			}
		}
		if (best_x != -1 && best_top + p_mh <= ct.side) {
			r_x = best_x;
			r_y = best_top;
			return i;
		}
	}
	return -1;
}

int DynamicFontAtSize::_new_texture(int p_mw, int p_mh) const {
	// In 64 bits: a stored size may be anything an int holds.
	int64_t side = MAX((int64_t)cache_key.size * 8, (int64_t)256);
	side = MAX(side, (int64_t)MAX(p_mw, p_mh));
	int64_t pow2 = 1;
	while (pow2 < side && pow2 < MAX_TEXTURE_SIDE)
		pow2 <<= 1;
	const int texsize = (int)MIN(pow2, (int64_t)MAX_TEXTURE_SIDE);

	CharTexture tex;
	tex.side = texsize;
	tex.imgdata.resize(texsize * texsize * 2);
	ERR_FAIL_COND_TEXT_V(texsize * texsize * 2 > tex.imgdata.size(), "texsize*texsize*2 > tex.imgdata.size()", -1);
	{
		DVector<uint8_t>::Write w = tex.imgdata.write();
		memset(w.ptr(), 0, (size_t)texsize * texsize * 2);
	}
	tex.column_tops.resize(texsize);
	for (int i = 0; i < texsize; i++)
		tex.column_tops[i] = 0;
	textures.push_back(tex);
	return textures.size() - 1;
}

namespace {

/* The bytes one row of p_width pixels takes in a mode; 0 for a mode that has
 * no coverage to copy. */
int64_t row_bytes(unsigned char p_mode, int64_t p_width) {
	switch (p_mode) {
		case FT_PIXEL_MODE_GRAY: return p_width;
		case FT_PIXEL_MODE_MONO: return (p_width + 7) / 8;
		case FT_PIXEL_MODE_GRAY2: return (p_width + 3) / 4;
		case FT_PIXEL_MODE_GRAY4: return (p_width + 1) / 2;
		case FT_PIXEL_MODE_BGRA: return p_width * 4;
		default: return 0;
	}
}

/* The pixels an outline from p_min to p_max (26.6) covers once rendered: its
 * box rounded out to whole pixels, as FreeType sizes the bitmap. */
int64_t rendered_span(FT_Pos p_min, FT_Pos p_max) {
	const int64_t first = (int64_t)p_min >> 6;
	const int64_t last = ((int64_t)p_max + 63) >> 6;
	return last - first;
}

} // namespace

DynamicFontAtSize::GlyphCoverage::GlyphCoverage(const FT_Bitmap &p_bitmap)
    : bitmap(p_bitmap) {
	const int64_t pitch = bitmap.pitch;
	const int64_t stride = pitch < 0 ? -pitch : pitch;
	if (bitmap.width == 0 || bitmap.rows == 0) {
		readable = true; // nothing to read
		return;
	}
	const int64_t needed = row_bytes(bitmap.pixel_mode, bitmap.width);
	readable = needed != 0 && bitmap.buffer && stride >= needed;
	// With a negative pitch the top row is the last one in memory.
	top_row = pitch < 0 ? bitmap.buffer + stride * ((int64_t)bitmap.rows - 1) : bitmap.buffer;
}

uint8_t DynamicFontAtSize::GlyphCoverage::at(int p_row, int p_col) const {
	const uint8_t *row = top_row + (int64_t)bitmap.pitch * p_row;
	switch (bitmap.pixel_mode) {
		case FT_PIXEL_MODE_GRAY: return row[p_col];
		case FT_PIXEL_MODE_MONO: return (row[p_col >> 3] >> (7 - (p_col & 7))) & 1 ? 255 : 0;
		case FT_PIXEL_MODE_GRAY2: return (uint8_t)(((row[p_col >> 2] >> (6 - 2 * (p_col & 3))) & 3) * 85);
		case FT_PIXEL_MODE_GRAY4: return (uint8_t)(((row[p_col >> 1] >> (4 - 4 * (p_col & 1))) & 15) * 17);
		case FT_PIXEL_MODE_BGRA: return row[p_col * 4 + 3];
		default: return 0;
	}
}

const DynamicFontAtSize::Character *DynamicFontAtSize::_update_char(CharType p_char) const {
	MutexLock<const ThreadSafe> guard(&_thread_safe);
	if (const Character *c = char_map.getptr(p_char))
		return c;

	const int flags = font_data->force_autohinter ? FT_LOAD_FORCE_AUTOHINT : FT_LOAD_DEFAULT;
	const FT_ULong code = (FT_ULong)(uint32_t)p_char;
	if (FT_Get_Char_Index(ft_face, code) == 0 || FT_Load_Char(ft_face, code, flags)) {
		char_map[p_char] = Character();
		return char_map.getptr(p_char);
	}
	const FT_GlyphSlot slot = ft_face->glyph;
	if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
		// A face's outline may claim any box, and FreeType allocates its
		// bitmap whole: one past the largest cell is refused unrendered.
		FT_BBox box;
		FT_Outline_Get_CBox(&slot->outline, &box);
		ERR_FAIL_COND_TEXT_V(rendered_span(box.xMin, box.xMax) + glyph_margin * 2 > MAX_TEXTURE_SIDE, "mw>4096", nullptr);
		ERR_FAIL_COND_TEXT_V(rendered_span(box.yMin, box.yMax) + glyph_margin * 2 > MAX_TEXTURE_SIDE, "mh>4096", nullptr);
	}
	if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL)) {
		char_map[p_char] = Character();
		return char_map.getptr(p_char);
	}

	const FT_Bitmap &bitmap = slot->bitmap;
	const int w = (int)MIN(bitmap.width, (unsigned int)INT_MAX / 2);
	const int h = (int)MIN(bitmap.rows, (unsigned int)INT_MAX / 2);
	const GlyphCoverage coverage(bitmap);
	if (!coverage.is_readable()) {
		char_map[p_char] = Character();
		return char_map.getptr(p_char);
	}
	const int top = slot->bitmap_top;
	const int left = slot->bitmap_left;
	const int advance = (int)(slot->advance.x >> 6);

	const int mw = w + glyph_margin * 2;
	const int mh = h + glyph_margin * 2;
	ERR_FAIL_COND_TEXT_V(mw > MAX_TEXTURE_SIDE, "mw>4096", nullptr);
	ERR_FAIL_COND_TEXT_V(mh > MAX_TEXTURE_SIDE, "mh>4096", nullptr);

	int ofs_x = 0, ofs_y = 0;
	int tex_index = _find_cell(mw, mh, ofs_x, ofs_y);
	if (tex_index == -1) {
		tex_index = _new_texture(mw, mh);
		if (tex_index == -1)
			return nullptr;
	}

	CharTexture &tex = textures[tex_index];
	{
		DVector<uint8_t>::Write wr = tex.imgdata.write();
		const int size = tex.imgdata.size();
		for (int i = 0; i < h; i++) {
			for (int j = 0; j < w; j++) {
				const int64_t ofs = ((int64_t)(i + ofs_y + glyph_margin) * tex.side + j + ofs_x + glyph_margin) * 2;
				ERR_FAIL_COND_TEXT_V(ofs >= size, "ofs >= tex.imgdata.size()", nullptr);
				wr[ofs] = 255;
				wr[ofs + 1] = coverage.at(i, j);
			}
		}
	}

	Image img(tex.side, tex.side, 0, Image::FORMAT_GRAYSCALE_ALPHA, tex.imgdata);
	if (tex.image_texture.is_null()) {
		tex.image_texture.instance();
		tex.image_texture->create_from_image(img, texture_flags | Texture::FLAG_VIDEO_SURFACE);
	} else {
		tex.image_texture->set_data(img);
	}

	for (int k = ofs_x; k < ofs_x + mw; k++)
		tex.column_tops[k] = ofs_y + mh;

	Character chr;
	chr.found = true;
	chr.texture_idx = tex_index;
	chr.rect = Rect2((float)(ofs_x + glyph_margin), (float)(ofs_y + glyph_margin), (float)w, (float)h);
	chr.v_offset = (float)(ascent - top);
	chr.h_offset = (float)left;
	chr.advance = (float)advance;
	char_map[p_char] = chr;
	return char_map.getptr(p_char);
}

const DynamicFontAtSize::Character *DynamicFontAtSize::_resolve(CharType p_char, const Vector<Ref<DynamicFontAtSize>> &p_fallbacks, const DynamicFontAtSize **r_owner) const {
	const Character *c = _update_char(p_char);
	*r_owner = this;
	if (!c || c->found)
		return c;
	for (int i = 0; i < p_fallbacks.size(); i++) {
		const DynamicFontAtSize *fb = p_fallbacks[i].ptr();
		if (!fb || !fb->loaded)
			continue;
		const Character *ch = fb->_update_char(p_char);
		ERR_CONTINUE_SQUEEZED(!ch);
		if (ch->found) {
			*r_owner = fb;
			return ch;
		}
	}
	return _update_char(0xFFFD);
}

float DynamicFontAtSize::_kerning(CharType p_char, CharType p_next, const Vector<Ref<DynamicFontAtSize>> &p_fallbacks) const {
	FT_Vector delta;
	FT_Get_Kerning(ft_face, FT_Get_Char_Index(ft_face, (FT_ULong)(uint32_t)p_char), FT_Get_Char_Index(ft_face, (FT_ULong)(uint32_t)p_next), FT_KERNING_DEFAULT, &delta);
	if (delta.x != 0)
		return (float)(delta.x >> 6);
	for (int i = 0; i < p_fallbacks.size(); i++) {
		const DynamicFontAtSize *fb = p_fallbacks[i].ptr();
		if (!fb || !fb->loaded)
			continue;
		FT_Face face = fb->ft_face;
		FT_Get_Kerning(face, FT_Get_Char_Index(face, (FT_ULong)(uint32_t)p_char), FT_Get_Char_Index(face, (FT_ULong)(uint32_t)p_next), FT_KERNING_DEFAULT, &delta);
		if (delta.x != 0)
			return (float)(delta.x >> 6);
	}
	return 0;
}

Size2 DynamicFontAtSize::get_char_size(CharType p_char, CharType p_next, const Vector<Ref<DynamicFontAtSize>> &p_fallbacks) const {
	if (!loaded)
		return Size2(1, 1);
	const DynamicFontAtSize *owner;
	const Character *c = _resolve(p_char, p_fallbacks, &owner);
	ERR_FAIL_COND_V(!c, Size2());

	Size2 ret(0, (float)(ascent + descent));
	if (c->found)
		ret.x = c->advance;
	if (p_next)
		ret.x += _kerning(p_char, p_next, p_fallbacks);
	return ret;
}

float DynamicFontAtSize::draw_char(RID p_canvas_item, const Point2 &p_pos, CharType p_char, CharType p_next, const Color &p_modulate, const Vector<Ref<DynamicFontAtSize>> &p_fallbacks) const {
	if (!loaded)
		return 0;
	const DynamicFontAtSize *owner;
	const Character *c = _resolve(p_char, p_fallbacks, &owner);
	if (!c)
		return 0;

	float advance = 0;
	if (c->found) {
		if (owner == this) {
			ERR_FAIL_COND_TEXT_V(c->texture_idx < -1 || c->texture_idx >= textures.size(), "c->texture_idx<-1 || c->texture_idx>=textures.size()", 0);
		} else {
			ERR_FAIL_COND_TEXT_V(c->texture_idx < -1 || c->texture_idx >= owner->textures.size(), "ch->texture_idx<-1 || ch->texture_idx>=fb->textures.size()", 0);
		}
		if (c->texture_idx != -1) {
			// A fallback's glyph sits on this font's ascent.
			Point2 cpos(p_pos.x + c->h_offset, p_pos.y - (float)ascent + c->v_offset);
			VisualServer::get_singleton()->canvas_item_add_texture_rect_region(p_canvas_item, Rect2(cpos, c->rect.size), owner->textures[c->texture_idx].image_texture->get_rid(), c->rect, p_modulate, false);
		}
		advance = c->advance;
	}
	if (p_next)
		advance += _kerning(p_char, p_next, p_fallbacks);
	return advance;
}

void DynamicFontAtSize::set_texture_flags(uint32_t p_flags) {
	texture_flags = p_flags;
	for (int i = 0; i < textures.size(); i++) {
		Ref<ImageTexture> &tex = textures[i].image_texture;
		if (tex.is_valid())
			tex->set_flags(p_flags);
	}
}

/* DynamicFont */

Ref<DynamicFontAtSize> DynamicFont::_sized(Ref<DynamicFontData> p_data) const {
	// A glyph never fits above the largest texture side, and FreeType would be
	// asked to render every character for nothing.
	if (cache_id.size < 1 || cache_id.size > DynamicFontAtSize::MAX_TEXTURE_SIDE)
		return Ref<DynamicFontAtSize>();
	return p_data->_get_dynamic_font_at_size(cache_id);
}

void DynamicFont::_reload_cache() {
	ERR_FAIL_COND_SQUEEZED(cache_id.size < 1);
	ERR_FAIL_COND_TEXT(cache_id.size > DynamicFontAtSize::MAX_TEXTURE_SIDE, "cache_id.size>4096");
	if (font_data.is_null())
		return;
	sized_font = _sized(font_data);
	for (int i = 0; i < fallbacks.size(); i++)
		fallback_sized_fonts[i] = _sized(fallbacks[i]);
	emit_changed();
}

void DynamicFont::set_font_data(const Ref<DynamicFontData> &p_data) {
	font_data = p_data;
	if (font_data.is_valid())
		sized_font = _sized(font_data);
	else
		sized_font = Ref<DynamicFontAtSize>();
	emit_changed();
}

void DynamicFont::set_size(int p_size) {
	if (cache_id.size == p_size)
		return;
	cache_id.size = p_size;
	_reload_cache();
}

void DynamicFont::set_use_mipmaps(bool p_enable) {
	if (cache_id.mipmaps == p_enable)
		return;
	cache_id.mipmaps = p_enable;
	_reload_cache();
}

void DynamicFont::set_use_filter(bool p_enable) {
	if (cache_id.filter == p_enable)
		return;
	cache_id.filter = p_enable;
	_reload_cache();
}

void DynamicFont::set_spacing(int p_type, int p_value) {
	switch (p_type) {
		case SPACING_TOP: spacing_top = p_value; break;
		case SPACING_BOTTOM: spacing_bottom = p_value; break;
		case SPACING_CHAR: spacing_char = p_value; break;
		case SPACING_SPACE: spacing_space = p_value; break;
		default: break;
	}
	emit_changed();
}

int DynamicFont::get_spacing(int p_type) const {
	switch (p_type) {
		case SPACING_TOP: return spacing_top;
		case SPACING_BOTTOM: return spacing_bottom;
		case SPACING_CHAR: return spacing_char;
		case SPACING_SPACE: return spacing_space;
		default: return 0;
	}
}

bool DynamicFont::_in_chain(const Ref<DynamicFontData> &p_data, int p_except) const {
	if (p_data == font_data)
		return true;
	for (int i = 0; i < fallbacks.size(); i++) {
		if (i != p_except && fallbacks[i] == p_data)
			return true;
	}
	return false;
}

void DynamicFont::add_fallback(const Ref<DynamicFontData> &p_data) {
	ERR_FAIL_COND(p_data.is_null());
	ERR_EXPLAIN("A font's fallback chain must not hold the same font data twice.");
	ERR_FAIL_COND(_in_chain(p_data, -1));
	fallbacks.push_back(p_data);
	fallback_sized_fonts.push_back(_sized(p_data));
	emit_changed();
}

void DynamicFont::set_fallback(int p_idx, const Ref<DynamicFontData> &p_data) {
	ERR_FAIL_COND(p_data.is_null());
	ERR_FAIL_INDEX(p_idx, fallbacks.size());
	ERR_EXPLAIN("A font's fallback chain must not hold the same font data twice.");
	ERR_FAIL_COND(_in_chain(p_data, p_idx));
	fallbacks[p_idx] = p_data;
	fallback_sized_fonts[p_idx] = _sized(p_data);
}

Ref<DynamicFontData> DynamicFont::get_fallback(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, fallbacks.size(), Ref<DynamicFontData>());
	return fallbacks[p_idx];
}

void DynamicFont::remove_fallback(int p_idx) {
	ERR_FAIL_INDEX(p_idx, fallbacks.size());
	fallbacks.remove(p_idx);
	fallback_sized_fonts.remove(p_idx);
	emit_changed();
}

float DynamicFont::get_height() const {
	if (sized_font.is_null())
		return 1.0;
	return (float)spacing_bottom + (float)spacing_top + sized_font->get_height();
}

float DynamicFont::get_ascent() const {
	if (sized_font.is_null())
		return 1.0;
	return sized_font->get_ascent() + (float)spacing_top;
}

float DynamicFont::get_descent() const {
	if (sized_font.is_null())
		return 1.0;
	return sized_font->get_descent() + (float)spacing_bottom;
}

Size2 DynamicFont::get_char_size(CharType p_char, CharType p_next) const {
	if (sized_font.is_null())
		return Size2(1, 1);
	Size2 ret = sized_font->get_char_size(p_char, p_next, fallback_sized_fonts);
	if (p_char == ' ')
		ret.width += (float)(spacing_space + spacing_char);
	else if (p_next)
		ret.width += (float)spacing_char;
	return ret;
}

float DynamicFont::draw_char(RID p_canvas_item, const Point2 &p_pos, CharType p_char, CharType p_next, const Color &p_modulate) const {
	if (sized_font.is_null())
		return 0;
	return sized_font->draw_char(p_canvas_item, p_pos, p_char, p_next, p_modulate, fallback_sized_fonts) + (float)spacing_char;
}

/* The stored fallbacks: "fallback/N", one entry past the last for appending. */

namespace {

bool fallback_index(const String &p_name, int &r_index) {
	if (!p_name.begins_with("fallback/"))
		return false;
	r_index = p_name.get_slicec('/', 1).to_int();
	return true;
}

} // namespace

bool DynamicFont::_set(const StringName &p_name, const Variant &p_value) {
	int idx;
	if (!fallback_index(p_name, idx))
		return false;
	Ref<DynamicFontData> fd = p_value;
	if (fd.is_valid()) {
		if (idx == fallbacks.size()) {
			add_fallback(fd);
			return true;
		}
		if (idx >= 0 && idx < fallbacks.size()) {
			set_fallback(idx, fd);
			return true;
		}
		return false;
	}
	if (idx >= 0 && idx < fallbacks.size()) {
		remove_fallback(idx);
		return true;
	}
	return false;
}

bool DynamicFont::_get(const StringName &p_name, Variant &r_ret) const {
	int idx;
	if (!fallback_index(p_name, idx))
		return false;
	if (idx == fallbacks.size()) {
		r_ret = Ref<DynamicFontData>();
		return true;
	}
	if (idx >= 0 && idx < fallbacks.size()) {
		r_ret = fallbacks[idx];
		return true;
	}
	return false;
}

void DynamicFont::_get_property_list(List<PropertyInfo> *p_list) const {
	for (int i = 0; i < fallbacks.size(); i++)
		p_list->push_back(PropertyInfo(Variant::OBJECT, "fallback/" + itos(i), PROPERTY_HINT_RESOURCE_TYPE, "DynamicFontData"));
	p_list->push_back(PropertyInfo(Variant::OBJECT, "fallback/" + itos(fallbacks.size()), PROPERTY_HINT_RESOURCE_TYPE, "DynamicFontData"));
}

void DynamicFont::_bind_methods() {
	ObjectTypeDB::bind_method("set_font_data", &DynamicFont::set_font_data);
	ObjectTypeDB::bind_method("get_font_data:DynamicFontData", &DynamicFont::get_font_data);
	ObjectTypeDB::bind_method("set_size", &DynamicFont::set_size);
	ObjectTypeDB::bind_method("get_size", &DynamicFont::get_size);
	ObjectTypeDB::bind_method("set_use_mipmaps", &DynamicFont::set_use_mipmaps);
	ObjectTypeDB::bind_method("get_use_mipmaps", &DynamicFont::get_use_mipmaps);
	ObjectTypeDB::bind_method("set_use_filter", &DynamicFont::set_use_filter);
	ObjectTypeDB::bind_method("get_use_filter", &DynamicFont::get_use_filter);
	ObjectTypeDB::bind_method("set_spacing", &DynamicFont::set_spacing);
	ObjectTypeDB::bind_method("get_spacing", &DynamicFont::get_spacing);
	ObjectTypeDB::bind_method("add_fallback", &DynamicFont::add_fallback);
	ObjectTypeDB::bind_method("set_fallback", &DynamicFont::set_fallback);
	ObjectTypeDB::bind_method("get_fallback:DynamicFontData", &DynamicFont::get_fallback);
	ObjectTypeDB::bind_method("remove_fallback", &DynamicFont::remove_fallback);
	ObjectTypeDB::bind_method("get_fallback_count", &DynamicFont::get_fallback_count);

	ObjectTypeDB::add_property("DynamicFont", PropertyInfo(Variant::INT, "font/size"), "set_size", "get_size");
	const char *spacings[4] = { "extra_spacing/top", "extra_spacing/bottom", "extra_spacing/char", "extra_spacing/space" };
	for (int i = 0; i < 4; i++)
		ObjectTypeDB::add_property("DynamicFont", PropertyInfo(Variant::INT, spacings[i], PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO), "set_spacing", "get_spacing", i);
	ObjectTypeDB::add_property("DynamicFont", PropertyInfo(Variant::BOOL, "font/use_mipmaps"), "set_use_mipmaps", "get_use_mipmaps");
	ObjectTypeDB::add_property("DynamicFont", PropertyInfo(Variant::BOOL, "font/use_filter"), "set_use_filter", "get_use_filter");
	ObjectTypeDB::add_property("DynamicFont", PropertyInfo(Variant::OBJECT, "font/font", PROPERTY_HINT_RESOURCE_TYPE, "DynamicFontData"), "set_font_data", "get_font_data");

	BIND_CONSTANT(SPACING_TOP);
	BIND_CONSTANT(SPACING_BOTTOM);
	BIND_CONSTANT(SPACING_CHAR);
	BIND_CONSTANT(SPACING_SPACE);
}

/* ResourceFormatLoaderDynamicFont */

RES ResourceFormatLoaderDynamicFont::load(const String &p_path, const String &p_original_path, Error *r_error) {
	(void)p_original_path;
	if (r_error)
		*r_error = ERR_FILE_CANT_OPEN;
	Ref<DynamicFontData> dfd;
	dfd.instance();
	dfd->set_font_path(p_path);
	if (r_error)
		*r_error = OK;
	return dfd;
}

void ResourceFormatLoaderDynamicFont::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("ttf");
	p_extensions->push_back("otf");
}

bool ResourceFormatLoaderDynamicFont::handles_type(const String &p_type) const {
	return p_type == "DynamicFontData";
}

String ResourceFormatLoaderDynamicFont::get_resource_type(const String &p_path) const {
	String el = p_path.extension().to_lower();
	if (el == "ttf" || el == "otf")
		return "DynamicFontData";
	return "";
}
