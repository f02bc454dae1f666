#include "scene/gui/text_edit.h"

#include "core/globals.h"
#include "core/message_queue.h"
#include "core/os/os.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/text_context_menu.h"
#include "scene/main/timer.h"

using text_context_menu::is_word_char;

namespace {

static_assert(int(TextEdit::MENU_CUT) == text_context_menu::CUT && int(TextEdit::MENU_COPY) == text_context_menu::COPY && int(TextEdit::MENU_PASTE) == text_context_menu::PASTE && int(TextEdit::MENU_CLEAR) == text_context_menu::CLEAR && int(TextEdit::MENU_SELECT_ALL) == text_context_menu::SELECT_ALL && int(TextEdit::MENU_UNDO) == text_context_menu::UNDO,
        "the context menu's ids");

/* Tab, space and the printable ASCII characters that are neither letters,
 * digits nor the underscore: where a colour-region key may start. */
_FORCE_INLINE_ bool is_symbol(CharType c) {
	return c == '\t' || c == ' ' || (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x5E) || c == 0x60 || (c >= 0x7B && c <= 0x7E);
}

/* The key's characters equal those of p_str from p_at (the caller has
 * checked that they fit). */
_FORCE_INLINE_ bool matches_at(const CharType *p_str, int p_at, const String &p_key) {
	const CharType *k = p_key.c_str();
	for (int j = 0; j < p_key.length(); j++)
		if (p_str[p_at + j] != k[j])
			return false;
	return true;
}

/* The text holds "\n" or "\r". */
_FORCE_INLINE_ bool has_line_break(const String &p_text) {
	const CharType *c = p_text.c_str();
	for (int i = 0; i < p_text.length(); i++)
		if (c[i] == '\n' || c[i] == '\r')
			return true;
	return false;
}

} // namespace

/* The text store. */

void TextEdit::Text::_update_line_cache(int p_line) const {
	Line &line = *text[p_line];
	int tab_w = 0;
	if (font.is_valid())
		tab_w = int(font->get_char_size(' ').width * float(tab_size));
	// A space narrower than a pixel per tab stop still advances: the tab
	// width is at least one pixel, so the modulus below stays defined.
	if (tab_w < 1)
		tab_w = 1;

	const int len = line.data.length();
	line.region_info.clear();
	if (len == 0) {
		line.width_cache = 0;
		return;
	}
	const CharType *str = line.data.c_str();
	int64_t w = 0;
	for (int i = 0; i < len && w <= MAX_WIDTH; i++) {
		if (str[i] == '\t')
			w += tab_w - (w % tab_w);
		else if (font.is_valid())
			w = int64_t(double(float(w) + font->get_char_size(str[i], str[i + 1]).width));
	}
	// Only the horizontal scroll bar reads widths this large: saturate.
	line.width_cache = int(w > MAX_WIDTH ? MAX_WIDTH : w);

	if (!color_regions || color_regions->empty())
		return;
	const int regions = color_regions->size();
	const ColorRegion *cr = color_regions->ptr();
	for (int i = 0; i < len;) {
		if (!is_symbol(str[i])) {
			i++;
			continue;
		}
		if (str[i] == '\\') {
			i += 2;
			continue;
		}
		const int left = len - i;
		bool matched = false;
		for (int j = 0; j < regions; j++) {
			const String &begin = cr[j].begin_key;
			if (begin.empty() || begin.length() > left)
				continue;
			if (matches_at(str, i, begin)) {
				ColorRegionInfo info;
				info.region = j;
				info.end = false;
				line.region_info[i] = info;
				i += begin.length();
				matched = true;
				break;
			}
			const String &end = cr[j].end_key;
			if (end.empty() || end.length() > left)
				continue;
			if (matches_at(str, i, end)) {
				ColorRegionInfo info;
				info.region = j;
				info.end = true;
				line.region_info[i] = info;
				i += end.length();
				matched = true;
				break;
			}
		}
		if (!matched)
			i++;
	}
}

void TextEdit::Text::set(int p_line, const String &p_text) {
	ERR_FAIL_INDEX(p_line, text.size());
	Line &line = *text[p_line];
	line.width_cache = -1;
	line.data = p_text;
}

void TextEdit::Text::append(int p_line, const String &p_text) {
	ERR_FAIL_INDEX(p_line, size());
	Line &line = *text[p_line];
	line.width_cache = -1;
	line.data += p_text;
}

void TextEdit::Text::insert(int p_at, const String &p_text) {
	ERR_FAIL_INDEX(p_at, size() + 1);
	std::unique_ptr<Line> line(new Line);
	line->data = p_text;
	text.insert(text.begin() + p_at, std::move(line));
}

void TextEdit::Text::remove(int p_at) {
	ERR_FAIL_INDEX(p_at, size());
	text.erase(text.begin() + p_at);
}

void TextEdit::Text::clear() {
	text.clear();
	insert(0, "");
}

void TextEdit::Text::clear_caches() {
	for (const std::unique_ptr<Line> &line : text)
		line->width_cache = -1;
}

