/* RichTextLabel: building the item tree, the BBCode parser, the line layout
 * (measuring rows, then placing runs on them), drawing and hit testing over
 * the runs, input, selection, scrolling and search. Items are added only at
 * the end of the current scope, so item indexes grow in document order; only
 * root lines from first_invalid_line on are measured again; lines are placed
 * again after any measure or a change of what placing reads. */
#include "scene/gui/rich_text_label.h"

#include <climits>
#include <cstdint>

#include "core/io/resource_loader.h"
#include "core/object_type_db.h"
#include "core/os/keyboard.h"
#include "core/os/os.h"
#include "core/variant_parser.h"
#include "scene/resources/style_box.h"
#include "servers/visual_server.h"

namespace {

/* Pixel sums of values a script may set without bound (indent levels, tab
 * sizes, column ratios) stay far from int overflow. */
const int64_t MAX_PIXELS = 1 << 24;

// The limit is 16777216 either way, so two clamped values can be added in an int. The caller must
// do its product in 64 bits first: level 10000000 with tab size 4 and an 8 pixel space is
// 320000000, which is cut to the limit.
inline int clamp_px(int64_t p_value) {
	return int(p_value < -MAX_PIXELS ? -MAX_PIXELS : (p_value > MAX_PIXELS ? MAX_PIXELS : p_value));
}

// Layout counts in whole pixels, cut toward zero: a glyph 7.9 wide advances 7. Measuring, drawing
// and hit testing must cut alike, or glyphs drift away from their runs.
inline int trunc_px(float p_value) {
	return clamp_px(int64_t(p_value));
}

struct NamedColor {
	const char *name;
	const char *html;
};

const NamedColor NAMED_COLORS[] = {
	{ "aqua", "#00FFFF" },
	{ "black", "#000000" },
	{ "blue", "#0000FF" },
	{ "fuchsia", "#FF00FF" },
	{ "gray", "#808080" },
	{ "grey", "#808080" },
	{ "green", "#008000" },
	{ "lime", "#00FF00" },
	{ "maroon", "#800000" },
	{ "navy", "#000080" },
	{ "olive", "#808000" },
	{ "purple", "#800080" },
	{ "red", "#FF0000" },
	{ "silver", "#C0C0C0" },
	{ "teal", "#008080" },
	{ "white", "#FFFFFF" },
	{ "yellow", "#FFFF00" },
};

// A leading # is read as an HTML colour; otherwise the name must match the table exactly, in lower
// case. An unknown name gives the default, so a misspelt colour tag still opens a scope.
Color markup_color(const String &p_name, const Color &p_default) {
	if (p_name.begins_with("#"))
		return Color::html(p_name);
	for (const NamedColor &c : NAMED_COLORS)
		if (p_name == c.name)
			return Color::html(c.html);
	return p_default;
}

int find_char(const CharType *p_str, int p_len, int p_from, CharType p_char) {
	for (int i = p_from; i < p_len; i++)
		if (p_str[i] == p_char)
			return i;
	return -1;
}

} // namespace

/* ---- item tree ---- */

bool RichTextLabel::_can_enter() const {
	// The depth counts open scopes below the root. The limit bounds the parent chains that the
	// _find methods climb and the recursion through nested cells.
	return current_depth < MAX_NESTING_DEPTH;
}

// The mark only ever moves back, to the last line. With five measured lines it goes from 5 to 4
// and a redraw is asked for; if it already stands at 2, the last line is covered and nothing
// changes.
void RichTextLabel::_invalidate_current_line(ItemFrame *p_frame) {
	const int last = int(p_frame->lines.size()) - 1;
	if (p_frame->first_invalid_line >= last) {
		p_frame->first_invalid_line = last < 0 ? 0 : last;
		update();
	}
}

// Appends the item to the open scope, then to the open frame's last line. With p_enter it becomes
// the scope that later items join; with p_ensure_newline it starts a line of its own unless the
// last one is still empty. A line opened by a newline item already has a first item, so it counts
// as occupied.
void RichTextLabel::_add_item(Item *p_item, bool p_enter, bool p_ensure_newline) {
	p_item->parent = current_item;
	p_item->element = int(current_item->subitems.size());
	current_item->subitems.push_back(p_item);
	p_item->index = next_item_index++;
	if (p_enter) {
		current_item = p_item;
		current_depth++;
		if (p_item->type == ITEM_TABLE)
			current_table_depth++;
	}
	if (p_ensure_newline && current_frame->lines.back().first_item) {
		// The line being closed is marked before the new one is pushed, because the call marks
		// only the last line.
		_invalidate_current_line(current_frame);
		current_frame->lines.push_back(Line());
	}
	// The first item of a line is where _layout_line starts, and the walk of the line before stops
	// at it.
	if (!current_frame->lines.back().first_item)
		current_frame->lines.back().first_item = p_item;
	p_item->line = int(current_frame->lines.size()) - 1;
	_invalidate_current_line(current_frame);
	// A cell sits in a table on the root's last line: that line re-measures.
	if (current_frame != root_frame)
		_invalidate_current_line(root_frame);
}

void RichTextLabel::add_text(const String &p_text) {
	if (current_item->type == ITEM_TABLE)
		return;
	const CharType *src = p_text.c_str();
	const int len = p_text.length();
	int pos = 0;
	// Each pass takes one piece up to a newline: "a\nb" gives a text, a newline item and a text.
	// Empty pieces make no text item, so "\n\n" gives just two newlines.
	while (pos < len) {
		int end = find_char(src, len, pos, '\n');
		const bool eol = end != -1;
		if (!eol)
			end = len;
		if (end > pos) {
			const String piece = p_text.substr(pos, end - pos);
			Item *last = current_item->subitems.empty() ? nullptr : current_item->subitems.back();
			if (last && last->type == ITEM_TEXT) {
				// Text after text in the same scope extends the existing item, which keeps its
				// index and so its place in a selection. Marking the root's line is enough even
				// inside a cell, since measuring a table measures the lines of its cells again.
				static_cast<ItemText *>(last)->text += piece;
				_invalidate_current_line(root_frame);
			} else {
				ItemText *item = memnew(ItemText);
				item->text = piece;
				_add_item(item);
			}
		}
		if (eol)
			add_newline();
		pos = end + 1;
	}
}

void RichTextLabel::add_image(const Ref<Texture> &p_image) {
	if (current_item->type == ITEM_TABLE)
		return;
	ERR_FAIL_COND(p_image.is_null());
	ItemImage *item = memnew(ItemImage);
	item->image = p_image;
	_add_item(item);
}

void RichTextLabel::add_newline() {
	if (current_item->type == ITEM_TABLE)
		return;
	ItemNewline *item = memnew(ItemNewline);
	// The line is pushed before the item is added, so the newline becomes the first item of the
	// line it opens. The line before it keeps its measurement.
	item->line = int(current_frame->lines.size());
	current_frame->lines.push_back(Line());
	_add_item(item);
}

// A table's direct children should be cells, so these calls refuse to put other content straight
// under it. The tests come before memnew, so a refused call has nothing to free.
#define ERR_FAIL_IN_TABLE() ERR_FAIL_COND_TEXT(current_item->type == ITEM_TABLE, "current->type==ITEM_TABLE")
#define ERR_FAIL_TOO_DEEP() ERR_FAIL_COND_TEXT(!_can_enter(), "current_depth >= MAX_NESTING_DEPTH")

void RichTextLabel::push_font(const Ref<Font> &p_font) {
	ERR_FAIL_IN_TABLE();
	ERR_FAIL_COND(p_font.is_null());
	ERR_FAIL_TOO_DEEP();
	ItemFont *item = memnew(ItemFont);
	item->font = p_font;
	// Entering makes the font hold for what is added until the matching pop; _find_font reaches it
	// by climbing parents.
	_add_item(item, true);
}

void RichTextLabel::push_color(const Color &p_color) {
	ERR_FAIL_IN_TABLE();
	ERR_FAIL_TOO_DEEP();
	ItemColor *item = memnew(ItemColor);
	item->color = p_color;
	_add_item(item, true);
}

void RichTextLabel::push_underline() {
	ERR_FAIL_IN_TABLE();
	ERR_FAIL_TOO_DEEP();
	_add_item(memnew(ItemUnderline), true);
}

void RichTextLabel::push_align(Align p_align) {
	ERR_FAIL_IN_TABLE();
	ERR_FAIL_TOO_DEEP();
	ItemAlign *item = memnew(ItemAlign);
	item->align = p_align;
	// Alignment is looked up once per line, from its first item, so the scope has to begin a line
	// to take effect. Indents do the same for the margin.
	_add_item(item, true, true);
}

void RichTextLabel::push_indent(int p_level) {
	ERR_FAIL_IN_TABLE();
	ERR_FAIL_COND_SQUEEZED(p_level < 0);
	ERR_FAIL_TOO_DEEP();
	ItemIndent *item = memnew(ItemIndent);
	item->level = p_level;
	_add_item(item, true, true);
}

void RichTextLabel::push_list(ListType p_list) {
	ERR_FAIL_IN_TABLE();
	// The value may come from a script as a plain integer, so it is checked against the three list
	// types.
	ERR_FAIL_INDEX_TEXT(int(p_list), 3, "p_list", "3");
	ERR_FAIL_TOO_DEEP();
	ItemList *item = memnew(ItemList);
	item->list_type = p_list;
	_add_item(item, true, true);
}

void RichTextLabel::push_meta(const Variant &p_meta) {
	ERR_FAIL_IN_TABLE();
	ERR_FAIL_TOO_DEEP();
	ItemMeta *item = memnew(ItemMeta);
	item->meta = p_meta;
	_add_item(item, true);
}

