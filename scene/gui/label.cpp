/* Label layout and drawing. Widths are int sums of truncated advances, so a
 * line is its words plus its spaces times one space width; the draw walks
 * the cache line by line and never reads a break item inside a span. */
#include "scene/gui/label.h"

#include "core/math/real_to_int.h"
#include "core/object_type_db.h"
#include "scene/resources/font.h"
#include "servers/visual_server.h"

// Pixel conversions in the layout and in the draw both go through this helper, so a width summed
// while wrapping matches the one used for placing the line.
static inline int trunc_px(float p_value) {
	return real_to_int32_saturate(p_value);
}

/* Characters that may break a line between any two of them (CJK and
 * their punctuation). */
static inline bool is_separable(CharType p_c) {
	return (p_c >= 0x2E08 && p_c <= 0xFAFF) || (p_c >= 0xFE30 && p_c <= 0xFE4F);
}

// The result is at least 1, even with no font or with a negative spacing larger than the font
// height, because callers divide the box height by it.
int Label::_line_height_px(const Ref<Font> &p_font, int p_line_spacing) {
	const int h = p_font.is_valid() ? trunc_px(p_font->get_height() + p_line_spacing) : 0;
	return h > 0 ? h : 1;
}

// Each next pointer is read before its node is freed, and word_cache ends up null, so a second
// call does nothing.
void Label::_clear_word_cache() {
	while (word_cache) {
		WordCache *next = word_cache->next;
		memdelete(word_cache);
		word_cache = next;
	}
}

// Fills one advance per character, kerned against the character after it; for the last one, str[i
// + 1] is the string's terminator. p_font must be valid. The result depends on text, case and font
// but not on wrapping or size, hence a dirty flag apart from cache_dirty.
void Label::_measure_advances(const Ref<Font> &p_font) {
	if (!advances_dirty)
		return;
	const int len = text.length();
	const CharType *str = text.c_str();
	advances.resize(len);
	for (int i = 0; i < len; i++) {
		const CharType c = uppercase ? String::char_uppercase(str[i]) : str[i];
		// Control characters such as newline and tab get zero width; a space (32) keeps its real
		// advance.
		advances[i] = c < 32 ? 0 : trunc_px(p_font->get_char_size(c, str[i + 1]).x);
	}
	advances_dirty = false;
}

// Measures with newlines as the sole line breaks and ignores autowrap. The const_cast is there
// because a const query may have to fill the advance cache first.
int Label::get_longest_line_width() const {
	Ref<Font> font = get_font("font");
	if (font.is_null())
		return 0;
	const_cast<Label *>(this)->_measure_advances(font);
	const int len = text.length();
	const CharType *str = text.c_str();
	int max_line_width = 0;
	int line_width = 0;
	for (int i = 0; i < len; i++) {
		if (str[i] == '\n') {
			if (line_width > max_line_width)
				max_line_width = line_width;
			line_width = 0;
		} else {
			line_width += advances[i];
		}
	}
	// The last line has no newline to close it, so it is compared here.
	return line_width > max_line_width ? line_width : max_line_width;
}

