/* ScrollContainer: shows content larger than itself. Each content child
 * keeps at least its minimum size and is shifted by the scroll position; a
 * horizontal and a vertical scroll bar, owned as the last two children, show
 * when the content does not fit. The wheel scrolls vertically and, under the
 * touch hint, a left-button drag moves the content and coasts after the
 * release, slowing by 1000 units per second per second on each axis. */
#ifndef SCROLL_CONTAINER_H
#define SCROLL_CONTAINER_H

#include "scene/gui/container.h"
#include "scene/gui/scroll_bar.h"

class ScrollContainer : public Container {
	OBJ_TYPE(ScrollContainer, Container);

	HScrollBar *h_scroll;
	VScrollBar *v_scroll;

	Size2 child_max_size;
	Point2 scroll_pos;
	Vector2 drag_speed;
	Vector2 drag_accum;
	Vector2 drag_origin;
	Vector2 last_drag_accum;
	float time_since_motion = 0;
	bool touch_dragging = false;
	bool scrollbar_pos_update_queued = false;
	bool touch_decelerating = false;
	bool h_scroll_enabled = true;
	bool v_scroll_enabled = true;

	/* A child the layout places: a control, not top-level, not a bar. */
	Control *_content(Node *p_child) const;
	void _cancel_drag();
	void _touch_step();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _scroll_moved(float p_value);
	void _input_event(const InputEvent &p_event);
	void _update_scrollbar_pos();
	void update_scrollbars();

	void set_enable_h_scroll(bool p_enable);
	bool is_h_scroll_enabled() const { return h_scroll_enabled; }
	void set_enable_v_scroll(bool p_enable);
	bool is_v_scroll_enabled() const { return v_scroll_enabled; }

	void set_h_scroll(int p_pos);
	int get_h_scroll() const;
	void set_v_scroll(int p_pos);
	int get_v_scroll() const;

	HScrollBar *get_h_scrollbar() const { return h_scroll; }
	VScrollBar *get_v_scrollbar() const { return v_scroll; }
	bool is_touch_dragging() const { return touch_dragging; }

	Size2 get_minimum_size() const override;
	bool clips_input() const override { return true; }

	ScrollContainer();
};

#endif // SCROLL_CONTAINER_H
