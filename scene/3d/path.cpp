/* Path's curve and its connection; PathFollow's placement on the baked curve
 * (position, facing by rotation mode, side and up shifts) and its property list,
 * whose offset range follows the curve. */
#include "scene/3d/path.h"

#include "core/object_type_db.h"
#include "scene/main/scene_main_loop.h"
#include "scene/resources/curve_follow.h"
#include "scene/scene_string_names.h"

/* Path */

void Path::_curve_changed() {
	if (is_inside_tree() && get_tree()->is_editor_hint())
		update_gizmo();
}

// Dropping the old connection first keeps an abandoned curve from redrawing this node, and lets
// the same curve be set twice without a double connection. A null curve is accepted and leaves the
// Path without one.
void Path::set_curve(const Ref<Curve3D> &p_curve) {
	const StringName &changed = SceneStringNames::get_singleton()->changed;
	if (curve.is_valid())
		curve->disconnect(changed, this, "_curve_changed");
	curve = p_curve;
	if (curve.is_valid())
		curve->connect(changed, this, "_curve_changed");
	// Swapping the curve does not raise the curve's own signal, so the redraw is asked for here.
	_curve_changed();
}

void Path::_bind_methods() {
	ObjectTypeDB::bind_method("set_curve", &Path::set_curve);
	ObjectTypeDB::bind_method("get_curve:Curve3D", &Path::get_curve);
	ObjectTypeDB::bind_method("_curve_changed", &Path::_curve_changed);
	ObjectTypeDB::add_property("Path", PropertyInfo(Variant::OBJECT, "curve", PROPERTY_HINT_RESOURCE_TYPE, "Curve3D"), "set_curve", "get_curve");
}

Path::Path() {
	set_curve(Ref<Curve3D>(memnew(Curve3D)));
}

/* PathFollow */

float PathFollow::_baked_length() const {
	// Zero stands for no length to work with, be it for want of a Path parent or of a curve; the
	// unit offset methods test for it before they use the length.
	if (!path || path->curve.is_null())
		return 0;
	return path->curve->get_baked_length();
}

void PathFollow::_update_transform() {
	if (!path || path->curve.is_null())
		return;
	const Curve3D *c = path->curve.ptr();

	// The stored offset stays as it was set; only this local copy is fitted to the curve's length
	// and the loop setting.
	float o = CurveFollow::baked_offset(offset, c->get_baked_length(), loop);
	Vector3 pos = c->interpolate_baked(o, cubic);
	Transform t = get_transform();

	if (rotation_mode == ROTATION_NONE) {
		t.origin = pos;
	} else {
		// Not wrapped: near the end the look-ahead clamps to the last point.
		Vector3 ahead = c->interpolate_baked(o + lookahead, cubic);
		Vector3 dir = (ahead - pos).normalized();
		if (rotation_mode == ROTATION_Y) {
			// Removing the height shortens the vector, so it is scaled back to length 1: (0.6,
			// 0.8, 0) becomes (0.6, 0, 0), then (1, 0, 0). A vertical direction becomes zero and
			// is caught by the check below.
			dir.y = 0;
			dir = dir.normalized();
		}
		// Nothing to face along: keep the way the follower faces now.
		if (dir.length() < CMP_EPSILON)
			dir = (-t.basis.get_axis(2)).normalized();

		Vector3 up(0, 1, 0);
		if (rotation_mode == ROTATION_XYZ) {
			// The curve's tilt rolls the up hint around the line of travel, which is what sets XYZ
			// apart from XY.
			float tilt = c->interpolate_baked_tilt(o);
			if (tilt != 0)
				up = Matrix3(-dir, tilt).xform(up);
		}
		// Travelling along the up hint leaves no side axis: take the Z axis as the
		// hint there so the basis stays a rotation.
		if (up.cross(dir).length() < CMP_EPSILON)
			up = Vector3(0, 0, 1);
		// Points the -Z axis along dir, the same convention by which the fallback above reads the
		// current facing.
		t.set_look_at(pos, pos + dir, up);
	}

	// Done last, as the shifts follow the new side and up axes. Both branches set the origin
	// afresh from the curve, so the shifts do not add up over repeated updates.
	t.origin += t.basis.get_axis(0) * h_offset + t.basis.get_axis(1) * v_offset;
	set_transform(t);
}

void PathFollow::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			Node *parent = get_parent();
			// Only a direct Path parent counts. The pointer is set just while in the tree, so the
			// setters test it, and values set earlier take effect here.
			path = parent ? parent->cast_to<Path>() : nullptr;
			if (path)
				_update_transform();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// The parent may be freed once this node has left it, so the pointer is not kept.
			path = nullptr;
		} break;
	}
}

void PathFollow::set_offset(float p_offset) {
	offset = p_offset;
	if (path)
		_update_transform();
}