// Turns the text into a linked chain of words and break items in one scan. A word stores its first
// character, length, width and the spaces before it; a break has a negative first_char. Line
// count, character count and, without autowrap, the minimum size come out of the same pass.
void Label::regenerate_word_cache() {
	Ref<Font> font = get_font("font");
	if (font.is_null()) {
		_clear_word_cache();
		// Nothing to measure with: no layout until a font arrives.
		line_count = 1;
		total_character_count = 0;
		min_size = Size2();
		// Left dirty on purpose, so the next query or draw tries again.
		cache_dirty = true;
		return;
	}

	_measure_advances(font);
	// Without autowrap the width does not cause breaks; it just becomes the minimum width.
	const int width = autowrap ? trunc_px(get_size().width) : get_longest_line_width();
	const int space_w = trunc_px(font->get_char_size(' ', 0).x);
	const int line_spacing = get_constant("line_spacing");

	line_count = 1;
	total_character_count = 0;
	int word_px = 0;
	int word_start = 0;
	int line_px = 0;
	int spaces = 0;
	WordCache *last = nullptr;
	// The old chain's items are reused in order, so a re-wrap allocates
	// only past the previous item count.
	WordCache *spare = word_cache;
	word_cache = nullptr;
	// Adds an item at the tail, taking a node from the old chain if one is left. All fields are
	// overwritten, since a reused node still holds its previous values.
	auto append = [&](int p_first, int p_count, int p_width, int p_spaces) {
		WordCache *wc = spare;
		if (wc)
			spare = spare->next;
		else
			wc = memnew(WordCache);
		wc->next = nullptr;
		wc->first_char = p_first;
		wc->char_count = p_count;
		wc->width_px = p_width;
		wc->spaces_before = p_spaces;
		if (last)
			last->next = wc;
		else
			word_cache = wc;
		last = wc;
	};

	const int len = text.length();
	const CharType *str = text.c_str();
	// Two trailing positions read as spaces flush the last word.
	const int scan_end = len > 0 ? len + 2 : 1;
	for (int i = 0; i < scan_end; i++) {
		CharType c = i < len ? str[i] : ' ';
		if (uppercase)
			c = String::char_uppercase(c);
		const bool separable = is_separable(c);
		bool newline = false;
		int w = 0;

		// Characters up to and including the space end the current word. A word_px of 0 means that
		// no word is open.
		if (c < 33) {
			if (word_px > 0) {
				append(word_start, i - word_start, word_px, spaces);
				word_px = 0;
				spaces = 0;
			}
			if (c == '\n')
				newline = true;
			else
				total_character_count++;
			// Spaces are taken back out of the count, as the draw advances chars_drawn for
			// characters inside words only. The i < len test keeps the two flushing positions from
			// adding width.
			if (i < len && str[i] == ' ') {
				total_character_count--;
				// Spaces right after a wrap made at a separator are dropped.
				if (line_px > 0 || !last || last->first_char != WordCache::BREAK_WRAP) {
					spaces++;
					line_px += space_w;
				} else {
					spaces = 0;
				}
			}
		} else {
			if (word_px == 0)
				word_start = i;
			w = advances[i];
			word_px += w;
			line_px += w;
			total_character_count++;
		}

		// A line breaks as soon as it reaches the width, but only after a finished word or at a
		// separable character, so a single overlong word stays whole and sticks out. With 10 px
		// characters and width 40, "ab cde" reaches 40 at "c": a break goes in after "ab" and "c"
		// opens line two.
		const bool wraps = autowrap && line_px >= width && ((last && last->first_char >= 0) || separable);
		if (newline || wraps) {
			if (separable && word_px > 0) {
				// The breaking character opens the next line.
				append(word_start, i - word_start, word_px - w, spaces);
				word_px = w;
				word_start = i;
			}
			append(newline ? WordCache::BREAK_NEWLINE : WordCache::BREAK_WRAP, 0, 0, 0);
			// The unfinished word moves to the new line, so the line starts with the width
			// gathered so far: 10 in the "ab cde" case, 0 after a newline.
			line_px = word_px;
			line_count++;
			spaces = 0;
		}
	}

	// A shorter layout leaves old nodes over; nothing else points to them now, so they are freed
	// here.
	while (spare) {
		WordCache *next = spare->next;
		memdelete(spare);
		spare = next;
	}

	if (!autowrap) {
		min_size.width = width;
		const int lines = (max_lines_visible > 0 && line_count > max_lines_visible) ? max_lines_visible : line_count;
		// Spacing counts between lines, not after the last: 3 lines of height 14 with spacing 3
		// need 42 + 6 = 48. The product is taken in 64 bits so that it cannot overflow an int.
		min_size.height = font->get_height() * lines + float(int64_t(lines - 1) * line_spacing);
	}
	cache_dirty = false;
}