int TextEdit::Text::get_line_width(int p_line) const {
	ERR_FAIL_INDEX_V(p_line, text.size(), -1);
	if (text[p_line]->width_cache == -1)
		_update_line_cache(p_line);
	return text[p_line]->width_cache;
}

int TextEdit::Text::get_max_width() const {
	int max = 0;
	for (int i = 0; i < size(); i++) {
		const int w = get_line_width(i);
		if (w > max)
			max = w;
	}
	return max;
}

const Map<int, TextEdit::Text::ColorRegionInfo> &TextEdit::Text::get_color_region_info(int p_line) const {
	static const Map<int, ColorRegionInfo> empty;
	ERR_FAIL_INDEX_V(p_line, text.size(), empty);
	if (text[p_line]->width_cache == -1)
		_update_line_cache(p_line);
	return text[p_line]->region_info;
}

/* Reading. */

String TextEdit::get_text() const {
	String out;
	for (int i = 0; i < text.size(); i++) {
		if (i > 0)
			out += "\n";
		out += text[i];
	}
	return out;
}

String TextEdit::get_line(int p_line) const {
	if (p_line < 0 || p_line >= text.size())
		return "";
	return text[p_line];
}

int TextEdit::get_char_count() const {
	int count = 0;
	for (int i = 0; i < text.size(); i++) {
		if (i > 0)
			count++;
		count += text[i].length();
	}
	return count;
}

// clang-format off
// The range checks name their expressions as written, in their reports.
#define CHECK_RANGE_V(m_retval)                                                                          \
	ERR_FAIL_INDEX_V(p_from_line, text.size(), m_retval);                                                \
	ERR_FAIL_INDEX_V(p_from_column, text[p_from_line].length()+1, m_retval);                             \
	ERR_FAIL_INDEX_V(p_to_line, text.size(), m_retval);                                                  \
	ERR_FAIL_INDEX_V(p_to_column, text[p_to_line].length()+1, m_retval);                                 \
	ERR_FAIL_COND_V(p_to_line < p_from_line, m_retval);                                                  \
	ERR_FAIL_COND_V(p_to_line == p_from_line && p_to_column<p_from_column, m_retval)
// clang-format on

String TextEdit::_base_get_text(int p_from_line, int p_from_column, int p_to_line, int p_to_column) const {
	CHECK_RANGE_V(String());
	String out;
	for (int i = p_from_line; i <= p_to_line; i++) {
		const int begin = i == p_from_line ? p_from_column : 0;
		const int end = i == p_to_line ? p_to_column : text[i].length();
		if (i > p_from_line)
			out += "\n";
		out += text[i].substr(begin, end - begin);
	}
	return out;
}

String TextEdit::get_selection_text() const {
	if (!selection.active)
		return "";
	return _base_get_text(selection.from_line, selection.from_column, selection.to_line, selection.to_column);
}

String TextEdit::get_word_under_cursor() const {
	const String &line = text[cursor.line];
	int begin = cursor.column;
	while (begin > 0 && is_word_char(line[begin - 1]))
		begin--;
	int end = cursor.column;
	while (end < line.length() && is_word_char(line[end]))
		end++;
	return line.substr(begin, end - begin);
}

/* The base edits. */

void TextEdit::_queue_text_changed() {
	if (text_changed_pending)
		return;
	if (is_inside_tree())
		MessageQueue::get_singleton()->push_call(this, "_text_changed_emit");
	text_changed_pending = true;
}

void TextEdit::_queue_cursor_changed() {
	if (cursor_changed_pending)
		return;
	if (is_inside_tree())
		MessageQueue::get_singleton()->push_call(this, "_cursor_changed_emit");
	cursor_changed_pending = true;
}

bool TextEdit::_base_insert_text(int p_line, int p_char, const String &p_text, int &r_end_line, int &r_end_column) {
	ERR_FAIL_INDEX_V(p_line, text.size(), false);
	if (unlikely(p_char < 0)) {
		_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition ' p_char<0 ' is true.");
		return false;
	}

	if (p_char == text[p_line].length() && !has_line_break(p_text)) {
		// Typing at the end of a line: appended in place.
		text.append(p_line, p_text);
		r_end_line = p_line;
		r_end_column = text[p_line].length();
		_queue_text_changed();
		return true;
	}
	String line = text[p_line];
	if (p_char > line.length()) {
		const int missing = p_char - line.length();
		for (int i = 0; i < missing; i++)
			line += " ";
	}
	const String head = line.substr(0, p_char);
	const String tail = line.substr(p_char, line.length() - p_char);

	const String clean = p_text.find("\r") >= 0 ? p_text.replace("\r", "") : p_text;
	int at = p_line;
	int from = 0;
	bool first = true;
	for (;;) {
		const int nl = clean.find("\n", from);
		const String piece = clean.substr(from, (nl < 0 ? clean.length() : nl) - from);
		const bool last = nl < 0;
		const String value = (first ? head + piece : piece) + (last ? tail : String());
		if (first)
			text.set(at, value);
		else
			text.insert(at, value);
		if (last)
			break;
		first = false;
		at++;
		from = nl + 1;
	}
	r_end_line = at;
	r_end_column = text[at].length() - tail.length();
	_queue_text_changed();
	return true;
}