void PathFollow::set_h_offset(float p_h_offset) {
	h_offset = p_h_offset;
	if (path)
		_update_transform();
}

void PathFollow::set_v_offset(float p_v_offset) {
	v_offset = p_v_offset;
	if (path)
		_update_transform();
}

// Ignored without a curve that has length. On a curve 20 units long, 0.25 becomes an offset of 5,
// and that is what is stored; get_unit_offset() divides it back.
void PathFollow::set_unit_offset(float p_unit_offset) {
	float length = _baked_length();
	if (length == 0)
		return;
	set_offset(p_unit_offset * length);
}

float PathFollow::get_unit_offset() const {
	float length = _baked_length();
	return length == 0 ? 0 : offset / length;
}

void PathFollow::set_rotation_mode(RotationMode p_rotation_mode) {
	rotation_mode = p_rotation_mode;
	if (path)
		_update_transform();
}

bool PathFollow::_set(const StringName &p_name, const Variant &p_value) {
	const SceneStringNames *names = SceneStringNames::get_singleton();
	if (p_name == names->offset) {
		set_offset(p_value);
	} else if (p_name == names->unit_offset) {
		set_unit_offset(p_value);
	} else if (p_name == names->rotation_mode) {
		set_rotation_mode(RotationMode(p_value.operator int()));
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

// Mirror of _set(): a new property needs a branch in both and an entry in _get_property_list().
// False means the name is not one of these.
bool PathFollow::_get(const StringName &p_name, Variant &r_ret) const {
	const SceneStringNames *names = SceneStringNames::get_singleton();
	if (p_name == names->offset) {
		r_ret = offset;
	} else if (p_name == names->unit_offset) {
		r_ret = get_unit_offset();
	} else if (p_name == names->rotation_mode) {
		r_ret = int(rotation_mode);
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

void PathFollow::_get_property_list(List<PropertyInfo> *p_list) const {
	// Worked out on each call, since the offset's range depends on the curve held at that moment.
	bool has_curve = path && path->curve.is_valid();
	p_list->push_back(PropertyInfo(Variant::REAL, "offset", PROPERTY_HINT_RANGE, CurveFollow::offset_hint(has_curve, _baked_length())));
	// Shown in the editor but not saved: it is derived from offset, and setting it before the node
	// has a curve would do nothing.
	p_list->push_back(PropertyInfo(Variant::REAL, "unit_offset", PROPERTY_HINT_RANGE, "0,1,0.0001", PROPERTY_USAGE_EDITOR));
	p_list->push_back(PropertyInfo(Variant::REAL, "h_offset"));
	p_list->push_back(PropertyInfo(Variant::REAL, "v_offset"));
	// The labels stand for 0 to 3 in this order, and _set() casts that number to RotationMode, so
	// the two must agree.
	p_list->push_back(PropertyInfo(Variant::INT, "rotation_mode", PROPERTY_HINT_ENUM, "None,Y,XY,XYZ"));
	p_list->push_back(PropertyInfo(Variant::BOOL, "cubic_interp"));
	p_list->push_back(PropertyInfo(Variant::BOOL, "loop"));
	p_list->push_back(PropertyInfo(Variant::REAL, "lookahead", PROPERTY_HINT_RANGE, "0.001,1024.0,0.001"));
}

void PathFollow::_bind_methods() {
	ObjectTypeDB::bind_method("set_offset", &PathFollow::set_offset);
	ObjectTypeDB::bind_method("get_offset", &PathFollow::get_offset);
	ObjectTypeDB::bind_method("set_h_offset", &PathFollow::set_h_offset);
	ObjectTypeDB::bind_method("get_h_offset", &PathFollow::get_h_offset);
	ObjectTypeDB::bind_method("set_v_offset", &PathFollow::set_v_offset);
	ObjectTypeDB::bind_method("get_v_offset", &PathFollow::get_v_offset);
	ObjectTypeDB::bind_method("set_unit_offset", &PathFollow::set_unit_offset);
	ObjectTypeDB::bind_method("get_unit_offset", &PathFollow::get_unit_offset);
	ObjectTypeDB::bind_method("set_rotation_mode", &PathFollow::set_rotation_mode);
	ObjectTypeDB::bind_method("get_rotation_mode", &PathFollow::get_rotation_mode);
	ObjectTypeDB::bind_method("set_cubic_interpolation", &PathFollow::set_cubic_interpolation);
	ObjectTypeDB::bind_method("get_cubic_interpolation", &PathFollow::get_cubic_interpolation);
	ObjectTypeDB::bind_method("set_loop", &PathFollow::set_loop);
	ObjectTypeDB::bind_method("has_loop", &PathFollow::has_loop);

	BIND_CONSTANT(ROTATION_NONE);
	BIND_CONSTANT(ROTATION_Y);
	BIND_CONSTANT(ROTATION_XY);
	BIND_CONSTANT(ROTATION_XYZ);
}
