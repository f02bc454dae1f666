/* Control: the base of GUI nodes, a canvas item whose rectangle is placed by
 * four margins, each read against its side's anchor on the parent area (the
 * parent item's rect, or the viewport's visible rect). `pos` and `size`
 * change only in `_size_changed`, and inside the tree `size` never falls
 * below the combined minimum. The control registers with its viewport's GUI
 * as a root control or subwindow on canvas entry, looks its theme items up
 * through its own overrides, its theme owners and the default theme, and
 * answers the viewport's hit tests, tooltips, cursor and drag questions. */
#ifndef CONTROL_H
#define CONTROL_H

#include "core/hash_map.h"
#include "core/list.h"
#include "core/map.h"
#include "core/math/math_2d.h"
#include "core/math/real_to_int.h"
#include "core/os/input_event.h"
#include "scene/2d/canvas_item.h"
#include "scene/resources/held_object.h"
#include "scene/resources/theme.h"

class ButtonGroup;

class Control : public CanvasItem {
	OBJ_TYPE(Control, CanvasItem);

public:
	enum AnchorType : int {
		ANCHOR_BEGIN,
		ANCHOR_END,
		ANCHOR_RATIO,
		ANCHOR_CENTER,
	};

	enum FocusMode : int {
		FOCUS_NONE,
		FOCUS_CLICK,
		FOCUS_ALL,
	};

	enum SizeFlags {
		SIZE_EXPAND = 1,
		SIZE_FILL = 2,
		SIZE_EXPAND_FILL = SIZE_EXPAND | SIZE_FILL,
	};

	enum CursorShape : int {
		CURSOR_ARROW,
		CURSOR_IBEAM,
		CURSOR_POINTING_HAND,
		CURSOR_CROSS,
		CURSOR_WAIT,
		CURSOR_BUSY,
		CURSOR_DRAG,
		CURSOR_CAN_DROP,
		CURSOR_FORBIDDEN,
		CURSOR_VSIZE,
		CURSOR_HSIZE,
		CURSOR_BDIAGSIZE,
		CURSOR_FDIAGSIZE,
		CURSOR_MOVE,
		CURSOR_VSPLIT,
		CURSOR_HSPLIT,
		CURSOR_HELP,
	};

	enum {
		NOTIFICATION_RESIZED = 40,
		NOTIFICATION_MOUSE_ENTER = 41,
		NOTIFICATION_MOUSE_EXIT = 42,
		NOTIFICATION_FOCUS_ENTER = 43,
		NOTIFICATION_FOCUS_EXIT = 44,
		NOTIFICATION_THEME_CHANGED = 45,
		NOTIFICATION_MODAL_CLOSE = 46,
	};

	/* Orders the viewport's control lists: canvas layer first, then tree
	 * order, so the last is drawn on top. */
	struct CComparator {
		bool operator()(const Control *p_a, const Control *p_b) const {
			if (p_a->get_canvas_layer() == p_b->get_canvas_layer())
				return p_b->is_greater_than(p_a);
			return p_a->get_canvas_layer() < p_b->get_canvas_layer();
		}
	};

private:
	struct Data {
		Point2 pos;
		Size2 size;
		float margin[4] = { 0, 0, 0, 0 };
		AnchorType anchor[4] = { ANCHOR_BEGIN, ANCHOR_BEGIN, ANCHOR_BEGIN, ANCHOR_BEGIN };
		FocusMode focus_mode = FOCUS_NONE;
		float rotation = 0; // radians
		Vector2 scale = Vector2(1, 1);
		int32_t h_size_flags = SIZE_FILL;
		int32_t v_size_flags = SIZE_FILL;
		float stretch_ratio = 1.0;
		bool minimum_size_update_pending = false;
		// A control whose minimum size is made of its children's keeps it
		// from its measure until one of them, or what else it counts,
		// changes (_minimum_size_stale).
		bool minimum_size_from_children = false;
		bool minimum_size_kept = false;
		Size2 minimum_size_kept_value;
		// The children whose sizes are made of their own children's and not
		// kept, which a measure takes first: the count lets it skip a look
		// over many children that have none. Each such child is counted in
		// the parent that stale_counted_in names.
		int stale_children = 0;
		Control *stale_counted_in = nullptr;
		Size2 custom_minimum_size;
		bool ignore_mouse = false;
		bool stop_mouse = true;
		bool minimum_size_adjust_blocked = false;
		bool visibility_clip_disabled = false;
		Control *parent_control = nullptr;
		uint32_t drag_forwarding_target = 0; // instance id
		bool modal_exclusive = false;
		/* From its own exit from the tree until it enters again: what runs
		 * after that exit (a script's EXIT_TREE handler, the tree's
		 * "node_removed") gives the viewport no pointer to it. */
		bool exited = false;
		uint64_t modal_frame = 0; // frames drawn when shown as modal
		Ref<Theme> theme;
		// Held by id: a canvas node between a control and its owner can take
		// the control away from the owner, which may then be freed first.
		HeldObject<Control> theme_owner;
		String tooltip;
		CursorShape default_cursor_shape = CURSOR_ARROW;

