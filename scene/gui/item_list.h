/* ItemList: a flat list of entries, each an optional icon and an optional
 * text, laid out in rows of one or more columns inside a box with a vertical
 * scroll bar, selected with the mouse or the keyboard and searched by typing.
 * The layout is recomputed lazily at the next draw; hit tests and input use
 * the rectangles of the last layout. `current` may name an index at or past
 * the end (remove_item keeps it), so every use of it checks it first. */
#ifndef ITEM_LIST_H
#define ITEM_LIST_H

#include "scene/gui/control.h"
#include "scene/gui/flagged_rows.h"
#include "scene/gui/scroll_bar.h"
#include "scene/resources/texture.h"

class ItemList : public Control {
	OBJ_TYPE(ItemList, Control);

public:
	enum IconMode : int {
		ICON_MODE_TOP,
		ICON_MODE_LEFT
	};

	enum SelectMode : int {
		SELECT_SINGLE,
		SELECT_MULTI
	};

	/* The part of an icon to show, in texels; used when both sizes are > 0. */
	struct IconRegion {
		int32_t x = 0, y = 0, width = 0, height = 0;
		bool has_area() const { return width > 0 && height > 0; }
		Rect2 to_rect2() const { return Rect2(float(x), float(y), float(width), float(height)); }
	};

	struct Item {
		Ref<Texture> icon;
		IconRegion icon_region;
		Ref<Texture> tag_icon;
		String text;
		bool selectable = true;
		bool selected = false;
		bool disabled = false;
		bool tooltip_enabled = true;
		Variant metadata;
		String tooltip;
		Color custom_bg_color = Color(0, 0, 0, 0);
		Rect2 layout_rect;
		Rect2 natural_rect;

		/* The size the icon occupies before scaling. */
		Size2 get_icon_size() const;
	};

private:
	int current = -1;
	bool layout_dirty = true;
	bool scroll_to_current = false;
	bool same_column_width = false;
	Vector<Item> items;
	FlaggedRows<Item, &Item::selected> selected_rows;
	Vector<int> row_separators;
	SelectMode select_mode = SELECT_SINGLE;
	IconMode icon_mode = ICON_MODE_LEFT;
	VScrollBar *v_scroll = nullptr;
	uint64_t type_ahead_msec = 0;
	String type_ahead;
	int column_count = 1;
	int fixed_column_width = 0;
	int max_text_lines = 1;
	int max_columns = 1;
	Vector2 fixed_icon_size;
	int pending_single_select = -1;
	bool allow_rmb_select = false;
	float icon_scale = 1.0f;

	// Per text line of the entry being drawn: the index that ends the line
	// and the line's width (ICON_MODE_TOP).
	Vector<int> line_limit_cache;
	Vector<int> line_size_cache;

	bool _fixed_icon() const { return fixed_icon_size.x > 0 && fixed_icon_size.y > 0; }
	Size2 _scaled_icon_size(const Item &p_item) const;
	/* The entry containing p_pos (content coordinates), else with p_exact
	 * false the nearest one; -1 for none. */
	int _hit(const Point2 &p_pos, bool p_exact) const;
	void _layout(int p_fit_size, float p_page, int p_font_height);
	void _draw_entries(const Ref<StyleBox> &p_bg, float p_width);
	void _draw_top_text(const Item &p_item, const Ref<Font> &p_font, const Point2 &p_at, int p_max_len, int p_font_height, const Color &p_color);
	/* Keyboard navigation onto p_index; false when it is not an entry. */
	bool _move_to(int p_index);
	/* A left or allowed right press; false when it hit no entry. */
	bool _click(const InputEvent &p_event);
	void _keys(const InputEvent &p_event);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void add_item(const String &p_item, const Ref<Texture> &p_texture = Ref<Texture>(), bool p_selectable = true);
	void add_icon_item(const Ref<Texture> &p_item, bool p_selectable = true);

	void set_item_text(int p_idx, const String &p_text);
	String get_item_text(int p_idx) const;
	void set_item_icon(int p_idx, const Ref<Texture> &p_icon);
	Ref<Texture> get_item_icon(int p_idx) const;
	void set_item_icon_region(int p_idx, const Rect2 &p_region);
	Rect2 get_item_icon_region(int p_idx) const;
	void set_item_tag_icon(int p_idx, const Ref<Texture> &p_tag_icon);
	Ref<Texture> get_item_tag_icon(int p_idx) const;
	void set_item_selectable(int p_idx, bool p_selectable);
	bool is_item_selectable(int p_idx) const;
	void set_item_disabled(int p_idx, bool p_disabled);
	bool is_item_disabled(int p_idx) const;
	void set_item_metadata(int p_idx, const Variant &p_metadata);
	Variant get_item_metadata(int p_idx) const;
	void set_item_custom_bg_color(int p_idx, const Color &p_custom_bg_color);
	Color get_item_custom_bg_color(int p_idx) const;
	void set_item_tooltip_enabled(int p_idx, bool p_enabled);
	bool is_item_tooltip_enabled(int p_idx) const;
	void set_item_tooltip(int p_idx, const String &p_tooltip);
	String get_item_tooltip(int p_idx) const;

	void select(int p_idx, bool p_single = true);
	void unselect(int p_idx);
	bool is_selected(int p_idx) const;
	Vector<int> get_selected_items();
	void set_current(int p_current);
	int get_current() const { return current; }

	void move_item(int p_item, int p_to_pos);
	int get_item_count() const { return items.size(); }
	void remove_item(int p_idx);
	void clear();
	void sort_items_by_text();
	int find_metadata(const Variant &p_metadata) const;

	void set_fixed_column_width(int p_size);
	int get_fixed_column_width() const { return fixed_column_width; }
	void set_same_column_width(bool p_enable);
	bool is_same_column_width() const { return same_column_width; }
	void set_max_text_lines(int p_lines);
	int get_max_text_lines() const { return max_text_lines; }
	void set_max_columns(int p_amount);
	int get_max_columns() const { return max_columns; }
	void set_select_mode(SelectMode p_mode);
	SelectMode get_select_mode() const { return select_mode; }
	void set_icon_mode(IconMode p_mode);
	IconMode get_icon_mode() const { return icon_mode; }
	void set_fixed_icon_size(const Size2 &p_size);
	Size2 get_fixed_icon_size() const { return fixed_icon_size; }
	void set_icon_scale(real_t p_scale) { icon_scale = p_scale; }
	real_t get_icon_scale() const { return icon_scale; }
	void set_allow_rmb_select(bool p_allow) { allow_rmb_select = p_allow; }
	bool get_allow_rmb_select() const { return allow_rmb_select; }

	void ensure_current_is_visible();
	VScrollBar *get_v_scroll() { return v_scroll; }
	void _scroll_changed(double p_value);
	int get_item_at_pos(const Point2 &p_pos, bool p_exact = false) const;
	String get_tooltip(const Point2 &p_pos) const override;
	void _input_event(const InputEvent &p_event);

	/* What the last layout found, for callers that inspect it. */
	int get_column_count() const { return column_count; }
	const Vector<int> &get_row_separators() const { return row_separators; }
	Rect2 get_item_layout_rect(int p_idx) const;

	ItemList();
	~ItemList();
};

#endif // ITEM_LIST_H
