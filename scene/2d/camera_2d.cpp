/* The 2D camera's update: follow (drag margins or drag offsets), limit
 * smoothing and follow smoothing on the camera position, then the screen
 * rectangle clamped hard to the limits, and the canvas transform as the
 * inverse of the zoomed (and, when rotating, rotated) screen basis. The
 * camera group is called at once, so parallax backgrounds follow inside the
 * update. */
#include "scene/2d/camera_2d.h"

#include <algorithm>
#include <cmath>

#include "core/object_type_db.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/scene_string_names.h"

// The two axes pick their margin differently, as stored scenes expect: a
// negative horizontal offset takes the right margin, a negative vertical
// one the top margin.
float Camera2D::_h_place_margin() const {
	return h_ofs < 0 ? drag_margin[MARGIN_RIGHT] : drag_margin[MARGIN_LEFT];
}

float Camera2D::_v_place_margin() const {
	return v_ofs < 0 ? drag_margin[MARGIN_TOP] : drag_margin[MARGIN_BOTTOM];
}

// True when a custom viewport was set and its object has since been freed. The id is looked up
// because the pointer itself does not change when the object goes.
bool Camera2D::_custom_viewport_lost() const {
	return custom_viewport && !ObjectDB::get_instance(custom_viewport_id);
}

// The names are built from the ids of the viewport and the canvas, so both fields must be set
// before this call. Cameras with the same target viewport share group_name, which is how making
// one current reaches the others.
void Camera2D::_join_groups() {
	group_name = "__cameras_" + itos(viewport->get_viewport().get_id());
	canvas_group_name = "__cameras_c" + itos(canvas.get_id());
	add_to_group(group_name, false);
	add_to_group(canvas_group_name, false);
}

// Uses the names stored by the last _join_groups(), so it has to run before that method builds new
// ones; otherwise the camera would stay in its former groups.
void Camera2D::_leave_groups() {
	remove_from_group(group_name);
	remove_from_group(canvas_group_name);
}

// The end point of the setters that show at once, the fixed tick and the transform notification.
// Outside the tree it does nothing. Each call that gets through to the transform also advances the
// follow smoothing by one step, because get_camera_transform() does.
void Camera2D::_update_scroll() {
	if (!is_inside_tree())
		return;
	if (get_tree()->is_editor_hint()) {
		update(); // the outline follows; the canvas stays as the editor has it
		return;
	}
	if (!current)
		return;
	ERR_FAIL_COND(custom_viewport && !ObjectDB::get_instance(custom_viewport_id));

	Matrix32 xform = get_camera_transform();
	if (viewport)
		viewport->set_canvas_transform(xform);
	get_tree()->call_group(SceneTree::GROUP_CALL_REALTIME, group_name, SceneStringNames::get_singleton()->_camera_moved, xform);
}

/* Drag margins on one axis: the camera stays while the target is inside the
 * band and is dragged along when the target pushes past it. */
static float drag_follow(float p_camera, float p_target, float p_screen, float p_margin_low, float p_margin_high) {
	// With a screen of 1000 and both margins 0.2 the band reaches 100 to each side. Camera 100 and
	// target 150 give min(100, 250) = 100, then max(100, 50) = 100: it stays. Target 300 gives
	// min(100, 400) = 100, then max(100, 200) = 200: it is dragged to 100 behind the target.
	double c = std::min<double>(p_camera, p_target + p_screen * 0.5 * p_margin_high);
	return float(std::max<double>(c, p_target - p_screen * 0.5 * p_margin_low));
}

/* Where dragging is off (and in align): the target offset by a multiple of
 * the margin distance. */
static float drag_place(float p_target, float p_screen, float p_margin, float p_ofs) {
	// Screen 1000, margin 0.2 and offset 0.5 put the camera 1000 * 0.5 * 0.2 * 0.5 = 50 past the
	// target; an offset of 0 puts it on the target.
	return float(p_target + p_screen * 0.5 * p_margin * p_ofs);
}