		// Held while the control is on the viewport's lists.
		List<Control *>::Element *MI = nullptr; // modal stack
		List<Control *>::Element *SI = nullptr; // subwindows
		List<Control *>::Element *root_entry = nullptr; // root controls
		CanvasItem *parent_canvas_item = nullptr; // whose rect is the parent area
		uint32_t modal_prev_focus_owner = 0;
		// The group a button entering below takes, known while
		// button_group_epoch is button_group_epoch_now (see BaseButton).
		ButtonGroup *button_group_below = nullptr;
		uint32_t button_group_epoch = 0;
		bool toplevel_seen = false;
		NodePath focus_neighbour[4];

		HashMap<StringName, Ref<Texture>> icon_override;
		HashMap<StringName, Ref<Shader>> shader_override;
		HashMap<StringName, Ref<StyleBox>> style_override;
		HashMap<StringName, Ref<Font>> font_override;
		HashMap<StringName, Color> color_override;
		HashMap<StringName, int> constant_override;
		Map<Ref<Font>, int> font_refcount;
	} data;
	// Moves on as any control becomes top-level or stops being one (a
	// top-level one ends the climb to a group), so that every remembered
	// group is asked anew.
	static uint32_t button_group_epoch_now;

	friend class Viewport;
	friend class BaseButton;

	/* One row per theme item kind: its own map, the theme calls and the
	 * value a lookup gives when nothing defines the item. */
	template <class T>
	struct ThemeItem;
	template <class T>
	T _theme_get(const StringName &p_name, const StringName &p_type) const;
	template <class T>
	bool _theme_has(const StringName &p_name, const StringName &p_type) const;
	template <class T>
	void _add_override(const StringName &p_name, const T &p_value);

	Control *_get_theme_owner() const { return data.theme_owner.alive() ? data.theme_owner.ptr : nullptr; }
	static Control *_next_theme_owner(const Control *p_owner);

	/* Margin to edge position and back along one side's axis. */
	float _a2s(float p_val, AnchorType p_anchor, float p_range) const;
	float _s2a(float p_pos, AnchorType p_anchor, float p_range, float p_current) const;
	float _get_parent_range(int p_margin) const;
	float _get_range(int p_axis) const;
	void _update_canvas_item_transform();
	void _send_transform_changed();

	void _enter_canvas_roles();
	void _exit_canvas_roles();

	int _focus_walk_limit() const;

	Size2 _combined(const Size2 &p_minimum) const;
	void _measure_below() const;

	void _set_rotation_deg(float p_degrees);
	float _get_rotation_deg() const;

	bool _has_own_override(int p_kind, const StringName &p_item) const;

protected:
	void _notification(int p_what);
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods();

	void add_child_notify(Node *p_child) override;
	void remove_child_notify(Node *p_child) override;
	void removed_child_notify(Node *p_child) override;
	void _own_flags_changed() override;
	/* A child control's own hidden or top-level flag may have changed (also
	 * called when its visibility in the tree did); p_toplevel_changed says
	 * the top-level flag did. */
	virtual void _child_own_flags_changed(Control *p_child, bool p_toplevel_changed) {
		(void)p_child;
		(void)p_toplevel_changed;
	}

	/* For a class whose minimum size is made of its children's: it is kept
	 * between changes, which the class reports through minimum_size_changed
	 * or, for a container, queue_sort. */
	void _set_minimum_size_from_children() {
		data.minimum_size_from_children = true;
		_count_stale();
	}
	void _minimum_size_stale();
	void _count_stale();

