/* Tree and TreeItem: a hierarchical list of rows with one cell per column,
 * three selection modes and in-place cell editors (the real LineEdit,
 * HSlider and PopupMenu, owned as child nodes), its layout and drawing, and
 * its mouse and keyboard input.
 *
 * Items form a first-child/next-sibling hierarchy owned by the tree. Every
 * walk over the hierarchy (deletion, selection, column resizing, counting)
 * uses an explicit stack, so script-built chains of any depth are safe.
 * Items taken out with remove_child are remembered by their tree, which
 * clears their tree link when it is destroyed first. The selection walk
 * emits signals as it goes; after every emission it checks that the tree is
 * still alive and that its structure did not change, and stops otherwise;
 * drawing (custom cells call scripts) and input (handlers of the emitted
 * signals) check the same way. Row heights are recomputed at each use. */
#ifndef TREE_H
#define TREE_H

#include <unordered_set>

#include "scene/gui/control.h"
#include "scene/resources/texture.h"

class HScrollBar;
class VScrollBar;
class HSlider;
class LineEdit;
class PopupMenu;
class Timer;
class Tree;
class TreeItem;

/* Script wrappers treat an object of another class as null. */
TreeItem *_as_item(Object *p_object);

class TreeItem : public Object {
	OBJ_TYPE(TreeItem, Object);

public:
	enum TreeCellMode : int {
		CELL_MODE_STRING,
		CELL_MODE_CHECK,
		CELL_MODE_RANGE,
		CELL_MODE_RANGE_EXPRESSION,
		CELL_MODE_ICON,
		CELL_MODE_CUSTOM,
	};

	struct IconRegion {
		int32_t x = 0;
		int32_t y = 0;
		int32_t width = 0;
		int32_t height = 0;
		bool is_zero() const { return x == 0 && y == 0 && width == 0 && height == 0; }
		Rect2 to_rect2() const { return Rect2(x, y, width, height); }
	};

	struct Cell {
		TreeCellMode mode = CELL_MODE_STRING;
		Ref<Texture> icon;
		IconRegion icon_region;
		String text;
		String suffix;
		double min = 0;
		double max = 100;
		double step = 1;
		double val = 0;
		int icon_max_w = 0;
		bool expr = false;
		bool checked = false;
		bool editable = false;
		bool selected = false;
		bool selectable = true;
		bool custom_color = false;
		Color color = Color(0, 0, 0, 1);
		bool custom_bg_color = false;
		bool custom_bg_outline = false;
		Color bg_color = Color(0, 0, 0, 1);
		Variant meta;
		String tooltip;
		uint32_t custom_draw_obj = 0;
		StringName custom_draw_callback;

		struct Button {
			int id = 0;
			bool disabled = false;
			Ref<Texture> texture;
		};
		Vector<Button> buttons;

		Size2 get_icon_size() const;
		void draw_icon(const RID &p_where, const Point2 &p_pos, const Size2 &p_size = Size2()) const;
	};

private:
	friend class Tree;

	Vector<Cell> cells;
	bool collapsed = false;
	/* Set by every setter that can make a cell taller than the font (mode,
	 * icon, icon size, buttons) and never cleared: while false, the row
	 * height is the font's without reading the cells. */
	bool may_be_tall = false;
	TreeItem *parent = nullptr;
	TreeItem *next = nullptr;
	TreeItem *children = nullptr;
	/* The links that make the sibling list's ends and a sibling's
	 * neighbour a step away: prev is null for a first child, last_child
	 * null without children. */
	TreeItem *prev = nullptr;
	TreeItem *last_child = nullptr;
	/* Rises along the sibling list (appends and moves to either end keep
	 * it so), so that two siblings compare without walking between them. */
	int64_t order = 0;
	/* The cells whose selected flag is set; while above 0 the item is in
	 * its tree's with_selection. */
	int selected_cells = 0;
	Tree *tree = nullptr; // cleared by the tree when it dies before a detached item

	explicit TreeItem(Tree *p_tree);