bool TextEdit::_base_remove_text(int p_from_line, int p_from_column, int p_to_line, int p_to_column) {
	// clang-format off
	ERR_FAIL_INDEX_V(p_from_line, text.size(), false);
	ERR_FAIL_INDEX_V(p_from_column, text[p_from_line].length()+1, false);
	ERR_FAIL_INDEX_V(p_to_line, text.size(), false);
	ERR_FAIL_INDEX_V(p_to_column, text[p_to_line].length()+1, false);
	// clang-format on
	if (unlikely(p_to_line < p_from_line)) {
		_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition ' p_to_line < p_from_line ' is true.");
		return false;
	}
	if (unlikely(p_to_line == p_from_line && p_to_column < p_from_column)) {
		_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition ' p_to_line == p_from_line && p_to_column<p_from_column ' is true.");
		return false;
	}
	const String head = text[p_from_line].substr(0, p_from_column);
	const String tail = text[p_to_line].substr(p_to_column, text[p_to_line].length() - p_to_column);
	for (int i = p_from_line + 1; i <= p_to_line; i++)
		text.remove(p_from_line + 1);
	text.set(p_from_line, head + tail);
	_queue_text_changed();
	return true;
}

#undef CHECK_RANGE_V

/* The recorded edits. */

void TextEdit::_insert_text(int p_line, int p_char, const String &p_text, int *r_end_line, int *r_end_char) {
	if (idle_timer->is_inside_tree())
		idle_timer->start();
	_clear_redo();

	int end_line = 0, end_column = 0;
	// A refused position changes nothing, so there is nothing to record.
	if (!_base_insert_text(p_line, p_char, p_text, end_line, end_column))
		return;
	if (r_end_line)
		*r_end_line = end_line;
	if (r_end_char)
		*r_end_char = end_column;

	const uint32_t version = ++version_counter;
	if (current_op.type == TextOperation::TYPE_INSERT && current_op.to_line == p_line && current_op.to_column == p_char) {
		current_op.text += p_text;
		current_op.to_line = end_line;
		current_op.to_column = end_column;
		current_op.version = version;
		return;
	}
	TextOperation op;
	op.type = TextOperation::TYPE_INSERT;
	op.from_line = p_line;
	op.from_column = p_char;
	op.to_line = end_line;
	op.to_column = end_column;
	op.text = p_text;
	op.version = version;
	op.prev_version = get_version();
	_push_current_op();
	current_op = op;
}

void TextEdit::_remove_text(int p_from_line, int p_from_column, int p_to_line, int p_to_column) {
	if (idle_timer->is_inside_tree())
		idle_timer->start();
	_clear_redo();
	const String removed = _base_get_text(p_from_line, p_from_column, p_to_line, p_to_column);
	// A refused range changes nothing, so there is nothing to record.
	if (!_base_remove_text(p_from_line, p_from_column, p_to_line, p_to_column))
		return;

	const uint32_t version = ++version_counter;
	if (current_op.type == TextOperation::TYPE_REMOVE && current_op.from_line == p_to_line && current_op.from_column == p_to_column) {
		current_op.text = removed + current_op.text;
		current_op.from_line = p_from_line;
		current_op.from_column = p_from_column;
		current_op.version = version;
		return;
	}
	TextOperation op;
	op.type = TextOperation::TYPE_REMOVE;
	op.from_line = p_from_line;
	op.from_column = p_from_column;
	op.to_line = p_to_line;
	op.to_column = p_to_column;
	op.text = removed;
	op.version = version;
	op.prev_version = get_version();
	_push_current_op();
	current_op = op;
}

void TextEdit::_insert_text_at_cursor(const String &p_text) {
	int new_line = cursor.line, new_column = cursor.column;
	_insert_text(cursor.line, cursor.column, p_text, &new_line, &new_column);
	cursor_set_line(new_line, true);
	cursor_set_column(new_column, true);
	update();
}

void TextEdit::insert_text_at_cursor(const String &p_text) {
	if (selection.active) {
		cursor_set_line(selection.from_line, true);
		cursor_set_column(selection.from_column, true);
		_remove_text(selection.from_line, selection.from_column, selection.to_line, selection.to_column);
		selection.active = false;
		selection.mode = SELECTION_MODE_NONE;
	}
	_insert_text_at_cursor(p_text);
	update();
}

void TextEdit::set_text(String p_text) {
	_clear();
	_insert_text_at_cursor(p_text);
	clear_undo_history();
	cursor.line = 0;
	cursor.column = 0;
	cursor.x_ofs = 0;
	cursor.line_ofs = 0;
	cursor.last_fit_x = 0;
	cursor_set_line(0, true);
	cursor_set_column(0, true);
	update();
}

void TextEdit::insert_at(const String &p_text, int p_at) {
	cursor_set_column(0, true);
	cursor_set_line(p_at, true);
	_insert_text(p_at, 0, p_text + "\n");
}