void RichTextLabel::push_table(int p_columns) {
	// At least one column is needed, because cells are assigned to columns by a remainder of the
	// column count, which must not be zero.
	ERR_FAIL_COND_TEXT(p_columns < 1, "p_columns < 1");
	ERR_FAIL_COND_TEXT(p_columns > MAX_TABLE_COLUMNS, "p_columns > MAX_TABLE_COLUMNS");
	ERR_FAIL_TOO_DEEP();
	ERR_FAIL_COND_TEXT(current_table_depth >= MAX_TABLE_NESTING, "current_table_depth >= MAX_TABLE_NESTING");
	ItemTable *item = memnew(ItemTable);
	item->columns.resize(p_columns);
	_add_item(item, true, true);
}

// Works only while the table itself is the open scope, not inside one of its cells. The ratio is
// the column's weight when _measure_table shares out the spare width.
void RichTextLabel::set_table_column_expand(int p_column, bool p_expand, int p_ratio) {
	ERR_FAIL_COND_TEXT(current_item->type != ITEM_TABLE, "current->type!=ITEM_TABLE");
	ItemTable *table = static_cast<ItemTable *>(current_item);
	ERR_FAIL_INDEX_TEXT(p_column, int(table->columns.size()), "p_column", "table->columns.size()");
	table->columns[p_column].expand = p_expand;
	table->columns[p_column].expand_ratio = p_ratio;
}

int RichTextLabel::get_current_table_column() const {
	ERR_FAIL_COND_TEXT_RETURNED_V(current_item->type != ITEM_TABLE, "current->type!=ITEM_TABLE", "-1", -1);
	const ItemTable *table = static_cast<const ItemTable *>(current_item);
	// This is the column the next cell will take: with three columns and four cells added, 4 % 3
	// gives 1.
	return int(table->subitems.size() % table->columns.size());
}

void RichTextLabel::push_cell() {
	ERR_FAIL_COND_TEXT(current_item->type != ITEM_TABLE, "current->type!=ITEM_TABLE");
	ERR_FAIL_TOO_DEEP();
	ItemFrame *item = memnew(ItemFrame);
	item->parent_frame = current_frame;
	// The cell is added while current_frame is still the outer frame, so its line number refers to
	// a line of that frame; search relies on this to climb out of cells. Only afterwards does the
	// cell become the frame that receives new lines.
	_add_item(item, true);
	current_frame = item;
	item->is_cell = true;
	item->parent_line = int(item->parent_frame->lines.size()) - 1;
	// A cell starts with one empty line, since _add_item reads the last line of the frame.
	item->lines.resize(1);
	item->first_invalid_line = 0;
}

// Undoes what entering changed: a cell gives the line list back to its outer frame and a table
// lowers the nesting count. These read current_item, so they come before the step to the parent.
// Popping at the root is an error.
void RichTextLabel::pop() {
	ERR_FAIL_COND_TEXT(!current_item->parent, "!current->parent");
	if (current_item->type == ITEM_FRAME)
		current_frame = static_cast<ItemFrame *>(current_item)->parent_frame;
	else if (current_item->type == ITEM_TABLE)
		current_table_depth--;
	current_depth--;
	current_item = current_item->parent;
}

void RichTextLabel::clear() {
	for (Item *sub : root_frame->subitems)
		memdelete(sub);
	root_frame->subitems.clear();
	current_item = root_frame;
	current_frame = root_frame;
	current_depth = 0;
	current_table_depth = 0;
	root_frame->lines.clear();
	// One empty line must remain, because adding an item reads the last line. Its first item is
	// null until something is added.
	root_frame->lines.resize(1);
	root_frame->first_invalid_line = 0;
	update();
	selection_drag_item = nullptr;
	// Clearing the flag is enough for the ends of the selection: the pointers to deleted items are
	// read only while the selection is active.
	selection_active = false;
	// The root keeps index 0, so numbering starts again at 1.
	next_item_index = 1;
}

/* ---- lookups and traversal ---- */

Ref<Font> RichTextLabel::_find_font(Item *p_item) const {
	// The climb starts at the item itself and the nearest font wins. A null result tells the
	// caller to use its base font.
	for (Item *it = p_item; it; it = it->parent)
		if (it->type == ITEM_FONT)
			return static_cast<ItemFont *>(it)->font;
	return Ref<Font>();
}

// Adds up the indents around the item, each being level times tab size times the width of a space
// in the font outside it. With tab size 4 and a 5 pixel space, nested levels 1 and 2 give 20 + 40
// = 60.
int RichTextLabel::_find_margin(Item *p_item, const Ref<Font> &p_base_font) const {
	int64_t margin = 0;
	for (Item *it = p_item; it; it = it->parent) {
		if (it->type != ITEM_INDENT)
			continue;
		Ref<Font> font = _find_font(it->parent);
		if (font.is_null())
			font = p_base_font;
		if (font.is_null())
			continue;
		margin += int64_t(static_cast<ItemIndent *>(it)->level) * tab_size * trunc_px(font->get_char_size(' ', 0).width);
		// Clamping at each step keeps the running sum small however many large levels are nested.
		margin = clamp_px(margin);
	}
	return int(margin);
}

RichTextLabel::Align RichTextLabel::_find_align(Item *p_item) const {
	for (Item *it = p_item; it; it = it->parent)
		if (it->type == ITEM_ALIGN)
			return static_cast<ItemAlign *>(it)->align;
	return default_align;
}

Color RichTextLabel::_find_color(Item *p_item, const Color &p_default_color) const {
	for (Item *it = p_item; it; it = it->parent)
		if (it->type == ITEM_COLOR)
			return static_cast<ItemColor *>(it)->color;
	return p_default_color;
}

bool RichTextLabel::_find_underline(Item *p_item) const {
	for (Item *it = p_item; it; it = it->parent)
		if (it->type == ITEM_UNDERLINE)
			return true;
	return false;
}

// Pass null for r_meta to ask only whether the item lies in a link.
bool RichTextLabel::_find_meta(Item *p_item, Variant *r_meta) const {
	for (Item *it = p_item; it; it = it->parent) {
		if (it->type == ITEM_META) {
			if (r_meta)
				*r_meta = static_cast<ItemMeta *>(it)->meta;
			return true;
		}
	}
	return false;
}

RichTextLabel::Item *RichTextLabel::_get_next_item(Item *p_item, bool p_free) const {
	// The free walk visits the whole tree in document order, including table cells. After text
	// nested in a colour scope it climbs to that scope and takes its next sibling. Copying,
	// searching and get_text use it.
	if (p_free) {
		if (!p_item->subitems.empty())
			return p_item->subitems.front();
		for (Item *it = p_item; it; it = it->parent)
			if (Item *next = it->next_sibling())
				return next;
		return nullptr;
	}
	// The bounded walk used by layout does not step into a table, whose cells are laid out
	// separately, and it ends at the edge of the frame, so a cell's line never runs on into the
	// next cell.
	if (!p_item->subitems.empty() && p_item->type != ITEM_TABLE)
		return p_item->subitems.front();
	for (Item *it = p_item; it->type != ITEM_FRAME; it = it->parent)
		if (Item *next = it->next_sibling())
			return next;
	return nullptr;
}

// Newlines come back as line breaks and each indent scope as one tab. Images and tables add
// nothing themselves, though the text of the cells is included.
String RichTextLabel::get_text() {
	String text;
	for (Item *it = root_frame; it; it = _get_next_item(it, true)) {
		if (it->type == ITEM_TEXT)
			text += static_cast<ItemText *>(it)->text;
		else if (it->type == ITEM_NEWLINE)
			text += "\n";
		else if (it->type == ITEM_INDENT)
			text += "\t";
	}
	return text;
}

int RichTextLabel::get_total_character_count() const {
	int total = 0;
	// The counts are filled in by measuring, so lines not yet measured do not contribute their
	// current text. Text in a table's cells is counted on the cells' own lines, not on the line
	// holding the table.
	for (const Line &l : current_frame->lines)
		total += l.char_count;
	return total;
}

int RichTextLabel::get_line_count() const {
	return int(current_frame->lines.size());
}

/* ---- BBCode ---- */

RES RichTextLabel::_load_markup_resource(const String &p_path, const String &p_type) const {
	// Paths in markup are limited to the project. A refused path gives a null resource, so an
	// image tag adds no image and a font tag falls back to the normal font.
	if (!VariantParser::ResourcePaths::is_project_path(p_path)) {
		WARN_PRINT("Markup names a resource outside the project (res://), not loaded: " + p_path);
		return RES();
	}
	return ResourceLoader::load(p_path, p_type);
}

Error RichTextLabel::parse_bbcode(const String &p_bbcode) {
	clear();
	return append_bbcode(p_bbcode);
}