// With autowrap the size is a constant 1 by 1, since the wrapping itself depends on the width the
// label is given. Clipping gives up the width but keeps the height of the lines.
Size2 Label::get_minimum_size() const {
	if (autowrap)
		return Size2(1, 1);
	if (cache_dirty)
		const_cast<Label *>(this)->regenerate_word_cache();
	Size2 ms = min_size;
	if (clip_text)
		ms.width = 1;
	return ms;
}

int Label::get_line_height() const {
	Ref<Font> font = get_font("font");
	return font.is_valid() ? trunc_px(font->get_height()) : 0;
}

// Outside the tree the answer is 1 and no layout is built.
int Label::get_line_count() const {
	if (!is_inside_tree())
		return 1;
	if (cache_dirty)
		const_cast<Label *>(this)->regenerate_word_cache();
	return line_count;
}

int Label::get_visible_line_count() const {
	const int line_spacing = get_constant("line_spacing");
	const int font_h = _line_height_px(get_font("font"), line_spacing);
	// The spacing is added once because the last line needs none below it. With font height 14 and
	// spacing 3, a box of 48 gives (3 + 48) / 17 = 3 lines.
	int lines_visible = trunc_px((line_spacing + get_size().height) / font_h);
	if (lines_visible > line_count)
		lines_visible = line_count;
	// A negative max_lines_visible means no limit.
	if (max_lines_visible >= 0 && lines_visible > max_lines_visible)
		lines_visible = max_lines_visible;
	return lines_visible;
}

int Label::get_total_character_count() const {
	if (cache_dirty)
		const_cast<Label *>(this)->regenerate_word_cache();
	return total_character_count;
}

// Alignment is applied while drawing, so the cached words stay valid and a redraw is enough.
void Label::set_align(Align p_align) {
	ERR_FAIL_INDEX_SQUEEZED(p_align, 4);
	align = p_align;
	update();
}

void Label::set_valign(VAlign p_align) {
	ERR_FAIL_INDEX_SQUEEZED(p_align, 4);
	valign = p_align;
	update();
}

// What is stored and compared is the translated string, so setting a text whose translation is
// already shown costs no new layout.
void Label::set_text(const String &p_string) {
	String translated = XL_MESSAGE(StringName(p_string));
	if (translated == text)
		return;
	text = translated;
	cache_dirty = true;
	advances_dirty = true;
	// visible_characters is derived from the fraction and the character count, so a partly shown
	// label needs the new count at once instead of at the next draw.
	if (percent_visible < 1) {
		regenerate_word_cache();
		visible_characters = trunc_px(total_character_count * percent_visible);
	}
	update();
	// With autowrap the minimum size does not depend on the text, so there is no change to
	// announce.
	if (!autowrap)
		minimum_size_changed();
}

// The breaks change but the advances do not, so advances_dirty is left alone.
void Label::set_autowrap(bool p_autowrap) {
	autowrap = p_autowrap;
	cache_dirty = true;
	minimum_size_changed();
	update();
}

void Label::set_clip_text(bool p_clip) {
	clip_text = p_clip;
	update();
	minimum_size_changed();
}

// Capitals have their own widths, so the advances must be measured again as well as the breaks.
void Label::set_uppercase(bool p_uppercase) {
	uppercase = p_uppercase;
	cache_dirty = true;
	advances_dirty = true;
	minimum_size_changed();
	update();
}

// Keeps the fraction in step with the amount: 5 of 20 characters gives 0.25. With a count of 0 the
// fraction is left as it was, which avoids a division by zero.
void Label::set_visible_characters(int p_amount) {
	visible_characters = p_amount;
	if (cache_dirty)
		regenerate_word_cache();
	if (total_character_count > 0)
		percent_visible = (float)p_amount / (float)total_character_count;
	update();
}

void Label::set_percent_visible(float p_percent) {
	// NaN is taken as "all", like any value outside [0, 1).
	if (!(p_percent >= 0 && p_percent < 1)) {
		// The draw reads a negative amount as no limit.
		visible_characters = -1;
		percent_visible = 1;
	} else {
		if (cache_dirty)
			regenerate_word_cache();
		percent_visible = p_percent;
		visible_characters = trunc_px(total_character_count * p_percent);
	}
	update();
}