void TextEdit::set_line(int p_line, String p_new_text) {
	if (p_line < 0 || p_line >= text.size())
		return;
	_remove_text(p_line, 0, p_line, text[p_line].length());
	_insert_text(p_line, 0, p_new_text);
	if (cursor.line == p_line)
		cursor.column = MIN(cursor.column, p_new_text.length());
}

void TextEdit::_clear() {
	clear_undo_history();
	text.clear();
	cursor.line = 0;
	cursor.column = 0;
	cursor.x_ofs = 0;
	cursor.line_ofs = 0;
	cursor.last_fit_x = 0;
	// The old bounds would lie outside the new text.
	selection.active = false;
	selection.mode = SELECTION_MODE_NONE;
}

void TextEdit::clear() {
	_clear();
}

/* The history. */

void TextEdit::_push_current_op() {
	if (current_op.type == TextOperation::TYPE_NONE)
		return;
	if (next_op_complex) {
		current_op.chain_forward = true;
		next_op_complex = false;
	}
	undo_stack.push_back(current_op);
	current_op.type = TextOperation::TYPE_NONE;
	current_op.text = "";
	current_op.chain_forward = false;
}

void TextEdit::_clear_redo() {
	if (!undo_stack_pos)
		return;
	_push_current_op();
	while (undo_stack_pos) {
		List<TextOperation>::Element *next = undo_stack_pos->next();
		undo_stack.erase(undo_stack_pos);
		undo_stack_pos = next;
	}
}

void TextEdit::_do_text_op(const TextOperation &p_op, bool p_reverse) {
	ERR_FAIL_COND(p_op.type == TextOperation::TYPE_NONE);
	const bool insert = (p_op.type == TextOperation::TYPE_INSERT) != p_reverse;
	if (insert) {
		int check_line = 0, check_column = 0;
		_base_insert_text(p_op.from_line, p_op.from_column, p_op.text, check_line, check_column);
		ERR_FAIL_COND(check_line != p_op.to_line);
		ERR_FAIL_COND(check_column != p_op.to_column);
	} else {
		_base_remove_text(p_op.from_line, p_op.from_column, p_op.to_line, p_op.to_column);
	}
}

void TextEdit::undo() {
	_push_current_op();
	if (!undo_stack_pos) {
		if (!undo_stack.size())
			return;
		undo_stack_pos = undo_stack.back();
	} else if (undo_stack_pos == undo_stack.front()) {
		return;
	} else {
		undo_stack_pos = undo_stack_pos->prev();
	}
	_do_text_op(undo_stack_pos->get(), true);
	current_op.version = undo_stack_pos->get().prev_version;
	if (undo_stack_pos->get().chain_backward) {
		for (;;) {
			ERR_BREAK(!undo_stack_pos->prev());
			undo_stack_pos = undo_stack_pos->prev();
			_do_text_op(undo_stack_pos->get(), true);
			current_op.version = undo_stack_pos->get().prev_version;
			if (undo_stack_pos->get().chain_forward)
				break;
		}
	}
	const TextOperation &op = undo_stack_pos->get();
	if (op.type == TextOperation::TYPE_REMOVE) {
		cursor_set_line(op.to_line, true);
		cursor_set_column(op.to_column, true);
		code_hint = "";
	} else {
		cursor_set_line(op.from_line, true);
		cursor_set_column(op.from_column, true);
	}
	update();
}

void TextEdit::redo() {
	_push_current_op();
	if (!undo_stack_pos)
		return;
	_do_text_op(undo_stack_pos->get(), false);
	current_op.version = undo_stack_pos->get().version;
	if (undo_stack_pos->get().chain_forward) {
		for (;;) {
			ERR_BREAK(!undo_stack_pos->next());
			undo_stack_pos = undo_stack_pos->next();
			_do_text_op(undo_stack_pos->get(), false);
			current_op.version = undo_stack_pos->get().version;
			if (undo_stack_pos->get().chain_backward)
				break;
		}
	}
	cursor_set_line(undo_stack_pos->get().to_line, true);
	cursor_set_column(undo_stack_pos->get().to_column, true);
	undo_stack_pos = undo_stack_pos->next();
	update();
}

void TextEdit::clear_undo_history() {
	saved_version = 0;
	current_op.type = TextOperation::TYPE_NONE;
	undo_stack_pos = nullptr;
	undo_stack.clear();
}

void TextEdit::begin_complex_operation() {
	_push_current_op();
	next_op_complex = true;
}

void TextEdit::end_complex_operation() {
	_push_current_op();
	// A group without an edit: nothing was pushed, so the history and its
	// flags stay as they were and the group is simply closed.
	if (next_op_complex) {
		next_op_complex = false;
		return;
	}
	ERR_FAIL_COND(undo_stack.size() == 0);
	if (undo_stack.back()->get().chain_forward) {
		undo_stack.back()->get().chain_forward = false;
		return;
	}
	undo_stack.back()->get().chain_backward = true;
}

void TextEdit::_text_changed_emit() {
	emit_signal("text_changed");
	text_changed_pending = false;
}

void TextEdit::_cursor_changed_emit() {
	emit_signal("cursor_changed");
	cursor_changed_pending = false;
}