// Works in stages: the follow position in camera_pos, the smoothed position drawn from it, the
// screen rectangle in canvas units, and the inverse of that rectangle's basis. Calling it changes
// camera_pos, smoothed_camera_pos, first and camera_screen_center, so it is not a plain getter.
// Outside the tree, or with a freed custom viewport, it returns the identity and changes nothing.
Matrix32 Camera2D::get_camera_transform() {
	SceneTree *tree = get_tree();
	if (!tree)
		return Matrix32();
	ERR_FAIL_COND_V(custom_viewport && !ObjectDB::get_instance(custom_viewport_id), Matrix32());

	const bool editor = tree->is_editor_hint();
	const Size2 screen_size = viewport->get_visible_rect().size;
	const Matrix32 global = get_global_transform();
	const Point2 new_camera_pos = global.get_origin();
	Point2 ret_camera_pos;

	// The first update jumps straight to the node, without margins or smoothing; otherwise the
	// camera would glide in from wherever the two positions were left.
	if (first) {
		camera_pos = new_camera_pos;
		smoothed_camera_pos = new_camera_pos;
		first = false;
		ret_camera_pos = new_camera_pos;
	} else {
		if (anchor_mode == ANCHOR_MODE_DRAG_CENTER) {
			// In the editor the camera is placed as if dragging were off, so the outline depends
			// on the node's position and not on the path it was moved along.
			if (h_drag_enabled && !editor)
				camera_pos.x = drag_follow(camera_pos.x, new_camera_pos.x, screen_size.x, drag_margin[MARGIN_LEFT], drag_margin[MARGIN_RIGHT]);
			else
				camera_pos.x = drag_place(new_camera_pos.x, screen_size.x, _h_place_margin(), h_ofs);
			if (v_drag_enabled && !editor)
				camera_pos.y = drag_follow(camera_pos.y, new_camera_pos.y, screen_size.y, drag_margin[MARGIN_TOP], drag_margin[MARGIN_BOTTOM]);
			else
				camera_pos.y = drag_place(new_camera_pos.y, screen_size.y, _v_place_margin(), v_ofs);
		} else if (anchor_mode == ANCHOR_MODE_FIXED_TOP_LEFT) {
			camera_pos = new_camera_pos;
		}

		// Moves the target of the smoothing inside the limits, so that the camera slows down
		// towards a limit instead of being stopped by the hard clamp below. With left limit 0,
		// screen width 1000 and zoom 1, a camera_pos.x of 300 gives r.pos.x = -200 and is moved to
		// 500.
		if (limit_smoothing_enabled) {
			// All four tests see the same rectangle, so a target pushed by
			// one limit is not pushed back by the opposite one.
			Point2 anchor = anchor_mode == ANCHOR_MODE_DRAG_CENTER ? screen_size * 0.5 * zoom : Point2();
			Rect2 r(camera_pos - anchor, screen_size * zoom);
			if (offset != Vector2())
				r.pos += offset;
			if (r.pos.x < limit[MARGIN_LEFT])
				camera_pos.x += limit[MARGIN_LEFT] - r.pos.x;
			if (r.pos.x + r.size.x > limit[MARGIN_RIGHT])
				camera_pos.x += limit[MARGIN_RIGHT] - (r.pos.x + r.size.x);
			if (r.pos.y + r.size.y > limit[MARGIN_BOTTOM])
				camera_pos.y += limit[MARGIN_BOTTOM] - (r.pos.y + r.size.y);
			if (r.pos.y < limit[MARGIN_TOP])
				camera_pos.y += limit[MARGIN_TOP] - r.pos.y;
		}

		if (smoothing_enabled && !editor) {
			// The share of the remaining distance covered in this step. Speed 5 with a delta of
			// 1/60 gives about 0.083, so a gap of 120 shrinks by 10.
			float c = smoothing * get_fixed_process_delta_time();
			smoothed_camera_pos = ((camera_pos - smoothed_camera_pos) * c) + smoothed_camera_pos;
			ret_camera_pos = smoothed_camera_pos;
		} else {
			// The smoothed position is kept equal to the target while smoothing is off, so that
			// turning it on later starts from where the camera is.
			ret_camera_pos = smoothed_camera_pos = camera_pos;
		}
	}

	// From the top left corner of the screen to its anchor, in canvas units. A screen of 800 x 600
	// at zoom 2 covers 1600 x 1200, so the centre is (800, 600) away. It turns with the node when
	// rotating, which keeps the anchor point at the camera position.
	Point2 screen_offset = anchor_mode == ANCHOR_MODE_DRAG_CENTER ? screen_size * 0.5 * zoom : Point2();
	float angle = global.get_rotation();
	if (rotating)
		screen_offset = screen_offset.rotated(angle);

	Rect2 s(ret_camera_pos - screen_offset, screen_size * zoom);
	// Left before right: a screen wider than the limits ends at the right
	// one; bottom before top: a taller one ends at the top.
	if (s.pos.x < limit[MARGIN_LEFT])
		s.pos.x = limit[MARGIN_LEFT];
	if (s.pos.x + s.size.x > limit[MARGIN_RIGHT])
		s.pos.x = limit[MARGIN_RIGHT] - s.size.x;
	if (s.pos.y + s.size.y > limit[MARGIN_BOTTOM])
		s.pos.y = limit[MARGIN_BOTTOM] - s.size.y;
	if (s.pos.y < limit[MARGIN_TOP])
		s.pos.y = limit[MARGIN_TOP];

	// The offset is added to a rectangle already held by the limits, and the result is clamped
	// again. With left limit 0, a position of -200 becomes 0, and an offset of 50 then shows at
	// 50. Here right comes before left, so a screen wider than the limits ends at the left one.
	if (offset != Vector2()) {
		s.pos += offset;
		if (s.pos.x + s.size.x > limit[MARGIN_RIGHT])
			s.pos.x = limit[MARGIN_RIGHT] - s.size.x;
		if (s.pos.y + s.size.y > limit[MARGIN_BOTTOM])
			s.pos.y = limit[MARGIN_BOTTOM] - s.size.y;
		if (s.pos.x < limit[MARGIN_LEFT])
			s.pos.x = limit[MARGIN_LEFT];
		if (s.pos.y < limit[MARGIN_TOP])
			s.pos.y = limit[MARGIN_TOP];
	}

	camera_screen_center = s.pos + s.size * 0.5;

	Matrix32 xform;
	if (rotating)
		xform.set_rotation(angle);
	// The basis and origin map screen points to canvas points, and the canvas needs the reverse.
	// With zoom 2 and s.pos (100, 50), the canvas point (300, 50) lands on screen at ((300 - 100)
	// / 2, 0) = (100, 0).
	xform.scale_basis(zoom);
	xform.set_origin(s.pos);
	return xform.affine_inverse();
}

