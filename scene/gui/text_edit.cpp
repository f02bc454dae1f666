/*
 * Edits multi-line text held as a list of lines, keeps a caret, a selection and an undo history
 * over it, and paints the visible rows with syntax colours. User edits run through the recorded
 * insert and remove methods, which call the base edits on the line store and note what changed,
 * while undo and redo replay the notes through the same base edits. Each store change bumps a
 * counter and drops cached widths, and drawing rebuilds these lazily. Scroll state lives in the
 * cursor's offsets, which drawing copies to the scroll bars. The store holds at least one line,
 * and most methods index it on that assumption.
 */
#include "scene/gui/text_edit.h"

#include <climits>
#include <cstring>

#include "core/globals.h"
#include "core/message_queue.h"
#include "core/os/input.h"
#include "core/os/main_loop.h"
#include "core/os/os.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/text_context_menu.h"
#include "scene/main/timer.h"
#include "servers/visual_server.h"

using text_context_menu::is_word_char;

namespace {

// The popup is filled with the shared menu's ids while scripts see this class's constants, so both
// sets must hold equal numbers. A mismatch stops the build here instead of running the wrong
// command.
static_assert(int(TextEdit::MENU_CUT) == text_context_menu::CUT && int(TextEdit::MENU_COPY) == text_context_menu::COPY && int(TextEdit::MENU_PASTE) == text_context_menu::PASTE && int(TextEdit::MENU_CLEAR) == text_context_menu::CLEAR && int(TextEdit::MENU_SELECT_ALL) == text_context_menu::SELECT_ALL && int(TextEdit::MENU_UNDO) == text_context_menu::UNDO,
        "the context menu's ids");

/* Tab, space and the printable ASCII characters that are neither letters,
 * digits nor the underscore: where a colour-region key may start. */
_FORCE_INLINE_ bool is_symbol(CharType c) {
	// The ranges step around digits, letters and the underscore at 0x5F. Other control characters,
	// the terminating zero and everything above 0x7E are not symbols, so a walk over non-symbols
	// needs its own length check.
	return c == '\t' || c == ' ' || (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x5E) || c == 0x60 || (c >= 0x7B && c <= 0x7E);
}

/* The key's characters equal those of p_str from p_at (the caller has
 * checked that they fit). */
_FORCE_INLINE_ bool matches_at(const CharType *p_str, int p_at, const String &p_key) {
	// An empty key would match at any position, so the callers skip empty keys first.
	const CharType *k = p_key.c_str();
	for (int j = 0; j < p_key.length(); j++)
		if (p_str[p_at + j] != k[j])
			return false;
	return true;
}

/* The text holds "\n" or "\r". */
_FORCE_INLINE_ bool has_line_break(const String &p_text) {
	// A lone "\r" counts too, because the insert path strips it and the quick append path would
	// not.
	const CharType *c = p_text.c_str();
	for (int i = 0; i < p_text.length(); i++)
		if (c[i] == '\n' || c[i] == '\r')
			return true;
	return false;
}

} // namespace

/* The text store. */