	void _changed_notify(int p_cell);
	void _changed_notify();
	/* Every write of a cell's selected flag goes through here. */
	void _set_cell_selected(Cell &r_cell, bool p_selected);
	void _count_selected_cells();
	void _unlink();
	void _cell_selected(int p_cell);
	void _cell_deselected(int p_cell);
	Dictionary _get_range_config(int p_column);
	void _remove_child(Object *p_item) { remove_child(_as_item(p_item)); }

protected:
	static void _bind_methods();

public:
	/* Cell contents */
	void set_cell_mode(int p_column, TreeCellMode p_mode);
	TreeCellMode get_cell_mode(int p_column) const;

	void set_checked(int p_column, bool p_checked);
	bool is_checked(int p_column) const;

	void set_text(int p_column, String p_text);
	String get_text(int p_column) const;

	void set_suffix(int p_column, String p_suffix);
	String get_suffix(int p_column) const;

	void set_icon(int p_column, const Ref<Texture> &p_icon);
	Ref<Texture> get_icon(int p_column) const;

	void set_icon_region(int p_column, const Rect2 &p_icon_region);
	Rect2 get_icon_region(int p_column) const;

	void set_icon_max_width(int p_column, int p_max);
	int get_icon_max_width(int p_column) const;

	void add_button(int p_column, const Ref<Texture> &p_button, int p_id = -1, bool p_disabled = false);
	int get_button_count(int p_column) const;
	Ref<Texture> get_button(int p_column, int p_idx) const;
	int get_button_id(int p_column, int p_idx) const;
	void erase_button(int p_column, int p_idx);
	int get_button_by_id(int p_column, int p_id) const;
	bool is_button_disabled(int p_column, int p_idx) const;
	void set_button(int p_column, int p_idx, const Ref<Texture> &p_button);

	/* Ranges */
	void set_range(int p_column, double p_value);
	double get_range(int p_column) const;
	void set_range_config(int p_column, double p_min, double p_max, double p_step, bool p_exp = false);
	void get_range_config(int p_column, double &r_min, double &r_max, double &r_step) const;
	bool is_range_exponential(int p_column) const;

	void set_metadata(int p_column, const Variant &p_meta);
	Variant get_metadata(int p_column) const;

	void set_custom_draw(int p_column, Object *p_object, const StringName &p_callback);

	void set_collapsed(bool p_collapsed);
	bool is_collapsed() const { return collapsed; }

	TreeItem *get_prev() { return prev; }
	TreeItem *get_next() { return next; }
	TreeItem *get_parent() { return parent; }
	TreeItem *get_children() { return children; }

	TreeItem *get_prev_visible();
	TreeItem *get_next_visible();

	void remove_child(TreeItem *p_item);

	void set_selectable(int p_column, bool p_selectable);
	bool is_selectable(int p_column) const;

	bool is_selected(int p_column);
	void select(int p_column);
	void deselect(int p_column);
	void set_as_cursor(int p_column);

	void set_editable(int p_column, bool p_editable);
	bool is_editable(int p_column);

	void set_custom_color(int p_column, const Color &p_color);
	Color get_custom_color(int p_column) const;
	void clear_custom_color(int p_column);

	void set_custom_bg_color(int p_column, const Color &p_color, bool p_bg_outline = false);
	void clear_custom_bg_color(int p_column);
	Color get_custom_bg_color(int p_column) const;

	void set_tooltip(int p_column, const String &p_tooltip);
	String get_tooltip(int p_column) const;

	void clear_children();

	void move_to_top();
	void move_to_bottom();

	Tree *get_tree() const { return tree; }

	~TreeItem();
};

/* Evaluates the text typed into a range-expression cell. The base form
 * reads the text as a number. */
class ValueEvaluator : public Object {
	OBJ_TYPE(ValueEvaluator, Object);

public:
	virtual double eval(const String &p_text) { return p_text.to_double(); }
};

class Tree : public Control {
	OBJ_TYPE(Tree, Control);

public:
	enum SelectMode : int {
		SELECT_SINGLE,
		SELECT_ROW,
		SELECT_MULTI,
	};

	enum DropModeFlags : int {
		DROP_MODE_DISABLED = 0,
		DROP_MODE_ON_ITEM = 1,
		DROP_MODE_INBETWEEN = 2,
	};

	struct ColumnInfo {
		int min_width = 1;
		bool expand = true;
		String title;
	};

