/* RichTextLabel: formatted text as a tree of items (text, images, breaks and
 * nested font, colour, underline, alignment, indent, list, meta and table
 * scopes) built by calls or from BBCode markup. The root frame and every
 * table cell hold lines; the layout pass measures a line's rows, then places
 * its runs on them, and drawing and hit testing read the runs. Scopes nest at
 * most MAX_NESTING_DEPTH deep and tables have at most MAX_TABLE_COLUMNS
 * columns, so markup from players can size neither the stack nor an
 * allocation. */
#ifndef RICH_TEXT_LABEL_H
#define RICH_TEXT_LABEL_H

#include <vector>

#include "scene/gui/control.h"
#include "scene/gui/scroll_bar.h"
#include "scene/resources/font.h"
#include "scene/resources/texture.h"

class RichTextLabel : public Control {
	OBJ_TYPE(RichTextLabel, Control);

public:
	enum Align : int {
		ALIGN_LEFT,
		ALIGN_CENTER,
		ALIGN_RIGHT,
		ALIGN_FILL,
	};

	enum ListType : int {
		LIST_NUMBERS,
		LIST_LETTERS,
		LIST_DOTS,
	};

	enum ItemType : int {
		ITEM_FRAME,
		ITEM_TEXT,
		ITEM_IMAGE,
		ITEM_NEWLINE,
		ITEM_FONT,
		ITEM_COLOR,
		ITEM_UNDERLINE,
		ITEM_ALIGN,
		ITEM_INDENT,
		ITEM_LIST,
		ITEM_TABLE,
		ITEM_META,
	};

	enum {
		// Columns a table may have: "[table=N]" is clamped to it.
		MAX_TABLE_COLUMNS = 256,
		// Tables inside table cells: each level measures its cells twice, so
		// the measuring work doubles per level and must stay bounded.
		MAX_TABLE_NESTING = 8,
	};

	struct Item {
		int index = 0;
		Item *parent = nullptr;
		ItemType type = ITEM_FRAME;
		std::vector<Item *> subitems;
		int element = -1; // position in the parent's subitems
		int line = 0;

		Item *next_sibling() const {
			return parent && element + 1 < int(parent->subitems.size()) ? parent->subitems[element + 1] : nullptr;
		}
		explicit Item(ItemType p_type)
		    : type(p_type) {}
		virtual ~Item() {
			for (Item *sub : subitems)
				memdelete(sub);
		}
	};

	struct ItemColor;
	struct ItemFrame;
	struct Run;

	/* A line as placed: its runs, the last item the walk met, the last row's
	 * top and band, and the height its rows take. */
	struct PlacedLine {
		std::vector<Run> runs;
		Item *last_item = nullptr;
		int last_row_y = 0;
		int last_band = 0;
		int height = 0;
	};

	/* A table cell as placed: its origin from the table's top-left and its
	 * lines. */
	struct PlacedCell {
		ItemFrame *frame = nullptr;
		Point2i origin;
		int content_height = 0;
		std::vector<PlacedLine> lines;
	};

	/* A piece of a line as placed on its row: a cut of a text item, an image
	 * or a table with its cells, at its pen position (y from the line's top).
	 * Drawing and hit testing read nothing else of the line's items. */
	struct Run {
		Item *item = nullptr;
		Ref<Font> font; // text
		const ItemColor *color = nullptr; // text: its colour scope; none: the base colour
		bool underline = false; // text
		int from = 0; // text: the characters [from, to)
		int to = 0;
		int tab_width = 0; // text
		int x = 0;
		int fill = 0; // the extra offset of a filled row
		int y = 0; // the row's top
		int width = 0;
		int row_height = 0;
		int baseline = 0; // text: the glyphs' top; image: its top, both from the row's top
		int band = 0; // the height of the row the hit test takes here
		// A row break came before the run: the pen, the top and the band of
		// the row it ended.
		bool wrapped = false;
		int wrap_x = 0;
		int wrap_y = 0;
		int wrap_band = 0;
		std::vector<PlacedCell> cells; // table
	};

	struct Line {
		Item *first_item = nullptr;
		// Measured: each row's alignment offset, height and spaces.
		std::vector<int> x_offsets;
		std::vector<int> heights;
		std::vector<int> space_counts;
		int height = 0;
		int accumulated_height = 0;
		int char_count = 0;
		int minimum_width = 0;
		// Root lines: placed at placed_stamp (0: not placed).
		PlacedLine placed;
		int placed_stamp = 0;
	};

	struct ItemFrame : public Item {
		int parent_line = 0;
		bool is_cell = false;
		std::vector<Line> lines;
		int first_invalid_line = 0;
		ItemFrame *parent_frame = nullptr;
		ItemFrame()
		    : Item(ITEM_FRAME) {}
	};

