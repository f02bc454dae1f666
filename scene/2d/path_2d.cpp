/* Path2D's curve and its debug drawing; PathFollow2D's placement on the
 * baked curve and its property list (the offset's range follows the curve). */
#include "scene/2d/path_2d.h"

#include "core/object_type_db.h"
#include "scene/main/scene_main_loop.h"
#include "scene/resources/curve_follow.h"
#include "scene/scene_string_names.h"

/* Path2D */

void Path2D::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW || curve.is_null())
		return;
	SceneTree *tree = get_tree();
	// Outside the editor the curve shows only with navigation debugging on, so an ordinary run
	// leaves here without drawing.
	if (!tree->is_editor_hint() && !tree->is_debugging_navigation_hint())
		return;
	// Each span in eight straight pieces; the last point's span is empty.
	const Color line_color(0.5, 0.6, 1.0, 0.7);
	for (int i = 0; i < curve->get_point_count(); i++) {
		Vector2 prev = curve->get_point_pos(i);
		for (int k = 1; k <= 8; k++) {
			// k * 0.125 ends at exactly 1, so the eighth piece stops on the next point and
			// neighbouring spans join without a gap; k = 4 gives the point at parameter 0.5.
			Vector2 next = curve->interpolate(i, k * 0.125);
			draw_line(prev, next, line_color, 2.0);
			prev = next;
		}
	}
}

// Serves both as the target of the curve's "changed" signal and as a direct call from set_curve.
// The tree test has to come first, because the editor question is put to the tree.
void Path2D::_curve_changed() {
	if (is_inside_tree() && get_tree()->is_editor_hint())
		update();
}

// The old curve is disconnected before the handle is replaced; afterwards it could no longer be
// reached and would go on calling this node. Null is accepted and leaves the path without a curve.
// Passing the current curve again ends with one connection, not two.
void Path2D::set_curve(const Ref<Curve2D> &p_curve) {
	const StringName &changed = SceneStringNames::get_singleton()->changed;
	if (curve.is_valid())
		curve->disconnect(changed, this, "_curve_changed");
	curve = p_curve;
	if (curve.is_valid())
		curve->connect(changed, this, "_curve_changed");
	_curve_changed();
}

void Path2D::_bind_methods() {
	ObjectTypeDB::bind_method("set_curve", &Path2D::set_curve);
	ObjectTypeDB::bind_method("get_curve:Curve2D", &Path2D::get_curve);
	// The signal connection finds its target by this name, so the binding must stay although no
	// outside caller needs it.
	ObjectTypeDB::bind_method("_curve_changed", &Path2D::_curve_changed);
	ObjectTypeDB::add_property("Path2D", PropertyInfo(Variant::OBJECT, "curve", PROPERTY_HINT_RESOURCE_TYPE, "Curve2D"), "set_curve", "get_curve");
}

Path2D::Path2D() {
	set_curve(Ref<Curve2D>(memnew(Curve2D)));
}

/* PathFollow2D */

float PathFollow2D::_baked_length() const {
	if (!path || path->get_curve().is_null())
		return 0;
	return path->get_curve()->get_baked_length();
}

// Every setter that moves the follower ends here. Without a path or a curve it leaves the node
// where it is, so callers need no test of their own.
void PathFollow2D::_update_transform() {
	if (!path || path->curve.is_null())
		return;
	const Curve2D *c = path->curve.ptr();

	// Only the local o is wrapped; the stored offset keeps the value it was given, and get_offset
	// returns that.
	float o = CurveFollow::baked_offset(offset, c->get_baked_length(), loop);

	Vector2 pos = c->interpolate_baked(o, cubic);
	if (rotate) {
		// Not wrapped: near the end the look-ahead clamps to the last point.
		Vector2 ahead = c->interpolate_baked(o + lookahead, cubic);
		Vector2 n = (ahead - pos).normalized();
		// t is n turned by a quarter: travel along n = (1, 0) gives t = (0, 1), so h_offset 10 and
		// v_offset 5 shift the node by (10, 5).
		Vector2 t(-n.y, n.x);
		pos += n * h_offset;
		pos += t * v_offset;
		set_rot(t.angle());
	} else {
		// Without rotation the two offsets follow the path's own axes, whatever way the curve
		// runs.
		pos.x += h_offset;
		pos.y += v_offset;
	}
	set_pos(pos);
}

void PathFollow2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			Node *parent = get_parent();
			path = parent ? parent->cast_to<Path2D>() : nullptr;
			if (path)
				_update_transform();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// The pointer is held without a reference, so it must not outlast the stay in the
			// tree; the next entry looks the parent up again.
			path = nullptr;
		} break;
	}
}

// The value is stored even without a path and takes effect when the node enters the tree under
// one.
void PathFollow2D::set_offset(float p_offset) {
	offset = p_offset;
	if (path)
		_update_transform();
}

void PathFollow2D::set_h_offset(float p_h_offset) {
	h_offset = p_h_offset;
	if (path)
		_update_transform();
}

void PathFollow2D::set_v_offset(float p_v_offset) {
	v_offset = p_v_offset;
	if (path)
		_update_transform();
}

