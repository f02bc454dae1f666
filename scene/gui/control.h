/* Control: the base of GUI nodes, a canvas item placed by four margins
 * relative to anchors on its parent. It keeps a position and a size set
 * directly (with "resized" after every size change) and the flags and list
 * handles the viewport's GUI works with: focus mode, ignore-mouse and
 * stop-mouse flags, its entry among the viewport's roots, subwindows or
 * modals. Focus, modality and drags are the viewport's; the control's calls
 * check that it is inside the tree and hand over. Layout and drawing come
 * with the GUI controls; the answers a real control gives (hit shape, drag
 * data, tooltip, cursor) are the virtual defaults below. */
#ifndef CONTROL_H
#define CONTROL_H

#include "core/list.h"
#include "core/math/math_2d.h"
#include "core/os/input_event.h"
#include "scene/2d/canvas_item.h"
#include "scene/resources/style_box.h"

class Control : public CanvasItem {
	OBJ_TYPE(Control, CanvasItem);

public:
	enum AnchorType {
		ANCHOR_BEGIN,
		ANCHOR_END,
		ANCHOR_RATIO,
		ANCHOR_CENTER,
	};

	enum FocusMode {
		FOCUS_NONE,
		FOCUS_CLICK,
		FOCUS_ALL,
	};

	enum {
		NOTIFICATION_MOUSE_ENTER = 41,
		NOTIFICATION_MOUSE_EXIT = 42,
		NOTIFICATION_FOCUS_ENTER = 43,
		NOTIFICATION_FOCUS_EXIT = 44,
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
	float margin[4] = { 0, 0, 0, 0 };
	AnchorType anchor[4] = { ANCHOR_BEGIN, ANCHOR_BEGIN, ANCHOR_BEGIN, ANCHOR_BEGIN };
	Point2 pos;
	Size2 size;

	struct Data {
		FocusMode focus_mode = FOCUS_NONE;
		bool ignore_mouse = false;
		bool stop_mouse = true;
		NodePath focus_neighbour[4];

		// Held while the control is on the viewport's lists.
		List<Control *>::Element *MI = nullptr; // modal stack
		List<Control *>::Element *SI = nullptr; // subwindows
		List<Control *>::Element *RI = nullptr; // roots
		bool modal_exclusive = false;
		uint64_t modal_frame = 0; // frames drawn when shown as modal
		uint32_t modal_prev_focus_owner = 0;
	} data;

	friend class Viewport;

	/* The controls that take the focus on their own (FOCUS_ALL, visible)
	 * from p_from down, in tree order. */
	void _collect_focusable(Node *p_from, Vector<Control *> &r_list) const;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	float get_margin(Margin p_margin) const { return margin[p_margin]; }
	AnchorType get_anchor(Margin p_margin) const { return anchor[p_margin]; }
	void set_anchor_and_margin(Margin p_margin, AnchorType p_anchor, float p_pos);

	void set_pos(const Point2 &p_pos);
	Point2 get_pos() const { return pos; }
	void set_global_pos(const Point2 &p_point);
	Point2 get_global_pos() const { return get_global_transform().get_origin(); }
	void set_size(const Size2 &p_size);
	Size2 get_size() const { return size; }

	Rect2 get_item_rect() const override { return Rect2(Point2(), size); }
	Matrix32 get_transform() const override {
		Matrix32 m; // a translation alone: no rotation to compute
		m.elements[2] = pos;
		return m;
	}

	/* What the GUI asks of a control. */
	virtual bool has_point(const Point2 &p_point) const;
	virtual bool clips_input() const { return false; }
	virtual Variant get_drag_data(const Point2 &p_point);
	virtual bool can_drop_data(const Point2 &p_point, const Variant &p_data) const;
	virtual void drop_data(const Point2 &p_point, const Variant &p_data);
	virtual String get_tooltip(const Point2 &p_pos) const;
	virtual int get_cursor_shape(const Point2 &p_pos = Point2()) const;
	virtual Size2 get_combined_minimum_size() const { return Size2(); }

	void set_focus_mode(FocusMode p_focus_mode);
	FocusMode get_focus_mode() const { return data.focus_mode; }
	void set_ignore_mouse(bool p_ignore) { data.ignore_mouse = p_ignore; }
	bool is_ignoring_mouse() const { return data.ignore_mouse; }
	void set_stop_mouse(bool p_stop) { data.stop_mouse = p_stop; }
	bool is_stopping_mouse() const { return data.stop_mouse; }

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

	/* Input, modality and drags, through the viewport. */
	void accept_event();
	void grab_click_focus();
	void show_modal(bool p_exclusive = false);
	void _modal_stack_remove();
	void _modal_set_prev_focus_owner(uint32_t p_prev) { data.modal_prev_focus_owner = p_prev; }
	bool is_window_modal_on_top() const;
	void force_drag(const Variant &p_data, Control *p_control);
	void set_drag_preview(Control *p_control);
	void warp_mouse(const Point2 &p_to_pos);

	/* The nearest control from this one up (itself included) that is a
	 * subwindow, a root or top-level. */
	Control *get_root_parent_control() const;
	/* The theme's style box of that name and type; an empty box without one. */
	Ref<StyleBox> get_stylebox(const StringName &p_name, const StringName &p_type = StringName()) const;

	Control() {}
};

#endif // CONTROL_H