void Camera2D::_draw_screen_outline() {
	const Color color(0.5, 0.42, 0.87, 0.63);
	const float width = current ? 3 : 1;
	// The inverse of the camera transform takes screen corners to the canvas; the inverse of the
	// global transform then takes them into the node's own space, in which draw_line() works.
	Matrix32 inv_camera = get_camera_transform().affine_inverse();
	Size2 screen_size = get_viewport_rect().size;
	Vector2 corners[4] = { Vector2(), Vector2(screen_size.x, 0), screen_size, Vector2(0, screen_size.y) };
	Matrix32 inv_global = get_global_transform().affine_inverse();
	for (Vector2 &c : corners)
		c = inv_global.xform(inv_camera.xform(c));
	for (int i = 0; i < 4; i++)
		draw_line(corners[i], corners[(i + 1) % 4], color, width, false);
}

void Camera2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_FIXED_PROCESS: {
			_update_scroll();
		} break;
		// While fixed processing runs, the tick does the updating. Updating on each move as well
		// would advance the smoothing several times per tick.
		case NOTIFICATION_TRANSFORM_CHANGED: {
			if (!is_fixed_processing())
				_update_scroll();
		} break;
		// The order matters: the viewport and canvas are chosen first because the group names come
		// from them, and the update then calls the group by its new name.
		case NOTIFICATION_ENTER_TREE: {
			if (custom_viewport && ObjectDB::get_instance(custom_viewport_id))
				viewport = custom_viewport;
			else
				viewport = Node::get_viewport();
			canvas = get_canvas();
			_join_groups();
			if (get_tree()->is_editor_hint())
				set_fixed_process(false);
			_update_scroll();
			// Set again because the update above may have cleared it: the next update also jumps
			// to the node instead of smoothing from the position it had on entry.
			first = true;
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// Gives the viewport its unscrolled canvas back. A camera that is not current leaves
			// the transform alone, as another camera may have set it, and a freed custom viewport
			// is not touched.
			if (current && viewport && !_custom_viewport_lost())
				viewport->set_canvas_transform(Matrix32());
			_leave_groups();
			viewport = nullptr;
		} break;
		case NOTIFICATION_DRAW: {
			if (is_inside_tree() && get_tree()->is_editor_hint())
				_draw_screen_outline();
		} break;
	}
}

