/* Camera2D: a 2D node that scrolls its viewport's canvas. Each update turns
 * the node's global position, anchor mode, drag margins, limits, smoothing,
 * zoom, rotation and offset into a canvas transform, hands it to the target
 * viewport and calls "_camera_moved" on the viewport's camera group at once.
 * Only current cameras update; making one current clears the others of the
 * same group. A custom viewport is held by pointer and instance id, and the
 * pointer is used only while ObjectDB still finds the id. The zoom never has
 * a zero or non-finite component, so the transform's basis stays invertible. */
#ifndef CAMERA_2D_H
#define CAMERA_2D_H

#include "scene/2d/node_2d.h"

class Viewport;

class Camera2D : public Node2D {
	OBJ_TYPE(Camera2D, Node2D);

public:
	enum AnchorMode : int {
		ANCHOR_MODE_FIXED_TOP_LEFT,
		ANCHOR_MODE_DRAG_CENTER
	};

protected:
	Point2 camera_pos;
	Point2 smoothed_camera_pos;
	bool first = true;

	uint32_t custom_viewport_id = 0;
	Viewport *custom_viewport = nullptr;
	Viewport *viewport = nullptr;

	StringName group_name;
	StringName canvas_group_name;
	RID canvas;
	Vector2 offset;
	Vector2 zoom = Vector2(1, 1);
	AnchorMode anchor_mode = ANCHOR_MODE_DRAG_CENTER;
	bool rotating = false;
	bool current = false;
	float smoothing = 5.0;
	bool smoothing_enabled = false;
	int limit[4] = { -10000000, -10000000, 10000000, 10000000 };
	bool limit_smoothing_enabled = false;
	float drag_margin[4] = { 0.2, 0.2, 0.2, 0.2 };

	bool h_drag_enabled = true;
	bool v_drag_enabled = true;
	float h_ofs = 0;
	float v_ofs = 0;

	Point2 camera_screen_center;

	float _h_place_margin() const;
	float _v_place_margin() const;
	bool _custom_viewport_lost() const;
	/* Joins the camera and canvas groups of the target viewport. */
	void _join_groups();
	void _leave_groups();
	void _update_scroll();
	void _make_current(Object *p_which);
	void _set_current(bool p_current);
	void _set_old_smoothing(float p_speed);
	void _draw_screen_outline();

	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_offset(const Vector2 &p_offset);
	Vector2 get_offset() const { return offset; }
	void set_anchor_mode(AnchorMode p_anchor_mode);
	AnchorMode get_anchor_mode() const { return anchor_mode; }
	void set_rotating(bool p_rotating);
	bool is_rotating() const { return rotating; }

	void set_limit(Margin p_margin, int p_limit);
	int get_limit(Margin p_margin) const;
	void set_limit_smoothing_enabled(bool p_enabled);
	bool is_limit_smoothing_enabled() const { return limit_smoothing_enabled; }

	void set_h_drag_enabled(bool p_enabled) { h_drag_enabled = p_enabled; }
	bool is_h_drag_enabled() const { return h_drag_enabled; }
	void set_v_drag_enabled(bool p_enabled) { v_drag_enabled = p_enabled; }
	bool is_v_drag_enabled() const { return v_drag_enabled; }
	void set_h_offset(float p_offset) { h_ofs = p_offset; }
	float get_h_offset() const { return h_ofs; }
	void set_v_offset(float p_offset) { v_ofs = p_offset; }
	float get_v_offset() const { return v_ofs; }

	void set_drag_margin(Margin p_margin, float p_drag_margin);
	float get_drag_margin(Margin p_margin) const;

	void set_enable_follow_smoothing(bool p_enabled) { smoothing_enabled = p_enabled; }
	bool is_follow_smoothing_enabled() const { return smoothing_enabled; }
	void set_follow_smoothing(float p_speed);
	float get_follow_smoothing() const { return smoothing; }

	/* Refuses a zero or non-finite component: the zoomed basis is inverted. */
	void set_zoom(const Vector2 &p_zoom);
	Vector2 get_zoom() const { return zoom; }

	void make_current();
	void clear_current();
	bool is_current() const { return current; }

	void set_custom_viewport(Node *p_viewport);
	Node *get_custom_viewport() const;

	Vector2 get_camera_pos() const { return camera_pos; }
	Point2 get_camera_screen_center() const { return camera_screen_center; }

	void force_update_scroll();
	void reset_smoothing();
	void align();

	/* The canvas transform for the current state; advances the smoothing. */
	virtual Matrix32 get_camera_transform();

	Camera2D() {}
};

#endif // CAMERA_2D_H