	/* A length of the control in whole pixels, truncated. One past what an
	 * int counts (a script's size) is held at half the range, which leaves
	 * room for what a caller takes off after. */
	static int _pixels(double p_length) { return real_to_int32_clamp(p_length, INT32_MIN / 2, INT32_MAX / 2); }

public:
	/* The eleven operations widgets override, in slot order. */
	virtual Size2 get_minimum_size() const;
	virtual Size2 get_combined_minimum_size() const;
	virtual bool has_point(const Point2 &p_point) const;
	virtual bool clips_input() const { return false; }
	virtual void set_drag_forwarding(Control *p_target);
	virtual Variant get_drag_data(const Point2 &p_point);
	virtual bool can_drop_data(const Point2 &p_point, const Variant &p_data) const;
	virtual void drop_data(const Point2 &p_point, const Variant &p_data);
	virtual String get_tooltip(const Point2 &p_pos) const;
	virtual CursorShape get_cursor_shape(const Point2 &p_pos = Point2()) const;
	virtual bool is_text_field() const { return false; }

	void get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const override;

	/* The rectangle. */
	AnchorType get_anchor(Margin p_margin) const;
	float get_margin(Margin p_margin) const;
	Point2 get_begin() const { return Point2(data.margin[MARGIN_LEFT], data.margin[MARGIN_TOP]); }
	Point2 get_end() const { return Point2(data.margin[MARGIN_RIGHT], data.margin[MARGIN_BOTTOM]); }
	void set_anchor(Margin p_margin, AnchorType p_anchor, bool p_keep_margin = false);
	void _set_anchor(Margin p_margin, AnchorType p_anchor) { set_anchor(p_margin, p_anchor, false); }
	void set_anchor_and_margin(Margin p_margin, AnchorType p_anchor, float p_pos);
	void set_margin(Margin p_margin, float p_value);
	void set_begin(const Point2 &p_point);
	void set_end(const Point2 &p_point);
	void set_area_as_parent_rect(int p_margin = 0);

	Point2 get_pos() const { return data.pos; }
	Size2 get_size() const { return data.size; }
	Rect2 get_rect() const { return Rect2(data.pos, data.size); }
	Point2 get_global_pos() const { return get_global_transform().get_origin(); }
	Rect2 get_global_rect() const { return Rect2(get_global_pos(), data.size); }
	Rect2 get_window_rect() const;
	Size2 get_parent_area_size() const;
	void set_pos(const Point2 &p_pos);
	void set_global_pos(const Point2 &p_point);
	void set_size(const Size2 &p_size);

	void set_rotation(float p_radians);
	float get_rotation() const { return data.rotation; }
	void set_rotation_deg(float p_degrees);
	float get_rotation_deg() const;
	void set_scale(const Vector2 &p_scale);
	Vector2 get_scale() const { return data.scale; }

	Rect2 get_item_rect() const override { return Rect2(Point2(), data.size); }
	Matrix32 get_transform() const override;

	void _size_changed();

	/* Minimum size. */
	void set_custom_minimum_size(const Size2 &p_custom);
	Size2 get_custom_minimum_size() const { return data.custom_minimum_size; }
	void minimum_size_changed();
	void _update_minimum_size();
	bool get_minimum_size_from_children() const { return data.minimum_size_from_children; }
	void set_block_minimum_size_adjust(bool p_block) { data.minimum_size_adjust_blocked = p_block; }
	bool is_minimum_size_adjust_blocked() const { return data.minimum_size_adjust_blocked; }

	void set_h_size_flags(int p_flags);
	int get_h_size_flags() const { return data.h_size_flags; }
	void set_v_size_flags(int p_flags);
	int get_v_size_flags() const { return data.v_size_flags; }
	void set_stretch_ratio(float p_ratio);
	float get_stretch_ratio() const { return data.stretch_ratio; }

	/* Editing hooks. */
	Variant edit_get_state() const override;
	void edit_set_state(const Variant &p_state) override;
	void edit_set_rect(const Rect2 &p_rect) override;
	Size2 edit_get_minimum_size() const override { return get_combined_minimum_size(); }

	/* The tree. */
	Control *get_parent_control() const { return data.parent_control; }
	/* Inside the tree, top-level and placed in the viewport by itself. */
	bool is_toplevel_control() const;
	/* The control a drag preview or tooltip is attached under. */
	Control *get_root_parent_control() const;