void Camera2D::set_offset(const Vector2 &p_offset) {
	offset = p_offset;
	_update_scroll();
}

void Camera2D::set_anchor_mode(AnchorMode p_anchor_mode) {
	anchor_mode = p_anchor_mode;
	_update_scroll();
}

void Camera2D::set_rotating(bool p_rotating) {
	rotating = p_rotating;
	_update_scroll();
}

void Camera2D::set_limit_smoothing_enabled(bool p_enabled) {
	limit_smoothing_enabled = p_enabled;
	_update_scroll();
}

void Camera2D::set_zoom(const Vector2 &p_zoom) {
	// The isfinite tests are needed besides the zero tests, since NaN compares unequal to 0. A
	// refused zoom leaves the former one in place.
	ERR_FAIL_COND(p_zoom.x == 0 || p_zoom.y == 0 || !std::isfinite(p_zoom.x) || !std::isfinite(p_zoom.y));
	// A zoom change shows at once but does not advance the smoothing.
	Point2 old_smoothed_camera_pos = smoothed_camera_pos;
	zoom = p_zoom;
	_update_scroll();
	smoothed_camera_pos = old_smoothed_camera_pos;
}

// The limit is in canvas units, as the screen rectangle is compared with it directly. It is stored
// without an update, so it shows at the next one.
void Camera2D::set_limit(Margin p_margin, int p_limit) {
	ERR_FAIL_INDEX(p_margin, 4);
	limit[p_margin] = p_limit;
}

int Camera2D::get_limit(Margin p_margin) const {
	ERR_FAIL_INDEX_V(p_margin, 4, 0);
	return limit[p_margin];
}

// The margin is a fraction of half the screen, as drag_follow() uses it. It is not clamped here;
// the range 0 to 1 is a hint on the property.
void Camera2D::set_drag_margin(Margin p_margin, float p_drag_margin) {
	ERR_FAIL_INDEX(p_margin, 4);
	drag_margin[p_margin] = p_drag_margin;
}

float Camera2D::get_drag_margin(Margin p_margin) const {
	ERR_FAIL_INDEX_V(p_margin, 4, 0);
	return drag_margin[p_margin];
}

void Camera2D::set_follow_smoothing(float p_speed) {
	smoothing = p_speed;
	bool editor = is_inside_tree() && get_tree()->is_editor_hint();
	// The speed decides whether the camera updates on every fixed tick, not the smoothing_enabled
	// flag. With a speed of 0 or less it updates when its transform changes.
	set_fixed_process(smoothing > 0 && !editor);
}

// The former property held switch and speed in one number: a positive value turns smoothing on,
// while zero or less changes nothing here.
void Camera2D::_set_old_smoothing(float p_speed) {
	if (p_speed > 0) {
		smoothing_enabled = true;
		set_follow_smoothing(p_speed);
	}
}

// Outside the tree there is no group to call, so the flag alone is set and takes effect when
// ENTER_TREE updates the camera. Inside, the call reaches the whole group at once, this camera
// included, and _make_current() sorts out who keeps the flag.
void Camera2D::make_current() {
	if (!is_inside_tree())
		current = true;
	else
		get_tree()->call_group(SceneTree::GROUP_CALL_REALTIME, group_name, SceneStringNames::get_singleton()->_make_current, this);
}

void Camera2D::clear_current() {
	current = false;
	// A null object matches no camera, so each one in the group drops its flag.
	if (is_inside_tree())
		get_tree()->call_group(SceneTree::GROUP_CALL_REALTIME, group_name, SceneStringNames::get_singleton()->_make_current, (Object *)nullptr);
}

void Camera2D::_make_current(Object *p_which) {
	if (p_which == this) {
		current = true;
		_update_scroll();
	} else {
		current = false;
	}
}

// Clearing the property affects this camera alone, unlike clear_current(), which clears the whole
// group.
void Camera2D::_set_current(bool p_current) {
	if (p_current)
		make_current();
	current = p_current;
}

void Camera2D::set_custom_viewport(Node *p_viewport) {
	ERR_FAIL_NULL(p_viewport);
	if (is_inside_tree())
		_leave_groups();
	// A node that is not a Viewport gives null here, which puts the camera back on the viewport it
	// lives in.
	custom_viewport = p_viewport->cast_to<Viewport>();
	custom_viewport_id = custom_viewport ? custom_viewport->get_instance_ID() : 0;
	if (is_inside_tree()) {
		viewport = custom_viewport ? custom_viewport : Node::get_viewport();
		_join_groups();
	}
}