// Scans for bracketed tags, adds the text between them and turns each known tag into a push call.
// The tag stack lives for one call: a scope still open at the end stays open for later additions,
// but a closing tag in a later call no longer matches it.
Error RichTextLabel::append_bbcode(const String &p_bbcode) {
	const CharType *src = p_bbcode.c_str();
	const int len = p_bbcode.length();
	int pos = 0;
	std::vector<String> tag_stack; // newest last
	bool in_bold = false;
	bool in_italics = false;
	int indent_level = 0;

	const Ref<Font> normal_font = get_font("normal_font");
	const Ref<Font> bold_font = get_font("bold_font");
	const Ref<Font> italics_font = get_font("italics_font");
	const Ref<Font> bold_italics_font = get_font("bold_italics_font");
	const Ref<Font> mono_font = get_font("mono_font");
	const Color base_color = get_color("default_color");

	while (pos < len) {
		int brk_pos = find_char(src, len, pos, '[');
		if (brk_pos < 0)
			brk_pos = len;
		if (brk_pos > pos)
			add_text(p_bbcode.substr(pos, brk_pos - pos));
		if (brk_pos == len)
			break;
		const int brk_end = find_char(src, len, brk_pos + 1, ']');
		// A bracket that is never closed makes the rest of the string plain text.
		if (brk_end < 0) {
			add_text(p_bbcode.substr(brk_pos, len - brk_pos));
			break;
		}
		const String tag = p_bbcode.substr(brk_pos + 1, brk_end - brk_pos - 1);

		if (tag.begins_with("/") && !tag_stack.empty()) {
			const String &newest = tag_stack.back();
			// The comparison is stored now because newest refers into the stack, and pop_back ends
			// that reference.
			const bool matches = newest == tag.substr(1, tag.length() - 1);
			if (newest == "b")
				in_bold = false;
			else if (newest == "i")
				in_italics = false;
			else if (newest == "indent")
				indent_level--;
			if (!matches) {
				// A closing tag that does not match the newest open one is shown as text: in
				// "[b]hi[/i]" the bracket is added here and "/i]" is picked up by the next pass.
				add_text("[");
				pos = brk_pos + 1;
			} else {
				tag_stack.pop_back();
				pos = brk_end + 1;
				// An image tag opened no scope, so popping here would close the scope around it.
				if (tag != "/img")
					pop();
			}
			continue;
		}

		// Any tag but "img" opens a scope: past the nesting limit it is text.
		const bool scope_ok = _can_enter();
		// The limit of push_table is tested beforehand, so markup nested too deeply appears as
		// text instead of raising an error.
		const bool table_ok = scope_ok && current_table_depth < MAX_TABLE_NESTING;
		String pushed;
		int next_pos = brk_end + 1;
		if (tag == "b" && scope_ok) {
			// Font scopes do not combine, so bold inside italics has to pick the face that is
			// both.
			push_font(in_italics ? bold_italics_font : bold_font);
			in_bold = true;
			pushed = "b";
		} else if (tag == "i" && scope_ok) {
			push_font(in_bold ? bold_italics_font : italics_font);
			in_italics = true;
			pushed = "i";
		} else if (tag == "code" && scope_ok) {
			push_font(mono_font);
			pushed = "code";
		} else if (tag.begins_with("table=") && table_ok) {
			int columns = tag.substr(6, tag.length() - 6).to_int();
			if (columns < 1)
				columns = 1;
			if (columns > MAX_TABLE_COLUMNS) {
				WARN_PRINT("Markup table of more than MAX_TABLE_COLUMNS columns, clamped: " + tag);
				columns = MAX_TABLE_COLUMNS;
			}
			push_table(columns);
			pushed = "table";
		} else if (tag == "cell" && scope_ok) {
			push_cell();
			pushed = "cell";
		} else if (tag.begins_with("cell=") && scope_ok) {
			int ratio = tag.substr(5, tag.length() - 5).to_int();
			if (ratio < 1)
				ratio = 1;
			// The ratio goes to the column the coming cell will take. This must come before
			// push_cell, after which the open scope is the cell and no longer the table.
			set_table_column_expand(get_current_table_column(), true, ratio);
			push_cell();
			pushed = "cell";
		} else if ((tag == "u" || tag == "s") && scope_ok) {
			push_underline();
			pushed = tag;
		} else if (tag == "center" && scope_ok) {
			push_align(ALIGN_CENTER);
			pushed = tag;
		} else if (tag == "fill" && scope_ok) {
			push_align(ALIGN_FILL);
			pushed = tag;
		} else if (tag == "right" && scope_ok) {
			push_align(ALIGN_RIGHT);
			pushed = tag;
		} else if (tag == "ul" && scope_ok) {
			push_list(LIST_DOTS);
			pushed = tag;
		} else if (tag == "ol" && scope_ok) {
			push_list(LIST_NUMBERS);
			pushed = tag;
		} else if (tag == "indent" && scope_ok) {
			indent_level++;
			push_indent(indent_level);
			pushed = tag;
		} else if (tag == "url" && scope_ok) {
			// The link's value is the text up to the next bracket. The position is not moved past
			// it, so "[url]page[/url]" has the value "page" and also shows it.
			int end = find_char(src, len, brk_end + 1, '[');
			if (end < 0)
				end = len;
			push_meta(p_bbcode.substr(brk_end + 1, end - brk_end - 1));
			pushed = "url";
		} else if (tag.begins_with("url=") && scope_ok) {
			push_meta(tag.substr(4, tag.length() - 4));
			pushed = "url";
		} else if (tag == "img") {
			int end = find_char(src, len, brk_end + 1, '[');
			if (end < 0)
				end = len;
			Ref<Texture> texture = _load_markup_resource(p_bbcode.substr(brk_end + 1, end - brk_end - 1), "Texture");
			if (texture.is_valid())
				add_image(texture);
			// The path is skipped so that it does not appear as text. The tag is remembered even
			// if nothing was loaded, so its closing tag is still consumed.
			next_pos = end;
			pushed = "img";
		} else if (tag.begins_with("color=") && scope_ok) {
			push_color(markup_color(tag.substr(6, tag.length() - 6), base_color));
			pushed = "color";
		} else if (tag.begins_with("font=") && scope_ok) {
			Ref<Font> font = _load_markup_resource(tag.substr(5, tag.length() - 5), "Font");
			push_font(font.is_valid() ? font : normal_font);
			pushed = "font";
		} else {
			// Only the bracket is added, and scanning resumes at the character after it. In "[[b]"
			// the first tag reads as "[b", which is unknown; the bracket becomes text and the next
			// pass finds the real "b" tag.
			add_text("[");
			pos = brk_pos + 1;
			continue;
		}
		tag_stack.push_back(pushed);
		pos = next_pos;
	}
	return OK;
}

void RichTextLabel::set_bbcode(const String &p_bbcode) {
	bbcode = p_bbcode;
	// Outside the tree the source is added as plain text. It is kept in bbcode, and
	// NOTIFICATION_ENTER_TREE calls this again to parse it.
	if (is_inside_tree() && use_bbcode) {
		parse_bbcode(p_bbcode);
	} else {
		clear();
		add_text(p_bbcode);
	}
}

void RichTextLabel::set_use_bbcode(bool p_enable) {
	if (use_bbcode == p_enable)
		return;
	use_bbcode = p_enable;
	set_bbcode(bbcode);
}

/* ---- layout: measuring rows, placing runs ---- */

namespace {

// Returns the scope rather than its colour: null stands for the base colour, which is supplied at
// drawing, so kept runs stay usable when that colour changes.
const RichTextLabel::ItemColor *color_scope(const RichTextLabel::Item *p_item) {
	for (const RichTextLabel::Item *it = p_item; it; it = it->parent)
		if (it->type == RichTextLabel::ITEM_COLOR)
			return static_cast<const RichTextLabel::ItemColor *>(it);
	return nullptr;
}

/* Walks a table's cells in order with each one's origin from the table's
 * top-left and width; p_cell gives the cell's content height. Returns the
 * table's height. */
template <class F>
int walk_cells(RichTextLabel::ItemTable *p_table, int p_hsep, int p_vsep, F p_cell) {
	const int ncols = int(p_table->columns.size());
	Point2i origin(p_hsep, p_vsep);
	int band = 0;
	int cell = 0;
	for (RichTextLabel::Item *sub : p_table->subitems) {
		if (sub->type != RichTextLabel::ITEM_FRAME)
			continue;
		// Columns 50 and 30 wide, separations 4 and 2, and cells 10, 20 and 15 high give origins
		// (4, 2), (58, 2) and (4, 24). The height is 24 + 15 + 2 = 41, with the incomplete row
		// included.
		const int column = cell++ % ncols;
		const int width = p_table->columns[column].width;
		const int content_h = p_cell(static_cast<RichTextLabel::ItemFrame *>(sub), origin, width);
		if (content_h > band)
			band = content_h;
		origin.x += width + p_hsep;
		if (column == ncols - 1) {
			origin.y += band + p_vsep;
			origin.x = p_hsep;
			band = 0;
		}
	}
	// An incomplete last row still has its band: all rows count.
	int height = origin.y;
	if (cell % ncols != 0)
		height += band + p_vsep;
	return height;
}

} // namespace

/* Measuring finds each row's alignment offset, height and spaces with the
 * rows starting at the margin; placing walks the line again with those
 * offsets applied, as the runs are drawn and hit, and keeps the runs. */
