/* Code completion, call hints and tooltips, and the drawing of the
 * completion box and the hint. The owner is asked for candidates by
 * "request_completion" and answers with code_complete; the options are
 * rebuilt from all candidates after every keystroke while the list is open.
 * The canvas item is raised while the list or the hint shows. */
#include "scene/gui/text_edit.h"

#include <algorithm>

#include "core/hash_map.h"
#include "servers/visual_server.h"

namespace {

// U+FFFF is a Unicode noncharacter, so it does not clash with ordinary text. It marks the caret in
// the text handed to the owner, and in a call hint a pair of them encloses the part to underline.
const CharType CARET_MARKER = 0xFFFF;

_FORCE_INLINE_ bool is_quote(CharType p_c) {
	return p_c == '"' || p_c == '\'';
}

/* p_prefix (already lower-case) begins p_text, ignoring p_text's case. */
bool begins_with_lower(const String &p_text, const String &p_prefix) {
	const int n = p_prefix.length();
	// The length test comes first, so the loop never reads past the end of p_text; an empty prefix
	// matches any text.
	if (n > p_text.length())
		return false;
	const CharType *t = p_text.c_str();
	const CharType *p = p_prefix.c_str();
	for (int i = 0; i < n; i++)
		if (String::char_lowercase(t[i]) != p[i])
			return false;
	return true;
}

// A candidate is held by its index into the candidate list, so sorting moves small records and not
// strings.
struct Scored {
	float score;
	int candidate;
};

} // namespace

// Quotes pass whatever _is_symbol says, so that the walk back over a word can reach the quote that
// opens it.
bool TextEdit::_is_completable(CharType p_c) {
	return !_is_symbol(p_c) || is_quote(p_c);
}

// Asks the owner for candidates when the caret is in a quoted string or follows a completable
// character or a registered prefix. Being in a string is judged by parity: an odd number of quotes
// before the caret on this line. At column 0 nothing is asked.
void TextEdit::query_code_comple() {
	const String &l = text[cursor.line];
	const int ofs = CLAMP(cursor.column, 0, l.length());
	bool in_quote = false;
	for (int c = ofs - 1; c >= 0; c--)
		if (is_quote(l[c]))
			in_quote = !in_quote;
	if (ofs > 0 && (in_quote || _is_completable(l[ofs - 1]) || completion_prefixes.has(String::chr(l[ofs - 1]))))
		emit_signal("request_completion");
}

// Replaces the earlier prefixes. The lookups in this file build a one-character string from the
// text, so it is single-character entries that they can match.
void TextEdit::set_completion(bool p_enabled, const Vector<String> &p_prefixes) {
	completion_prefixes.clear();
	completion_enabled = p_enabled;
	for (int i = 0; i < p_prefixes.size(); i++)
		completion_prefixes.insert(p_prefixes[i]);
}

void TextEdit::code_complete(const Vector<String> &p_strings) {
	VisualServer::get_singleton()->canvas_item_set_z(get_canvas_item(), 1);
	raised_for_popup = true;
	completion_strings = p_strings;
	// For the candidates a, b, a the flags become false, false, true. They are indexed like
	// completion_strings, so the two must be replaced together.
	completion_repeats.assign(size_t(p_strings.size()), false);
	HashMap<String, bool> seen;
	for (int i = 0; i < p_strings.size(); i++) {
		bool &was = seen[p_strings[i]];
		completion_repeats[size_t(i)] = was;
		was = true;
	}
	// Must be set before the rebuild: when nothing matches, the rebuild cancels, and
	// _cancel_completion clears this flag to close the list again.
	completion_active = true;
	completion_current = "";
	completion_index = 0;
	_update_completion_candidates();
}

