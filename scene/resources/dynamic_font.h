/* Dynamic fonts over FreeType: DynamicFontData names a font file (or a block
 * of memory) and shares one DynamicFontAtSize per (size, mipmaps, filter);
 * a sized font renders each character once, the first time it is asked for,
 * into square grey+alpha textures packed by per-column height lines; and
 * DynamicFont is the Font that measures and draws through the sized fonts of
 * its data and its fallbacks. The data's cache never owns a sized font: each
 * sized font holds its data and takes its own entry out when it dies. A
 * fallback chain never holds one data twice, so a missing character ends. */
#ifndef DYNAMIC_FONT_H
#define DYNAMIC_FONT_H

#include <ft2build.h>
#include FT_FREETYPE_H

#include "core/hash_map.h"
#include "core/io/resource_loader.h"
#include "core/map.h"
#include "core/os/thread_safe.h"
#include "scene/resources/font.h"
#include "scene/resources/texture.h"

class DynamicFontAtSize;

class DynamicFontData : public Resource {
	OBJ_TYPE(DynamicFontData, Resource);

public:
	struct CacheID {
		int size = 16;
		bool mipmaps = false;
		bool filter = false;

		bool operator<(const CacheID &p_other) const {
			if (size != p_other.size)
				return size < p_other.size;
			if (mipmaps != p_other.mipmaps)
				return !mipmaps;
			return !filter && p_other.filter;
		}
	};

private:
	const uint8_t *font_bytes = nullptr; // not owned
	int font_bytes_size = 0;
	bool force_autohinter = false;
	String font_path; // wins over the memory block when set
	Map<CacheID, DynamicFontAtSize *> sized_fonts; // not owned

	friend class DynamicFontAtSize;

protected:
	static void _bind_methods();

public:
	void set_font_ptr(const uint8_t *p_font_mem, int p_font_mem_size);
	void set_font_path(const String &p_path);
	String get_font_path() const { return font_path; }
	void set_force_autohinter(bool p_force) { force_autohinter = p_force; }

	/* The shared sized font of the key, made and loaded on first use. */
	Ref<DynamicFontAtSize> _get_dynamic_font_at_size(CacheID p_id);
	int get_sized_font_count() const { return sized_fonts.size(); }

	DynamicFontData() {}
	~DynamicFontData() {}
};

class DynamicFontAtSize : public Reference {
	OBJ_TYPE(DynamicFontAtSize, Reference);

public:
	struct Character {
		bool found = false;
		int texture_idx = -1;
		Rect2 rect;
		float v_offset = 0;
		float h_offset = 0;
		float advance = 0;
	};

	/* The 0..255 coverage of a rendered bitmap, top row first, in the pixel
	 * modes the cache copies (8-bit grey, 1-bit mono, 2- and 4-bit grey, BGRA
	 * by its alpha); rows are stepped by the pitch, bottom-up when it is
	 * negative. Unreadable: another mode, no buffer, or rows shorter than the
	 * width; such a glyph is stored as not found. */
	class GlyphCoverage {
		const FT_Bitmap &bitmap;
		const uint8_t *top_row = nullptr;
		bool readable = false;

	public:
		explicit GlyphCoverage(const FT_Bitmap &p_bitmap);
		bool is_readable() const { return readable; }
		/* p_row below rows, p_col below width. */
		uint8_t at(int p_row, int p_col) const;
	};

	/* A cell's glyph plus margins never exceeds the largest side. */
	static const int MAX_TEXTURE_SIDE = 4096;

private:
	struct CharTexture {
		DVector<uint8_t> imgdata; // side*side grey+alpha pairs, rows top down
		int side = 0;
		Vector<int> column_tops; // per column, the first row below what it holds
		Ref<ImageTexture> image_texture;
	};

	ThreadSafe _thread_safe;
	FT_Library ft_library = nullptr;
	FT_Face ft_face = nullptr;
	FT_StreamRec ft_stream;
	int ascent = 1;
	int descent = 1;
	const int glyph_margin = 1;
	uint32_t texture_flags = 0;
	bool loaded = false;
	mutable Vector<CharTexture> textures;
	mutable HashMap<CharType, Character> char_map;
	Ref<DynamicFontData> font_data;
	DynamicFontData::CacheID cache_key;

	friend class DynamicFontData;

	static unsigned long _ft_stream_io(FT_Stream p_stream, unsigned long p_offset, unsigned char *p_buffer, unsigned long p_count);
	static void _ft_stream_close(FT_Stream p_stream);