template <bool MEASURE>
int RichTextLabel::_layout_line(ItemFrame *p_frame, int p_line, int p_width, const Ref<Font> &p_base_font, PlacedLine *r_placed) {
	// One body serves both passes so that they share the row arithmetic. Measuring records
	// offsets, heights and space counts in the line; placing reads them back and writes runs.
	const bool measure = MEASURE;
	Line &l = p_frame->lines[p_line];
	Item *it = l.first_item;
	// Margin and alignment come from the first item and hold for the whole line, whatever scopes
	// open or close along it.
	const int margin = _find_margin(it, p_base_font);
	const Align align = _find_align(it);
	if (measure) {
		l.x_offsets.clear();
		l.heights.clear();
		l.space_counts.clear();
		l.char_count = 0;
		l.minimum_width = 0;
	} else {
		*r_placed = PlacedLine();
		if (l.x_offsets.empty())
			return 0; // drawing and hit testing report the line
	}
	const int line_separation = get_constant("line_separation");
	const int tab_w_factor = tab_size;

	int y = 0;
	int row = 0;
	auto row_start = [&](int p_row) {
		int start = margin;
		// For a filled line the stored number is the spare width to spread among its words, not a
		// shift, so such a row starts at the plain margin.
		if (!measure && align != ALIGN_FILL && p_row < int(l.x_offsets.size()))
			start = clamp_px(int64_t(start) + l.x_offsets[p_row]);
		return start;
	};
	int begin = row_start(0);
	int wofs = begin;
	int line_height;
	if (measure) {
		Ref<Font> line_font = _find_font(it);
		if (line_font.is_null())
			line_font = p_base_font;
		line_height = trunc_px(line_font->get_height());
	} else {
		// Placing starts with the row's final height, which measuring knows only at the end of the
		// row. Baselines are counted from the bottom of the row and so need it early.
		line_height = l.heights.empty() ? 1 : l.heights[0];
	}
	int band_h = line_height;
	int fill_ofs = 0;
	int space_count = 0;

	auto end_row = [&](bool p_wrapped) {
		if (measure) {
			// The space that ends a wrapped row has no word after it on that row, so it is not a
			// gap that filling could widen.
			if (p_wrapped && space_count > 0)
				space_count--;
			switch (align) {
				case ALIGN_LEFT: l.x_offsets.push_back(0); break;
				// The pen includes the margin: a row reaching 120 in a width of 200 is moved by 40
				// when centred, and by 80 when aligned right.
				case ALIGN_CENTER: l.x_offsets.push_back((p_width - wofs) / 2); break;
				case ALIGN_RIGHT:
				case ALIGN_FILL: l.x_offsets.push_back(p_width - wofs); break;
				default: break; // an unknown alignment records no offsets
			}
			l.heights.push_back(line_height);
			l.space_counts.push_back(space_count);
		}
		y = real_to_int32_saturate(double(int64_t(y) + line_separation + line_height));
		row++;
		// While measuring, a new row starts at zero height and grows with what lands on it; while
		// placing, the recorded height is taken.
		if (measure)
			line_height = 0;
		else
			line_height = row < int(l.heights.size()) ? l.heights[row] : 1;
		// The start is read after the row number has advanced, since each row has its own offset.
		begin = row_start(row);
		wofs = begin;
		fill_ofs = 0;
		space_count = 0;
		band_h = line_height;
	};
	// The row break before a piece of p_w pixels, with the pen, top and band
	// of the row it ends.
	int wrap_x = 0;
	int wrap_y = 0;
	int wrap_band = 0;
	auto wrap = [&](int p_w) {
		// A piece that ends exactly at the width still fits. On a break the old pen position, top
		// and band are saved, because hit testing needs them for a pointer beyond the end of the
		// finished row.
		if (wofs + p_w <= p_width)
			return false;
		wrap_x = wofs;
		wrap_y = y;
		wrap_band = band_h;
		end_row(true);
		return true;
	};
	// The reference is good only until the next run is added, which may move the vector.
	auto add_run = [&](Item *p_item, int p_w, bool p_wrapped) -> Run & {
		r_placed->runs.emplace_back();
		Run &r = r_placed->runs.back();
		r.item = p_item;
		r.x = wofs;
		r.y = y;
		r.width = p_w;
		r.row_height = line_height;
		r.band = band_h;
		if (p_wrapped) {
			r.wrapped = true;
			r.wrap_x = wrap_x;
			r.wrap_y = wrap_y;
			r.wrap_band = wrap_band;
		}
		return r;
	};

	// The line ends where the next line's first item begins; the last line runs to the end of its
	// frame.
	Item *next_line_item = p_line + 1 < int(p_frame->lines.size()) ? p_frame->lines[p_line + 1].first_item : nullptr;
	Item *last = it;
	for (; it && it != next_line_item; it = _get_next_item(it)) {
		last = it;
		switch (it->type) {
			case ITEM_TEXT: {
				ItemText *text = static_cast<ItemText *>(it);
				Ref<Font> font = _find_font(it);
				if (font.is_null())
					font = p_base_font;
				const int fh = trunc_px(font->get_height());
				const int ascent = trunc_px(font->get_ascent());
				const CharType *c = text->text.c_str();
				const int len = text->text.length();
				if (measure)
					l.char_count += len;
				band_h = line_height;
				// A tab is a fixed advance of tab_size spaces in the current font, not a jump to
				// the next tab stop.
				const int tab_w = clamp_px(int64_t(trunc_px(font->get_char_size(' ', 0).width)) * tab_w_factor);
				auto advance = [&](int p_i) {
					// The following character is passed for kerning. At the last character this
					// reads the terminating zero of the string.
					return c[p_i] == '\t' ? tab_w : trunc_px(font->get_char_size(c[p_i], c[p_i + 1]).width);
				};
				const ItemColor *color = measure ? nullptr : color_scope(it);
				// Scopes cannot change inside one text item, so colour and underline are looked up
				// once for all its runs. Text in a link is underlined too.
				const bool underline = !measure && (_find_underline(it) || _find_meta(it, nullptr));
				int pos = 0;
				while (pos < len) {
					// A word runs through its trailing spaces; one wider than a
					// whole row is cut where it stops fitting an empty row.
					int w = advance(pos);
					int end = pos + 1;
					bool spaces = c[pos] == ' ';
					for (; end < len; end++) {
						if (spaces && c[end] != ' ')
							break;
						const int cw = advance(end);
						// The test is against the start of a row, not the pen: it only limits a
						// piece to what an empty row can hold, and wrap then decides whether it
						// moves down. With 10 pixel letters and a width of 25, "abcd" is cut into
						// "ab" and "cd".
						if (int64_t(begin) + w + cw > p_width)
							break;
						w = clamp_px(int64_t(w) + cw);
						spaces = spaces || c[end] == ' ';
					}
					// This is taken before the break, so it can exceed the width on offer. Table
					// columns use it as their least width.
					if (measure && wofs + w > l.minimum_width)
						l.minimum_width = wofs + w;
					const bool wrapped = wrap(w);
					if (c[end - 1] == ' ') {
						if (align == ALIGN_FILL && !measure) {
							const int fr = row < int(l.x_offsets.size()) ? row : int(l.x_offsets.size()) - 1;
							// The shift is the spaces passed so far times the spare width over the
							// gaps. With 30 spare pixels and 3 gaps, the words before a wrap move
							// by 0, 10, 20 and 30. It is worked out before the count goes up, so
							// the first word stays at the margin.
							if (fr < int(l.space_counts.size()) && l.space_counts[fr] != 0)
								fill_ofs = clamp_px(int64_t(space_count) * l.x_offsets[fr] / l.space_counts[fr]);
						}
						space_count++;
					}
					if (!measure) {
						Run &r = add_run(it, w, wrapped);
						r.font = font;
						r.color = color;
						r.underline = underline;
						r.from = pos;
						r.to = end;
						r.tab_width = tab_w;
						r.fill = fill_ofs;
						// Texts of different sizes share the bottom of the row: in a row 30 high,
						// a font of height 20 and ascent 15 has its baseline at 25.
						r.baseline = line_height - fh + ascent;
					}
					wofs = clamp_px(int64_t(wofs) + w);
					if (fh > line_height)
						line_height = fh;
					pos = end;
				}
			} break;
			case ITEM_IMAGE: {
				ItemImage *image = static_cast<ItemImage *>(it);
				// An image counts as one character, as it does in _draw_line.
				if (measure)
					l.char_count++;
				Ref<Font> font = _find_font(it);
				if (font.is_null())
					font = p_base_font;
				band_h = line_height;
				const int iw = image->image->get_width();
				const int ih = image->image->get_height();
				const int descent = trunc_px(font->get_descent());
				if (measure && wofs + iw > l.minimum_width)
					l.minimum_width = wofs + iw;
				const bool wrapped = wrap(iw);
				if (!measure) {
					Run &r = add_run(it, iw, wrapped);
					r.fill = fill_ofs;
					// The image stands on the baseline of its font: a row 40 high, descent 5 and
					// an image 30 high put its top at 5.
					r.baseline = line_height - descent - ih;
				}
				wofs = clamp_px(int64_t(wofs) + iw);
				if (ih + descent > line_height)
					line_height = ih + descent;
			} break;
			case ITEM_NEWLINE:
				band_h = line_height;
				break;
			case ITEM_TABLE: {
				Ref<Font> line_font = _find_font(l.first_item);
				if (line_font.is_null())
					line_font = p_base_font;
				ItemTable *table = static_cast<ItemTable *>(it);
				int table_h;
				if (measure) {
					// This call also sets the table's total width, which is read just below, so it
					// has to come first.
					table_h = _measure_table(table, p_width, line_font);
				} else {
					Run &r = add_run(table, table->total_width, false);
					// The table's run has no band of its own; pointers are tested against its
					// cells. Filling r.cells is fine with this reference, as the cells' lines keep
					// their runs elsewhere.
					r.row_height = 0;
					r.band = 0;
					table_h = _place_table(table, line_font, r.cells);
				}
				wofs = clamp_px(int64_t(wofs) + table->total_width);
				if (table_h > line_height)
					line_height = table_h;
				band_h = 0;
			} break;
			default:
				break;
		}
	}

	if (!measure) {
		// Recorded before the row is closed, since end_row moves the top and band on to a row that
		// does not exist.
		r_placed->last_item = last;
		r_placed->last_row_y = y;
		r_placed->last_band = band_h;
	}
	// The last row is closed even when nothing was on it, so an empty line still has the height of
	// one row.
	end_row(false);
	if (!measure)
		r_placed->height = y;
	return y;
}