// Works in three steps: find the typed text before the caret, decide whether the list should
// close, then filter and order the candidates against that text. Closing goes through
// _cancel_completion, and the options may then hold a partial or older state.
void TextEdit::_update_completion_candidates() {
	const String &l = text[cursor.line];
	const int caret = CLAMP(cursor.column, 0, l.length());
	int k = caret;
	String typed;
	bool cancel = false;
	bool after_keyword = false;
	bool in_quote = false;

	if (k == 0) {
		cancel = true;
	} else {
		// q ends up as the quote nearest to the caret, since the walk goes backwards and keeps its
		// first hit.
		int q = -1;
		for (int c = k - 1; c >= 0; c--) {
			if (is_quote(l[c])) {
				in_quote = !in_quote;
				if (q == -1)
					q = c;
			}
		}
		// A caret just after a closing quote ends the completion. Inside a string the typed text
		// includes the opening quote: for x("ab with the caret at 5, q is 2 and typed is "ab, so
		// it is matched against candidates that carry the quote too.
		cancel = !in_quote && q == k - 1;
		if (in_quote)
			typed = l.substr(q, k - q);
	}

	if (!in_quote) {
		// After blanks the word before them decides. With "extends " and the caret at 8, word_end
		// is 7 and the word looked up is "extends"; if it is a keyword, the list may open with
		// nothing typed.
		if (k > 0 && l[k - 1] == ' ') {
			int c = k - 1;
			while (c >= 0 && l[c] == ' ')
				c--;
			const int word_end = c + 1;
			while (c >= 0 && l[c] > 32 && _is_completable(l[c]))
				c--;
			after_keyword = keywords.has(l.substr(c + 1, word_end - c - 1));
		} else {
			const int end = k;
			while (k > 0 && l[k - 1] > 32 && _is_completable(l[k - 1])) {
				// A quote met on the way back belongs to the typed text, so the slice starts at k
				// - 1 and not at k.
				if (is_quote(l[k - 1])) {
					typed = l.substr(k - 1, end - k + 1);
					break;
				}
				k--;
			}
			if (typed.empty())
				typed = l.substr(k, end - k);
		}
	}

	// Right after an opening parenthesis this replaces the earlier decision: the list goes on only
	// if the first candidate is a double-quoted string. The prefix test below still applies.
	if (caret > 0 && l[caret - 1] == '(' && !after_keyword)
		cancel = completion_strings.empty() || !completion_strings[0].begins_with("\"");

	update();

	// With nothing typed, the list needs a reason to stay: a keyword before the blanks, or a
	// registered prefix directly before the caret.
	if (cancel || (!after_keyword && typed.empty() && (k == 0 || !completion_prefixes.has(String::chr(l[k - 1]))))) {
		_cancel_completion();
		return;
	}

	completion_options.clear();
	completion_index = 0;
	// Kept for _confirm_completion, which removes this many characters before it inserts the
	// chosen option.
	completion_base = typed;

	// The options' order is that of inserting each match below every kept
	// option of a greater score and right after the first one of an equal
	// score: falling scores, and within one score the first match, then the
	// later ones from the last back. Sorting stably and reversing the tail of
	// each run of equal scores gives that order without the quadratic walk.
	// A prefix match scores 1.1 and a similarity never passes 1 (the typed
	// text is the shorter), so the prefix matches form the first run apart.
	const String typed_lower = typed.to_lower();
	// Repeated candidates are dropped only once something is typed; with an empty typed text they
	// stay in the list.
	const bool unique = !typed.empty();
	const int count = completion_strings.size();
	// The const ptr() reads the buffer shared with the owner's vector; the non-const one could
	// force a copy of it.
	const String *strings = static_cast<const Vector<String> &>(completion_strings).ptr();
	const int typed_len = typed.length();
	std::vector<int> prefixed;
	std::vector<Scored> scored;
	for (int i = 0; i < count; i++) {
		const String &c = strings[i];
		// The word is already complete, so the whole list closes, even if longer candidates would
		// match too. The comparison respects case, unlike the matching below.
		if (c.length() == typed_len && c == typed) {
			_cancel_completion();
			return;
		}
		// The typed letters need only occur in order, in either case: "gn" keeps "get_node".
		if (!typed.is_subsequence_ofi(c))
			continue;
		if (unique && completion_repeats[size_t(i)])
			continue;
		if (begins_with_lower(c, typed_lower))
			prefixed.push_back(i);
		else
			scored.push_back({ typed_lower.similarity(c.to_lower()), i });
	}
	if (prefixed.empty() && scored.empty()) {
		_cancel_completion();
		return;
	}

	// The guard is needed because begin() + 1 is not valid on an empty vector. Matches 0, 3, 5
	// become 0, 5, 3.
	if (!prefixed.empty())
		std::reverse(prefixed.begin() + 1, prefixed.end());
	// The sort has to be stable: the reversal below relies on equal scores still standing in
	// candidate order.
	std::stable_sort(scored.begin(), scored.end(), [](const Scored &a, const Scored &b) { return a.score > b.score; });
	for (size_t run = 0; run < scored.size();) {
		size_t end = run + 1;
		while (end < scored.size() && scored[end].score == scored[run].score)
			end++;
		// The first of the run stays in place and the rest turn round: candidates 1, 4, 6 of one
		// score become 1, 6, 4.
		std::reverse(scored.begin() + long(run) + 1, scored.begin() + long(end));
		run = end;
	}
	completion_options.resize(int(prefixed.size() + scored.size()));
	String *options = completion_options.ptr();
	for (int i : prefixed)
		*options++ = strings[i];
	for (const Scored &e : scored)
		*options++ = strings[e.candidate];

	// Index 0 exists, as the case without matches has returned above.
	completion_current = completion_options[0];
	completion_enabled = true;
}

