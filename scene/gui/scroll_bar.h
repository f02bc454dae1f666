/* ScrollBar: a Range drawn as a bar of one orientation, a decrement arrow at
 * its start, an increment arrow at its end and a grabber on the track between
 * them whose length shows the page. Arrows step the value, the track pages
 * it, the grabber drags it, the wheel and the arrow keys move it. A bar may
 * follow a drag slave, a control whose presses and drags scroll the value
 * and, under the touch hint, keep coasting after release. */
#ifndef SCROLL_BAR_H
#define SCROLL_BAR_H

#include "scene/gui/range.h"

class ScrollBar : public Range {
	OBJ_TYPE(ScrollBar, Range);

public:
	enum HighlightStatus {
		HIGHLIGHT_NONE,
		HIGHLIGHT_DECREMENT,
		HIGHLIGHT_TRACK,
		HIGHLIGHT_INCREMENT,
	};

private:
	static bool focus_by_default;

	Orientation orientation;
	float custom_step = -1;
	HighlightStatus highlight = HIGHLIGHT_NONE;
	bool grab_active = false;
	float grab_track_pos = 0;
	float grab_ratio = 0;

	NodePath drag_slave_path;
	uint32_t drag_slave_id = 0; // held by id: the slave may go first
	bool drag_slave_touching = false;
	bool drag_slave_decelerating = false;
	Vector2 drag_slave_origin;
	Vector2 drag_slave_accum;
	Vector2 last_drag_slave_accum;
	Vector2 drag_slave_speed;
	float time_since_motion = 0;

	Control *_drag_slave() const;
	void _connect_drag_slave();
	void _disconnect_drag_slave();
	void _drag_slave_stop();
	float _axis(const Size2 &p_size) const { return orientation == VERTICAL ? p_size.y : p_size.x; }
	float _extent(const StringName &p_icon) const;
	float _step_amount() const { return custom_step >= 0 ? custom_step : float(get_step()); }

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	static void set_can_focus_by_default(bool p_can_focus) { focus_by_default = p_can_focus; }

	void _input_event(const InputEvent &p_event);
	void _drag_slave_input(const InputEvent &p_event);
	void _drag_slave_exit();

	void set_custom_step(float p_step) { custom_step = p_step; }
	float get_custom_step() const { return custom_step; }
	void set_drag_slave(const NodePath &p_path);
	NodePath get_drag_slave() const { return drag_slave_path; }

	Orientation get_orientation() const { return orientation; }
	HighlightStatus get_highlight() const { return highlight; }
	bool is_grab_active() const { return grab_active; }
	Vector2 get_drag_slave_speed() const { return drag_slave_speed; }
	bool is_drag_slave_touching() const { return drag_slave_touching; }

	float get_grabber_min_size() const;
	float get_area_size() const;
	float get_grabber_size() const;
	float get_grabber_offset() const;
	float get_area_offset() const;
	double get_click_pos(const Point2 &p_pos) const;

	Size2 get_minimum_size() const override;

	ScrollBar(Orientation p_orientation = VERTICAL);
	~ScrollBar();
};

class HScrollBar : public ScrollBar {
	OBJ_TYPE(HScrollBar, ScrollBar);

public:
	HScrollBar()
	    : ScrollBar(HORIZONTAL) { set_v_size_flags(0); }
};

class VScrollBar : public ScrollBar {
	OBJ_TYPE(VScrollBar, ScrollBar);

public:
	VScrollBar()
	    : ScrollBar(VERTICAL) { set_h_size_flags(0); }
};

#endif // SCROLL_BAR_H