Node *Camera2D::get_custom_viewport() const {
	// A freed viewport is never handed out.
	return _custom_viewport_lost() ? nullptr : custom_viewport;
}

void Camera2D::force_update_scroll() {
	_update_scroll();
}

// Ends a glide in progress: the smoothed position takes the target found by the last update, then
// a normal update follows.
void Camera2D::reset_smoothing() {
	smoothed_camera_pos = camera_pos;
	_update_scroll();
}

// Places camera_pos as if dragging were off, dropping whatever lag the drag margins had allowed.
// The smoothed position is left alone, so with smoothing on the camera glides to the aligned
// place.
void Camera2D::align() {
	ERR_FAIL_COND(!is_inside_tree());
	ERR_FAIL_COND(custom_viewport && !ObjectDB::get_instance(custom_viewport_id));

	Size2 screen_size = viewport->get_visible_rect().size;
	Point2 current_camera_pos = get_global_transform().get_origin();
	if (anchor_mode == ANCHOR_MODE_DRAG_CENTER) {
		camera_pos.x = drag_place(current_camera_pos.x, screen_size.x, _h_place_margin(), h_ofs);
		camera_pos.y = drag_place(current_camera_pos.y, screen_size.y, _v_place_margin(), v_ofs);
	} else if (anchor_mode == ANCHOR_MODE_FIXED_TOP_LEFT) {
		camera_pos = current_camera_pos;
	}
	_update_scroll();
}