/* The cursor and the selection (the viewport follows in the scrolling
 * code; here the setters keep the cursor within the text). */

void TextEdit::cursor_set_column(int p_col, bool p_adjust_viewport) {
	(void)p_adjust_viewport;
	if (p_col < 0)
		p_col = 0;
	if (p_col > text[cursor.line].length())
		p_col = text[cursor.line].length();
	if (cursor.column == p_col)
		return;
	cursor.column = p_col;
	_queue_cursor_changed();
}

void TextEdit::cursor_set_line(int p_row, bool p_adjust_viewport) {
	(void)p_adjust_viewport;
	if (setting_cursor_line)
		return;
	setting_cursor_line = true;
	if (p_row >= text.size())
		p_row = text.size() - 1;
	if (p_row < 0)
		p_row = 0;
	const bool changed = cursor.line != p_row;
	cursor.line = p_row;
	if (cursor.column > text[p_row].length())
		cursor.column = text[p_row].length();
	setting_cursor_line = false;
	if (changed)
		_queue_cursor_changed();
}

void TextEdit::cursor_set_blink_enabled(bool p_enabled) {
	caret_blink_enabled = p_enabled;
	if (p_enabled)
		caret_blink_timer->start();
	else
		caret_blink_timer->stop();
	draw_caret = true;
}

void TextEdit::cursor_set_blink_speed(float p_speed) {
	ERR_FAIL_COND(p_speed <= 0);
	caret_blink_timer->set_wait_time(p_speed);
}

float TextEdit::cursor_get_blink_speed() const {
	return caret_blink_timer->get_wait_time();
}

void TextEdit::cursor_set_block_mode(bool p_enable) {
	block_caret = p_enable;
	update();
}

void TextEdit::_toggle_draw_caret() {
	draw_caret = !draw_caret;
	if (is_visible())
		update();
}

void TextEdit::_click_selection_held() {
}

void TextEdit::_scroll_moved(double p_value) {
	(void)p_value;
	if (updating_scrolls)
		return;
	cursor.x_ofs = int(h_scroll->get_val());
	cursor.line_ofs = int(v_scroll->get_val());
	update();
}

void TextEdit::select(int p_from_line, int p_from_column, int p_to_line, int p_to_column) {
	const int last = text.size() - 1;
	p_from_line = CLAMP(p_from_line, 0, last);
	p_to_line = CLAMP(p_to_line, 0, last);
	p_from_column = CLAMP(p_from_column, 0, text[p_from_line].length());
	p_to_column = CLAMP(p_to_column, 0, text[p_to_line].length());
	selection.left_to_right = p_from_line < p_to_line || (p_from_line == p_to_line && p_from_column <= p_to_column);
	if (!selection.left_to_right) {
		SWAP(p_from_line, p_to_line);
		SWAP(p_from_column, p_to_column);
	}
	selection.from_line = p_from_line;
	selection.from_column = p_from_column;
	selection.to_line = p_to_line;
	selection.to_column = p_to_column;
	selection.active = !(p_from_line == p_to_line && p_from_column == p_to_column);
	update();
}

void TextEdit::select_all() {
	const int last = text.size() - 1;
	if (last == 0 && text[0].length() == 0)
		return;
	selection.anchor_line = 0;
	selection.anchor_column = 0;
	selection.mode = SELECTION_MODE_NONE;
	select(0, 0, last, text[last].length());
	cursor_set_line(last, false);
	cursor_set_column(text[last].length(), false);
}

void TextEdit::deselect() {
	selection.active = false;
	selection.mode = SELECTION_MODE_NONE;
	update();
}

/* The clipboard and the context menu. */

void TextEdit::copy() {
	if (!selection.active)
		return;
	OS::get_singleton()->set_clipboard(get_selection_text());
	cut_copy_line = false;
}

void TextEdit::cut() {
	if (!selection.active)
		return;
	copy();
	cursor_set_line(selection.from_line, true);
	cursor_set_column(selection.from_column, true);
	_remove_text(selection.from_line, selection.from_column, selection.to_line, selection.to_column);
	deselect();
}

void TextEdit::paste() {
	insert_text_at_cursor(OS::get_singleton()->get_clipboard());
}

void TextEdit::menu_option(int p_option) {
	switch (p_option) {
		case MENU_CUT:
			if (!readonly)
				cut();
			break;
		case MENU_COPY:
			copy();
			break;
		case MENU_PASTE:
			if (!readonly)
				paste();
			break;
		case MENU_CLEAR:
			if (!readonly)
				clear();
			break;
		case MENU_SELECT_ALL:
			select_all();
			break;
		case MENU_UNDO:
			undo();
			break;
		default:
			break;
	}
}

void TextEdit::_input_event(const InputEvent &p_event) {
	(void)p_event;
}

/* Options. */

void TextEdit::set_tab_size(int p_size) {
	ERR_FAIL_COND(p_size <= 0);
	tab_size = p_size;
	text.set_tab_size(p_size);
	update();
}

void TextEdit::set_insert_mode(bool p_enabled) {
	insert_mode = p_enabled;
	update();
}