// A fraction needs a length to mean anything, so without a path, a curve or any length the call is
// dropped, not remembered. With a length of 200, 0.25 becomes offset 50.
void PathFollow2D::set_unit_offset(float p_unit_offset) {
	float length = _baked_length();
	if (length == 0)
		return;
	set_offset(p_unit_offset * length);
}

// The stored offset is divided unwrapped, so offset 300 on a length of 200 reads as 1.5.
float PathFollow2D::get_unit_offset() const {
	float length = _baked_length();
	return length == 0 ? 0 : offset / length;
}

void PathFollow2D::set_rotate(bool p_rotate) {
	rotate = p_rotate;
	_update_transform();
}

// The names handled here, in _get and in _get_property_list must stay the same set. The last three
// values are merely stored and show at the next move; false tells the caller that the name is not
// ours.
bool PathFollow2D::_set(const StringName &p_name, const Variant &p_value) {
	const SceneStringNames *names = SceneStringNames::get_singleton();
	if (p_name == names->offset) {
		set_offset(p_value);
	} else if (p_name == names->unit_offset) {
		set_unit_offset(p_value);
	} else if (p_name == names->rotate) {
		set_rotate(p_value);
	} else if (p_name == names->v_offset) {
		set_v_offset(p_value);
	} else if (p_name == names->h_offset) {
		set_h_offset(p_value);
	} else {
		String name = p_name;
		if (name == "cubic_interp")
			cubic = p_value;
		else if (name == "loop")
			loop = p_value;
		else if (name == "lookahead")
			lookahead = p_value;
		else
			return false;
	}
	return true;
}

bool PathFollow2D::_get(const StringName &p_name, Variant &r_ret) const {
	const SceneStringNames *names = SceneStringNames::get_singleton();
	if (p_name == names->offset) {
		r_ret = offset;
	} else if (p_name == names->unit_offset) {
		r_ret = get_unit_offset();
	} else if (p_name == names->rotate) {
		r_ret = rotate;
	} else if (p_name == names->v_offset) {
		r_ret = v_offset;
	} else if (p_name == names->h_offset) {
		r_ret = h_offset;
	} else {
		String name = p_name;
		if (name == "cubic_interp")
			r_ret = cubic;
		else if (name == "loop")
			r_ret = loop;
		else if (name == "lookahead")
			r_ret = lookahead;
		else
			return false;
	}
	return true;
}

void PathFollow2D::_get_property_list(List<PropertyInfo> *p_list) const {
	bool has_curve = path && path->get_curve().is_valid();
	// The range is worked out from the curve's length at the time of listing.
	p_list->push_back(PropertyInfo(Variant::REAL, "offset", PROPERTY_HINT_RANGE, CurveFollow::offset_hint(has_curve, _baked_length())));
	// Shown in the editor but not saved, since it follows from offset and the curve's length.
	p_list->push_back(PropertyInfo(Variant::REAL, "unit_offset", PROPERTY_HINT_RANGE, "0,1,0.0001", PROPERTY_USAGE_EDITOR));
	p_list->push_back(PropertyInfo(Variant::REAL, "h_offset"));
	p_list->push_back(PropertyInfo(Variant::REAL, "v_offset"));
	p_list->push_back(PropertyInfo(Variant::BOOL, "rotate"));
	p_list->push_back(PropertyInfo(Variant::BOOL, "cubic_interp"));
	p_list->push_back(PropertyInfo(Variant::BOOL, "loop"));
	p_list->push_back(PropertyInfo(Variant::REAL, "lookahead", PROPERTY_HINT_RANGE, "0.001,1024.0,0.001"));
}

void PathFollow2D::_bind_methods() {
	ObjectTypeDB::bind_method("set_offset", &PathFollow2D::set_offset);
	ObjectTypeDB::bind_method("get_offset", &PathFollow2D::get_offset);
	ObjectTypeDB::bind_method("set_h_offset", &PathFollow2D::set_h_offset);
	ObjectTypeDB::bind_method("get_h_offset", &PathFollow2D::get_h_offset);
	ObjectTypeDB::bind_method("set_v_offset", &PathFollow2D::set_v_offset);
	ObjectTypeDB::bind_method("get_v_offset", &PathFollow2D::get_v_offset);
	ObjectTypeDB::bind_method("set_unit_offset", &PathFollow2D::set_unit_offset);
	ObjectTypeDB::bind_method("get_unit_offset", &PathFollow2D::get_unit_offset);
	ObjectTypeDB::bind_method("set_rotate", &PathFollow2D::set_rotate);
	ObjectTypeDB::bind_method("is_rotating", &PathFollow2D::is_rotating);
	ObjectTypeDB::bind_method("set_cubic_interpolation", &PathFollow2D::set_cubic_interpolation);
	ObjectTypeDB::bind_method("get_cubic_interpolation", &PathFollow2D::get_cubic_interpolation);
	ObjectTypeDB::bind_method("set_loop", &PathFollow2D::set_loop);
	ObjectTypeDB::bind_method("has_loop", &PathFollow2D::has_loop);
}