// Cells are measured twice: at the full width to find how wide each column must be, then at the
// final column widths for their line heights.
int RichTextLabel::_measure_table(ItemTable *p_table, int p_width, const Ref<Font> &p_line_font) {
	const int hsep = get_constant("table_hseparation");
	const int vsep = get_constant("table_vseparation");
	const int ncols = int(p_table->columns.size());
	for (ItemTable::Column &col : p_table->columns) {
		col.min_width = 0;
		col.width = 0;
	}
	int cell = 0;
	for (Item *sub : p_table->subitems) {
		ERR_CONTINUE_TEXT(sub->type != ITEM_FRAME, "E->get()->type!=ITEM_FRAME");
		ItemFrame *frame = static_cast<ItemFrame *>(sub);
		// Only real cells advance the counter. The second loop and walk_cells count the same way,
		// so a cell keeps its column in all three.
		ItemTable::Column &col = p_table->columns[cell++ % ncols];
		for (int i = 0; i < int(frame->lines.size()); i++) {
			_layout_line<true>(frame, i, p_width, p_line_font, nullptr);
			if (frame->lines[i].minimum_width > col.min_width)
				col.min_width = frame->lines[i].minimum_width;
		}
	}
	// With width 300, three columns at least 50, 60 and 40 wide and a separation of 5, the spare
	// width is 300 - 10 - 150 = 140. If the last two expand with ratios 1 and 3, they grow by 35
	// and 105, to 95 and 145.
	int64_t spare = int64_t(p_width) - int64_t(ncols - 1) * hsep;
	int64_t ratio_sum = 0;
	for (const ItemTable::Column &col : p_table->columns) {
		spare -= col.min_width;
		if (col.expand)
			ratio_sum += col.expand_ratio;
	}
	int64_t total = hsep;
	for (ItemTable::Column &col : p_table->columns) {
		int64_t width = col.min_width;
		// Ratios adding up to nothing share nothing: no column expands.
		if (col.expand && ratio_sum != 0)
			width += int64_t(col.expand_ratio) * spare / ratio_sum;
		col.width = clamp_px(width);
		total += col.width + hsep;
	}
	p_table->total_width = clamp_px(total);
	cell = 0;
	for (Item *sub : p_table->subitems) {
		if (sub->type != ITEM_FRAME)
			continue;
		ItemFrame *frame = static_cast<ItemFrame *>(sub);
		const int width = p_table->columns[cell++ % ncols].width;
		for (int i = 0; i < int(frame->lines.size()); i++)
			frame->lines[i].height = _layout_line<true>(frame, i, width, p_line_font, nullptr);
	}
	return walk_cells(p_table, hsep, vsep, [](ItemFrame *p_cell, const Point2i &p_origin, int) {
		int content_h = 0;
		for (Line &line : p_cell->lines) {
			content_h += line.height;
			// In a cell this is the line's bottom counted from the top of the table, so search can
			// add it to the table's own line position.
			line.accumulated_height = p_origin.y + content_h;
		}
		return content_h;
	});
}

int RichTextLabel::_place_table(ItemTable *p_table, const Ref<Font> &p_line_font, std::vector<PlacedCell> &r_cells) {
	return walk_cells(p_table, get_constant("table_hseparation"), get_constant("table_vseparation"), [&](ItemFrame *p_cell, const Point2i &p_origin, int p_width) {
		r_cells.emplace_back();
		PlacedCell &cell = r_cells.back();
		cell.frame = p_cell;
		cell.origin = p_origin;
		// The lines are sized once, before placing starts, because each is handed on by address.
		cell.lines.resize(p_cell->lines.size());
		for (int i = 0; i < int(p_cell->lines.size()); i++) {
			// Heights come from measuring, so the cells must have been measured at their current
			// widths before this runs.
			cell.content_height += p_cell->lines[i].height;
			_layout_line<false>(p_cell, i, p_width, p_line_font, &cell.lines[i]);
		}
		return cell.content_height;
	});
}

bool RichTextLabel::LayoutKey::operator==(const LayoutKey &p_other) const {
	// This compares the outside values that placing reads. A new setting read by _layout_line has
	// to be added here and in _update_layout_key, or old runs would stay on screen after it
	// changes.
	return width == p_other.width && base_font == p_other.base_font && line_separation == p_other.line_separation && table_hseparation == p_other.table_hseparation && table_vseparation == p_other.table_vseparation && tab_size == p_other.tab_size;
}

void RichTextLabel::_update_layout_key(int p_width, const Ref<Font> &p_base_font) {
	LayoutKey key;
	key.width = p_width;
	key.base_font = p_base_font;
	key.line_separation = get_constant("line_separation");
	key.table_hseparation = get_constant("table_hseparation");
	key.table_vseparation = get_constant("table_vseparation");
	key.tab_size = tab_size;
	if (key == layout_key)
		return;
	layout_key = key;
	// One step of the stamp makes the kept runs of all root lines out of date without visiting
	// them.
	layout_stamp++;
}

const RichTextLabel::PlacedLine &RichTextLabel::_placed_line(int p_line) {
	Line &l = root_frame->lines[p_line];
	// Lines are placed on demand, so only those drawn or tested for a hit cost anything. The
	// reference lasts as long as the line list is unchanged.
	if (l.placed_stamp != layout_stamp) {
		_layout_line<false>(root_frame, p_line, layout_key.width, layout_key.base_font, &l.placed);
		l.placed_stamp = layout_stamp;
	}
	return l.placed;
}

/* ---- drawing ---- */

struct RichTextLabel::DrawTools {
	// Gathered once per redraw and passed down through lines and nested cells, so the colours are
	// not looked up for each run.
	VisualServer *vs = nullptr;
	RID ci;
	Color selection_fg;
	Color selection_bg;
};

void RichTextLabel::_draw_line(const DrawTools &p_tools, const Line &p_line, const PlacedLine &p_placed, const Vector2 &p_ofs, int &y, const Color &p_base_color, int p_char_count) {
	ERR_FAIL_INDEX_TEXT(0, int(p_line.x_offsets.size()), "line", "l.offset_caches.size()");
	// y enters as the line's top and leaves as its bottom, which is the next line's top. The
	// character count is passed by value; the caller adds the line's total itself.
	const int top = y;
	for (const Run &r : p_placed.runs) {
		if (r.item->type == ITEM_IMAGE) {
			if (visible_characters < 0 || p_char_count < visible_characters)
				static_cast<ItemImage *>(r.item)->image->draw(p_tools.ci, p_ofs + Point2(r.x + r.fill, top + r.y + r.baseline));
			p_char_count++;
			continue;
		}
		if (r.item->type == ITEM_TABLE) {
			_draw_table(p_tools, r, p_ofs, top + r.y, p_base_color);
			continue;
		}
		const int index = r.item->index;
		const CharType *c = static_cast<ItemText *>(r.item)->text.c_str();
		const Font *font = r.font.ptr();
		const Color color = r.color ? r.color->color : p_base_color;
		int xw = 0;
		for (int i = r.from; i < r.to; i++) {
			int cw = c[i] == '\t' ? r.tab_width : trunc_px(font->get_char_size(c[i], c[i + 1]).width);
			const bool visible = visible_characters < 0 || p_char_count < visible_characters;
			p_char_count++;
			// Both ends are included. Items compare by document index and then by character: from
			// item 3, character 2 to item 5, character 0 covers the rest of item 3, all of item 4
			// and one character of item 5.
			const bool selected = selection_active && (index > selection_from_item->index || (index == selection_from_item->index && i >= selection_from_char)) && (index < selection_to_item->index || (index == selection_to_item->index && i <= selection_to_char));
			const Point2 at = p_ofs + Point2(r.x + xw + r.fill, top + r.y);
			const Point2 glyph_at = at + Point2(0, r.baseline);
			if (selected) {
				p_tools.vs->canvas_item_add_rect(p_tools.ci, Rect2(at, Size2(cw, r.row_height)), p_tools.selection_bg);
				// A selected tab shows its background but has no glyph to draw.
				if (visible && c[i] != '\t')
					font->draw_char(p_tools.ci, glyph_at, c[i], c[i + 1], p_tools.selection_fg);
			} else if (c[i] != '\t') {
				// A hidden glyph takes no width, so an underline ends with the text revealed so
				// far.
				cw = visible ? trunc_px(font->draw_char(p_tools.ci, glyph_at, c[i], c[i + 1], color)) : 0;
			}
			if (r.underline) {
				Color uc = color;
				uc.a *= 0.5;
				const Point2 from = glyph_at + Point2(0, 2);
				p_tools.vs->canvas_item_add_line(p_tools.ci, from, from + Point2(cw, 0), uc, 1.0, false);
			}
			xw += cw;
		}
	}
	y = top + p_placed.height;
}

void RichTextLabel::_draw_table(const DrawTools &p_tools, const Run &p_table, const Vector2 &p_ofs, int p_y, const Color &p_base_color) {
	// The colour around the table becomes the base colour for its cells.
	const Color table_color = _find_color(p_table.item, p_base_color);
	const Point2 table_pos(p_table.x, p_y);
	const float control_h = get_size().height;
	for (const PlacedCell &cell : p_table.cells) {
		const float top = p_ofs.y + p_y + cell.origin.y;
		// Vertical bounds are enough here, as the canvas item clips what is drawn.
		if (!(top < control_h && top + cell.content_height >= 0))
			continue; // outside the control
		const Vector2 cell_ofs = p_ofs + table_pos + Vector2(cell.origin.x, cell.origin.y);
		int ly = 0;
		for (size_t i = 0; i < cell.lines.size() && i < cell.frame->lines.size(); i++)
			_draw_line(p_tools, cell.frame->lines[i], cell.lines[i], cell_ofs, ly, table_color, 0);
	}
}