void TextEdit::set_syntax_coloring(bool p_enabled) {
	syntax_coloring = p_enabled;
	update();
}

void TextEdit::add_keyword_color(const String &p_keyword, const Color &p_color) {
	keywords[p_keyword] = p_color;
	update();
}

void TextEdit::add_color_region(const String &p_begin_key, const String &p_end_key, const Color &p_color, bool p_line_only) {
	ColorRegion region;
	region.begin_key = p_begin_key;
	region.end_key = p_end_key;
	region.color = p_color;
	region.line_only = p_line_only || p_end_key.empty();
	region.eq = p_begin_key == p_end_key;
	color_regions.push_back(region);
	text.clear_caches();
	update();
}

void TextEdit::clear_colors() {
	keywords.clear();
	color_regions.clear();
	text.clear_caches();
}

void TextEdit::set_show_line_numbers(bool p_show) {
	line_numbers = p_show;
	update();
}

void TextEdit::set_highlight_all_occurrences(bool p_enabled) {
	highlight_all_occurrences = p_enabled;
	update();
}

void TextEdit::set_current_search_result(int p_line, int p_col) {
	search_result_line = p_line;
	search_result_col = p_col;
	update();
}

/* Marks and breakpoints. */

void TextEdit::set_line_as_marked(int p_line, bool p_marked) {
	ERR_FAIL_INDEX(p_line, text.size());
	text.set_marked(p_line, p_marked);
	update();
}

bool TextEdit::is_line_marked(int p_line) const {
	ERR_FAIL_INDEX_V(p_line, text.size(), false);
	return text.is_marked(p_line);
}

void TextEdit::set_line_as_breakpoint(int p_line, bool p_breakpoint) {
	ERR_FAIL_INDEX(p_line, text.size());
	text.set_breakpoint(p_line, p_breakpoint);
	update();
}

bool TextEdit::is_line_set_as_breakpoint(int p_line) const {
	ERR_FAIL_INDEX_V(p_line, text.size(), false);
	return text.is_breakpoint(p_line);
}

void TextEdit::get_breakpoints(List<int> *p_breakpoints) const {
	for (int i = 0; i < text.size(); i++)
		if (text.is_breakpoint(i))
			p_breakpoints->push_back(i);
}

/* Search. */

namespace {

/* An occurrence from p_at stands when no word character touches it. */
_FORCE_INLINE_ bool is_whole_word(const String &p_line, int p_at, int p_length) {
	if (p_at > 0 && is_word_char(p_line[p_at - 1]))
		return false;
	return !(p_at + p_length < p_line.length() && is_word_char(p_line[p_at + p_length]));
}

} // namespace

bool TextEdit::search(const String &p_key, uint32_t p_search_flags, int p_from_line, int p_from_column, int &r_line, int &r_column) const {
	if (p_key.length() == 0)
		return false;
	ERR_FAIL_INDEX_V(p_from_line, text.size(), false);
	// clang-format off
	ERR_FAIL_INDEX_V(p_from_column, text[p_from_line].length()+1, false);
	// clang-format on

	const int n = text.size();
	const bool backwards = p_search_flags & SEARCH_BACKWARDS;
	const bool match_case = p_search_flags & SEARCH_MATCH_CASE;
	int line = p_from_line;
	for (int i = 0; i <= n; i++) {
		if (line < 0)
			line = n - 1;
		if (line == n)
			line = 0;
		const String &t = text[line];
		int limit;
		if (line == p_from_line)
			limit = i < n ? p_from_column : (backwards ? t.length() : 0);
		else
			limit = backwards ? t.length() - 1 : 0;

		int found = -1;
		int from = 0;
		for (;;) {
			const int pos = match_case ? t.find(p_key, from) : t.findn(p_key, from);
			if (pos < 0)
				break;
			if (backwards) {
				if (pos > limit)
					break;
				found = pos;
			} else if (pos >= limit) {
				found = pos;
				break;
			}
			from = pos + p_key.length();
		}
		if (found >= 0 && (p_search_flags & SEARCH_WHOLE_WORDS) && !is_whole_word(t, found, p_key.length()))
			found = -1; // the rest of the line is not tried
		if (found >= 0) {
			r_line = line;
			r_column = found;
			return true;
		}
		line += backwards ? -1 : 1;
	}
	r_line = -1;
	r_column = -1;
	return false;
}

IntArray TextEdit::_search_bind(const String &p_key, uint32_t p_search_flags, int p_from_line, int p_from_column) const {
	int line = 0, col = 0;
	IntArray result;
	if (search(p_key, p_search_flags, p_from_line, p_from_column, line, col)) {
		result.push_back(col);
		result.push_back(line);
	}
	return result;
}

int TextEdit::_get_column_pos_of_word(const String &p_key, const String &p_search, uint32_t p_search_flags, int p_from_column) const {
	if (p_key.length() == 0 || p_search.length() == 0)
		return -1;
	if (p_from_column < 0 || p_from_column > p_search.length())
		p_from_column = 0;
	const bool match_case = p_search_flags & SEARCH_MATCH_CASE;
	int from = p_from_column;
	for (;;) {
		const int pos = match_case ? p_search.find(p_key, from) : p_search.findn(p_key, from);
		if (pos < 0)
			return -1;
		if (!(p_search_flags & SEARCH_WHOLE_WORDS) || is_whole_word(p_search, pos, p_key.length()))
			return pos;
		from = pos + 1;
	}
}