	void set_focus_mode(FocusMode p_focus_mode);
	FocusMode get_focus_mode() const { return data.focus_mode; }
	void set_ignore_mouse(bool p_ignore) { data.ignore_mouse = p_ignore; }
	bool is_ignoring_mouse() const { return data.ignore_mouse; }
	void set_stop_mouse(bool p_stop) { data.stop_mouse = p_stop; }
	bool is_stopping_mouse() const { return data.stop_mouse; }
	void set_default_cursor_shape(CursorShape p_shape) { data.default_cursor_shape = p_shape; }
	CursorShape get_default_cursor_shape() const { return data.default_cursor_shape; }
	void set_tooltip(const String &p_tooltip) { data.tooltip = p_tooltip; }
	String _get_tooltip() const { return data.tooltip; }
	void set_disable_visibility_clip(bool p_disable);
	bool is_visibility_clip_disabled() const { return data.visibility_clip_disabled; }

	/* Keyboard focus, through the viewport. */
	void grab_focus();
	void release_focus();
	bool has_focus() const;
	Control *get_focus_owner() const;
	void set_focus_neighbour(Margin p_margin, const NodePath &p_neighbour);
	NodePath get_focus_neighbour(Margin p_margin) const;
	Control *find_next_valid_focus() const;
	Control *find_prev_valid_focus() const;
	Control *_get_focus_neighbour(Margin p_margin, int p_count = 0);
	void _window_find_focus_neighbour(const Vector2 &p_dir, Node *p_at, const Point2 *p_points, float p_min, float &r_closest_dist, Control **r_closest);

	/* Input, modality and drags, through the viewport. */
	void accept_event();
	void grab_click_focus();
	void show_modal(bool p_exclusive = false);
	void _modal_stack_remove();
	/* The viewport is asked to hold this control: refused, with its report,
	 * outside the tree or past the control's exit from it. */
	bool _refused_by_viewport(const char *p_function) const;
	void _modal_set_prev_focus_owner(uint32_t p_prev) { data.modal_prev_focus_owner = p_prev; }
	bool is_window_modal_on_top() const;
	uint64_t get_modal_frame() const { return data.modal_frame; }
	void force_drag(const Variant &p_data, Control *p_control);
	void set_drag_preview(Control *p_control);
	void warp_mouse(const Point2 &p_to_pos);

	/* Themes. */
	void set_theme(const Ref<Theme> &p_theme);
	Ref<Theme> get_theme() const { return data.theme; }
	void _propagate_theme_changed(CanvasItem *p_at, Control *p_owner, bool p_assign);
	void _theme_changed();
	void _font_changed();
	void _ref_font(const Ref<Font> &p_sc);
	void _unref_font(const Ref<Font> &p_sc);

	void add_icon_override(const StringName &p_name, const Ref<Texture> &p_icon);
	void add_shader_override(const StringName &p_name, const Ref<Shader> &p_shader);
	void add_style_override(const StringName &p_name, const Ref<StyleBox> &p_style);
	void add_font_override(const StringName &p_name, const Ref<Font> &p_font);
	void add_color_override(const StringName &p_name, const Color &p_color);
	void add_constant_override(const StringName &p_name, int p_constant);

	Ref<Texture> get_icon(const StringName &p_name, const StringName &p_type = StringName()) const;
	Ref<StyleBox> get_stylebox(const StringName &p_name, const StringName &p_type = StringName()) const;
	Ref<Font> get_font(const StringName &p_name, const StringName &p_type = StringName()) const;
	Color get_color(const StringName &p_name, const StringName &p_type = StringName()) const;
	int get_constant(const StringName &p_name, const StringName &p_type = StringName()) const;
	Ref<Shader> get_shader(const StringName &p_name, const StringName &p_type = StringName()) const;

	bool has_icon(const StringName &p_name, const StringName &p_type = StringName()) const;
	bool has_stylebox(const StringName &p_name, const StringName &p_type = StringName()) const;
	bool has_font(const StringName &p_name, const StringName &p_type = StringName()) const;
	bool has_color(const StringName &p_name, const StringName &p_type = StringName()) const;
	bool has_constant(const StringName &p_name, const StringName &p_type = StringName()) const;
	bool has_shader(const StringName &p_name, const StringName &p_type = StringName()) const;

	bool has_icon_override(const StringName &p_name) const { return data.icon_override.has(p_name); }
	bool has_stylebox_override(const StringName &p_name) const { return data.style_override.has(p_name); }
	bool has_font_override(const StringName &p_name) const { return data.font_override.has(p_name); }
	bool has_color_override(const StringName &p_name) const { return data.color_override.has(p_name); }
	bool has_constant_override(const StringName &p_name) const { return data.constant_override.has(p_name); }
	bool has_shader_override(const StringName &p_name) const { return data.shader_override.has(p_name); }

	Control() {}
	~Control();
};

#endif // CONTROL_H