void Label::set_lines_skipped(int p_lines) {
	lines_skipped = p_lines;
	update();
}

void Label::set_max_lines_visible(int p_lines) {
	max_lines_visible = p_lines;
	update();
}

void Label::_notification(int p_what) {
	// A new theme may bring another font or spacing, so both caches are stale.
	if (p_what == NOTIFICATION_THEME_CHANGED) {
		cache_dirty = true;
		advances_dirty = true;
		update();
		return;
	}
	// A new size can move the wraps but not change the advances.
	if (p_what == NOTIFICATION_RESIZED) {
		cache_dirty = true;
		return;
	}
	if (p_what != NOTIFICATION_DRAW)
		return;

	VisualServer *vs = VisualServer::get_singleton();
	RID ci = get_canvas_item();
	// Wrapped text can still exceed the box, through an overlong word or too many lines, so it is
	// clipped too.
	if (clip_text || autowrap)
		vs->canvas_item_set_clip(ci, true);
	// This must come before line_count and word_cache are read below.
	if (cache_dirty)
		regenerate_word_cache();

	Ref<Font> font = get_font("font");
	if (font.is_null())
		return;
	const Size2 size = get_size();
	const Color font_color = get_color("font_color");
	const Color font_color_shadow = get_color("font_color_shadow");
	const bool use_outline = get_constant("shadow_as_outline") != 0;
	const Point2 shadow_ofs(get_constant("shadow_offset_x"), get_constant("shadow_offset_y"));
	const int line_spacing = get_constant("line_spacing");
	vs->canvas_item_set_distance_field_mode(ci, font->is_distance_field_hint());

	const int font_h = _line_height_px(font, line_spacing);
	const int space_w = trunc_px(font->get_char_size(' ', 0).x);
	int lines_visible = trunc_px((line_spacing + size.y) / font_h);
	if (lines_visible > line_count)
		lines_visible = line_count;
	if (max_lines_visible >= 0 && lines_visible > max_lines_visible)
		lines_visible = max_lines_visible;

	int vbegin = 0;
	int vsep = 0;
	if (lines_visible >= 1) {
		// Height of the visible lines without the spacing after the last. For 3 lines of 17 with
		// spacing 3 it is 48; in a box of 100, center starts at 26, bottom at 52, and fill adds 52
		// / 2 = 26 between lines. A block taller than the box makes the start negative for center
		// and bottom.
		const int64_t block = int64_t(lines_visible) * font_h - line_spacing;
		switch (valign) {
			case VALIGN_CENTER: vbegin = trunc_px(0.5f * (size.y - block)); break;
			case VALIGN_BOTTOM: vbegin = trunc_px(size.y - block); break;
			case VALIGN_FILL:
				if (lines_visible > 1)
					vsep = trunc_px((size.y - block) / (lines_visible - 1));
				break;
			case VALIGN_TOP: break;
		}
	}

	if (!word_cache)
		return;
	// At least one line is attempted even if the box is too low for it. The sum is 64-bit so a
	// large lines_skipped cannot overflow.
	const int64_t line_end = (int64_t)lines_skipped + (lines_visible > 1 ? lines_visible : 1);
	if (line_end <= 0)
		return;

	const int len = text.length();
	const CharType *str = text.c_str();
	int chars_drawn = 0;
	const WordCache *wc = word_cache;
	for (int64_t line = 0; wc && line < line_end; line++) {
		// A skipped line is walked up to and past its closing break; its characters do not count
		// towards visible_characters.
		if (line < lines_skipped) {
			while (wc && wc->first_char >= 0)
				wc = wc->next;
			if (wc)
				wc = wc->next;
			continue;
		}
		// A break where a line should begin means the line has no words. The loop counter still
		// advances, so the line keeps its height.
		if (wc->first_char < 0) {
			wc = wc->next; // an empty line
			continue;
		}

		// The first pass finds the end of the line and its width; the words are drawn in a second
		// pass, because center, right and fill need the width before the first character is
		// placed.
		const WordCache *to = wc;
		int taken = 0;
		int spaces = 0;
		for (; to && to->first_char >= 0; to = to->next) {
			taken += to->width_px;
			if (to != wc)
				spaces += to->spaces_before;
		}
		// Fill stretches only lines that were wrapped; a line ended by a newline or by the end of
		// the text keeps its natural spacing.
		const bool can_fill = to && to->first_char == WordCache::BREAK_WRAP;
		const int line_w = taken + spaces * space_w;

		float x = 0;
		if (align == ALIGN_CENTER)
			x = trunc_px(size.x - line_w) / 2;
		else if (align == ALIGN_RIGHT)
			x = trunc_px(size.x - line_w);
		const float y = trunc_px(font->get_ascent() + (line - lines_skipped) * font_h) + vbegin + line * vsep;
		// The free width is shared among the spaces: a 200 px box with a 170 px line and 3 spaces
		// gives 10 px each. The division is skipped when there are none.
		const float fill_gap = spaces ? (float)trunc_px((size.x - line_w) / spaces) : 0.0f;

		for (; wc != to; wc = wc->next) {
			if (wc->spaces_before) {
				x += wc->spaces_before * space_w;
				if (can_fill && align == ALIGN_FILL && spaces)
					x += fill_gap;
			}
			// Asked for the index after the last character, this gives 0, so the last character is
			// drawn with no follower.
			auto char_at = [&](int p_idx) -> CharType {
				CharType c = p_idx < len ? str[p_idx] : 0;
				return uppercase ? String::char_uppercase(c) : c;
			};
			// The word's shadow is drawn before its text so that it lies beneath it. The pass
			// works on copies of the position and the counter, leaving x and chars_drawn at the
			// word's start for the text pass.
			if (font_color_shadow.a > 0) {
				float xs = x;
				int n = chars_drawn;
				for (int k = 0; k < wc->char_count; k++) {
					if (visible_characters < 0 || n < visible_characters) {
						const CharType c = char_at(wc->first_char + k);
						const CharType next = char_at(wc->first_char + k + 1);
						const Point2 at(xs, y);
						const float move = font->draw_char(ci, at + shadow_ofs, c, next, font_color_shadow);
						// The outline mirrors the offset to the other three corners: (1, 1) also
						// gives (-1, 1), (1, -1) and (-1, -1).
						if (use_outline) {
							font->draw_char(ci, at + Point2(-shadow_ofs.x, shadow_ofs.y), c, next, font_color_shadow);
							font->draw_char(ci, at + Point2(shadow_ofs.x, -shadow_ofs.y), c, next, font_color_shadow);
							font->draw_char(ci, at + Point2(-shadow_ofs.x, -shadow_ofs.y), c, next, font_color_shadow);
						}
						xs += move;
						n++;
					}
				}
			}
			for (int k = 0; k < wc->char_count; k++) {
				// Hidden characters do not move x, which is harmless because once the limit is
				// reached, everything after it is hidden as well.
				if (visible_characters < 0 || chars_drawn < visible_characters) {
					x += font->draw_char(ci, Point2(x, y), char_at(wc->first_char + k), char_at(wc->first_char + k + 1), font_color);
					chars_drawn++;
				}
			}
		}
		if (wc)
			wc = wc->next; // the span's closing break
	}
}