void TextEdit::set_completion_index(int p_index) {
	if (completion_options.empty())
		return;
	// The text has to follow the index, because confirming inserts completion_current and does not
	// look at the index. With 10 options, 12 is clamped to 9.
	completion_index = CLAMP(p_index, 0, completion_options.size() - 1);
	completion_current = completion_options[completion_index];
	update();
}

void TextEdit::_confirm_completion() {
	// Groups the removal and the insertion, so that one undo takes back both.
	begin_complex_operation();
	// The owner may answer late, after the caret moved back: never reach
	// before the line's start.
	const int n = MIN(completion_base.length(), cursor.column);
	_remove_text(cursor.line, cursor.column - n, cursor.line, cursor.column);
	// The caret is moved to the start of the removed text before the insertion, which happens at
	// the caret. With base "ge" and the caret at 6, columns 4 to 6 go and the option is inserted
	// at 4.
	cursor_set_column(cursor.column - n, false);
	insert_text_at_cursor(completion_current);
	end_complex_operation();
	_cancel_completion();
}

// Closing clears the active flag alone; the candidates, options and index keep their values. The
// raised state is reset before the early return, so that happens even when no list is open.
void TextEdit::_cancel_completion() {
	VisualServer::get_singleton()->canvas_item_set_z(get_canvas_item(), 0);
	raised_for_popup = false;
	if (!completion_active)
		return;
	completion_active = false;
	update();
}

namespace {

// Joins the lines with newlines and puts the marker at the given place. Lines "ab" and "cd" with
// row 1, column 1 give "ab", a newline, "c", the marker and "d". No newline follows the last line.
String text_with_marker(const TextEdit &p_edit, int p_row, int p_col) {
	String out;
	const int lines = p_edit.get_line_count();
	for (int i = 0; i < lines; i++) {
		const String &line = p_edit.get_text_store()[i];
		if (i == p_row) {
			out += line.substr(0, p_col);
			out += String::chr(CARET_MARKER);
			out += line.substr(p_col, line.length() - p_col);
		} else {
			out += line;
		}
		if (i < lines - 1)
			out += "\n";
	}
	return out;
}

} // namespace

String TextEdit::get_text_for_completion() const {
	return text_with_marker(*this, cursor.line, cursor.column);
}

// The same text as for completion, but marked at the character under the mouse instead of at the
// caret.
String TextEdit::get_text_for_lookup_completion() const {
	const Point2 mp = get_local_mouse_pos();
	int row = 0, col = 0;
	_get_mouse_pos(Point2i(int(mp.x), int(mp.y)), row, col);
	return text_with_marker(*this, row, col);
}

void TextEdit::set_code_hint(const String &p_hint) {
	VisualServer::get_singleton()->canvas_item_set_z(get_canvas_item(), 1);
	raised_for_popup = true;
	code_hint = p_hint;
	// Means "not placed yet": the next pass that draws the hint replaces it with a position taken
	// from the caret. Later passes reuse that position, so the hint stays put sideways while the
	// caret moves on.
	code_hint_offset = -65535;
	update();
}

void TextEdit::_cancel_code_hint() {
	VisualServer::get_singleton()->canvas_item_set_z(get_canvas_item(), 0);
	raised_for_popup = false;
	// Emptying the text is what hides the hint, since the drawing pass skips an empty one.
	code_hint = "";
	update();
}

void TextEdit::set_tooltip_request_func(Object *p_obj, const StringName &p_function, const Variant &p_udata) {
	tooltip_object = p_obj ? p_obj->get_instance_ID() : 0;
	tooltip_method = p_function;
	tooltip_userdata = p_udata;
}