	/* The theme items read at each draw and the pointer state of the
	 * column titles and cell buttons. */
	struct Cache {
		enum ClickType : int {
			CLICK_NONE,
			CLICK_TITLE,
			CLICK_BUTTON,
		};
		Ref<Font> font;
		Ref<Font> tb_font;
		Ref<StyleBox> bg;
		Ref<StyleBox> selected;
		Ref<StyleBox> selected_focus;
		Ref<StyleBox> cursor;
		Ref<StyleBox> cursor_unfocused;
		Ref<StyleBox> button_pressed;
		Ref<StyleBox> title_button;
		Ref<StyleBox> title_button_hover;
		Ref<StyleBox> title_button_pressed;
		Color title_button_color = Color(0, 0, 0, 1);
		Ref<Texture> checked;
		Ref<Texture> unchecked;
		Ref<Texture> arrow_collapsed;
		Ref<Texture> arrow;
		Ref<Texture> select_arrow;
		Ref<Texture> updown;
		Color font_color = Color(0, 0, 0, 1);
		Color font_color_selected = Color(0, 0, 0, 1);
		Color guide_color = Color(0, 0, 0, 1);
		Color drop_position_color = Color(0, 0, 0, 1);
		Color relationship_line_color = Color(0, 0, 0, 1);
		int hseparation = 0;
		int vseparation = 0;
		int item_margin = 0;
		int guide_width = 0;
		int button_margin = 0;
		int draw_relationship_lines = 0;
		int scroll_border = 0;
		int scroll_speed = 0;
		int font_height = 0; // of `font`, truncated: read by every row height
		Vector2 offset;
		ClickType click_type = CLICK_NONE;
		ClickType hover_type = CLICK_NONE;
		int click_index = -1;
		int click_id = -1;
		TreeItem *click_item = nullptr;
		int click_column = 0;
		int hover_index = -1;
	};

private:
	friend class TreeItem;

	TreeItem *root = nullptr;
	TreeItem *popup_edited_item = nullptr;
	TreeItem *selected_item = nullptr;
	TreeItem *edited_item = nullptr;
	TreeItem *drop_mode_over = nullptr;
	int drop_mode_section = 0;
	TreeItem *single_select_defer = nullptr;
	int single_select_defer_column = 0;
	int pressed_button = -1;
	bool pressing_for_editor = false;
	bool range_drag_enabled = false;
	Vector2 range_drag_capture_pos;
	Rect2 custom_popup_rect;
	int edited_col = -1;
	int selected_col = -1;
	int popup_edited_item_col = -1;
	bool hide_root = false;
	SelectMode select_mode = SELECT_SINGLE;
	int blocked = 0;
	int drop_mode_flags = 0;
	bool show_column_titles = false;

	LineEdit *text_editor = nullptr;
	HSlider *value_editor = nullptr;
	bool updating_value_editor = false;
	PopupMenu *popup_menu = nullptr;

	Vector<ColumnInfo> columns;

	Timer *range_click_timer = nullptr;
	TreeItem *range_item_last = nullptr;
	Cache cache;

	HScrollBar *h_scroll = nullptr;
	VScrollBar *v_scroll = nullptr;

	uint32_t focus_in_id = 0;
	bool scrolling = false;

	Vector2 pressing_pos;
	float range_drag_base = 0;
	bool range_up_last = false;
	uint64_t last_keypress = 0;
	String incr_search;
	bool drag_touching = false;
	bool drag_touching_deaccel = false;
	float drag_speed = 0;
	float drag_from = 0;
	float drag_accum = 0;
	bool click_handled = false;

	bool cursor_can_exit_tree = true;
	bool allow_rmb_select = false;
	bool single_select_cell_editing_only_when_already_selected = false;
	bool hide_folding = false;

	/* The evaluator is not owned: its id is kept and looked up before use,
	 * so a freed evaluator counts as none. */
	uint32_t value_evaluator_id = 0;

	/* Bumped by every change of the hierarchy (create_item, deletion,
	 * remove_child, the moves to either end, clear) and by set_columns
	 * (which moves every cell): a selection walk stops when a signal
	 * handler changed the hierarchy under it. */
	uint64_t structure_version = 0;
	/* Items taken out with remove_child, whose tree link must be cleared if
	 * this tree is destroyed while they live. */
	std::unordered_set<TreeItem *> detached;
	/* The items with a selected cell (detached ones included), so that a
	 * plain selection visits them and the picked item alone instead of the
	 * whole tree; selection_raises counts every flag set, to tell when a
	 * signal handler selected something behind the walk's back. */
	std::unordered_set<TreeItem *> with_selection;
	uint64_t selection_raises = 0;