void Label::_bind_methods() {
	typedef ObjectTypeDB DB;
	DB::bind_method("set_align", &Label::set_align);
	DB::bind_method("get_align", &Label::get_align);
	DB::bind_method("set_valign", &Label::set_valign);
	DB::bind_method("get_valign", &Label::get_valign);
	DB::bind_method("set_text", &Label::set_text);
	DB::bind_method("get_text", &Label::get_text);
	DB::bind_method("set_autowrap", &Label::set_autowrap);
	DB::bind_method("has_autowrap", &Label::has_autowrap);
	DB::bind_method("set_clip_text", &Label::set_clip_text);
	DB::bind_method("is_clipping_text", &Label::is_clipping_text);
	DB::bind_method("set_uppercase", &Label::set_uppercase);
	DB::bind_method("is_uppercase", &Label::is_uppercase);
	DB::bind_method("get_line_height", &Label::get_line_height);
	DB::bind_method("get_line_count", &Label::get_line_count);
	DB::bind_method("get_visible_line_count", &Label::get_visible_line_count);
	DB::bind_method("get_total_character_count", &Label::get_total_character_count);
	DB::bind_method("set_visible_characters", &Label::set_visible_characters);
	DB::bind_method("get_visible_characters", &Label::get_visible_characters);
	DB::bind_method("set_percent_visible", &Label::set_percent_visible);
	DB::bind_method("get_percent_visible", &Label::get_percent_visible);
	DB::bind_method("set_lines_skipped", &Label::set_lines_skipped);
	DB::bind_method("get_lines_skipped", &Label::get_lines_skipped);
	DB::bind_method("set_max_lines_visible", &Label::set_max_lines_visible);
	DB::bind_method("get_max_lines_visible", &Label::get_max_lines_visible);

	BIND_CONSTANT(ALIGN_LEFT);
	BIND_CONSTANT(ALIGN_CENTER);
	BIND_CONSTANT(ALIGN_RIGHT);
	BIND_CONSTANT(ALIGN_FILL);
	BIND_CONSTANT(VALIGN_TOP);
	BIND_CONSTANT(VALIGN_CENTER);
	BIND_CONSTANT(VALIGN_BOTTOM);
	BIND_CONSTANT(VALIGN_FILL);

	const uint32_t stored = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO;
	DB::add_property("Label", PropertyInfo(Variant::STRING, "text", PROPERTY_HINT_MULTILINE_TEXT, "", PROPERTY_USAGE_DEFAULT_INTL | PROPERTY_USAGE_STORE_IF_NONZERO), "set_text", "get_text");
	// The hint names the values by position, so its order has to follow the enum, and the count
	// has to match the limit of 4 in the setter.
	DB::add_property("Label", PropertyInfo(Variant::INT, "align", PROPERTY_HINT_ENUM, "Left,Center,Right,Fill", stored), "set_align", "get_align");
	DB::add_property("Label", PropertyInfo(Variant::INT, "valign", PROPERTY_HINT_ENUM, "Top,Center,Bottom,Fill", stored), "set_valign", "get_valign");
	DB::add_property("Label", PropertyInfo(Variant::BOOL, "autowrap", PROPERTY_HINT_NONE, "", stored), "set_autowrap", "has_autowrap");
	DB::add_property("Label", PropertyInfo(Variant::BOOL, "clip_text", PROPERTY_HINT_NONE, "", stored), "set_clip_text", "is_clipping_text");
	DB::add_property("Label", PropertyInfo(Variant::BOOL, "uppercase", PROPERTY_HINT_NONE, "", stored), "set_uppercase", "is_uppercase");
	// Stored without the nonzero flag: 0 is a meaningful setting here that hides the whole text.
	DB::add_property("Label", PropertyInfo(Variant::REAL, "percent_visible", PROPERTY_HINT_RANGE, "0,1,0.001"), "set_percent_visible", "get_percent_visible");
	DB::add_property("Label", PropertyInfo(Variant::INT, "lines_skipped", PROPERTY_HINT_RANGE, "0,999,1"), "set_lines_skipped", "get_lines_skipped");
	DB::add_property("Label", PropertyInfo(Variant::INT, "max_lines_visible", PROPERTY_HINT_RANGE, "-1,999,1"), "set_max_lines_visible", "get_max_lines_visible");
}

Label::Label(const String &p_text) {
	set_v_size_flags(0);
	set_ignore_mouse(true);
	set_text(p_text);
	uppercase = false;
	// set_text returns before marking anything if the text equals the stored one, so the advances
	// are marked here in either case.
	advances_dirty = true;
}

// The chain is made of raw nodes owned by the label, so they have to be freed by hand.
Label::~Label() {
	_clear_word_cache();
}