void Camera2D::_bind_methods() {
	ObjectTypeDB::bind_method("set_offset", &Camera2D::set_offset);
	ObjectTypeDB::bind_method("get_offset", &Camera2D::get_offset);
	ObjectTypeDB::bind_method("set_anchor_mode", &Camera2D::set_anchor_mode);
	ObjectTypeDB::bind_method("get_anchor_mode", &Camera2D::get_anchor_mode);
	ObjectTypeDB::bind_method("set_rotating", &Camera2D::set_rotating);
	ObjectTypeDB::bind_method("is_rotating", &Camera2D::is_rotating);
	ObjectTypeDB::bind_method("make_current", &Camera2D::make_current);
	ObjectTypeDB::bind_method("clear_current", &Camera2D::clear_current);
	// Bound because make_current() and clear_current() reach it by name through the group.
	ObjectTypeDB::bind_method("_make_current", &Camera2D::_make_current);
	ObjectTypeDB::bind_method("_update_scroll", &Camera2D::_update_scroll);
	ObjectTypeDB::bind_method("_set_current", &Camera2D::_set_current);
	ObjectTypeDB::bind_method("is_current", &Camera2D::is_current);
	ObjectTypeDB::bind_method("set_limit", &Camera2D::set_limit);
	ObjectTypeDB::bind_method("get_limit", &Camera2D::get_limit);
	ObjectTypeDB::bind_method("set_limit_smoothing_enabled", &Camera2D::set_limit_smoothing_enabled);
	ObjectTypeDB::bind_method("is_limit_smoothing_enabled", &Camera2D::is_limit_smoothing_enabled);
	ObjectTypeDB::bind_method("set_v_drag_enabled", &Camera2D::set_v_drag_enabled);
	ObjectTypeDB::bind_method("is_v_drag_enabled", &Camera2D::is_v_drag_enabled);
	ObjectTypeDB::bind_method("set_h_drag_enabled", &Camera2D::set_h_drag_enabled);
	ObjectTypeDB::bind_method("is_h_drag_enabled", &Camera2D::is_h_drag_enabled);
	ObjectTypeDB::bind_method("set_v_offset", &Camera2D::set_v_offset);
	ObjectTypeDB::bind_method("get_v_offset", &Camera2D::get_v_offset);
	ObjectTypeDB::bind_method("set_h_offset", &Camera2D::set_h_offset);
	ObjectTypeDB::bind_method("get_h_offset", &Camera2D::get_h_offset);
	ObjectTypeDB::bind_method("set_drag_margin", &Camera2D::set_drag_margin);
	ObjectTypeDB::bind_method("get_drag_margin", &Camera2D::get_drag_margin);
	ObjectTypeDB::bind_method("get_camera_pos", &Camera2D::get_camera_pos);
	ObjectTypeDB::bind_method("get_camera_screen_center", &Camera2D::get_camera_screen_center);
	ObjectTypeDB::bind_method("set_zoom", &Camera2D::set_zoom);
	ObjectTypeDB::bind_method("get_zoom", &Camera2D::get_zoom);
	ObjectTypeDB::bind_method("set_custom_viewport", &Camera2D::set_custom_viewport);
	ObjectTypeDB::bind_method("get_custom_viewport:Viewport", &Camera2D::get_custom_viewport);
	ObjectTypeDB::bind_method("set_follow_smoothing", &Camera2D::set_follow_smoothing);
	ObjectTypeDB::bind_method("get_follow_smoothing", &Camera2D::get_follow_smoothing);
	ObjectTypeDB::bind_method("set_enable_follow_smoothing", &Camera2D::set_enable_follow_smoothing);
	ObjectTypeDB::bind_method("is_follow_smoothing_enabled", &Camera2D::is_follow_smoothing_enabled);
	ObjectTypeDB::bind_method("force_update_scroll", &Camera2D::force_update_scroll);
	ObjectTypeDB::bind_method("reset_smoothing", &Camera2D::reset_smoothing);
	ObjectTypeDB::bind_method("align", &Camera2D::align);
	ObjectTypeDB::bind_method("_set_old_smoothing", &Camera2D::_set_old_smoothing);

	ObjectTypeDB::add_property("Camera2D", PropertyInfo(Variant::VECTOR2, "offset", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO), "set_offset", "get_offset");
	ObjectTypeDB::add_property("Camera2D", PropertyInfo(Variant::INT, "anchor_mode", PROPERTY_HINT_ENUM, "Fixed TopLeft,Drag Center"), "set_anchor_mode", "get_anchor_mode");
	ObjectTypeDB::add_property("Camera2D", PropertyInfo(Variant::BOOL, "rotating"), "set_rotating", "is_rotating");
	ObjectTypeDB::add_property("Camera2D", PropertyInfo(Variant::BOOL, "current"), "_set_current", "is_current");
	ObjectTypeDB::add_property("Camera2D", PropertyInfo(Variant::VECTOR2, "zoom"), "set_zoom", "get_zoom");

	// The names stand in the order of the Margin values, because the loop index is passed to
	// set_limit() and get_limit() as the margin. The drag margin names below follow the same
	// order.
	const char *limit_names[4] = { "limit/left", "limit/top", "limit/right", "limit/bottom" };
	for (int i = 0; i < 4; i++)
		ObjectTypeDB::add_property("Camera2D", PropertyInfo(Variant::INT, limit_names[i]), "set_limit", "get_limit", i);
	ObjectTypeDB::add_property("Camera2D", PropertyInfo(Variant::BOOL, "limit/smoothed"), "set_limit_smoothing_enabled", "is_limit_smoothing_enabled");

	ObjectTypeDB::add_property("Camera2D", PropertyInfo(Variant::BOOL, "drag_margin/h_enabled"), "set_h_drag_enabled", "is_h_drag_enabled");
	ObjectTypeDB::add_property("Camera2D", PropertyInfo(Variant::BOOL, "drag_margin/v_enabled"), "set_v_drag_enabled", "is_v_drag_enabled");

	ObjectTypeDB::add_property("Camera2D", PropertyInfo(Variant::BOOL, "smoothing/enable"), "set_enable_follow_smoothing", "is_follow_smoothing_enabled");
	ObjectTypeDB::add_property("Camera2D", PropertyInfo(Variant::REAL, "smoothing/speed"), "set_follow_smoothing", "get_follow_smoothing");
	// The old name of the speed, still read from older scenes.
	ObjectTypeDB::add_property("Camera2D", PropertyInfo(Variant::REAL, "smoothing", PROPERTY_HINT_NONE, "", 0), "_set_old_smoothing", "get_follow_smoothing");

	const char *drag_margin_names[4] = { "drag_margin/left", "drag_margin/top", "drag_margin/right", "drag_margin/bottom" };
	for (int i = 0; i < 4; i++)
		ObjectTypeDB::add_property("Camera2D", PropertyInfo(Variant::REAL, drag_margin_names[i], PROPERTY_HINT_RANGE, "0,1,0.01"), "set_drag_margin", "get_drag_margin", i);

	BIND_CONSTANT(ANCHOR_MODE_DRAG_CENTER);
	BIND_CONSTANT(ANCHOR_MODE_FIXED_TOP_LEFT);
}
