/* Fonts: Font, the abstract resource that measures and draws text one
 * character at a time (each character asked for its size with the character
 * that follows it, for kerning; 0 follows the last), and BitmapFont, whose
 * glyphs are rectangles of page textures. A bitmap font's fallback chain never
 * closes into a cycle (set_fallback refuses one), so a missing character is
 * looked up along a chain that ends. Nothing is cached between calls. */
#ifndef FONT_H
#define FONT_H

#include "core/hash_map.h"
#include "core/map.h"
#include "core/math/math_2d.h"
#include "core/resource.h"
#include "scene/resources/texture.h"

enum HAlign : int {
	HALIGN_LEFT,
	HALIGN_CENTER,
	HALIGN_RIGHT,
};

class Font : public Resource {
	OBJ_TYPE(Font, Resource);

protected:
	static void _bind_methods();

public:
	// The operations every font answers, in the order fonts override them.
	virtual float get_height() const = 0;
	virtual float get_ascent() const = 0;
	virtual float get_descent() const = 0;
	/* x: the advance of p_char followed by p_next (0: nothing follows, so no
	 * kerning); y: the character's height. */
	virtual Size2 get_char_size(CharType p_char, CharType p_next = 0) const = 0;
	virtual bool is_distance_field_hint() const = 0;
	/* Draws with the baseline's left end at p_pos; returns the advance. */
	virtual float draw_char(RID p_canvas_item, const Point2 &p_pos, CharType p_char, CharType p_next = 0, const Color &p_modulate = Color(1, 1, 1)) const = 0;

	/* The width of one line of text and the line height. */
	Size2 get_string_size(const String &p_string) const;
	/* Draws one line from p_pos; a character whose unkerned width would pass
	 * p_clip_w (negative: no clip) ends the line. */
	void draw(RID p_canvas_item, const Point2 &p_pos, const String &p_text, const Color &p_modulate = Color(1, 1, 1), int p_clip_w = -1) const;
	/* Draws aligned within p_width, clipped to it. */
	void draw_halign(RID p_canvas_item, const Point2 &p_pos, HAlign p_align, float p_width, const String &p_text, const Color &p_modulate = Color(1, 1, 1)) const;

	/* Tells the font's users that it changed. */
	void update_changes();

	Font() {}
};

class BitmapFont : public Font {
	OBJ_TYPE(BitmapFont, Font);

public:
	struct Character {
		int texture_idx = 0; // -1: no image, the character only advances the pen
		Rect2 rect; // in its texture's pixels; also the size drawn
		float v_offset = 0;
		float h_offset = 0;
		float advance = 0;
	};

	/* An ordered pair: the first character in the low 32 bits, the second in
	 * the high ones, ordered as that number. */
	struct KerningPairKey {
		uint64_t pair = 0;

		KerningPairKey() {}
		KerningPairKey(CharType p_first, CharType p_second)
		    : pair((uint64_t)(uint32_t)p_first | ((uint64_t)(uint32_t)p_second << 32)) {}
		CharType first() const { return (CharType)(uint32_t)pair; }
		CharType second() const { return (CharType)(uint32_t)(pair >> 32); }
		bool operator<(const KerningPairKey &p_other) const { return pair < p_other.pair; }
	};

private:
	Vector<Ref<Texture>> textures;
	HashMap<CharType, Character> char_map;
	Map<KerningPairKey, int> kerning_map;
	float height = 1;
	float ascent = 0;
	bool distance_field_hint = false;
	Ref<BitmapFont> fallback;

	/* The font of the chain from this one that holds p_char, null when none. */
	const BitmapFont *_font_with(CharType p_char, const Character **r_char) const;

protected:
	static void _bind_methods();

	void _set_chars(const DVector<int> &p_chars);
	DVector<int> _get_chars() const;
	void _set_kernings(const DVector<int> &p_kernings);
	DVector<int> _get_kernings() const;
	void _set_textures(const Array &p_textures);
	Array _get_textures() const;

public:
	static void register_custom_data_to_otdb();
	virtual String get_base_extension() const override { return "fnt"; }

	void set_height(float p_height) { height = p_height; }
	virtual float get_height() const override { return height; }
	void set_ascent(float p_ascent) { ascent = p_ascent; }
	virtual float get_ascent() const override { return ascent; }
	virtual float get_descent() const override { return height - ascent; }
	void set_distance_field_hint(bool p_distance_field);
	virtual bool is_distance_field_hint() const override { return distance_field_hint; }

	void add_texture(const Ref<Texture> &p_texture);
	int get_texture_count() const { return textures.size(); }
	Ref<Texture> get_texture(int p_idx) const;

	/* Adds or replaces the character; a negative advance takes the rect's width. */
	void add_char(CharType p_char, int p_texture_idx, const Rect2 &p_rect, const Size2 &p_align = Size2(), float p_advance = -1);
	int get_character_count() const { return char_map.size(); }
	Vector<CharType> get_char_keys() const;
	Character get_character(CharType p_char) const;

	/* An amount of 0 removes an existing pair; otherwise it is stored. */
	void add_kerning_pair(CharType p_A, CharType p_B, int p_kerning);
	int get_kerning_pair(CharType p_A, CharType p_B) const;
	Vector<KerningPairKey> get_kerning_pair_keys() const;

	/* Refuses a font whose chain would lead back to this one. */
	void set_fallback(const Ref<BitmapFont> &p_fallback);
	Ref<BitmapFont> get_fallback() const { return fallback; }

	/* Drops the characters, kernings and textures and resets the metrics;
	 * the fallback stays. */
	void clear();

	/* Fills the font from a BMFont text description; its page images load
	 * from the description's folder. ERR_FILE_NOT_FOUND leaves the font as
	 * it was. */
	Error create_from_fnt(const String &p_path);

	virtual Size2 get_char_size(CharType p_char, CharType p_next = 0) const override;
	virtual float draw_char(RID p_canvas_item, const Point2 &p_pos, CharType p_char, CharType p_next = 0, const Color &p_modulate = Color(1, 1, 1)) const override;

	BitmapFont() {}
	~BitmapFont() {}
};

#endif // FONT_H
