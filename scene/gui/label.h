/* Label: a control showing a read-only text in the theme font. The text is
 * laid out once into a word cache (words and line breaks, widths as sums
 * of truncated advances), rebuilt lazily when the text, the font, the width
 * or the wrapping changes; the draw, the minimum size and the counts read
 * it. Without a theme font the label lays out and draws nothing. */
#ifndef LABEL_H
#define LABEL_H

#include <vector>

#include "scene/gui/control.h"

class Label : public Control {
	OBJ_TYPE(Label, Control);

public:
	enum Align : int {
		ALIGN_LEFT,
		ALIGN_CENTER,
		ALIGN_RIGHT,
		ALIGN_FILL,
	};

	enum VAlign : int {
		VALIGN_TOP,
		VALIGN_CENTER,
		VALIGN_BOTTOM,
		VALIGN_FILL,
	};

	/* One word or line break of the layout. A line is the run of word
	 * items up to its closing break item. */
	struct WordCache {
		enum {
			BREAK_NEWLINE = -1,
			BREAK_WRAP = -2,
		};
		int first_char = 0; // or a break marker
		int char_count = 0;
		int width_px = 0;
		int spaces_before = 0;
		WordCache *next = nullptr;
	};

private:
	Align align = ALIGN_LEFT;
	VAlign valign = VALIGN_TOP;
	String text;
	bool autowrap = false;
	bool clip_text = false;
	Size2 min_size;
	int line_count = 0;
	bool uppercase = false;
	bool cache_dirty = true;
	float percent_visible = 1.0;
	WordCache *word_cache = nullptr;
	int total_character_count = 0;
	int visible_characters = -1;
	int lines_skipped = 0;
	int max_lines_visible = -1;
	// Per-character advances with their kerning partners: independent of the
	// width, so re-wrapping at a new width measures nothing again.
	std::vector<int> advances;
	bool advances_dirty = true;

	void _clear_word_cache();
	void _measure_advances(const Ref<Font> &p_font);
	/* The font height plus line spacing, never below 1, so the line counts
	 * stay finite with a degenerate font. */
	static int _line_height_px(const Ref<Font> &p_font, int p_line_spacing);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	Size2 get_minimum_size() const override;

	void set_align(Align p_align);
	Align get_align() const { return align; }
	void set_valign(VAlign p_align);
	VAlign get_valign() const { return valign; }
	void set_text(const String &p_string);
	String get_text() const { return text; }
	void set_autowrap(bool p_autowrap);
	bool has_autowrap() const { return autowrap; }
	void set_clip_text(bool p_clip);
	bool is_clipping_text() const { return clip_text; }
	void set_uppercase(bool p_uppercase);
	bool is_uppercase() const { return uppercase; }

	int get_line_height() const;
	int get_line_count() const;
	int get_visible_line_count() const;
	int get_total_character_count() const;
	void set_visible_characters(int p_amount);
	int get_visible_characters() const { return visible_characters; }
	void set_percent_visible(float p_percent);
	float get_percent_visible() const { return percent_visible; }
	void set_lines_skipped(int p_lines);
	int get_lines_skipped() const { return lines_skipped; }
	void set_max_lines_visible(int p_lines);
	int get_max_lines_visible() const { return max_lines_visible; }

	/* Rebuilds the word cache; the const readers rebuild through it. */
	void regenerate_word_cache();
	int get_longest_line_width() const;
	/* The cache, for inspection: null when empty. */
	const WordCache *get_word_cache() const { return word_cache; }
	bool is_cache_dirty() const { return cache_dirty; }

	Label(const String &p_text = String());
	~Label();
};

#endif // LABEL_H