	struct ItemText : public Item {
		String text;
		ItemText()
		    : Item(ITEM_TEXT) {}
	};

	struct ItemImage : public Item {
		Ref<Texture> image;
		ItemImage()
		    : Item(ITEM_IMAGE) {}
	};

	struct ItemNewline : public Item {
		ItemNewline()
		    : Item(ITEM_NEWLINE) {}
	};

	struct ItemFont : public Item {
		Ref<Font> font;
		ItemFont()
		    : Item(ITEM_FONT) {}
	};

	struct ItemColor : public Item {
		Color color;
		ItemColor()
		    : Item(ITEM_COLOR) {}
	};

	struct ItemUnderline : public Item {
		ItemUnderline()
		    : Item(ITEM_UNDERLINE) {}
	};

	struct ItemAlign : public Item {
		Align align = ALIGN_LEFT;
		ItemAlign()
		    : Item(ITEM_ALIGN) {}
	};

	struct ItemIndent : public Item {
		int level = 0;
		ItemIndent()
		    : Item(ITEM_INDENT) {}
	};

	struct ItemList : public Item {
		ListType list_type = LIST_DOTS;
		ItemList()
		    : Item(ITEM_LIST) {}
	};

	struct ItemMeta : public Item {
		Variant meta;
		ItemMeta()
		    : Item(ITEM_META) {}
	};

	struct ItemTable : public Item {
		struct Column {
			bool expand = false;
			int expand_ratio = 1;
			int min_width = 0;
			int width = 0;
		};
		std::vector<Column> columns;
		int total_width = 0;
		ItemTable()
		    : Item(ITEM_TABLE) {}
	};

private:
	ItemFrame *root_frame = nullptr;
	Item *current_item = nullptr;
	ItemFrame *current_frame = nullptr;
	VScrollBar *scroll_bar = nullptr;
	bool scroll_bar_shown = false;
	bool scroll_follow = false;
	bool follow_at_bottom = false;
	bool scroll_active = true;
	int scroll_bar_width = 0;
	bool in_scroll_update = false;
	int next_item_index = 1;
	int tab_size = 4;
	bool meta_underlined = true;
	Align default_align = ALIGN_LEFT;

	Item *selection_drag_item = nullptr;
	int selection_drag_char = 0;
	Item *selection_from_item = nullptr;
	int selection_from_char = 0;
	Item *selection_to_item = nullptr;
	int selection_to_char = 0;
	bool selection_active = false;
	bool selection_enabled = false;

	int visible_characters = -1;
	bool use_bbcode = false;
	String bbcode;

	// Scopes entered below the root frame, and tables among them.
	int current_depth = 0;
	int current_table_depth = 0;

	/* What placing reads besides the measured lines. Lines placed before a
	 * measure or under another key are placed again before they are drawn
	 * or hit. */
	struct LayoutKey {
		int width = 0;
		Ref<Font> base_font;
		int line_separation = 0;
		int table_hseparation = 0;
		int table_vseparation = 0;
		int tab_size = 0;
		bool operator==(const LayoutKey &p_other) const;
	};
	LayoutKey layout_key;
	int layout_stamp = 1;
	struct DrawTools;

	void _add_item(Item *p_item, bool p_enter = false, bool p_ensure_newline = false);
	void _invalidate_current_line(ItemFrame *p_frame);
	/* Refuses a scope that would nest deeper than the engine-wide limit. */
	bool _can_enter() const;

	/* Measures a line of p_frame p_width wide (MEASURE), or places it in
	 * r_placed; returns the height of its rows. One walk, compiled once for
	 * each, so that measuring carries none of placing's work. */
	template <bool MEASURE>
	int _layout_line(ItemFrame *p_frame, int p_line, int p_width, const Ref<Font> &p_base_font, PlacedLine *r_placed);
	/* Measures a table's columns and cells; returns its height. */
	int _measure_table(ItemTable *p_table, int p_width, const Ref<Font> &p_line_font);
	/* Places a measured table's cells and their lines; returns its height. */
	int _place_table(ItemTable *p_table, const Ref<Font> &p_line_font, std::vector<PlacedCell> &r_cells);
	void _update_layout_key(int p_width, const Ref<Font> &p_base_font);
	/* A root line, placed again when measured or keyed anew since. */
	const PlacedLine &_placed_line(int p_line);
	/* Drawing and hit testing of a placed line whose top is y, which each
	 * moves to where it stopped. */
	void _draw_line(const DrawTools &p_tools, const Line &p_line, const PlacedLine &p_placed, const Vector2 &p_ofs, int &y, const Color &p_base_color, int p_char_count);
	void _draw_table(const DrawTools &p_tools, const Run &p_table, const Vector2 &p_ofs, int p_y, const Color &p_base_color);
	void _hit_line(const Line &p_line, const PlacedLine &p_placed, bool p_frame_ends, const Vector2 &p_ofs, int &y, const Point2i &p_click, Item **r_click_item, int *r_click_char, bool *r_outside);
	void _hit_table(const Run &p_table, const Vector2 &p_ofs, int p_y, const Point2i &p_click, Item **r_click_item, int *r_click_char, bool *r_outside);
	void _find_click(ItemFrame *p_frame, const Point2i &p_click, Item **r_click_item = nullptr, int *r_click_char = nullptr, bool *r_outside = nullptr);
	/* The first line whose bottom is at or below the scroll position, or -1;
	 * r_top takes its top in control coordinates. */
	int _first_visible_line(int &r_top) const;