/* The theme cache and notifications. */

void TextEdit::_update_caches() {
	cache.style_normal = get_stylebox("normal");
	cache.style_focus = get_stylebox("focus");
	cache.font = get_font("font");
	cache.tab_icon = get_icon("tab");
	cache.caret_color = get_color("caret_color");
	cache.font_color = get_color("font_color");
	cache.font_selected_color = get_color("font_color_selected");
	cache.selection_color = get_color("selection_color");
	cache.mark_color = get_color("mark_color");
	cache.breakpoint_color = get_color("breakpoint_color");
	cache.current_line_color = get_color("current_line_color");
	cache.brace_mismatch_color = get_color("brace_mismatch_color");
	cache.line_spacing = get_constant("line_spacing");
	text.set_font(cache.font);
}

void TextEdit::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			_update_caches();
			if (cursor_changed_pending)
				MessageQueue::get_singleton()->push_call(this, "_cursor_changed_emit");
			if (text_changed_pending)
				MessageQueue::get_singleton()->push_call(this, "_text_changed_emit");
			break;
		case NOTIFICATION_THEME_CHANGED:
			_update_caches();
			break;
		case NOTIFICATION_DRAW:
			break;
		default:
			break;
	}
}

void TextEdit::_bind_methods() {
	typedef ObjectTypeDB DB;
	DB::bind_method("_input_event", &TextEdit::_input_event);
	DB::bind_method("_scroll_moved", &TextEdit::_scroll_moved);
	DB::bind_method("_cursor_changed_emit", &TextEdit::_cursor_changed_emit);
	DB::bind_method("_text_changed_emit", &TextEdit::_text_changed_emit);
	DB::bind_method("_push_current_op", &TextEdit::_push_current_op);
	DB::bind_method("_click_selection_held", &TextEdit::_click_selection_held);
	DB::bind_method("_toggle_draw_caret", &TextEdit::_toggle_draw_caret);

	DB::bind_method("set_text", &TextEdit::set_text);
	DB::bind_method("insert_text_at_cursor", &TextEdit::insert_text_at_cursor);
	DB::bind_method("get_line_count", &TextEdit::get_line_count);
	DB::bind_method("get_text", &TextEdit::get_text);
	DB::bind_method("get_line", &TextEdit::get_line);

	DB::bind_method("cursor_set_column", &TextEdit::cursor_set_column, false);
	DB::bind_method("cursor_set_line", &TextEdit::cursor_set_line, false);
	DB::bind_method("cursor_get_column", &TextEdit::cursor_get_column);
	DB::bind_method("cursor_get_line", &TextEdit::cursor_get_line);
	DB::bind_method("cursor_set_blink_enabled", &TextEdit::cursor_set_blink_enabled);
	DB::bind_method("cursor_get_blink_enabled", &TextEdit::cursor_get_blink_enabled);
	DB::bind_method("cursor_set_blink_speed", &TextEdit::cursor_set_blink_speed);
	DB::bind_method("cursor_get_blink_speed", &TextEdit::cursor_get_blink_speed);
	DB::bind_method("cursor_set_block_mode", &TextEdit::cursor_set_block_mode);
	DB::bind_method("cursor_is_block_mode", &TextEdit::cursor_is_block_mode);

	DB::bind_method("set_readonly", &TextEdit::set_readonly);
	DB::bind_method("set_wrap", &TextEdit::set_wrap);
	DB::bind_method("set_max_chars", &TextEdit::set_max_chars);

	DB::bind_method("cut", &TextEdit::cut);
	DB::bind_method("copy", &TextEdit::copy);
	DB::bind_method("paste", &TextEdit::paste);
	DB::bind_method("select_all", &TextEdit::select_all);
	DB::bind_method("select", &TextEdit::select);
	DB::bind_method("is_selection_active", &TextEdit::is_selection_active);
	DB::bind_method("get_selection_from_line", &TextEdit::get_selection_from_line);
	DB::bind_method("get_selection_from_column", &TextEdit::get_selection_from_column);
	DB::bind_method("get_selection_to_line", &TextEdit::get_selection_to_line);
	DB::bind_method("get_selection_to_column", &TextEdit::get_selection_to_column);
	DB::bind_method("get_selection_text", &TextEdit::get_selection_text);
	DB::bind_method("get_word_under_cursor", &TextEdit::get_word_under_cursor);
	DB::bind_method("search", &TextEdit::_search_bind);

	DB::bind_method("undo", &TextEdit::undo);
	DB::bind_method("redo", &TextEdit::redo);
	DB::bind_method("clear_undo_history", &TextEdit::clear_undo_history);

	DB::bind_method("set_show_line_numbers", &TextEdit::set_show_line_numbers);
	DB::bind_method("is_show_line_numbers_enabled", &TextEdit::is_show_line_numbers_enabled);
	DB::bind_method("set_highlight_all_occurrences", &TextEdit::set_highlight_all_occurrences);
	DB::bind_method("is_highlight_all_occurrences_enabled", &TextEdit::is_highlight_all_occurrences_enabled);

	DB::bind_method("set_syntax_coloring", &TextEdit::set_syntax_coloring);
	DB::bind_method("is_syntax_coloring_enabled", &TextEdit::is_syntax_coloring_enabled);
	DB::bind_method("add_keyword_color", &TextEdit::add_keyword_color);
	DB::bind_method("add_color_region", &TextEdit::add_color_region, false);
	DB::bind_method("clear_colors", &TextEdit::clear_colors);
	DB::bind_method("menu_option", &TextEdit::menu_option);
	DB::bind_method("get_menu:PopupMenu", &TextEdit::get_menu);

	const uint32_t nonzero = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO;
	DB::add_property("TextEdit", PropertyInfo(Variant::BOOL, "syntax_highlighting"), "set_syntax_coloring", "is_syntax_coloring_enabled");
	DB::add_property("TextEdit", PropertyInfo(Variant::BOOL, "show_line_numbers"), "set_show_line_numbers", "is_show_line_numbers_enabled");
	DB::add_property("TextEdit", PropertyInfo(Variant::BOOL, "highlight_all_occurrences"), "set_highlight_all_occurrences", "is_highlight_all_occurrences_enabled");
	DB::add_property("TextEdit", PropertyInfo(Variant::BOOL, "caret/block_caret"), "cursor_set_block_mode", "cursor_is_block_mode");
	DB::add_property("TextEdit", PropertyInfo(Variant::BOOL, "caret/caret_blink"), "cursor_set_blink_enabled", "cursor_get_blink_enabled");
	DB::add_property("TextEdit", PropertyInfo(Variant::REAL, "caret/caret_blink_speed", PROPERTY_HINT_RANGE, "0.1,10,0.1", nonzero), "cursor_set_blink_speed", "cursor_get_blink_speed");

	DB::add_signal("TextEdit", MethodInfo("cursor_changed"));
	DB::add_signal("TextEdit", MethodInfo("text_changed"));
	DB::add_signal("TextEdit", MethodInfo("request_completion"));
	DB::add_signal("TextEdit", MethodInfo("breakpoint_toggled", PropertyInfo(Variant::INT, "row")));
	DB::add_signal("TextEdit", MethodInfo("symbol_lookup", PropertyInfo(Variant::STRING, "symbol"), PropertyInfo(Variant::INT, "row"), PropertyInfo(Variant::INT, "column")));

	BIND_CONSTANT(SEARCH_MATCH_CASE);
	BIND_CONSTANT(SEARCH_WHOLE_WORDS);
	BIND_CONSTANT(SEARCH_BACKWARDS);
	BIND_CONSTANT(MENU_CUT);
	BIND_CONSTANT(MENU_COPY);
	BIND_CONSTANT(MENU_PASTE);
	BIND_CONSTANT(MENU_CLEAR);
	BIND_CONSTANT(MENU_SELECT_ALL);
	BIND_CONSTANT(MENU_UNDO);
	BIND_CONSTANT(MENU_MAX);
}