	void _item_deleted(TreeItem *p_item);
	void _item_detached(TreeItem *p_item) { detached.insert(p_item); }
	/* The steps of select_single_item: one item's visit, the pre-order
	 * walk (from p_from, or after it when p_skip_from), and the plain
	 * selection that visits only the items it can change. */
	bool _select_visit(TreeItem *p_current, TreeItem *p_selected, int p_col, TreeItem *p_prev, bool *r_in_range, bool p_force, int &r_raised);
	bool _select_walk(TreeItem *p_selected, TreeItem *p_current, int p_col, TreeItem *p_prev, bool *r_in_range, bool p_force_deselect, TreeItem *p_from, bool p_skip_from);
	bool _select_plain(TreeItem *p_selected, int p_col);
	/* Emits and reports whether the walk may go on. */
	bool _emit_in_walk(const StringName &p_signal, const Variant &p_a1 = Variant(), const Variant &p_a2 = Variant(), const Variant &p_a3 = Variant());

	TreeItem *_create_item(Object *p_parent) { return create_item(_as_item(p_parent)); }
	TreeItem *_get_next_selected(Object *p_item) { return get_next_selected(_as_item(p_item)); }
	Rect2 _get_item_rect(Object *p_item, int p_column) const { return get_item_rect(_as_item(p_item), p_column); }

	void _range_click_timeout();
	void _input_event(const InputEvent &p_event);
	void _scroll_moved(float) { update(); }

	/* Drawing: each returns false when a custom-draw callback freed the
	 * tree (nothing may be touched then) or changed its hierarchy. */
	bool _draw_row(const Point2i &p_pos, const Point2 &p_draw_ofs, int p_label_h, TreeItem *p_item, uint32_t p_id, uint64_t p_version);
	bool _draw_cell_contents(TreeItem *p_item, int p_column, const Rect2 &p_rect, const Color &p_color, int p_ascent, uint32_t p_id, uint64_t p_version);
	void _draw_title_bar();
	Point2i _content_to_screen(const Point2 &p_pos, const Point2 &p_draw_ofs) const;
	void _fixed_process();

	/* Input pieces. A press returns -1 when consumed, like the walk. */
	Ref<StyleBox> _bg() const;
	bool _map_to_content(const Point2 &p_pos, Point2 &r_pos) const;
	int _press_row(const Point2i &p_pos, int p_x_ofs, int p_y_ofs, bool p_doubleclick, TreeItem *p_item, int p_button, const InputModifierState &p_mod);
	void _key_input(const InputEvent &p_event);
	void _motion_input(const InputEvent &p_event);
	void _button_input(const InputEvent &p_event);
	void _release(const InputEvent &p_event);
	bool _move_cursor(TreeItem *p_item, int p_col, bool p_scroll);
	void _stop_touch();

	void popup_select(int p_option);
	void text_editor_enter(String p_text);
	void _text_editor_modal_close();
	void value_editor_changed(double p_value);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	TreeItem *create_item(TreeItem *p_parent = nullptr);
	TreeItem *get_root() { return root; }
	TreeItem *get_last_item();
	void clear();

	void set_columns(int p_columns);
	int get_columns() const { return columns.size(); }
	void propagate_set_columns(TreeItem *p_item);

	void set_column_min_width(int p_column, int p_min_width);
	void set_column_expand(int p_column, bool p_expand);
	int get_column_width(int p_column) const;
	void set_column_title(int p_column, const String &p_title);
	String get_column_title(int p_column) const;
	void set_column_titles_visible(bool p_show);
	bool are_column_titles_visible() const { return show_column_titles; }
	int _get_title_button_height() const;

	void set_hide_root(bool p_enabled);
	bool is_root_hidden() const { return hide_root; }

	void set_select_mode(SelectMode p_mode) { select_mode = p_mode; }
	SelectMode get_select_mode() const { return select_mode; }
	TreeItem *get_selected() const { return selected_item; }
	int get_selected_column() const { return selected_col; }
	int get_pressed_button() const { return pressed_button; }
	TreeItem *get_next_selected(TreeItem *p_item);