/* ---- hit testing ---- */

/* The item under p_click on a placed line, as the pen met it: a wrap that
 * leaves the pointer beyond a row's end or before the next row's start, a
 * run under it, or the line's end below or beside it take the pointer
 * (outside the text for all but a run). */
void RichTextLabel::_hit_line(const Line &p_line, const PlacedLine &p_placed, bool p_frame_ends, const Vector2 &p_ofs, int &y, const Point2i &p_click, Item **r_click_item, int *r_click_char, bool *r_outside) {
	if (r_outside)
		*r_outside = false;
	ERR_FAIL_INDEX_TEXT(0, int(p_line.x_offsets.size()), "line", "l.offset_caches.size()");
	const int top = y;
	// Without a place for the result there is nothing to find, and only y moves on.
	if (!r_click_item) {
		y = top + p_placed.height;
		return;
	}
	auto in_band = [&](int p_y, int p_h) {
		// Both edges count as inside the band.
		return p_click.y >= p_ofs.y + (top + p_y) && p_click.y <= p_ofs.y + (top + p_y) + p_h;
	};
	auto take = [&](Item *p_item, int p_row_y, bool p_outside) {
		*r_click_item = p_item;
		if (p_outside && r_outside)
			*r_outside = true;
		y = top + p_row_y;
	};
	int rchar = 0;
	const Item *previous = nullptr;
	for (const Run &r : p_placed.runs) {
		if (r.wrapped) {
			// Past the end of the finished row, or before the start of the new one, the pointer
			// goes to the item that was wrapped and is marked as outside, so a click there does
			// not follow a link.
			if (in_band(r.wrap_y, r.wrap_band) && p_click.x > p_ofs.x + r.wrap_x)
				return take(r.item, r.wrap_y, true);
			if (in_band(r.y, r.band) && p_click.x < p_ofs.x + r.x)
				return take(r.item, r.y, true);
		}
		switch (r.item->type) {
			case ITEM_TEXT: {
				// An item may be split over several runs, so the character found so far is kept
				// until another item starts.
				if (r.item != previous)
					rchar = 0;
				previous = r.item;
				if (!in_band(r.y, r.band))
					break;
				const CharType *c = static_cast<ItemText *>(r.item)->text.c_str();
				int xw = 0;
				for (int i = r.from; i < r.to; i++) {
					const int cw = c[i] == '\t' ? r.tab_width : trunc_px(r.font->get_char_size(c[i], c[i + 1]).width);
					// A character is taken once the pointer passes its middle: with 10 pixel
					// letters, a pointer at 17 has passed 5 and 15 but not 25, so the second
					// letter is chosen.
					if (p_ofs.x + r.x + xw + r.fill + cw / 2 < p_click.x)
						rchar = i;
					xw += cw;
				}
				if (p_click.x >= p_ofs.x + r.x && p_click.x < p_ofs.x + r.x + r.width) {
					if (r_click_char)
						*r_click_char = rchar;
					return take(r.item, r.y, false);
				}
			} break;
			case ITEM_IMAGE:
				previous = r.item;
				if (in_band(r.y, r.band) && p_click.x >= p_ofs.x + r.x && p_click.x < p_ofs.x + r.x + r.width) {
					if (r_click_char)
						*r_click_char = 0;
					return take(r.item, r.y, false);
				}
				break;
			default:
				previous = r.item;
				_hit_table(r, p_ofs, top + r.y, p_click, r_click_item, r_click_char, r_outside);
				break;
		}
	}
	// The frame's last line takes a pointer anywhere below the top of its last row. An earlier
	// line takes only its own band, so the lines after it still get their turn.
	if (p_frame_ends ? p_click.y >= p_ofs.y + (top + p_placed.last_row_y) : in_band(p_placed.last_row_y, p_placed.last_band))
		return take(p_placed.last_item, p_placed.last_row_y, true);
	y = top + p_placed.height;
}

void RichTextLabel::_hit_table(const Run &p_table, const Vector2 &p_ofs, int p_y, const Point2i &p_click, Item **r_click_item, int *r_click_char, bool *r_outside) {
	const int p_x = p_table.x;
	const Point2 table_pos(p_x, p_y);
	const float control_h = get_size().height;
	for (const PlacedCell &cell : p_table.cells) {
		const float top = p_ofs.y + p_y + cell.origin.y;
		if (!(top < control_h && top + cell.content_height >= 0))
			continue; // outside the control
		const Vector2 cell_ofs = p_ofs + table_pos + Vector2(cell.origin.x, cell.origin.y);
		int ly = 0;
		for (size_t i = 0; i < cell.lines.size() && i < cell.frame->lines.size(); i++)
			_hit_line(cell.frame->lines[i], cell.lines[i], i + 1 >= cell.lines.size(), cell_ofs, ly, p_click, r_click_item, r_click_char, r_outside);
	}
	if (r_click_item && p_click.y == p_ofs.y + p_y && p_click.x >= p_ofs.x + p_x && p_click.x < p_ofs.x + p_x + p_table.width) {
		*r_click_item = p_table.item;
		if (r_outside)
			*r_outside = false;
	}
}

// Measures from the first invalid line to the end and returns at once if there is none. Lines
// before the mark must hold good heights, because the sums build on them.
void RichTextLabel::_validate_line_caches(ItemFrame *p_frame) {
	if (p_frame->first_invalid_line >= int(p_frame->lines.size()))
		return;
	const Ref<Font> base_font = get_font("normal_font");
	if (base_font.is_null())
		return; // nothing to measure with until a theme gives a font
	const int width = real_to_int32_saturate_less(get_size().width, scroll_bar_width);
	for (int i = p_frame->first_invalid_line; i < int(p_frame->lines.size()); i++) {
		const int y = _layout_line<true>(p_frame, i, width, base_font, nullptr);
		Line &l = p_frame->lines[i];
		l.height = y;
		// This is the line's bottom counted from the top of the text: heights 20, 30 and 20 give
		// 20, 50 and 70.
		l.accumulated_height = clamp_px(int64_t(y) + (i > 0 ? p_frame->lines[i - 1].accumulated_height : 0));
	}
	const int total_height = p_frame->lines.empty() ? 0 : p_frame->lines.back().accumulated_height;
	p_frame->first_invalid_line = int(p_frame->lines.size());
	// What was measured may show on other lines too (a table's cells can lie
	// on a later line than the table): every line is placed again.
	layout_stamp++;

	// Setting the limits may move the value and call _scroll_changed. The flag makes it ignore
	// that, so growing text is not mistaken for the user scrolling away from the bottom.
	in_scroll_update = true;
	scroll_bar->set_max(total_height);
	scroll_bar->set_page(get_size().height);
	// This follows the new maximum and page, since a value is clamped to them when it is set.
	if (scroll_follow && follow_at_bottom)
		scroll_bar->set_val(total_height - get_size().height);
	in_scroll_update = false;
}

int RichTextLabel::_first_visible_line(int &r_top) const {
	const int v = int(scroll_bar->get_val());
	for (int i = 0; i < int(root_frame->lines.size()); i++) {
		const Line &l = root_frame->lines[i];
		if (l.accumulated_height >= v) {
			// With line heights 20, 30 and 20 and a scroll value of 35, the second line ends at 50
			// and is the first in view; its top is 50 - 30 - 35 = -15, partly above the control.
			r_top = l.accumulated_height - l.height - v;
			return i;
		}
	}
	return -1;
}

// Expects measured lines: find_click measures first, while the mouse and cursor handlers give up
// if lines are pending.
void RichTextLabel::_find_click(ItemFrame *p_frame, const Point2i &p_click, Item **r_click_item, int *r_click_char, bool *r_outside) {
	if (r_click_item)
		*r_click_item = nullptr;
	const Ref<Font> base_font = get_font("normal_font");
	if (base_font.is_null())
		return;
	int y = 0;
	const int from = _first_visible_line(y);
	if (from < 0)
		return;
	const Size2 size = get_size();
	// The key is refreshed before any line is placed, so the runs tested match the current width
	// and theme constants.
	_update_layout_key(int(size.width) - scroll_bar_width, base_font);
	for (int i = from; i < int(p_frame->lines.size()) && y < size.height; i++) {
		const PlacedLine &placed = _placed_line(i);
		_hit_line(p_frame->lines[i], placed, i + 1 >= int(p_frame->lines.size()), Vector2(), y, p_click, r_click_item, r_click_char, r_outside);
		if (r_click_item && *r_click_item)
			break;
	}
}

const RichTextLabel::Item *RichTextLabel::find_click(const Point2i &p_point, int *r_char, bool *r_outside) {
	_validate_line_caches(root_frame);
	Item *item = nullptr;
	int ch = 0;
	bool outside = false;
	_find_click(root_frame, p_point, &item, &ch, &outside);
	if (r_char)
		*r_char = ch;
	if (r_outside)
		*r_outside = outside;
	return item;
}

Control::CursorShape RichTextLabel::get_cursor_shape(const Point2 &p_pos) const {
	// A const query must not measure, so the plain arrow is shown until a redraw has done it. It
	// is also kept during a selection drag.
	if (!meta_underlined || selection_drag_item || root_frame->first_invalid_line < int(root_frame->lines.size()))
		return CURSOR_ARROW;
	Item *item = nullptr;
	// The cast is needed because a hit test may place a line and keep its runs.
	const_cast<RichTextLabel *>(this)->_find_click(root_frame, Point2i(int(p_pos.x), int(p_pos.y)), &item);
	return item && _find_meta(item, nullptr) ? CURSOR_POINTING_HAND : CURSOR_ARROW;
}