// Asks the registered receiver about the word under the mouse. Without a live receiver, or where
// there is no word, it falls back to the control's own tooltip.
String TextEdit::get_tooltip(const Point2 &p_pos) const {
	Object *receiver = tooltip_object ? ObjectDB::get_instance(tooltip_object) : nullptr;
	if (!receiver)
		return Control::get_tooltip(p_pos);
	int row = 0, col = 0;
	_get_mouse_pos(Point2i(int(p_pos.x), int(p_pos.y)), row, col);
	const String &s = text[row];
	int begin = 0, end = 0;
	// The length test must come first, as _get_word_span expects a non-empty line.
	if (s.length() == 0 || !_get_word_span(s, col, begin, end))
		return Control::get_tooltip(p_pos);
	// Always both arguments: the short call form would stop at a null
	// userdata and pass one.
	const Variant word = s.substr(begin, end - begin);
	const Variant *args[2] = { &word, &tooltip_userdata };
	Variant::CallError ce;
	return receiver->call(tooltip_method, args, 2, ce);
}

/* Drawing: both panels are placed from cursor_pos, where this pass found
 * the caret ((0, 0) when its column is not in view). */

void TextEdit::_draw_completion_and_hint() {
	const Ref<Font> &font = cache.font;
	if (font.is_null())
		return;
	const RID ci = get_canvas_item();
	VisualServer *vs = VisualServer::get_singleton();
	const int row_height = get_row_height();
	const Size2 size = get_size();
	bool completion_below = false;

	if (completion_active) {
		const Ref<StyleBox> csb = get_stylebox("completion");
		const int maxlines = get_constant("completion_lines");
		// The width limit is counted in widths of the letter x, so it scales with the font.
		const int cmax_width = int(font->get_char_size('x').width * float(get_constant("completion_max_width")));
		int scrollw = get_constant("completion_scroll_width");
		const Color scrollc = get_color("completion_scroll_color");
		const Point2 sb_ofs = csb.is_valid() ? csb->get_offset() : Point2();
		const Size2 sb_min = csb.is_valid() ? csb->get_minimum_size() : Size2();

		const int count = completion_options.size();
		const int lines = MIN(count, maxlines);
		const int h = row_height * lines;
		const int nofs = int(font->get_string_size(completion_base).width);
		int w = 0;
		// Short lists are measured option by option; from 50 options on the full width is taken,
		// which spares measuring them in each pass.
		if (count < 50) {
			for (int i = 0; i < count; i++)
				w = MAX(w, MIN(int(font->get_string_size(completion_options[i]).width), cmax_width));
		} else {
			w = cmax_width;
		}
		const int th = int(float(h) + sb_min.height);

		// The box goes below the caret's row if it fits, else above. With rows of 20, th 108, the
		// caret at 300 and a height of 400, 300 + 20 + 108 passes 400, so y becomes 192.
		if (cursor_pos.y + row_height + th > size.height) {
			completion_rect.y = cursor_pos.y - th;
		} else {
			completion_rect.y = int(sb_ofs.y + float(cursor_pos.y + row_height));
			completion_below = true;
		}
		// The box starts left of the caret by the width of the typed text, so the options line up
		// with it, and is pushed back when it would pass the right edge.
		if (cursor_pos.x - nofs + scrollw + w > size.width)
			completion_rect.x = int(size.width - float(w + scrollw));
		else
			completion_rect.x = cursor_pos.x - nofs;
		completion_rect.width = w + 2;
		completion_rect.height = h;
		// Cleared only after placing, so the fit test above reserves the bar's width even when no
		// bar is drawn.
		if (count <= maxlines)
			scrollw = 0;
		const int x = completion_rect.x, y = completion_rect.y;

		if (csb.is_valid())
			draw_style_box(csb, Rect2(Point2(x - int(sb_ofs.x), y - int(sb_ofs.y)), Size2(w + 2 + int(sb_min.width) + scrollw, h + int(sb_min.height))));
		if (cache.completion_background_color.a > 0.01f)
			vs->canvas_item_add_rect(ci, Rect2(x, y, w + 2 + scrollw, h), cache.completion_background_color);
		// Keeps the selected option near the middle and the window within the list. With 20
		// options and 7 lines, index 10 gives 7, while index 18 gives 15, clamped to 13.
		const int line_from = CLAMP(completion_index - lines / 2, 0, count - lines);
		vs->canvas_item_add_rect(ci, Rect2(x, y + row_height * (completion_index - line_from), w + 2, row_height), cache.completion_selected_color);
		draw_rect(Rect2(x, y, nofs, h), cache.completion_existing_color);

		const float ascent = font->get_ascent();
		for (int i = 0; i < lines; i++) {
			const int l = line_from + i;
			ERR_CONTINUE_TEXT(l < 0 || l >= completion_options.size(), "l < 0 || l>= completion_options.size()");
			const String &option = completion_options[l];
			Color color = cache.completion_font_color;
			// An option that begins like a colour region takes its colour; if several regions fit,
			// the last one wins.
			for (int j = 0; j < color_regions.size(); j++)
				if (option.begins_with(color_regions[j].begin_key))
					color = color_regions[j].color;
			draw_string(font, Point2(float(x), float(y + row_height * i) + ascent), option, color, w + 2);
		}
		if (scrollw) {
			const float ratio = float(maxlines) / float(count);
			const float offset = float(line_from) / float(count);
			vs->canvas_item_add_rect(ci, Rect2(x + w + 2, float(y) + offset * float(h), scrollw, float(h) * ratio), scrollc);
		}
		completion_line_ofs = line_from;
	}

	// The list has precedence: the hint is left out when both would be on the same side of the
	// caret's row.
	if (code_hint.empty() || (completion_active && completion_below == hint_below_cursor))
		return;
	const Ref<StyleBox> sb = get_stylebox("panel", "TooltipPanel");
	const Color font_color = get_color("font_color", "TooltipLabel");
	const Point2 sb_ofs = sb.is_valid() ? sb->get_offset() : Point2();
	const String marker = String::chr(CARET_MARKER);
	const Vector<String> slices = code_hint.split("\n");
	const int n = slices.size();
	const float font_h = font->get_height();

	int max_w = 0;
	for (int i = 0; i < n; i++)
		max_w = MAX(max_w, int(font->get_string_size(slices[i]).width));
	const int spacing = cache.line_spacing * (n - 1);
	// The hint is shifted left by the width of the text before the first marker, so that the
	// marked part starts at the caret.
	const int first_marker = slices[0].find(marker);
	const float offset = first_marker == -1 ? 0.0f : font->get_string_size(slices[0].substr(0, first_marker)).width;
	const Size2 minsize = Size2(max_w, float(n) * font_h + float(spacing)) + (sb.is_valid() ? sb->get_minimum_size() : Size2());

	if (code_hint_offset == -65535)
		code_hint_offset = int(float(cursor_pos.x) - offset);
	Point2 hint_ofs = Point2(code_hint_offset, cursor_pos.y) + hint_offset;
	// hint_ofs is the panel's top-left corner, so above the row the whole panel height has to be
	// subtracted.
	if (hint_below_cursor)
		hint_ofs.y += float(row_height) + sb_ofs.y;
	else
		hint_ofs.y -= minsize.y + sb_ofs.y;
	if (sb.is_valid())
		draw_style_box(sb, Rect2(hint_ofs, minsize));

	int line_spacing = 0;
	for (int k = 0; k < n; k++) {
		const String &slice = slices[k];
		float begin = 0, end = 0;
		const int first = slice.find(marker);
		// The underline runs from the first marker of the line to its last. A line without markers
		// leaves end at 0 and gets none.
		if (first != -1) {
			begin = font->get_string_size(slice.substr(0, first)).width;
			end = font->get_string_size(slice.substr(0, slice.rfind(marker))).width;
		}
		const Point2 at = hint_ofs + sb_ofs;
		// The markers are taken out before drawing; they serve for measuring only.
		draw_string(font, at + Point2(0, font->get_ascent() + font_h * float(k) + float(line_spacing)), slice.replace(marker, ""), font_color);
		if (end > 0) {
			const Point2 from = at + Point2(begin, font_h + font_h * float(k) + float(line_spacing) - 1);
			draw_line(from, from + Point2(end - begin, 0), font_color, 1, false);
		}
		// Grows by one gap per line, so line k lies k font heights and k gaps below the first,
		// matching the panel height with its n - 1 gaps.
		line_spacing += cache.line_spacing;
	}
}