	Ref<Font> _find_font(Item *p_item) const;
	int _find_margin(Item *p_item, const Ref<Font> &p_base_font) const;
	Align _find_align(Item *p_item) const;
	Color _find_color(Item *p_item, const Color &p_default_color) const;
	bool _find_underline(Item *p_item) const;
	bool _find_meta(Item *p_item, Variant *r_meta) const;
	/* The item after p_item in document order: the whole tree when p_free,
	 * else inside p_item's frame, stepping over tables. */
	Item *_get_next_item(Item *p_item, bool p_free = false) const;

	void _update_scroll();
	/* A texture or font named by markup: project paths only (markup may come
	 * from players); null for anything else, with a warning. */
	RES _load_markup_resource(const String &p_path, const String &p_type) const;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _input_event(const InputEvent &p_event);
	void _scroll_changed(double p_value);
	void _validate_line_caches(ItemFrame *p_frame);

	String get_text();
	void add_text(const String &p_text);
	void add_image(const Ref<Texture> &p_image);
	void add_newline();
	void push_font(const Ref<Font> &p_font);
	void push_color(const Color &p_color);
	void push_underline();
	void push_align(Align p_align);
	void push_indent(int p_level);
	void push_list(ListType p_list);
	void push_meta(const Variant &p_meta);
	void push_table(int p_columns);
	void set_table_column_expand(int p_column, bool p_expand, int p_ratio = 1);
	int get_current_table_column() const;
	void push_cell();
	void pop();
	void clear();

	void set_meta_underline(bool p_underline);
	bool is_meta_underlined() const { return meta_underlined; }
	void set_scroll_active(bool p_active);
	bool is_scroll_active() const { return scroll_active; }
	void set_scroll_follow(bool p_follow);
	bool is_scroll_following() const { return scroll_follow; }
	VScrollBar *get_v_scroll() { return scroll_bar; }
	void scroll_to_line(int p_line);
	void set_offset(int p_pixel);
	void set_tab_size(int p_spaces);
	int get_tab_size() const { return tab_size; }
	void set_selection_enabled(bool p_enabled);
	bool is_selection_enabled() const { return selection_enabled; }
	void selection_copy();
	bool search(const String &p_string, bool p_from_selection = false);

	Error parse_bbcode(const String &p_bbcode);
	Error append_bbcode(const String &p_bbcode);
	void set_bbcode(const String &p_bbcode);
	String get_bbcode() const { return bbcode; }
	void set_use_bbcode(bool p_enable);
	bool is_using_bbcode() const { return use_bbcode; }

	void set_visible_characters(int p_visible);
	int get_visible_characters() const { return visible_characters; }
	int get_total_character_count() const;
	int get_line_count() const;

	CursorShape get_cursor_shape(const Point2 &p_pos = Point2()) const override;

	/* For inspection by tests and tools. */
	const ItemFrame *get_root_frame() const { return root_frame; }
	const Item *get_current_item() const { return current_item; }
	bool is_selection_active() const { return selection_active; }
	const Item *get_selection_from_item() const { return selection_from_item; }
	int get_selection_from_char() const { return selection_from_char; }
	const Item *get_selection_to_item() const { return selection_to_item; }
	int get_selection_to_char() const { return selection_to_char; }
	bool is_following_at_bottom() const { return follow_at_bottom; }
	bool is_scroll_bar_shown() const { return scroll_bar_shown; }
	/* The hit test of the visible lines at p_point. */
	const Item *find_click(const Point2i &p_point, int *r_char = nullptr, bool *r_outside = nullptr);

	RichTextLabel();
	~RichTextLabel();
};

#endif // RICH_TEXT_LABEL_H