void RichTextLabel::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_RESIZED:
			// The width decides where rows break, so a resize measures all lines again.
			root_frame->first_invalid_line = 0;
			update();
			break;
		case NOTIFICATION_ENTER_TREE:
			if (!bbcode.empty())
				set_bbcode(bbcode);
			root_frame->first_invalid_line = 0;
			update();
			break;
		case NOTIFICATION_THEME_CHANGED:
			// Tags stored the theme's fonts and default colour in their items, so measuring again
			// would not be enough; the source is parsed anew.
			if (is_inside_tree() && use_bbcode)
				parse_bbcode(bbcode);
			break;
		case NOTIFICATION_DRAW: {
			// Measuring comes first because _update_scroll compares the total height with the
			// control. That may show or hide the bar, which changes the text width, so the layout
			// key is set only after both.
			_validate_line_caches(root_frame);
			_update_scroll();
			VisualServer *vs = VisualServer::get_singleton();
			const RID ci = get_canvas_item();
			const Size2 size = get_size();
			vs->canvas_item_set_clip(ci, true);
			if (has_focus()) {
				// The focus box is drawn with clipping ignored, so it may reach beyond the
				// control's rect.
				vs->canvas_item_add_clip_ignore(ci, true);
				const Ref<StyleBox> focus = get_stylebox("focus");
				if (focus.is_valid())
					focus->draw(ci, Rect2(Point2(), size));
				vs->canvas_item_add_clip_ignore(ci, false);
			}
			const Ref<Font> base_font = get_font("normal_font");
			if (base_font.is_null())
				break;
			int y = 0;
			const int from = _first_visible_line(y);
			if (from < 0)
				break;
			int total_chars = 0;
			// Lines scrolled off the top still use up visible_characters, so scrolling does not
			// reveal more text.
			for (int i = 0; i < from; i++)
				total_chars += root_frame->lines[i].char_count;
			_update_layout_key(real_to_int32_saturate_less(size.width, scroll_bar_width), base_font);
			DrawTools tools;
			tools.vs = vs;
			tools.ci = ci;
			tools.selection_fg = get_color("font_color_selected");
			tools.selection_bg = get_color("selection_color");
			const Color base_color = get_color("default_color");
			for (int i = from; i < int(root_frame->lines.size()) && y < size.height; i++) {
				const PlacedLine &placed = _placed_line(i);
				_draw_line(tools, root_frame->lines[i], placed, Vector2(), y, base_color, total_chars);
				total_chars += root_frame->lines[i].char_count;
			}
		} break;
	}
}

/* ---- input, selection, scrolling and search ---- */

void RichTextLabel::_input_event(const InputEvent &p_event) {
	// Mouse events are dropped while lines await measuring, since hit tests read the measured
	// rows.
	const bool measured = root_frame->first_invalid_line >= int(root_frame->lines.size());
	switch (p_event.type) {
		case InputEvent::MOUSE_BUTTON: {
			if (!measured)
				return;
			const InputEventMouseButton &b = p_event.mouse_button;
			if (b.button_index == BUTTON_LEFT) {
				if (b.pressed && !b.doubleclick) {
					Item *item = nullptr;
					int ch = 0;
					bool outside = false;
					_find_click(root_frame, Point2i(b.x, b.y), &item, &ch, &outside);
					if (!item)
						return;
					Variant meta;
					if (!outside && _find_meta(item, &meta)) {
						// The handler may clear or replace the text, so the item must not be used
						// after the signal; the return sees to that.
						emit_signal("meta_clicked", meta);
						return;
					}
					if (selection_enabled) {
						// A press only stores the anchor. The selection itself is made by the
						// motion that follows.
						selection_drag_item = item;
						selection_drag_char = ch;
					}
				} else if (!b.pressed) {
					selection_drag_item = nullptr;
				}
			} else if (b.pressed && (b.button_index == BUTTON_WHEEL_UP || b.button_index == BUTTON_WHEEL_DOWN)) {
				if (scroll_active) {
					// One wheel step moves an eighth of a page: 50 pixels for a page of 400.
					const double step = scroll_bar->get_page() * 0.125;
					scroll_bar->set_val(scroll_bar->get_val() + (b.button_index == BUTTON_WHEEL_UP ? -step : step));
				}
			}
		} break;
		case InputEvent::MOUSE_MOTION: {
			if (!measured || !selection_drag_item)
				return;
			Item *item = nullptr;
			int ch = 0;
			_find_click(root_frame, Point2i(p_event.mouse_motion.x, p_event.mouse_motion.y), &item, &ch);
			if (!item)
				return;
			selection_from_item = selection_drag_item;
			selection_from_char = selection_drag_char;
			selection_to_item = item;
			selection_to_char = ch;
			// The ends are put in document order, which drawing and copying rely on. The anchor is
			// stored separately and left alone, so a drag can cross back over it.
			if (selection_from_item->index > selection_to_item->index || (selection_from_item == selection_to_item && selection_from_char > selection_to_char)) {
				std::swap(selection_from_item, selection_to_item);
				std::swap(selection_from_char, selection_to_char);
			}
			if (selection_from_item == selection_to_item && selection_from_char == selection_to_char) {
				selection_active = false;
			} else {
				selection_active = true;
				update();
			}
		} break;
		case InputEvent::KEY: {
			const InputEventKey &k = p_event.key;
			if (!k.pressed || k.mod.shift || k.mod.alt || k.mod.meta)
				return;
			const bool shown = scroll_bar->is_visible();
			const double val = scroll_bar->get_val();
			switch (k.scancode) {
				case KEY_PAGEUP:
					if (shown)
						scroll_bar->set_val(val - scroll_bar->get_page());
					break;
				case KEY_PAGEDOWN:
					if (shown)
						scroll_bar->set_val(val + scroll_bar->get_page());
					break;
				case KEY_UP:
				case KEY_DOWN:
					if (shown) {
						const Ref<Font> font = get_font("normal_font");
						const double h = font.is_valid() ? font->get_height() : 0;
						scroll_bar->set_val(val + (k.scancode == KEY_UP ? -h : h));
					}
					break;
				case KEY_HOME:
					if (shown)
						scroll_bar->set_val(0);
					break;
				case KEY_END:
					if (shown)
						scroll_bar->set_val(scroll_bar->get_max());
					break;
				case KEY_C:
				case KEY_INSERT:
					// C or Insert without Control returns before accept_event, so the key remains
					// available to others.
					if (!k.mod.control)
						return;
					selection_copy();
					break;
				default:
					return;
			}
			// Scroll keys are accepted even when the bar is hidden and they move nothing.
			accept_event();
		} break;
		default:
			break;
	}
}

void RichTextLabel::_scroll_changed(double p_value) {
	(void)p_value;
	if (in_scroll_update)
		return;
	// Following stops when the user scrolls up and resumes at the bottom: with a maximum of 1000
	// and a page of 300, that is from 700 on.
	follow_at_bottom = scroll_follow && scroll_bar->get_val() >= scroll_bar->get_max() - scroll_bar->get_page();
	update();
}

void RichTextLabel::_update_scroll() {
	const int total_height = root_frame->lines.empty() ? 0 : root_frame->lines.back().accumulated_height;
	// The bar takes width from the text, so a change either way marks all lines and measures them
	// again at once. Its width is set before that, as measuring subtracts it.
	if (total_height > get_size().height && scroll_active) {
		if (!scroll_bar_shown) {
			scroll_bar_shown = true;
			root_frame->first_invalid_line = 0;
			scroll_bar_width = int(scroll_bar->get_combined_minimum_size().width);
			scroll_bar->show();
			scroll_bar->set_anchor_and_margin(MARGIN_LEFT, ANCHOR_END, scroll_bar_width);
			_validate_line_caches(root_frame);
		}
	} else if (scroll_bar_shown) {
		scroll_bar_shown = false;
		scroll_bar->hide();
		scroll_bar_width = 0;
		root_frame->first_invalid_line = 0;
		_validate_line_caches(root_frame);
	}
}

void RichTextLabel::set_scroll_active(bool p_active) {
	if (scroll_active == p_active)
		return;
	scroll_active = p_active;
	update();
}

void RichTextLabel::set_scroll_follow(bool p_follow) {
	scroll_follow = p_follow;
	// Text that fits, or is already at its end, counts as being at the bottom, so following starts
	// with the next addition.
	if (!scroll_bar->is_visible() || scroll_bar->get_val() >= scroll_bar->get_max() - scroll_bar->get_page())
		follow_at_bottom = true;
}

void RichTextLabel::set_selection_enabled(bool p_enabled) {
	selection_enabled = p_enabled;
	if (p_enabled) {
		// Keys arrive only with focus, and copying needs them, so focus is tied to selection.
		set_focus_mode(FOCUS_ALL);
		return;
	}
	if (selection_active) {
		selection_active = false;
		update();
	}
	set_focus_mode(FOCUS_NONE);
}

void RichTextLabel::scroll_to_line(int p_line) {
	ERR_FAIL_INDEX_TEXT(p_line, int(root_frame->lines.size()), "p_line", "main->lines.size()");
	// The heights may be out of date, and the scroll limits too; both must be current before the
	// line's top is computed.
	_validate_line_caches(root_frame);
	const Line &l = root_frame->lines[p_line];
	scroll_bar->set_val(l.accumulated_height - l.height);
}

void RichTextLabel::set_offset(int p_pixel) {
	scroll_bar->set_val(p_pixel);
}