	Error _load();
	/* The record of p_char, rendered on first use; null when none could be made. */
	const Character *_update_char(CharType p_char) const;
	/* Where a mw x mh cell goes: a texture index and its top-left corner;
	 * -1 when no existing texture has room. */
	int _find_cell(int p_mw, int p_mh, int &r_x, int &r_y) const;
	int _new_texture(int p_mw, int p_mh) const;
	/* The record to use for p_char: its own, a fallback's, or U+FFFD's. */
	const Character *_resolve(CharType p_char, const Vector<Ref<DynamicFontAtSize>> &p_fallbacks, const DynamicFontAtSize **r_owner) const;
	float _kerning(CharType p_char, CharType p_next, const Vector<Ref<DynamicFontAtSize>> &p_fallbacks) const;

public:
	float get_height() const { return (float)(ascent + descent); }
	float get_ascent() const { return (float)ascent; }
	float get_descent() const { return (float)descent; }
	bool is_loaded() const { return loaded; }

	Size2 get_char_size(CharType p_char, CharType p_next, const Vector<Ref<DynamicFontAtSize>> &p_fallbacks) const;
	float draw_char(RID p_canvas_item, const Point2 &p_pos, CharType p_char, CharType p_next, const Color &p_modulate, const Vector<Ref<DynamicFontAtSize>> &p_fallbacks) const;
	void set_texture_flags(uint32_t p_flags);

	/* What the cache holds, for whoever checks the packing. */
	const Character *get_character(CharType p_char) const { return char_map.getptr(p_char); }
	int get_texture_count() const { return textures.size(); }
	int get_texture_side(int p_idx) const;
	Ref<ImageTexture> get_texture(int p_idx) const;

	DynamicFontAtSize();
	~DynamicFontAtSize();
};

class DynamicFont : public Font {
	OBJ_TYPE(DynamicFont, Font);

public:
	enum SpacingType : int {
		SPACING_TOP,
		SPACING_BOTTOM,
		SPACING_CHAR,
		SPACING_SPACE
	};

private:
	Ref<DynamicFontData> font_data;
	Ref<DynamicFontAtSize> sized_font;
	Vector<Ref<DynamicFontData>> fallbacks;
	Vector<Ref<DynamicFontAtSize>> fallback_sized_fonts;
	DynamicFontData::CacheID cache_id;
	int spacing_top = 0;
	int spacing_bottom = 0;
	int spacing_char = 0;
	int spacing_space = 0;

	void _reload_cache();
	/* The sized font of p_data for the current key; null while the size is
	 * one no glyph could be rendered at. */
	Ref<DynamicFontAtSize> _sized(Ref<DynamicFontData> p_data) const;
	bool _in_chain(const Ref<DynamicFontData> &p_data, int p_except) const;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods();

public:
	void set_font_data(const Ref<DynamicFontData> &p_data);
	Ref<DynamicFontData> get_font_data() const { return font_data; }
	void set_size(int p_size);
	int get_size() const { return cache_id.size; }
	void set_use_mipmaps(bool p_enable);
	bool get_use_mipmaps() const { return cache_id.mipmaps; }
	void set_use_filter(bool p_enable);
	bool get_use_filter() const { return cache_id.filter; }
	void set_spacing(int p_type, int p_value);
	int get_spacing(int p_type) const;

	void add_fallback(const Ref<DynamicFontData> &p_data);
	void set_fallback(int p_idx, const Ref<DynamicFontData> &p_data);
	Ref<DynamicFontData> get_fallback(int p_idx) const;
	void remove_fallback(int p_idx);
	int get_fallback_count() const { return fallbacks.size(); }

	Ref<DynamicFontAtSize> get_sized_font() const { return sized_font; }

	virtual float get_height() const override;
	virtual float get_ascent() const override;
	virtual float get_descent() const override;
	virtual Size2 get_char_size(CharType p_char, CharType p_next = 0) const override;
	virtual bool is_distance_field_hint() const override { return false; }
	virtual float draw_char(RID p_canvas_item, const Point2 &p_pos, CharType p_char, CharType p_next = 0, const Color &p_modulate = Color(1, 1, 1)) const override;

	DynamicFont() {}
	~DynamicFont() {}
};

class ResourceFormatLoaderDynamicFont : public ResourceFormatLoader {
public:
	virtual RES load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	virtual void get_recognized_extensions(List<String> *p_extensions) const override;
	virtual bool handles_type(const String &p_type) const override;
	virtual String get_resource_type(const String &p_path) const override;
};

#endif // DYNAMIC_FONT_H