void TextEdit::Text::_update_line_cache(int p_line) const {
	// One call fills both the width and the region markers, and a width of -1 is the sole sign
	// that either is stale. Both must therefore be rebuilt together, or a reader of one would take
	// the other for current.
	Line &line = *text[p_line];
	int tab_w = 0;
	if (font.is_valid())
		tab_w = int(font->get_char_size(' ').width * float(tab_size));
	// A space narrower than a pixel per tab stop still advances: the tab
	// width is at least one pixel, so the modulus below stays defined.
	if (tab_w < 1)
		tab_w = 1;

	const int len = line.data.length();
	// Cleared ahead of the early return, so a line that became empty does not keep the markers of
	// its old text.
	line.region_info.clear();
	if (len == 0) {
		line.width_cache = 0;
		return;
	}
	const CharType *str = line.data.c_str();
	int64_t w = 0;
	// The loop stops once the width passes the cap, which bounds the measuring of huge lines.
	// Looking at the next character for kerning is fine at the last one, since the string ends in
	// a zero.
	for (int i = 0; i < len && w <= MAX_WIDTH; i++) {
		// A tab runs to the next multiple of the tab width: with stops of 32 pixels and 40 already
		// used, 40 % 32 is 8, so 24 are added and the text goes on at 64.
		if (str[i] == '\t')
			w += tab_w - (w % tab_w);
		else if (font.is_valid())
			w = int64_t(double(float(w) + font->get_char_size(str[i], str[i + 1]).width));
	}
	// Only the horizontal scroll bar reads widths this large: saturate.
	line.width_cache = int(w > MAX_WIDTH ? MAX_WIDTH : w);

	// By now the width is stored, so a store without regions counts as cached, with no markers.
	if (!color_regions || color_regions->empty())
		return;
	const int regions = color_regions->size();
	const ColorRegion *cr = color_regions->ptr();
	// Finds where region keys stand in this line, without knowing whether a region is open.
	// Whether a marker really opens or closes something is decided later, by the walks that carry
	// the state from line to line.
	for (int i = 0; i < len;) {
		if (!is_symbol(str[i])) {
			i++;
			continue;
		}
		// A backslash hides the character after it. With a quote as key, the text "a\"b" including
		// its outer quotes gets markers at columns 0 and 5, and the escaped quote at column 3 gets
		// none.
		if (str[i] == '\\') {
			i += 2;
			continue;
		}
		const int left = len - i;
		bool matched = false;
		// Regions are tried in the order they were added and the first match wins, so when one key
		// is the start of another, the longer one has to be added earlier.
		for (int j = 0; j < regions; j++) {
			const String &begin = cr[j].begin_key;
			if (begin.empty() || begin.length() > left)
				continue;
			// The begin key is tested before the end key. A region whose two keys are equal
			// therefore records every key as a begin, and the walks use its eq flag to let such a
			// marker close the region as well.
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

// Replaces the text inside the existing line object, so whatever else that object holds stays with
// the line number. The counter tells the cached region walk to start again.
void TextEdit::Text::set(int p_line, const String &p_text) {
	ERR_FAIL_INDEX(p_line, text.size());
	changes++;
	max_width = -1;
	Line &line = *text[p_line];
	line.width_cache = -1;
	line.data = p_text;
}

// Grows the string in place, which spares typing at a line's end the copies made by the general
// insert.
void TextEdit::Text::append(int p_line, const String &p_text) {
	ERR_FAIL_INDEX(p_line, size());
	changes++;
	max_width = -1;
	Line &line = *text[p_line];
	line.width_cache = -1;
	line.data += p_text;
}

// An index equal to the line count is allowed and adds the line at the end.
void TextEdit::Text::insert(int p_at, const String &p_text) {
	ERR_FAIL_INDEX(p_at, size() + 1);
	changes++;
	max_width = -1;
	std::unique_ptr<Line> line(new Line);
	line->data = p_text;
	text.insert(text.begin() + p_at, std::move(line));
}

// All new lines enter the vector in one insertion, so the lines behind them shift once instead of
// once for each new line. Only the owning pointers move, not the texts.
void TextEdit::Text::insert(int p_at, const String *p_lines, int p_count) {
	ERR_FAIL_INDEX(p_at, size() + 1);
	ERR_FAIL_COND(p_count < 0);
	changes++;
	max_width = -1;
	Lines lines;
	lines.reserve(size_t(p_count));
	for (int i = 0; i < p_count; i++) {
		lines.emplace_back(new Line);
		lines.back()->data = p_lines[i];
	}
	text.insert(text.begin() + p_at, std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
}

void TextEdit::Text::remove(int p_at) {
	ERR_FAIL_INDEX(p_at, size());
	changes++;
	max_width = -1;
	text.erase(text.begin() + p_at);
}

void TextEdit::Text::remove(int p_from, int p_to) {
	ERR_FAIL_INDEX(p_from, size() + 1);
	ERR_FAIL_INDEX(p_to, size() + 1);
	ERR_FAIL_COND(p_to < p_from);
	changes++;
	max_width = -1;
	text.erase(text.begin() + p_from, text.begin() + p_to);
}

// One empty line is put back at once, because callers index the last line as size() - 1 without
// checking. The insertion also bumps the counter and drops the cached maximum, which this method
// does not do itself.
void TextEdit::Text::clear() {
	text.clear();
	insert(0, "");
}

// For changes that leave the text alone but alter what was derived from it, such as a new colour
// region. Raising the counter makes the region walk start over too.
void TextEdit::Text::clear_caches() {
	changes++;
	max_width = -1;
	for (const std::unique_ptr<Line> &line : text)
		line->width_cache = -1;
}

// Measures on first demand and returns -1, with an error, for a line that does not exist.
int TextEdit::Text::get_line_width(int p_line) const {
	ERR_FAIL_INDEX_V(p_line, text.size(), -1);
	if (text[p_line]->width_cache == -1)
		_update_line_cache(p_line);
	return text[p_line]->width_cache;
}

// After an edit all lines are visited again, but just those with a dropped width are measured.
// Without an edit the stored maximum is returned at once, which matters because each redraw asks
// for it.
int TextEdit::Text::get_max_width() const {
	if (max_width >= 0)
		return max_width;
	int max = 0;
	for (int i = 0; i < size(); i++) {
		const int w = get_line_width(i);
		if (w > max)
			max = w;
	}
	max_width = max;
	return max;
}

// Shares the width's staleness mark, so either getter refreshes both. The static empty map gives
// the error path something that outlives the call, since the result is a reference.
const Map<int, TextEdit::Text::ColorRegionInfo> &TextEdit::Text::get_color_region_info(int p_line) const {
	static const Map<int, ColorRegionInfo> empty;
	ERR_FAIL_INDEX_V(p_line, text.size(), empty);
	if (text[p_line]->width_cache == -1)
		_update_line_cache(p_line);
	return text[p_line]->region_info;
}

/* Reading. */

String TextEdit::get_text() const {
	// The last line exists even in an empty text, so the range is valid and the result is then an
	// empty string.
	const int last = text.size() - 1;
	return _base_get_text(0, 0, last, text[last].length());
}

// An index outside the text quietly gives an empty string instead of an error.
String TextEdit::get_line(int p_line) const {
	if (p_line < 0 || p_line >= text.size())
		return "";
	return text[p_line];
}

// Counts one break between neighbouring lines, so the sum equals the length of get_text(): the
// lines "ab" and "c" give 2 + 1 + 1 = 4.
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
	// Columns are positions between characters, so a column equal to the line's length is valid
	// and the character at the end column is left out. From (0,1) to (1,1) in the lines "ab" and
	// "cd" the result is "b", a line break and "c".
	CHECK_RANGE_V(String());
	// Copied into one buffer that grows by doubling, in one walk of the
	// lines: a piece a line would allocate once for every line of a long
	// range, and a walk to measure first would read every line twice.
	String out;
	// Kept in 64 bits so that the size test below sees the true sum instead of one that has
	// already overflowed.
	int64_t used = 0;
	for (int i = p_from_line; i <= p_to_line; i++) {
		const String &line = text[i];
		const int begin = i == p_from_line ? p_from_column : 0;
		const int count = (i == p_to_line ? p_to_column : line.length()) - begin;
		// The comparison adds one for the line break in front of every line but the first. The
		// terminating zero is not counted here and is allowed for separately.
		const int64_t need = used + (i > p_from_line) + count;
		ERR_FAIL_COND_V(need >= INT_MAX, String());
		// Grows to at least double the old size, capped at the largest int, so the number of
		// reallocations stays small for long ranges.
		if (need + 1 > out.size() && out.resize(int(MIN(MAX(need + 1, int64_t(out.size()) * 2), int64_t(INT_MAX)))) != OK)
			return String(); // reported by the allocation
		// Taken after the resize, which may have moved the buffer; a pointer kept from the
		// previous round could be stale.
		CharType *dst = out.ptr() + used;
		if (i > p_from_line)
			*dst++ = '\n';
		if (count > 0) // an empty line has no buffer
			memcpy(dst, line.ptr() + begin, size_t(count) * sizeof(CharType));
		used = need;
	}
	if (used == 0)
		return String();
	// Cuts off the spare room left by doubling. The terminator has to be written by hand because
	// the characters were copied straight into the buffer.
	out.resize(int(used) + 1);
	out.ptr()[used] = 0;
	return out;
}

String TextEdit::get_selection_text() const {
	// Relies on select() having ordered the bounds, since the range getter refuses an end that
	// lies before its start.
	if (!selection.active)
		return "";
	return _base_get_text(selection.from_line, selection.from_column, selection.to_line, selection.to_column);
}

String TextEdit::get_word_under_cursor() const {
	const String &line = text[cursor.line];
	// Walks outwards from the caret in both directions. In "foo", a caret at column 1 gives "foo",
	// while at column 0 or 3 one side is empty and the result is an empty string.
	int begin = cursor.column;
	while (begin > 0 && is_word_char(line[begin - 1]))
		begin--;
	int end = cursor.column;
	while (end < line.length() && is_word_char(line[end]))
		end++;
	// A word character is needed on both sides of the caret.
	if (begin == cursor.column || end == cursor.column)
		return "";
	return line.substr(begin, end - begin);
}

/* The base edits. */

void TextEdit::_queue_text_changed() {
	// Any number of edits before the queued call runs give one signal. Outside the tree nothing is
	// pushed, but the flag is still set, and entering the tree pushes the call then.
	if (text_changed_pending)
		return;
	if (is_inside_tree())
		MessageQueue::get_singleton()->push_call(this, "_text_changed_emit");
	text_changed_pending = true;
}

// Works like the text signal's queue: one pending call at a time, with delivery put off until the
// control is in the tree.
void TextEdit::_queue_cursor_changed() {
	if (cursor_changed_pending)
		return;
	if (is_inside_tree())
		MessageQueue::get_singleton()->push_call(this, "_cursor_changed_emit");
	cursor_changed_pending = true;
}

// Changes the store without touching the history, so it serves both new edits and replayed ones.
// On success the two results name the position just after the inserted text; on refusal they are
// left as they were.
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
	// A column past the line's end is accepted and the gap filled with spaces: inserting at column
	// 5 of "ab" first makes the line "ab" plus three spaces.
	String line = text[p_line];
	if (p_char > line.length()) {
		const int missing = p_char - line.length();
		for (int i = 0; i < missing; i++)
			line += " ";
	}
	// Inserting "x\ny" at column 1 of "ab" splits it into head "a" and tail "b", and gives the
	// lines "ax" and "yb". The end is one line down, at column 2 - 1 = 1.
	const String head = line.substr(0, p_char);
	const String tail = line.substr(p_char, line.length() - p_char);

	// The pieces between line breaks: the first joins the head, the last the
	// tail, and the new lines go in at once.
	const String clean = p_text.find("\r") >= 0 ? p_text.replace("\r", "") : p_text;
	// A text ending in a line break yields an empty last piece, which is needed: the tail then
	// stands alone on the new line.
	std::vector<String> pieces;
	for (int from = 0;;) {
		const int nl = clean.find("\n", from);
		pieces.push_back(clean.substr(from, (nl < 0 ? clean.length() : nl) - from));
		if (nl < 0)
			break;
		from = nl + 1;
	}
	const int added = int(pieces.size()) - 1;
	// The tail must be joined before the first line is set. Without a line break the first piece
	// is also the last, and the tail would otherwise be lost.
	pieces.back() += tail;
	text.set(p_line, head + pieces[0]);
	if (added > 0)
		text.insert(p_line + 1, &pieces[1], added);
	r_end_line = p_line + added;
	// The tail's length is subtracted because the last line now holds the inserted piece followed
	// by the tail, and the end lies between the two.
	r_end_column = text[r_end_line].length() - tail.length();
	_queue_text_changed();
	return true;
}

// Removes from the first position up to, but not including, the second, and joins what remains
// into the first line. It records nothing, so callers that want undo go through _remove_text().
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
	// For a range within one line the bounds are equal and nothing is erased; the shortened text
	// is written by the next call alone.
	text.remove(p_from_line + 1, p_to_line + 1);
	text.set(p_from_line, head + tail);
	// A caret or a selection on the removed lines would name lines that are gone.
	if (cursor.line >= text.size() || (selection.active && selection.to_line >= text.size()))
		_fit_positions_to_text();
	_queue_text_changed();
	return true;
}

#undef CHECK_RANGE_V

/* The recorded edits. */

void TextEdit::_insert_text(int p_line, int p_char, const String &p_text, int *r_end_line, int *r_end_char) {
	// Each edit restarts the one-shot timer, whose timeout pushes the current operation. A pause
	// in typing thus ends one undo step and starts the next.
	if (idle_timer->is_inside_tree())
		idle_timer->start();
	// A new edit invalidates what had been undone, because those operations hold positions in a
	// text that is about to differ.
	_clear_redo();

	int end_line = 0, end_column = 0;
	// A refused position changes nothing, so there is nothing to record.
	if (!_base_insert_text(p_line, p_char, p_text, end_line, end_column))
		return;
	if (r_end_line)
		*r_end_line = end_line;
	if (r_end_char)
		*r_end_char = end_column;

	// Every accepted edit takes a fresh number, so states of the text can be told apart by
	// comparing numbers instead of contents.
	const uint32_t version = ++version_counter;
	// An insertion that begins exactly where the current one ended is merged with it. Typing "a"
	// at (0,0) and "b" at (0,1) gives one operation with the text "ab" ending at (0,2). Its start
	// and previous version stay, so one undo takes back both.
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
	// This is the number undo() restores when it takes the operation back.
	op.prev_version = get_version();
	// The running operation has to reach the stack before the new one overwrites it.
	_push_current_op();
	current_op = op;
}

void TextEdit::_remove_text(int p_from_line, int p_from_column, int p_to_line, int p_to_column) {
	if (idle_timer->is_inside_tree())
		idle_timer->start();
	_clear_redo();
	// Read before the removal, since undo needs the text to put it back.
	const String removed = _base_get_text(p_from_line, p_from_column, p_to_line, p_to_column);
	// A refused range changes nothing, so there is nothing to record.
	if (!_base_remove_text(p_from_line, p_from_column, p_to_line, p_to_column))
		return;

	const uint32_t version = ++version_counter;
	// Merges a removal that ends where the current one begins, as repeated backspacing does.
	// Removing "c" and then "b" from "abc" gives the text "bc" with the start moved to (0,1),
	// while the end stays at (0,3), the place in the text before both removals.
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

// The new position starts out as the current caret, so a refused insertion leaves the caret where
// it was.
void TextEdit::_insert_text_at_cursor(const String &p_text) {
	int new_line = cursor.line, new_column = cursor.column;
	_insert_text(cursor.line, cursor.column, p_text, &new_line, &new_column);
	// The line goes first, because the column setter clamps against the line the caret is on.
	cursor_set_line(new_line, true);
	cursor_set_column(new_column, true);
	update();
}

void TextEdit::insert_text_at_cursor(const String &p_text) {
	if (selection.active) {
		// The caret moves to the selection's start before the removal, so it stands where the new
		// text belongs and not on a line about to vanish.
		cursor_set_line(selection.from_line, true);
		cursor_set_column(selection.from_column, true);
		_remove_text(selection.from_line, selection.from_column, selection.to_line, selection.to_column);
		selection.active = false;
		selection.mode = SELECTION_MODE_NONE;
	}
	_insert_text_at_cursor(p_text);
	update();
}

// Uses the normal insertion and then wipes the history, so undo cannot lead back to the previous
// text or to an empty one.
void TextEdit::set_text(String p_text) {
	_clear();
	_insert_text_at_cursor(p_text);
	clear_undo_history();
	// Insertion left the caret behind the new text. The remembered x must be zero before the line
	// setter runs, since that setter works out the column from it.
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
	// The line first: its column comes from the remembered x, which a line
	// starting with a character of no width maps past column 0.
	cursor_set_line(p_at, true);
	cursor_set_column(0, true);
	_insert_text(p_at, 0, p_text + "\n");
}

// Recorded as a removal followed by an insertion. The line is read before any check, so the caller
// has to pass a valid index.
void TextEdit::_replace_line(int p_line, const String &p_text) {
	_remove_text(p_line, 0, p_line, text[p_line].length());
	_insert_text(p_line, 0, p_text);
	if (cursor.line == p_line)
		cursor.column = MIN(cursor.column, p_text.length());
}

void TextEdit::set_line(int p_line, String p_new_text) {
	if (p_line < 0 || p_line >= text.size())
		return;
	_replace_line(p_line, p_new_text);
	// A shorter line must not leave the selection past its end.
	_fit_selection_to_text();
}

// Bypasses the recorded edits: the history is dropped first, and the store is reset directly. Old
// operations must not survive, as their positions belong to the discarded text.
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
	// With nothing running this does nothing, so callers may close the current operation without
	// testing for one.
	if (current_op.type == TextOperation::TYPE_NONE)
		return;
	// The first operation pushed after a group was opened carries the mark that stops a backward
	// walk through the group.
	if (next_op_complex) {
		current_op.chain_forward = true;
		next_op_complex = false;
	}
	undo_stack.push_back(current_op);
	// The version is left in place on purpose of later reads: with the type back to none, the
	// field goes on naming the state the text is in.
	current_op.type = TextOperation::TYPE_NONE;
	current_op.text = "";
	current_op.chain_forward = false;
}

void TextEdit::_clear_redo() {
	// No position on the stack means that nothing has been undone, so there is nothing to drop.
	if (!undo_stack_pos)
		return;
	_push_current_op();
	// Erases from the operation undone last up to the end of the stack. The loop ends with a null
	// position, which is just the sign for nothing undone.
	while (undo_stack_pos) {
		// The successor is read first because erasing destroys the element it is read from.
		List<TextOperation>::Element *next = undo_stack_pos->next();
		undo_stack.erase(undo_stack_pos);
		undo_stack_pos = next;
	}
}

// Applies an operation forwards or in reverse. Redoing an insertion and undoing a removal both
// insert; the other two cases remove. The base edits are used so that replaying does not record
// itself.
void TextEdit::_do_text_op(const TextOperation &p_op, bool p_reverse) {
	ERR_FAIL_COND(p_op.type == TextOperation::TYPE_NONE);
	const bool insert = (p_op.type == TextOperation::TYPE_INSERT) != p_reverse;
	if (insert) {
		int check_line = 0, check_column = 0;
		_base_insert_text(p_op.from_line, p_op.from_column, p_op.text, check_line, check_column);
		// A replayed insertion must end where the original did. A difference means the text no
		// longer matches the history, and is reported after the insertion has taken place.
		ERR_FAIL_COND(check_line != p_op.to_line);
		ERR_FAIL_COND(check_column != p_op.to_column);
	} else {
		_base_remove_text(p_op.from_line, p_op.from_column, p_op.to_line, p_op.to_column);
	}
}

void TextEdit::undo() {
	_fit_positions_to_text(); // whatever an edit by position left, even with nothing to undo
	// Typing that has not been pushed yet becomes an operation here, so the latest edit is the
	// first one taken back.
	_push_current_op();
	// The stack position points at the operation undone last. A null position starts from the
	// newest one, the front means everything has been undone, and otherwise the next older one is
	// taken.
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
	// A group is undone as a whole. For the operations A, B and C, where C ends the group, C is
	// taken back first and the walk goes on through B to A, whose forward mark stops it.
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
	_fit_positions_to_text();
	// The caret is placed by the operation taken back last. A restored removal leaves it behind
	// the returned text, an undone insertion at the place where the text had begun.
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
	_fit_positions_to_text();
	_push_current_op();
	// The position names the next operation to apply again; null means there is none.
	if (!undo_stack_pos)
		return;
	_do_text_op(undo_stack_pos->get(), false);
	current_op.version = undo_stack_pos->get().version;
	// The mirror of the walk in undo(): starting at a group's first operation, it goes forward
	// until the one with the backward mark has been applied.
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
	_fit_positions_to_text();
	cursor_set_line(undo_stack_pos->get().to_line, true);
	cursor_set_column(undo_stack_pos->get().to_column, true);
	// Moves on to the next operation. Past the newest one this becomes null, the same state as if
	// nothing had been undone.
	undo_stack_pos = undo_stack_pos->next();
	update();
}

// The running operation is discarded along with the stack, or a later push would bring back an
// edit of the old history.
void TextEdit::clear_undo_history() {
	saved_version = 0;
	current_op.type = TextOperation::TYPE_NONE;
	undo_stack_pos = nullptr;
	undo_stack.clear();
}

// Closes the running operation first, so that earlier typing does not become part of the group.
// Calls must be paired with end_complex_operation().
void TextEdit::begin_complex_operation() {
	_push_current_op();
	next_op_complex = true;
}

void TextEdit::end_complex_operation() {
	// The group's last edit may still be running and has to be on the stack before it can be
	// marked.
	_push_current_op();
	// A group without an edit: nothing was pushed, so the history and its
	// flags stay as they were and the group is simply closed.
	if (next_op_complex) {
		next_op_complex = false;
		return;
	}
	ERR_FAIL_COND(undo_stack.size() == 0);
	// A group of one operation needs no chain. Its forward mark is taken off, since redo would
	// otherwise go on looking for an end mark in later operations.
	if (undo_stack.back()->get().chain_forward) {
		undo_stack.back()->get().chain_forward = false;
		return;
	}
	undo_stack.back()->get().chain_backward = true;
}

// The flag is cleared after the signal, so a handler that edits the text while it is being emitted
// does not queue another emission and set off an endless chain.
void TextEdit::_text_changed_emit() {
	emit_signal("text_changed");
	text_changed_pending = false;
}

void TextEdit::_cursor_changed_emit() {
	emit_signal("cursor_changed");
	cursor_changed_pending = false;
}

/* The cursor and the selection. */

void TextEdit::cursor_set_column(int p_col, bool p_adjust_viewport) {
	// The column ends up between 0 and the line's length, both included; the length stands for a
	// caret behind the last character.
	if (p_col < 0)
		p_col = 0;
	cursor.column = p_col;
	if (cursor.column > text[cursor.line].length())
		cursor.column = text[cursor.line].length();
	// The pixel position is remembered so that moving over lines with other character widths or
	// lengths can come back to it.
	cursor.last_fit_x = get_column_x_offset(cursor.column, text[cursor.line]);
	if (p_adjust_viewport)
		adjust_viewport_to_cursor();
	_queue_cursor_changed();
}

void TextEdit::cursor_set_line(int p_row, bool p_adjust_viewport) {
	// A call made while another one is running returns at once, which prevents recursion through
	// the viewport update.
	if (setting_cursor_line)
		return;
	setting_cursor_line = true;
	if (p_row >= text.size())
		p_row = text.size() - 1;
	// Tested after the upper bound, so the result is a valid index whichever side the request was
	// on.
	if (p_row < 0)
		p_row = 0;
	cursor.line = p_row;
	// The remembered x survives short lines: moving on returns to it.
	cursor.column = get_char_pos_for(cursor.last_fit_x, text[p_row]);
	if (p_adjust_viewport)
		adjust_viewport_to_cursor();
	setting_cursor_line = false;
	_queue_cursor_changed();
}

void TextEdit::cursor_set_blink_enabled(bool p_enabled) {
	caret_blink.set_enabled(p_enabled);
}

void TextEdit::cursor_set_blink_speed(float p_speed) {
	caret_blink.set_speed(p_speed);
}

float TextEdit::cursor_get_blink_speed() const {
	return caret_blink.get_speed();
}

void TextEdit::cursor_set_block_mode(bool p_enable) {
	block_caret = p_enable;
	update();
}

void TextEdit::_toggle_draw_caret() {
	caret_blink.toggle(this);
}

void TextEdit::_reset_caret_blink_timer() {
	caret_blink.reset(this);
}

// Runs from a timer while the button is held, so a drag goes on selecting and scrolling even when
// the mouse rests outside the visible text and sends no movement.
void TextEdit::_click_selection_held() {
	Input *input = Input::get_singleton();
	if (!input || !input->is_mouse_button_pressed(BUTTON_LEFT) || selection.mode == SELECTION_MODE_NONE) {
		click_select_timer->stop();
		return;
	}
	// The mouse position is global here and has to be made local before it is turned into a row
	// and column.
	const Point2 mp = input->get_mouse_pos() - get_global_pos();
	int row = 0, col = 0;
	_get_mouse_pos(Point2i(int(mp.x), int(mp.y)), row, col);
	// The fixed end is the anchor rather than the selection's start, because dragging backwards
	// past the anchor swaps the stored bounds.
	select(selection.anchor_line, selection.anchor_column, row, col);
	cursor_set_line(row, true);
	cursor_set_column(col, true);
	update();
	click_select_timer->start();
}

// Has to run before the caret moves, and _post_shift_selection() after it. With the caret at
// column 3 the first call anchors there, and moving to column 5 then selects from 3 to 5.
void TextEdit::_pre_shift_selection() {
	// An existing selection keeps its anchor, so further moves extend or shrink it instead of
	// starting a new one.
	if (!selection.active || selection.mode == SELECTION_MODE_NONE) {
		selection.anchor_line = cursor.line;
		selection.anchor_column = cursor.column;
		selection.active = true;
	}
	selection.mode = SELECTION_MODE_SHIFT;
}

void TextEdit::_post_shift_selection() {
	if (selection.active && selection.mode == SELECTION_MODE_SHIFT) {
		select(selection.anchor_line, selection.anchor_column, cursor.line, cursor.column);
		update();
	}
}

// Orders the two ends so that the stored start comes first, and keeps the direction apart.
// select(2, 4, 1, 0) stores (1,0) to (2,4) with left_to_right false. Anchor and mode are not
// touched.
void TextEdit::select(int p_from_line, int p_from_column, int p_to_line, int p_to_column) {
	// Both ends are clamped into the text, below as well as above: a
	// negative line or column names the start.
	const int last = text.size() - 1;
	p_from_line = CLAMP(p_from_line, 0, last);
	p_to_line = CLAMP(p_to_line, 0, last);
	// The columns are clamped after the lines, since each limit is the length of the line already
	// chosen.
	p_from_column = CLAMP(p_from_column, 0, text[p_from_line].length());
	p_to_column = CLAMP(p_to_column, 0, text[p_to_line].length());
	selection.from_line = p_from_line;
	selection.from_column = p_from_column;
	selection.to_line = p_to_line;
	selection.to_column = p_to_column;
	selection.active = true;
	if (p_from_line == p_to_line) {
		// Two equal ends select nothing, so the selection is switched off instead of being kept
		// with no width.
		if (p_from_column == p_to_column) {
			selection.active = false;
		} else if (p_from_column > p_to_column) {
			selection.left_to_right = false;
			SWAP(selection.from_column, selection.to_column);
		} else {
			selection.left_to_right = true;
		}
	} else if (p_from_line > p_to_line) {
		selection.left_to_right = false;
		SWAP(selection.from_line, selection.to_line);
		SWAP(selection.from_column, selection.to_column);
	} else {
		selection.left_to_right = true;
	}
	update();
}

void TextEdit::select_all() {
	const int last = text.size() - 1;
	// A text of one empty line has nothing to select, and an active selection without width must
	// not arise.
	if (last == 0 && text[0].length() == 0)
		return;
	selection.active = true;
	selection.from_line = 0;
	selection.from_column = 0;
	// Anchor and mode are set as if the user had selected with shift from the start, so a
	// following shift move changes the far end.
	selection.anchor_line = 0;
	selection.anchor_column = 0;
	selection.to_line = last;
	selection.to_column = text[last].length();
	selection.mode = SELECTION_MODE_SHIFT;
	selection.left_to_right = true;
	// The viewport is left alone, so selecting everything does not scroll away from what is being
	// read.
	cursor_set_line(selection.to_line, false);
	cursor_set_column(selection.to_column, false);
	update();
}

void TextEdit::deselect() {
	selection.active = false;
	update();
}

/* A position past the last line is the end of the text; a column past its
 * line's end, that end. */
void TextEdit::_fit_position_to_text(int &r_line, int &r_column) const {
	const int last = text.size() - 1;
	if (r_line > last) {
		r_line = last;
		r_column = text[last].length();
	}
	r_line = MAX(r_line, 0);
	r_column = CLAMP(r_column, 0, text[r_line].length());
}

void TextEdit::_fit_positions_to_text() {
	// The old position is kept so that the signal is queued just when the caret really moved.
	const int line = cursor.line, column = cursor.column;
	_fit_position_to_text(cursor.line, cursor.column);
	if (cursor.line != line || cursor.column != column)
		_queue_cursor_changed();
	_fit_selection_to_text();
}

void TextEdit::_fit_selection_to_text() {
	if (!selection.active)
		return;
	_fit_position_to_text(selection.from_line, selection.from_column);
	_fit_position_to_text(selection.to_line, selection.to_column);
	_fit_position_to_text(selection.anchor_line, selection.anchor_column);
	// Clamping can bring both ends to the same place, and such a selection is switched off
	// together with its mode.
	if (selection.from_line == selection.to_line && selection.from_column == selection.to_column) {
		selection.active = false;
		selection.mode = SELECTION_MODE_NONE;
	}
}

// This getter and the three after it report an error and return -1 without an active selection, so
// callers should test for one first.
int TextEdit::get_selection_from_line() const {
	ERR_FAIL_COND_V(!selection.active, -1);
	return selection.from_line;
}

int TextEdit::get_selection_from_column() const {
	ERR_FAIL_COND_V(!selection.active, -1);
	return selection.from_column;
}

int TextEdit::get_selection_to_line() const {
	ERR_FAIL_COND_V(!selection.active, -1);
	return selection.to_line;
}

int TextEdit::get_selection_to_column() const {
	ERR_FAIL_COND_V(!selection.active, -1);
	return selection.to_column;
}

// Finds the run of like characters around a column, where symbols form one class and everything
// else above the space another. It returns false on a blank. In "foo.bar", column 5 gives 4 to 7,
// the end being excluded.
bool TextEdit::_get_word_span(const String &p_line, int p_column, int &r_begin, int &r_end) {
	const int n = p_line.length();
	const CharType *s = p_line.c_str();
	int b = CLAMP(p_column, 0, n);
	int e = b;
	if (b < n && s[b] <= 32)
		return false;
	// At the line's end there is no character to classify, so the run to the left is taken if it
	// consists of non-symbols. Column 7 of "foo.bar" thus also gives "bar".
	const bool sym = b < n && _is_symbol(s[b]);
	while (b > 0 && s[b - 1] > 32 && _is_symbol(s[b - 1]) == sym)
		b--;
	while (e + 1 < n && s[e + 1] > 32 && _is_symbol(s[e + 1]) == sym)
		e++;
	// The loop stops on the last character of the run, and this step turns that into an excluded
	// end. At the line's end it already is one.
	if (e < n)
		e++;
	r_begin = b;
	r_end = e;
	return true;
}

String TextEdit::get_word_at_pos(const Vector2 &p_pos) const {
	int row = 0, col = 0;
	_get_mouse_pos(Point2i(int(p_pos.x), int(p_pos.y)), row, col);
	const String &s = text[row];
	if (s.length() == 0)
		return "";
	int b = 0, e = 0;
	if (!_get_word_span(s, col, b, e))
		return String();
	return s.substr(b, e - b);
}

/* The viewport. */

void TextEdit::_text_area(int &r_width, int &r_rows) const {
	// Works out how much text fits, in pixels and in rows, after margins, gutters and shown scroll
	// bars. The gutter widths are those of the latest drawing.
	const Size2 normal_min = cache.style_normal.is_valid() ? cache.style_normal->get_minimum_size() : Size2();
	r_width = _pixels(cache.size.x - normal_min.x - float(cache.line_number_w) - float(cache.breakpoint_gutter_width));
	if (!v_scroll->is_hidden())
		r_width = _pixels(float(r_width) - v_scroll->get_combined_minimum_size().x);
	r_width -= 20;
	r_rows = get_visible_rows();
	if (!h_scroll->is_hidden()) {
		const int row_height = MAX(get_row_height(), 1);
		// A row partly covered by the horizontal bar does not count. With 10 rows of 16 pixels and
		// a bar of 12, 10 - 11/16 is 9.31, which is cut to 9.
		r_rows = int(double(r_rows) - double(h_scroll->get_combined_minimum_size().y - 1) / double(row_height));
	}
}

/* Scrolls sideways just enough that the caret's column is inside a text
 * area of the given width, and redraws. */
void TextEdit::_scroll_x_to_cursor(int p_visible_width) {
	const int cx = get_column_x_offset(cursor.column, text[cursor.line]);
	// Scrolls so that the caret lands on the area's last pixel: with a width of 100 and the caret
	// at 150 the offset becomes 51, which shows it at 99.
	if (cx > cursor.x_ofs + p_visible_width)
		cursor.x_ofs = cx - p_visible_width + 1;
	if (cx < cursor.x_ofs)
		cursor.x_ofs = cx;
	update();
}

void TextEdit::adjust_viewport_to_cursor() {
	if (cursor.line_ofs > cursor.line)
		cursor.line_ofs = cursor.line;
	int visible_width = 0, visible_rows = 0;
	_text_area(visible_width, visible_rows);
	if (cursor.line >= cursor.line_ofs + visible_rows)
		cursor.line_ofs = cursor.line - visible_rows + 1;
	// Needed when no row fits: the step above then puts the first line one past the caret, and
	// this one brings it back.
	if (cursor.line < cursor.line_ofs)
		cursor.line_ofs = cursor.line;
	_scroll_x_to_cursor(visible_width);
}

void TextEdit::center_viewport_to_cursor() {
	int visible_width = 0, visible_rows = 0;
	_text_area(visible_width, visible_rows);
	const int limit = text.size() - visible_rows;
	const int v = cursor.line - visible_rows / 2;
	cursor.line_ofs = v < 0 ? 0 : MIN(v, limit);
	_scroll_x_to_cursor(visible_width);
}

// Places the two bars, decides which are needed and copies the scroll offsets into them. It runs
// during drawing, after the gutter widths have been worked out, because the total width includes
// them.
void TextEdit::_update_scrollbars() {
	const Size2 size = get_size();
	const Size2 hmin = h_scroll->get_combined_minimum_size();
	const Size2 vmin = v_scroll->get_combined_minimum_size();
	const float top = cache.style_normal->get_margin(MARGIN_TOP);
	const float bottom = cache.style_normal->get_margin(MARGIN_BOTTOM);

	v_scroll->set_begin(Point2(size.x - vmin.x, top));
	v_scroll->set_end(Point2(size.x, size.y - top - bottom));
	h_scroll->set_begin(Point2(0, size.y - hmin.y));
	h_scroll->set_end(Point2(size.x - vmin.x, size.y));

	const int row_height = MAX(get_row_height(), 1);
	// Rounds the bar's height up to whole rows: 12 pixels over rows of 16 give 1, and 17 pixels
	// give 2.
	const int hscroll_rows = int(double(hmin.y - 1) / double(row_height) + 1);
	const int visible_rows = get_visible_rows();
	const int total_rows = text.size();
	const int vbar_w = int(vmin.x);
	const int visible_width = _pixels(size.x - cache.style_normal->get_minimum_size().x);
	int total_width = int(float(text.get_max_width()) + vmin.x);
	if (line_numbers)
		total_width += cache.line_number_w;
	if (draw_breakpoint_gutter)
		total_width += cache.breakpoint_gutter_width;

	// Both bars are assumed and then ruled out. They depend on each other, since a vertical bar
	// takes width and a horizontal one takes rows, so each is dropped alone only if the text still
	// fits beside the other.
	bool use_hscroll = true, use_vscroll = true;
	if (total_rows <= visible_rows && total_width <= visible_width) {
		use_hscroll = false;
		use_vscroll = false;
	} else {
		if (total_rows > visible_rows && total_width <= visible_width - vbar_w)
			use_hscroll = false;
		if (total_rows <= visible_rows - hscroll_rows && total_width > visible_width)
			use_vscroll = false;
	}

	// Setting the bars emits value_changed, which leads to _scroll_moved(). Without this flag a
	// half-updated bar could overwrite the offsets that are being copied.
	updating_scrolls = true;
	if (use_vscroll) {
		v_scroll->show();
		v_scroll->set_max(total_rows);
		v_scroll->set_page(visible_rows);
		v_scroll->set_val(cursor.line_ofs);
	} else {
		// Without a vertical bar all lines fit, so the view has to start at the first one.
		cursor.line_ofs = 0;
		v_scroll->hide();
	}
	if (use_hscroll) {
		h_scroll->show();
		h_scroll->set_max(total_width);
		h_scroll->set_page(visible_width);
		h_scroll->set_val(cursor.x_ofs);
	} else {
		h_scroll->hide();
	}
	updating_scrolls = false;
}

void TextEdit::_scroll_moved(double p_value) {
	(void)p_value;
	// Bar changes made by _update_scrollbars() are not scrolling by the user and must not flow
	// back.
	if (updating_scrolls)
		return;
	// A hidden bar is not kept up to date, so its value is ignored.
	if (!h_scroll->is_hidden())
		cursor.x_ofs = int(h_scroll->get_val());
	if (!v_scroll->is_hidden())
		cursor.line_ofs = int(v_scroll->get_val());
	update();
}

int TextEdit::get_v_scroll() const {
	return int(v_scroll->get_val());
}

void TextEdit::set_v_scroll(int p_scroll) {
	v_scroll->set_val(p_scroll);
	// The offset is what the next drawing writes back to the bar, so changing the bar alone would
	// not last where its signal is ignored.
	cursor.line_ofs = p_scroll;
}

int TextEdit::get_h_scroll() const {
	return int(h_scroll->get_val());
}

void TextEdit::set_h_scroll(int p_scroll) {
	h_scroll->set_val(p_scroll);
}

void TextEdit::_scroll_lines_up() {
	const int value = int(v_scroll->get_val());
	if (value > 0) {
		v_scroll->set_val(value - 1);
		cursor.line_ofs = value - 1;
	}
	const int now = int(v_scroll->get_val());
	if (!selection.active && cursor.line >= get_visible_rows() + now)
		cursor_set_line(get_visible_rows() + now - 1, false);
}

void TextEdit::_scroll_lines_down() {
	// The top line at which the last line just comes into view; scrolling stops there.
	const int limit = text.size() - get_visible_rows();
	const int value = int(v_scroll->get_val());
	if (value < limit) {
		v_scroll->set_val(value + 1);
		cursor.line_ofs = value + 1;
	}
	const int now = int(v_scroll->get_val());
	// The caret follows to the new top line, unless a selection is active.
	if (!selection.active && cursor.line < now)
		cursor_set_line(now, false);
}

/* Options. */

void TextEdit::set_tab_size(int p_size) {
	// Tab stops are found with a remainder by the tab width, so sizes of zero or less are refused.
	ERR_FAIL_COND(p_size <= 0);
	tab_size = p_size;
	// The size is held twice, here for placing the caret and drawing, and in the store for line
	// widths. Both must change together or the scroll range would not fit the text.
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

// Adding a word again replaces its colour.
void TextEdit::add_keyword_color(const String &p_keyword, const Color &p_color) {
	keywords[p_keyword] = p_color;
	update();
}

void TextEdit::add_color_region(const String &p_begin_key, const String &p_end_key, const Color &p_color, bool p_line_only) {
	ColorRegion region;
	region.begin_key = p_begin_key;
	region.end_key = p_end_key;
	region.color = p_color;
	// A region without an end key has nothing that could close it, so it is made to end with its
	// line.
	region.line_only = p_line_only || p_end_key.empty();
	// Marks keys such as quotes, where one text both opens and closes. The store records these as
	// begin markers, so the colour walks need the flag to see a closing one.
	region.eq = p_begin_key == p_end_key;
	color_regions.push_back(region);
	// Cached markers were found without this region, so every line has to be scanned again.
	text.clear_caches();
	update();
}

void TextEdit::clear_colors() {
	keywords.clear();
	color_regions.clear();
	// Markers hold indexes into the region list, and after clearing it these would point at
	// nothing.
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

// Names the one hit that _draw() frames in the font's colour, to set it apart from the other hits.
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

// Appends in ascending order to the caller's list without emptying it first.
void TextEdit::get_breakpoints(List<int> *p_breakpoints) const {
	for (int i = 0; i < text.size(); i++)
		if (text.is_breakpoint(i))
			p_breakpoints->push_back(i);
}

/* Search. */

namespace {

/* An occurrence from p_at stands when no word character touches it. */
_FORCE_INLINE_ bool is_whole_word(const String &p_line, int p_at, int p_length) {
	// Looks at just the two neighbours, and a line edge counts as a boundary. "cat" is refused in
	// "concat" because an n stands before it, but accepted in "a cat.".
	if (p_at > 0 && is_word_char(p_line[p_at - 1]))
		return false;
	return !(p_at + p_length < p_line.length() && is_word_char(p_line[p_at + p_length]));
}

} // namespace

// Looks from the given position in the chosen direction, around the end of the text and back to
// the start. The two results become -1 when nothing is found, but an empty key or a bad start
// position leaves them unchanged.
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
	// One turn more than there are lines, because the first line is visited twice: at first on the
	// near side of the start column, and at the end as a whole.
	for (int i = 0; i <= n; i++) {
		if (line < 0)
			line = n - 1;
		if (line == n)
			line = 0;
		const String &t = text[line];
		// Bounds the column where a hit may begin: the lowest one going forward, the highest going
		// backwards. For "ab" in the single line "ab ab" from column 4, the first turn finds
		// nothing, and the second, with a limit of 0, finds column 0.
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
			// Searching starts at the left edge in both directions. Going backwards, each hit up
			// to the limit replaces the one before, so the rightmost remains.
			if (backwards) {
				if (pos > limit)
					break;
				found = pos;
			} else if (pos >= limit) {
				found = pos;
				break;
			}
			// Moves past the whole hit, so hits do not overlap: "aa" in "aaaa" is seen at 0 and 2
			// but not at 1.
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

// Scripts get an array with the column first and the line second, or an empty one when there is no
// hit.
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
	// A start column outside the line falls back to 0 without an error.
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
		// Steps by one character after a refused hit, so a whole word that overlaps it can still
		// be found.
		from = pos + 1;
	}
}

/* Geometry. */

bool TextEdit::_is_symbol(CharType p_char) {
	return is_symbol(p_char);
}

int TextEdit::get_row_height() const {
	const float height = cache.font.is_valid() ? cache.font->get_height() : 0.0f;
	// Negative line spacing can make this zero or less, so code that divides by it raises it to at
	// least 1.
	return real_to_int32_saturate(height + float(cache.line_spacing));
}

int TextEdit::get_visible_rows() const {
	// A font of no height with no positive spacing still counts rows of a
	// pixel, so the division stays defined.
	const int row_height = MAX(get_row_height(), 1);
	const float normal_h = cache.style_normal.is_valid() ? cache.style_normal->get_minimum_size().y : 0.0f;
	// Both operands are whole numbers, so a row that fits just in part is not counted.
	return int(float(_pixels(cache.size.y)) - normal_h) / row_height;
}

int TextEdit::_tab_width() const {
	const int tab_w = cache.font.is_valid() ? int(cache.font->get_char_size(' ').width * float(tab_size)) : 0;
	// A space of no width still advances a tab by a pixel, as in the store.
	return MAX(tab_w, 1);
}

// Turns a pixel offset into a column by stepping over the same advances that lay out the line.
// Offsets past the end give the line's length.
int TextEdit::get_char_pos_for(int p_px, const String &p_str) const {
	const int tab_w = _tab_width();
	const CharType *s = p_str.c_str();
	const int len = p_str.length();
	int x = 0;
	for (int i = 0; i < len; i++) {
		int w;
		if (s[i] == '\t')
			w = tab_w - (x % tab_w);
		else
			w = cache.font.is_valid() ? int(cache.font->get_char_size(s[i], s[i + 1]).width) : 0;
		// Half the character's width decides the side. For a character 10 pixels wide starting at
		// 20, offset 24 gives the column before it and 25 the column after.
		if (x + w / 2 > p_px)
			return i;
		x += w;
	}
	return len;
}

// The counterpart of get_char_pos_for(): the pixels before a column, with a column past the end
// measured as the end. Widths are cut to whole pixels after each character, as in the line store.
int TextEdit::get_column_x_offset(int p_char, const String &p_str) const {
	const int tab_w = _tab_width();
	const CharType *s = p_str.c_str();
	const int n = MIN(p_char, p_str.length());
	int x = 0;
	for (int i = 0; i < n; i++) {
		if (s[i] == '\t')
			x += tab_w - (x % tab_w);
		else if (cache.font.is_valid())
			x = int(float(x) + cache.font->get_char_size(s[i], s[i + 1]).width);
	}
	return x;
}

// Maps a local mouse position to a place in the text, using the margins, gutters and scroll
// offsets of the latest drawing.
void TextEdit::_get_mouse_pos(const Point2i &p_mouse, int &r_row, int &r_col) const {
	const int row_height = MAX(get_row_height(), 1);
	int row = int(double(float(p_mouse.y) - cache.style_normal->get_margin(MARGIN_TOP)) / double(row_height) + double(cursor.line_ofs));
	if (row < 0)
		row = 0;
	// Below the last line the result is the end of the text, so dragging downwards selects to the
	// end.
	if (row >= text.size()) {
		r_row = text.size() - 1;
		r_col = text[r_row].length();
		return;
	}
	const int px = int(float(p_mouse.x) - cache.style_normal->get_margin(MARGIN_LEFT) - float(cache.breakpoint_gutter_width + cache.line_number_w)) + cursor.x_ofs;
	r_row = row;
	r_col = get_char_pos_for(px, text[row]);
}

Size2 TextEdit::get_minimum_size() const {
	return cache.style_normal.is_valid() ? cache.style_normal->get_minimum_size() : Size2();
}

Control::CursorShape TextEdit::get_cursor_shape(const Point2 &p_pos) const {
	// The hand is tested first, so it shows wherever the mouse is while a word is highlighted.
	if (!highlighted_word.empty())
		return CURSOR_POINTING_HAND;
	// The completion list lies over the text, so the arrow is shown there instead of the text
	// beam.
	if (completion_active && p_pos.x >= completion_rect.x && p_pos.x < completion_rect.x + completion_rect.width && p_pos.y >= completion_rect.y && p_pos.y < completion_rect.y + completion_rect.height)
		return CURSOR_ARROW;
	const int gutter = int(cache.style_normal->get_margin(MARGIN_LEFT) + float(cache.breakpoint_gutter_width) + float(cache.line_number_w));
	return p_pos.x >= gutter ? CURSOR_IBEAM : CURSOR_ARROW;
}

/* Colouring. */

namespace {

// Digits are left out, so a number does not start a word and can be coloured as a number.
_FORCE_INLINE_ bool is_word_start(CharType c) {
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

_FORCE_INLINE_ bool is_hex_letter(CharType c) {
	return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Compares a key with a stretch of a line directly, which spares building a string for every word
// that is drawn.
_FORCE_INLINE_ bool range_equals(const String &p_key, const CharType *p_str, int p_len) {
	if (p_key.length() != p_len)
		return false;
	const CharType *k = p_key.c_str();
	for (int i = 0; i < p_len; i++)
		if (k[i] != p_str[i])
			return false;
	return true;
}

} // namespace

// Returns the region that is open when a line starts, or -1. Entry i of the kept list belongs to
// the start of line i, and entry 0 is -1 because nothing is open before the text.
int TextEdit::_region_at_line(int p_line) const {
	// The walk from line 0 is kept line by line until the text changes, so
	// scrolling down resumes it where it stopped.
	if (region_starts_changes != text.get_changes()) {
		region_starts.clear();
		region_starts.push_back(-1);
		region_starts_changes = text.get_changes();
	}
	p_line = MIN(p_line, text.size());
	// Known lines are answered from the list, so scrolling up costs no walk.
	if (p_line < int(region_starts.size()))
		return region_starts[MAX(p_line, 0)];
	int in_region = region_starts.back();
	const int regions = color_regions.size();
	for (int i = int(region_starts.size()) - 1; i < p_line; i++) {
		const Map<int, Text::ColorRegionInfo> &info = text.get_color_region_info(i);
		// A region that covers one line does not carry over, even though no marker closed it.
		if (in_region != -1 && color_regions[in_region].line_only)
			in_region = -1;
		for (const Map<int, Text::ColorRegionInfo>::Element *e = info.front(); e; e = e->next()) {
			const Text::ColorRegionInfo &m = e->get();
			if (m.region < 0 || m.region >= regions)
				continue;
			// Outside a region a begin marker opens one. Inside, markers of other regions are
			// ignored, so a quote within a comment starts no string, and just the region's own end
			// closes it.
			if (in_region == -1) {
				if (!m.end)
					in_region = m.region;
			} else if (in_region == m.region && !color_regions[m.region].line_only && (m.end || color_regions[m.region].eq)) {
				in_region = -1;
			}
		}
		region_starts.push_back(in_region);
	}
	return in_region;
}

TextEdit::ColorScan TextEdit::_begin_scan(int p_line) const {
	ColorScan scan;
	scan.color = cache.font_color;
	if (syntax_coloring)
		scan.in_region = _region_at_line(p_line);
	return scan;
}

// Updates the carried state by one character and leaves its colour in r. The caller must pass the
// columns of a row in order without gaps, and prepare each row with begin_row(), since words,
// numbers and regions are all followed from character to character.
void TextEdit::_scan_char(ColorScan &r, const CharType *c, int p_len, int j, const Map<int, Text::ColorRegionInfo> &p_markers) const {
	(void)p_markers;
	if (r.end_key_left > 0) {
		r.end_key_left--;
		if (r.end_key_left > 0)
			return;
		r.in_region = -1;
	}
	if (!syntax_coloring)
		return;

	r.color = cache.font_color;
	const CharType ch = c[j];
	const bool is_char = is_word_char(ch);
	bool is_sym = is_symbol(ch);
	bool is_number = ch >= '0' && ch <= '9';

	// A region limited to its line may still be set from the previous row and is dropped at the
	// first column.
	if (j == 0 && r.in_region != -1 && color_regions[r.in_region].line_only)
		r.in_region = -1;
	if (r.is_hex_notation) {
		if (is_hex_letter(ch) || is_number)
			is_number = true;
		else
			r.is_hex_notation = false;
	}
	// Lets a point or an x go on with a number. In "0x1F" the x follows a 0 and switches to
	// hexadecimal, so the F is still part of the number; in "3.14" the point is.
	if ((ch == '.' || ch == 'x') && r.prev_is_number && !r.in_word && !is_number) {
		is_number = true;
		is_sym = false;
		if (ch == 'x' && j > 0 && c[j - 1] == '0')
			r.is_hex_notation = true;
	}
	if (!r.in_word && is_word_start(ch))
		r.in_word = true;
	// Digits inside a name such as "a1" are not numbers. Hexadecimal is exempt because its x has
	// just set in_word.
	if ((r.in_word || r.in_keyword) && !r.is_hex_notation)
		is_number = false;
	r.prev_is_number = is_number;

	// The point does not end a word, so the part after it in "a.b" can still be examined as a
	// member.
	if (is_sym && ch != '.')
		r.in_word = false;
	if (is_sym) {
		// The markers are sorted by column and the scan moves forward, so the pointer simply
		// advances and no lookup by column is needed.
		while (r.marker && r.marker->key() < j)
			r.marker = r.marker->next();
		if (r.marker && r.marker->key() == j && r.marker->get().region >= 0 && r.marker->get().region < color_regions.size()) {
			const Text::ColorRegionInfo &m = r.marker->get();
			const ColorRegion &cr = color_regions[m.region];
			if (r.in_region == -1) {
				// The same rules as in _region_at_line(), so that a row looks alike whether it is
				// reached by drawing or by the kept walk. Closing is put off until the end key has
				// been coloured.
				if (!m.end)
					r.in_region = m.region;
			} else if (r.in_region == m.region && !cr.line_only && (m.end || cr.eq)) {
				r.end_key_left = cr.eq ? cr.begin_key.length() : cr.end_key.length();
			}
		}
	}

	if (!is_char) {
		r.in_keyword = false;
		r.underlined = false;
	}
	// Looks a word up once, at its first character, and lets in_keyword carry the colour to its
	// end. Within a region no lookup is made, so keywords in comments stay plain.
	if (r.in_region == -1 && !r.in_keyword && is_char && !r.prev_is_char) {
		int to = j;
		while (to < p_len && is_word_char(c[to]))
			to++;
		const int n = to - j;
		const CharType *word = c + j;
		// Searches by hash and comparison on the line's own characters. The hash has to be the one
		// String uses for its keys, or no word would be found.
		const Color *found = keywords.custom_getptr(String::hash(word, n), [word, n](const String &p_key) { return range_equals(p_key, word, n); });
		if (found) {
			r.in_keyword = true;
			r.keyword_color = *found;
		}
		if (select_identifiers_enabled && !highlighted_word.empty() && range_equals(highlighted_word, word, n))
			r.underlined = true;
	}
	if (!r.in_function && r.in_word && !r.in_keyword) {
		// Whether a name is a call is worked out once for its whole run and reused until the run
		// ends. In "foo (" the run ends at column 3, the blank is skipped and the bracket at 4
		// makes it a call.
		if (j >= r.call_run_end) {
			int k = j;
			while (k < p_len && !is_symbol(c[k]))
				k++;
			r.call_run_end = k;
			while (c[k] == '\t' || c[k] == ' ')
				k++;
			r.call_run_is_call = c[k] == '(';
		}
		if (r.call_run_is_call)
			r.in_function = true;
	}
	if (!r.in_function && !r.in_member_variable && !r.in_keyword && !is_number && r.in_word) {
		if (is_symbol(ch)) {
			// After this value the next column cannot continue a run, so the character after a
			// symbol looks again at what stands before it.
			r.member_run_to = -2;
			if (ch == '.')
				r.in_member_variable = true;
		} else {
			// Looks back to the nearest symbol at the start of a run, and later columns reuse the
			// answer. For the b in "a.b" the walk stops at the point, so b is a member.
			if (j != r.member_run_to + 1) {
				int k = j;
				while (k > 0 && !is_symbol(c[k]))
					k--;
				r.member_run_after_point = c[k] == '.';
			}
			r.member_run_to = j;
			if (r.member_run_after_point)
				r.in_member_variable = true;
		}
	}
	// Any symbol ends a function or member name; the one after it is judged afresh.
	if (is_sym) {
		r.in_function = false;
		r.in_member_variable = false;
	}

	// The order is the priority: an open region covers all else, then keywords, members,
	// functions, symbols and numbers. Anything left keeps the font colour set above.
	if (r.in_region != -1)
		r.color = color_regions[r.in_region].color;
	else if (r.in_keyword)
		r.color = r.keyword_color;
	else if (r.in_member_variable)
		r.color = cache.member_variable_color;
	else if (r.in_function)
		r.color = cache.function_color;
	else if (is_sym)
		r.color = cache.symbol_color;
	else if (is_number)
		r.color = cache.number_color;
	// Stored last, because the word start test above needs the value for the character before.
	r.prev_is_char = is_char;
}

/* Drawing. */

void TextEdit::_draw() {
	const RID ci = get_canvas_item();
	VisualServer *vs = VisualServer::get_singleton();
	const Ref<Font> &font = cache.font;
	const Ref<StyleBox> &normal = cache.style_normal;

	// The context menu counts as focus, so opening it does not hide the caret.
	if ((!has_focus() && !(menu && menu->has_focus())) || !caret_blink.window_has_focus)
		caret_blink.draw_caret = false;

	const int row_height = get_row_height();
	// The gutter widths must be settled before the scroll bars and margins below are worked out,
	// as both include them.
	if (draw_breakpoint_gutter) {
		breakpoint_gutter_width = (row_height * 55) / 100;
		cache.breakpoint_gutter_width = breakpoint_gutter_width;
	} else {
		cache.breakpoint_gutter_width = 0;
	}

	// Counts the digits of the line count plus one, so 9 lines already reserve two digits and the
	// tenth line does not shift the text.
	int digits = 1;
	for (int n = text.size() + 1; n >= 10; n /= 10)
		digits++;
	const float zero_w = font->get_char_size('0').width;
	if (line_numbers) {
		// One digit's width is added as a gap between the numbers and the text.
		cache.line_number_w = int(zero_w * float(digits + 1));
	} else {
		cache.line_number_w = 0;
		digits = 0;
	}

	_update_scrollbars();

	const float margin_left = normal->get_margin(MARGIN_LEFT);
	const int xmargin_beg = int(margin_left + float(cache.breakpoint_gutter_width + cache.line_number_w));
	const int xmargin_end = _pixels(cache.size.x - normal->get_margin(MARGIN_RIGHT));
	normal->draw(ci, Rect2(Point2(), cache.size));
	if (has_focus())
		cache.style_focus->draw(ci, Rect2(Point2(), cache.size));

	const int ascent = int(font->get_ascent());
	const int visible_rows = get_visible_rows();
	const int tab_w = _tab_width();
	const int space_w = int(font->get_char_size(' ').width);
	// Where column 0 falls on the screen. It lies left of the text area once the view is scrolled
	// sideways.
	const int char_margin = xmargin_beg - cursor.x_ofs;

	if (line_length_guideline) {
		const int x = int(float(xmargin_beg) + (zero_w * float(line_length_guideline_col) - float(cursor.x_ofs)));
		// Drawn just within the text area, so a scrolled guideline does not run over the gutter.
		if (x > xmargin_beg && x < xmargin_end) {
			Color guide = cache.font_color;
			guide.a *= 0.25f;
			vs->canvas_item_add_line(ci, Point2(x, 0), Point2(x, cache.size.y), guide, 1, false);
		}
	}

	ColorScan scan;
	scan.color = cache.font_color;
	if (syntax_coloring) {
		if (cache.background_color.a > 0.01f) {
			const Point2 ofs_f = normal->get_offset();
			const Point2 ofs(int(ofs_f.x) / 2, int(ofs_f.y) / 2);
			vs->canvas_item_add_rect(ci, Rect2(ofs, get_size() - normal->get_minimum_size() + ofs), cache.background_color);
		}
		// Colouring starts with the region left open by the lines above the view. From here on the
		// scan carries its state from row to row.
		scan.in_region = _region_at_line(cursor.line_ofs);
	}

	const String highlighted_text = get_selection_text();
	const int highlighted_len = highlighted_text.length();
	const String padding = line_numbers_zero_padded ? "0" : " ";
	const int search_len = search_text.length();
	const uint32_t whole_word_flags = SEARCH_MATCH_CASE | SEARCH_WHOLE_WORDS;
	static const Map<int, Text::ColorRegionInfo> no_markers;
	// Reset for each drawing, since a caret outside the view leaves it unset.
	cursor_pos = Point2i();

	for (int i = 0; i < visible_rows; i++) {
		const int line = cursor.line_ofs + i;
		if (line < 0 || line >= text.size())
			continue;
		const String &str = text[line];
		const CharType *c = str.c_str();
		const int len = str.length();
		const int ofs_y = cache.line_spacing / 2 + row_height * i;

		// The first hit in the row; the column loop moves on to the next one as it passes each.
		int search_col = search_text.empty() ? -1 : _get_column_pos_of_word(search_text, str, search_flags, 0);
		// A selection equal to the search text is left to the search colours instead of being
		// marked twice.
		int highlight_col = (highlighted_text.empty() || highlighted_text == search_text) ? -1 : _get_column_pos_of_word(highlighted_text, str, whole_word_flags, 0);

		if (text.is_marked(line))
			vs->canvas_item_add_rect(ci, Rect2(xmargin_beg, ofs_y, xmargin_end - xmargin_beg, row_height), cache.mark_color);
		if (text.is_breakpoint(line))
			vs->canvas_item_add_rect(ci, Rect2(xmargin_beg, ofs_y, xmargin_end - xmargin_beg, row_height), cache.breakpoint_color);
		if (line == cursor.line)
			vs->canvas_item_add_rect(ci, Rect2(0, ofs_y, xmargin_end, row_height), cache.current_line_color);
		if (text.is_breakpoint(line) && draw_breakpoint_gutter) {
			// For rows of 20 pixels the gutter is 11 wide, the gaps are 8 and 3, and the marker is
			// 5 wide and 4 high.
			const int vertical_gap = (row_height * 40) / 100;
			const int horizontal_gap = (cache.breakpoint_gutter_width * 30) / 100;
			Color marker = cache.breakpoint_color;
			marker.a = 1;
			vs->canvas_item_add_rect(ci, Rect2(float(horizontal_gap - 2) + margin_left, ofs_y + vertical_gap, cache.breakpoint_gutter_width - 2 * horizontal_gap, row_height - 2 * vertical_gap), marker);
		}
		if (cache.line_number_w) {
			String number = String::num(line + 1);
			while (number.length() < digits)
				number = padding + number;
			font->draw(ci, Point2(margin_left + float(cache.breakpoint_gutter_width), ofs_y + ascent), number, cache.line_number_color);
		}

		const Map<int, Text::ColorRegionInfo> &markers = syntax_coloring ? text.get_color_region_info(line) : no_markers;
		scan.begin_row(markers);
		int char_ofs = 0;
		bool cut = false;
		for (int j = 0; j < len; j++) {
			// Runs ahead of the visibility tests, because characters scrolled out on the left
			// still decide the colour of those that follow.
			_scan_char(scan, c, len, j, markers);
			if (cut)
				continue;
			const int char_w = c[j] == '\t' ? tab_w - (char_ofs % tab_w) : int(font->get_char_size(c[j], c[j + 1]).width);
			const int x = char_margin + char_ofs;
			// Hidden on the left: the width is added so that later characters and tab stops keep
			// their places.
			if (x < xmargin_beg) {
				char_ofs += char_w;
				continue;
			}
			if (x + char_w >= xmargin_end) {
				// Nothing later on the row is drawn; with colouring on the
				// scan goes on so that the next rows start right.
				cut = true;
				if (!syntax_coloring)
					break;
				continue;
			}

			bool in_search = false;
			if (search_col != -1) {
				// Once past a hit the search resumes at this column, so the row is searched piece
				// by piece rather than from its start.
				if (j >= search_col + search_len)
					search_col = _get_column_pos_of_word(search_text, str, search_flags, j);
				in_search = search_col != -1 && search_col <= j && j < search_col + search_len;
				if (in_search)
					vs->canvas_item_add_rect(ci, Rect2(x, ofs_y, char_w, row_height), cache.search_result_color);
			}
			// The start column is included and the end column is not. On lines strictly between
			// the first and last, every column is selected.
			const bool selected = selection.active && line >= selection.from_line && line <= selection.to_line && (line > selection.from_line || j >= selection.from_column) && (line < selection.to_line || j < selection.to_column);
			if (selected)
				vs->canvas_item_add_rect(ci, Rect2(x, ofs_y, char_w, row_height), cache.selection_color);
			if (in_search) {
				const bool current = line == search_result_line && j >= search_result_col && j < search_result_col + search_len;
				const Color &border = current ? cache.font_color : cache.search_result_border_color;
				vs->canvas_item_add_rect(ci, Rect2(x, ofs_y, char_w, 1), border);
				vs->canvas_item_add_rect(ci, Rect2(x, ofs_y + row_height - 1, char_w, 1), border);
				if (j == search_col)
					vs->canvas_item_add_rect(ci, Rect2(x, ofs_y, 1, row_height), border);
				if (j == search_col + search_len - 1)
					vs->canvas_item_add_rect(ci, Rect2(x + char_w - 1, ofs_y, 1, row_height), border);
			}
			if (highlight_all_occurrences && highlight_col != -1) {
				if (j > highlight_col + highlighted_len)
					highlight_col = _get_column_pos_of_word(highlighted_text, str, whole_word_flags, j);
				const bool in_word = highlight_col != -1 && highlight_col <= j && j < highlight_col + highlighted_len;
				// An occurrence touching the caret is left unmarked, which keeps the selected word
				// itself from being highlighted as one of its own repeats.
				const bool at_caret = line == cursor.line && highlight_col <= cursor.column && cursor.column <= highlight_col + highlighted_len;
				if (in_word && !at_caret)
					vs->canvas_item_add_rect(ci, Rect2(x, ofs_y, char_w, row_height), cache.word_highlighted_color);
			}

			bool block_here = false;
			// The caret is drawn before the character, so that with a block caret the glyph lies
			// on top of it.
			if (line == cursor.line && j == cursor.column) {
				// Recorded even while the caret is blinked off, so the position does not depend on
				// the blink phase.
				cursor_pos = Point2i(x, ofs_y);
				if (insert_mode)
					cursor_pos.y += row_height - 3;
				// On a tab the caret is as wide as a space, not as the whole gap.
				const int caret_w = c[j] == '\t' ? space_w : char_w;
				if (caret_blink.draw_caret) {
					if (insert_mode)
						vs->canvas_item_add_rect(ci, Rect2(cursor_pos.x, cursor_pos.y, caret_w, block_caret ? 4 : 1), cache.caret_color);
					else
						vs->canvas_item_add_rect(ci, Rect2(cursor_pos.x, cursor_pos.y, block_caret ? caret_w : 1, row_height), cache.caret_color);
					block_here = block_caret && !insert_mode;
				}
			}

			const Color &glyph = selected ? cache.font_selected_color : (block_here ? cache.caret_background_color : scan.color);
			// Control characters have no glyph; they still advance by their width below.
			if (c[j] >= 32) {
				const float advance = font->draw_char(ci, Point2(x, ofs_y + ascent), c[j], c[j + 1], glyph);
				if (scan.underlined)
					draw_rect(Rect2(x, ofs_y + ascent + 2, int(advance), 1), glyph);
			} else if (c[j] == '\t' && draw_tabs && cache.tab_icon.is_valid()) {
				cache.tab_icon->draw(ci, Point2(x, ofs_y + (row_height - cache.tab_icon->get_height()) / 2), glyph);
			}
			char_ofs += char_w;
		}

		// Behind the last character there is no column for the loop to visit, so a caret at the
		// line's end, including one on an empty line, is drawn here.
		if (line == cursor.line && cursor.column == len && char_margin + char_ofs >= xmargin_beg) {
			cursor_pos = Point2i(char_margin + char_ofs, ofs_y);
			if (insert_mode)
				cursor_pos.y += row_height - 3;
			if (caret_blink.draw_caret) {
				if (insert_mode)
					vs->canvas_item_add_rect(ci, Rect2(cursor_pos.x, cursor_pos.y, space_w, block_caret ? 4 : 1), cache.caret_color);
				else
					vs->canvas_item_add_rect(ci, Rect2(cursor_pos.x, cursor_pos.y, block_caret ? space_w : 1, row_height), cache.caret_color);
			}
		}
	}

	// Drawn after all rows, so that it lies above the text.
	_draw_completion_and_hint();
}

/* Drawing options. */

void TextEdit::set_line_numbers_zero_padded(bool p_zero_padded) {
	line_numbers_zero_padded = p_zero_padded;
	update();
}

void TextEdit::set_show_line_length_guideline(bool p_show) {
	line_length_guideline = p_show;
	update();
}

void TextEdit::set_line_length_guideline_column(int p_column) {
	line_length_guideline_col = p_column;
	update();
}

void TextEdit::set_draw_breakpoint_gutter(bool p_draw) {
	draw_breakpoint_gutter = p_draw;
	update();
}

void TextEdit::set_breakpoint_gutter_width(int p_width) {
	breakpoint_gutter_width = p_width;
	update();
}

void TextEdit::set_highlighted_word(const String &p_word) {
	highlighted_word = p_word;
	update();
}

/* The theme cache and notifications. */

namespace {

// Assigns just when the theme returned a different resource, which spares needless reference
// counting.
template <class T>
void replace_ref(Ref<T> &r_member, const Ref<T> &p_value) {
	if (r_member != p_value)
		r_member = p_value;
}

} // namespace

// Copies the theme's items into members so that drawing does not look them up by name for each
// use.
void TextEdit::_update_caches() {
	replace_ref(cache.style_normal, get_stylebox("normal"));
	replace_ref(cache.style_focus, get_stylebox("focus"));
	cache.completion_background_color = get_color("completion_background_color");
	cache.completion_selected_color = get_color("completion_selected_color");
	cache.completion_existing_color = get_color("completion_existing_color");
	cache.completion_font_color = get_color("completion_font_color");
	replace_ref(cache.font, get_font("font"));
	cache.caret_color = get_color("caret_color");
	cache.caret_background_color = get_color("caret_background_color");
	cache.line_number_color = get_color("line_number_color");
	cache.font_color = get_color("font_color");
	cache.font_selected_color = get_color("font_selected_color");
	cache.function_color = get_color("function_color");
	cache.member_variable_color = get_color("member_variable_color");
	cache.number_color = get_color("number_color");
	cache.selection_color = get_color("selection_color");
	cache.mark_color = get_color("mark_color");
	cache.current_line_color = get_color("current_line_color");
	cache.breakpoint_color = get_color("breakpoint_color");
	cache.word_highlighted_color = get_color("word_highlighted_color");
	cache.search_result_color = get_color("search_result_color");
	cache.search_result_border_color = get_color("search_result_border_color");
	cache.symbol_color = get_color("symbol_color");
	cache.background_color = get_color("background_color");
	cache.line_spacing = get_constant("line_spacing");
	replace_ref(cache.tab_icon, get_icon("tab"));
	// The store measures line widths with the same font, so it has to be told about a change.
	text.set_font(cache.font);
}

void TextEdit::_notification(int p_what) {
	switch (p_what) {
		case MainLoop::NOTIFICATION_WM_FOCUS_IN:
		case MainLoop::NOTIFICATION_WM_FOCUS_OUT:
			caret_blink.window_focus(this, p_what == MainLoop::NOTIFICATION_WM_FOCUS_IN);
			break;
		case NOTIFICATION_ENTER_TREE:
			_update_caches();
			// Signals raised outside the tree were merely flagged. They are delivered now, since
			// the flag would otherwise block every later one.
			if (cursor_changed_pending)
				MessageQueue::get_singleton()->push_call(this, "_cursor_changed_emit");
			if (text_changed_pending)
				MessageQueue::get_singleton()->push_call(this, "_text_changed_emit");
			break;
		case NOTIFICATION_RESIZED:
			// The stored size comes first, because the viewport calculation reads it rather than
			// asking the control.
			cache.size = get_size();
			adjust_viewport_to_cursor();
			break;
		case NOTIFICATION_FOCUS_ENTER:
			caret_blink.focus_enter();
			if (OS::get_singleton()->has_virtual_keyboard())
				OS::get_singleton()->show_virtual_keyboard(get_text(), get_global_rect());
			// While raised for a popup the control is drawn above its neighbours, and losing focus
			// puts it back.
			if (raised_for_popup)
				VisualServer::get_singleton()->canvas_item_set_z(get_canvas_item(), 1);
			break;
		case NOTIFICATION_FOCUS_EXIT:
			if (OS::get_singleton()->has_virtual_keyboard())
				OS::get_singleton()->hide_virtual_keyboard();
			if (raised_for_popup)
				VisualServer::get_singleton()->canvas_item_set_z(get_canvas_item(), 0);
			break;
		case NOTIFICATION_THEME_CHANGED:
			_update_caches();
			break;
		case NOTIFICATION_DRAW:
			_draw();
			break;
		default:
			break;
	}
}

void TextEdit::_bind_methods() {
	typedef ObjectTypeDB DB;
	// These names are used as strings by the timers, the scroll bars and the message queue, so
	// renaming one here breaks its callback without any complaint from the compiler.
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

	// The default makes script calls leave the viewport alone unless they ask for it to follow.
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

	// Scripts combine the search constants as flags, while the menu constants are ids for
	// menu_option().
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

// Builds the control in an order that matters: the store gets its first line before anything reads
// it, and the bars exist before code that needs them can run.
TextEdit::TextEdit() {
	_clear();
	wrap = false;
	set_focus_mode(FOCUS_ALL);
	_update_caches();
	// Placeholders until the real values arrive: the size with the first resize, the spacing when
	// the theme is read again on entering the tree.
	cache.size = Size2(1, 1);
	cache.line_spacing = 1;
	cache.line_number_w = 1;
	cache.breakpoint_gutter_width = 0;
	breakpoint_gutter_width = 0;
	tab_size = 4;
	text.set_tab_size(tab_size);
	text.clear();
	// The store keeps a pointer to this member, so later additions are seen without passing the
	// list again; its cached markers still have to be cleared.
	text.set_color_regions(&color_regions);

	h_scroll = memnew(HScrollBar);
	v_scroll = memnew(VScrollBar);
	add_child(h_scroll);
	add_child(v_scroll);
	h_scroll->set_v_size_flags(0);
	v_scroll->set_h_size_flags(0);
	h_scroll->connect("value_changed", this, "_scroll_moved");
	v_scroll->connect("value_changed", this, "_scroll_moved");

	caret_blink.attach(this, "_toggle_draw_caret");
	cursor_set_blink_enabled(false);

	idle_timer = memnew(Timer);
	add_child(idle_timer);
	// Fires once after the latest edit. Each edit starts it anew, so it runs out only after a
	// pause.
	idle_timer->set_one_shot(true);
	idle_timer->set_wait_time(float(GLOBAL_DEF("display/text_edit_idle_detect_sec", 3)));
	idle_timer->connect("timeout", this, "_push_current_op");

	click_select_timer = memnew(Timer);
	add_child(click_select_timer);
	// Repeats about 20 times a second during a drag, which sets the pace of scrolling past the
	// edge.
	click_select_timer->set_wait_time(0.05);
	click_select_timer->connect("timeout", this, "_click_selection_held");

	current_op.type = TextOperation::TYPE_NONE;
	line_length_guideline_col = 80;
	context_menu_enabled = true;

	menu = memnew(PopupMenu);
	add_child(menu);
	text_context_menu::fill(menu, this);
}

// The bars, timers and menu are child nodes and are freed along with their parent, so nothing is
// deleted by hand.
TextEdit::~TextEdit() {
}