void RichTextLabel::selection_copy() {
	if (!selection_enabled || !selection_active)
		return;
	String text;
	for (Item *it = selection_from_item; it; it = _get_next_item(it, true)) {
		if (it->type == ITEM_TEXT) {
			const String &t = static_cast<ItemText *>(it)->text;
			// The last character is included, hence the added one: from 2 to 4 takes three
			// characters. A selection within a single item has to cut both ends in one step.
			if (it == selection_from_item && it == selection_to_item)
				text += t.substr(selection_from_char, selection_to_char - selection_from_char + 1);
			else if (it == selection_from_item)
				text += t.substr(selection_from_char, t.length() - selection_from_char);
			else if (it == selection_to_item)
				text += t.substr(0, selection_to_char + 1);
			else
				text += t;
		} else if (it->type == ITEM_NEWLINE) {
			text += "\n";
		}
		if (it == selection_to_item)
			break;
	}
	// With nothing collected the clipboard keeps what it held.
	if (!text.empty())
		OS::get_singleton()->set_clipboard(text);
}

bool RichTextLabel::search(const String &p_string, bool p_from_selection) {
	ERR_FAIL_COND_TEXT_V(!selection_enabled, "!selection.enabled", false);
	if (p_string.empty())
		return false;
	Item *it = root_frame;
	int charidx = 0;
	if (p_from_selection && selection_active) {
		it = selection_to_item;
		charidx = selection_to_char + 1;
	}
	// The start position applies only to the first item; the step sets it back to 0 for the
	// others. A match has to lie inside one text item, and the search does not wrap round to the
	// beginning.
	for (; it; it = _get_next_item(it, true), charidx = 0) {
		if (it->type != ITEM_TEXT)
			continue;
		const int sp = static_cast<ItemText *>(it)->text.find(p_string, charidx);
		if (sp == -1)
			continue;
		selection_from_item = it;
		selection_from_char = sp;
		selection_to_item = it;
		selection_to_char = sp + p_string.length() - 1;
		selection_active = true;
		update();
		// The selection is set first, but the offset below needs measured heights.
		_validate_line_caches(root_frame);

		Ref<Font> font = _find_font(it);
		if (font.is_null())
			font = get_font("normal_font");
		const int fh = font.is_valid() ? trunc_px(font->get_height()) : 0;
		int offset = 0;
		int line = it->line;
		// Climbs from the text to the root and adds the top of the line it is on in each frame. A
		// cell's line number then names the line of the outer frame that holds its table.
		for (Item *p = it; p; p = p->parent) {
			if (p->type != ITEM_FRAME)
				continue;
			ItemFrame *frame = static_cast<ItemFrame *>(p);
			if (line >= 0 && line < int(frame->lines.size())) {
				offset += frame->lines[line].accumulated_height - frame->lines[line].height;
				line = frame->line;
			}
		}
		// One text height is left above the match; the bar clamps the result to its range.
		scroll_bar->set_val(offset - fh);
		return true;
	}
	return false;
}

void RichTextLabel::set_meta_underline(bool p_underline) {
	meta_underlined = p_underline;
	update();
}

void RichTextLabel::set_tab_size(int p_spaces) {
	tab_size = p_spaces;
	// Tabs and indents change width with this, so all lines are measured again.
	root_frame->first_invalid_line = 0;
	update();
}

void RichTextLabel::set_visible_characters(int p_visible) {
	// Only drawing reads this, so no new layout is needed. A negative value shows all the text.
	visible_characters = p_visible;
	update();
}

void RichTextLabel::_bind_methods() {
	typedef ObjectTypeDB DB;
	DB::bind_method("_input_event", &RichTextLabel::_input_event);
	// Bound because the scroll bar's signal is connected to it by name.
	DB::bind_method("_scroll_changed", &RichTextLabel::_scroll_changed);
	DB::bind_method("get_text", &RichTextLabel::get_text);
	DB::bind_method("add_text", &RichTextLabel::add_text);
	DB::bind_method("add_image", &RichTextLabel::add_image);
	DB::bind_method("newline", &RichTextLabel::add_newline);
	DB::bind_method("push_font", &RichTextLabel::push_font);
	DB::bind_method("push_color", &RichTextLabel::push_color);
	DB::bind_method("push_align", &RichTextLabel::push_align);
	DB::bind_method("push_indent", &RichTextLabel::push_indent);
	DB::bind_method("push_list", &RichTextLabel::push_list);
	DB::bind_method("push_meta", &RichTextLabel::push_meta);
	DB::bind_method("push_underline", &RichTextLabel::push_underline);
	DB::bind_method("push_table", &RichTextLabel::push_table);
	DB::bind_method("set_table_column_expand", &RichTextLabel::set_table_column_expand);
	DB::bind_method("push_cell", &RichTextLabel::push_cell);
	DB::bind_method("pop", &RichTextLabel::pop);
	DB::bind_method("clear", &RichTextLabel::clear);
	DB::bind_method("set_meta_underline", &RichTextLabel::set_meta_underline);
	DB::bind_method("is_meta_underlined", &RichTextLabel::is_meta_underlined);
	DB::bind_method("set_scroll_active", &RichTextLabel::set_scroll_active);
	DB::bind_method("is_scroll_active", &RichTextLabel::is_scroll_active);
	DB::bind_method("set_scroll_follow", &RichTextLabel::set_scroll_follow);
	DB::bind_method("is_scroll_following", &RichTextLabel::is_scroll_following);
	DB::bind_method("get_v_scroll:VScrollBar", &RichTextLabel::get_v_scroll);
	DB::bind_method("scroll_to_line", &RichTextLabel::scroll_to_line);
	DB::bind_method("set_tab_size", &RichTextLabel::set_tab_size);
	DB::bind_method("get_tab_size", &RichTextLabel::get_tab_size);
	DB::bind_method("set_selection_enabled", &RichTextLabel::set_selection_enabled);
	DB::bind_method("is_selection_enabled", &RichTextLabel::is_selection_enabled);
	DB::bind_method("parse_bbcode", &RichTextLabel::parse_bbcode);
	DB::bind_method("append_bbcode", &RichTextLabel::append_bbcode);
	DB::bind_method("set_bbcode", &RichTextLabel::set_bbcode);
	DB::bind_method("get_bbcode", &RichTextLabel::get_bbcode);
	DB::bind_method("set_visible_characters", &RichTextLabel::set_visible_characters);
	DB::bind_method("get_visible_characters", &RichTextLabel::get_visible_characters);
	DB::bind_method("get_total_character_count", &RichTextLabel::get_total_character_count);
	DB::bind_method("set_use_bbcode", &RichTextLabel::set_use_bbcode);
	DB::bind_method("is_using_bbcode", &RichTextLabel::is_using_bbcode);

	DB::add_signal("RichTextLabel", MethodInfo("meta_clicked", PropertyInfo(Variant::NIL, "meta")));

	DB::add_property("RichTextLabel", PropertyInfo(Variant::BOOL, "bbcode/enabled"), "set_use_bbcode", "is_using_bbcode");
	DB::add_property("RichTextLabel", PropertyInfo(Variant::STRING, "bbcode/bbcode", PROPERTY_HINT_MULTILINE_TEXT), "set_bbcode", "get_bbcode");
	DB::add_property("RichTextLabel", PropertyInfo(Variant::INT, "visible_characters", PROPERTY_HINT_RANGE, "-1,128000,1"), "set_visible_characters", "get_visible_characters");

	BIND_CONSTANT(ALIGN_LEFT);
	BIND_CONSTANT(ALIGN_CENTER);
	BIND_CONSTANT(ALIGN_RIGHT);
	BIND_CONSTANT(ALIGN_FILL);
	BIND_CONSTANT(LIST_NUMBERS);
	BIND_CONSTANT(LIST_LETTERS);
	BIND_CONSTANT(LIST_DOTS);
	BIND_CONSTANT(ITEM_FRAME);
	BIND_CONSTANT(ITEM_TEXT);
	BIND_CONSTANT(ITEM_IMAGE);
	BIND_CONSTANT(ITEM_NEWLINE);
	BIND_CONSTANT(ITEM_FONT);
	BIND_CONSTANT(ITEM_COLOR);
	BIND_CONSTANT(ITEM_UNDERLINE);
	BIND_CONSTANT(ITEM_ALIGN);
	BIND_CONSTANT(ITEM_INDENT);
	BIND_CONSTANT(ITEM_LIST);
	BIND_CONSTANT(ITEM_META);
}

RichTextLabel::RichTextLabel() {
	root_frame = memnew(ItemFrame);
	root_frame->index = 0;
	root_frame->lines.resize(1);
	// The first line begins at the root itself, and the layout walk goes from there into its
	// children.
	root_frame->lines[0].first_item = root_frame;
	current_item = root_frame;
	current_frame = root_frame;

	scroll_bar = memnew(VScrollBar);
	scroll_bar->set_h_size_flags(0);
	add_child(scroll_bar);
	scroll_bar->set_drag_slave(NodePath(".."));
	scroll_bar->set_step(1);
	scroll_bar->set_anchor_and_margin(MARGIN_TOP, ANCHOR_BEGIN, 0);
	scroll_bar->set_anchor_and_margin(MARGIN_BOTTOM, ANCHOR_END, 0);
	scroll_bar->set_anchor_and_margin(MARGIN_RIGHT, ANCHOR_END, 0);
	scroll_bar->connect("value_changed", this, "_scroll_changed");
	// The bar stays hidden until _update_scroll finds text taller than the control.
	scroll_bar->hide();
}

RichTextLabel::~RichTextLabel() {
	// The scroll bar is a child node and goes with the control, so only the item tree is deleted
	// here.
	memdelete(root_frame);
}