TextEdit::TextEdit() {
	_clear();
	wrap = false;
	set_focus_mode(FOCUS_ALL);
	_update_caches();
	cache.size = Size2(1, 1);
	cache.line_spacing = 1;
	cache.line_number_w = 1;
	cache.breakpoint_gutter_width = 0;
	breakpoint_gutter_width = 0;
	tab_size = 4;
	text.set_tab_size(tab_size);
	text.clear();
	text.set_color_regions(&color_regions);

	h_scroll = memnew(HScrollBar);
	v_scroll = memnew(VScrollBar);
	add_child(h_scroll);
	add_child(v_scroll);
	h_scroll->set_v_size_flags(0);
	v_scroll->set_h_size_flags(0);
	h_scroll->connect("value_changed", this, "_scroll_moved");
	v_scroll->connect("value_changed", this, "_scroll_moved");

	caret_blink_timer = memnew(Timer);
	add_child(caret_blink_timer);
	caret_blink_timer->set_wait_time(0.65);
	caret_blink_timer->connect("timeout", this, "_toggle_draw_caret");
	cursor_set_blink_enabled(false);

	idle_timer = memnew(Timer);
	add_child(idle_timer);
	idle_timer->set_one_shot(true);
	idle_timer->set_wait_time(float(GLOBAL_DEF("display/text_edit_idle_detect_sec", 3)));
	idle_timer->connect("timeout", this, "_push_current_op");

	click_select_timer = memnew(Timer);
	add_child(click_select_timer);
	click_select_timer->set_wait_time(0.05);
	click_select_timer->connect("timeout", this, "_click_selection_held");

	current_op.type = TextOperation::TYPE_NONE;
	line_length_guideline_col = 80;
	window_has_focus = true;
	context_menu_enabled = true;

	menu = memnew(PopupMenu);
	add_child(menu);
	text_context_menu::fill(menu, this);
}

TextEdit::~TextEdit() {
}