	/* Returns false when a signal handler freed the tree or changed its
	 * hierarchy; the caller must then not touch the tree or the items. */
	bool select_single_item(TreeItem *p_selected, TreeItem *p_current, int p_col, TreeItem *p_prev = nullptr, bool *r_in_range = nullptr, bool p_force_deselect = false);
	void item_selected(int p_column, TreeItem *p_item);
	void item_deselected(int p_column, TreeItem *p_item);
	int _count_selected_items(TreeItem *p_from) const;

	bool edit_selected();
	void item_edited(int p_column, TreeItem *p_item);
	void item_changed(int p_column, TreeItem *p_item);
	TreeItem *get_edited() const { return edited_item; }
	int get_edited_column() const { return edited_col; }
	Rect2 get_custom_popup_rect() const { return custom_popup_rect; }
	void set_value_evaluator(ValueEvaluator *p_evaluator);

	/* Layout */
	/* A row's height with its two separations; the walks take it inline. */
	int _label_height(TreeItem *p_item) const {
		if (!p_item->may_be_tall && !(hide_root && p_item == root))
			return cache.font_height + 2 * cache.vseparation;
		return compute_item_height(p_item) + cache.vseparation;
	}
	void update_cache();
	int compute_item_height(TreeItem *p_item) const;
	int get_item_height(TreeItem *p_item) const;
	Size2 get_internal_min_size() const;
	void update_scrollbars();
	int get_item_offset(TreeItem *p_item) const;
	void ensure_cursor_is_visible();
	using Control::get_item_rect; // the canvas item's own rectangle
	Rect2 get_item_rect(TreeItem *p_item, int p_column = -1) const;
	int draw_item(const Point2i &p_pos, const Point2 &p_draw_ofs, const Size2 &p_draw_size, TreeItem *p_item);
	void draw_item_rect(const TreeItem::Cell &p_cell, const Rect2 &p_rect, const Color &p_color);

	/* Hit tests */
	int propagate_mouse_event(const Point2i &p_pos, int p_x_ofs, int p_y_ofs, bool p_doubleclick, TreeItem *p_item, int p_button, const InputModifierState &p_mod);
	void _do_incr_search(const String &p_add);
	TreeItem *_find_item_at_pos(TreeItem *p_item, const Point2 &p_pos, int &r_column, int &r_height, int &r_section) const;
	TreeItem *get_item_at_pos(const Point2 &p_pos) const;
	int get_column_at_pos(const Point2 &p_pos) const;
	int get_drop_section_at_pos(const Point2 &p_pos) const;
	String get_tooltip(const Point2 &p_pos) const override;
	const Cache &get_cache() const { return cache; }

	void set_hide_folding(bool p_hide);
	bool is_folding_hidden() const { return hide_folding; }
	void set_drop_mode_flags(int p_flags);
	int get_drop_mode_flags() const { return drop_mode_flags; }
	void set_allow_rmb_select(bool p_allow) { allow_rmb_select = p_allow; }
	bool get_allow_rmb_select() const { return allow_rmb_select; }
	void set_single_select_cell_editing_only_when_already_selected(bool p_flag) { single_select_cell_editing_only_when_already_selected = p_flag; }
	bool get_single_select_cell_editing_only_when_already_selected() const { return single_select_cell_editing_only_when_already_selected; }
	void set_cursor_can_exit_tree(bool p_enable) { cursor_can_exit_tree = p_enable; }
	bool can_cursor_exit_tree() const { return cursor_can_exit_tree; }

	Point2 get_scroll() const;
	TreeItem *search_item_text(const String &p_find, int *r_col = nullptr, bool p_selectable = false);
	TreeItem *_search_item_text(TreeItem *p_at, const String &p_find, int *r_col, bool p_selectable, bool p_backwards = false);
	Rect2 search_item_rect(TreeItem *, TreeItem *) { return Rect2(); }

	Size2 get_minimum_size() const override { return Size2(1, 1); }

	/* Test and input access to the editors and the mouse-walk guard. */
	LineEdit *get_text_editor() const { return text_editor; }
	HSlider *get_value_editor() const { return value_editor; }
	PopupMenu *get_popup_menu() const { return popup_menu; }
	HScrollBar *get_h_scroll() const { return h_scroll; }
	VScrollBar *get_v_scroll() const { return v_scroll; }
	void set_blocked(int p_blocked) { blocked = p_blocked; }

	Tree();
	~Tree();
};

#endif
