/* Node2D's local transform: built from position, rotation and scale, or set
 * whole and decomposed lazily; the global setters through the parent item;
 * z order; the editing hooks. */
#include "scene/2d/node_2d.h"

#include <cmath>

#include "core/object_type_db.h"
#include "core/script_language.h"
#include "scene/main/node_walk.h"
#include "servers/visual_server.h"

/* Positive rotation turns the x axis from (1, 0) towards (0, -1); each axis
 * takes its own scale. */
static Matrix32 build_matrix(float p_angle, const Size2 &p_scale, const Point2 &p_pos) {
	// Unrotated nodes (most of them) skip the sine and cosine: 0 gives exactly 1 and 0.
	double c = 1, s = 0;
	if (p_angle != 0) {
		// The angle is widened first, so sine and cosine are computed in double precision before
		// the products go into the vectors.
		c = std::cos((double)p_angle);
		s = std::sin((double)p_angle);
	}
	Matrix32 m;
	// For a quarter turn and scale (2, 3), c is about 0 and s is 1, so the x axis becomes (0, -2)
	// and the y axis (3, 0).
	m.elements[0] = Vector2(c * p_scale.x, -s * p_scale.x);
	m.elements[1] = Vector2(s * p_scale.y, c * p_scale.y);
	m.elements[2] = p_pos;
	return m;
}

// Rebuilds the matrix from pos, angle and _scale, so a caller must have all three current: by
// _refresh, or by assigning each of them. Skew in a matrix given to set_transform does not survive
// this, as the three values cannot express it.
void Node2D::_update_transform() {
	_mat = build_matrix(angle, _scale, pos);
	VisualServer::get_singleton()->canvas_item_set_transform(get_canvas_item(), _mat);
	_notify_transform();
}

// The reverse of _update_transform: it only fills the cached values from the matrix. The matrix
// stays as it is, so neither the server nor the children need to be told.
void Node2D::_update_xform_values() {
	pos = _mat.elements[2];
	angle = _mat.get_rotation();
	_scale = _mat.get_scale();
	xform_stale = false;
}

void Node2D::set_pos(const Point2 &p_pos) {
	// After set_transform, angle and _scale may still describe an earlier matrix. Without this,
	// the rebuild would put them back and lose the rotation and scale just set.
	_refresh();
	pos = p_pos;
	_update_transform();
}

void Node2D::set_rot(float p_radians) {
	_refresh();
	angle = p_radians;
	_update_transform();
}

void Node2D::set_rotd(float p_degrees) {
	set_rot(Math::deg2rad(p_degrees));
}

// Bound for scripts that still use the old name. The property goes through set_rotd directly, so
// setting it does not warn.
void Node2D::_set_rotd(float p_angle) {
	WARN_PRINT("Deprecated method Node2D._set_rotd(): This method was renamed to set_rotd. Please adapt your code accordingly, as the old method will be obsoleted.");
	set_rotd(p_angle);
}

float Node2D::_get_rotd() const {
	WARN_PRINT("Deprecated method Node2D._get_rotd(): This method was renamed to get_rotd. Please adapt your code accordingly, as the old method will be obsoleted.");
	return get_rotd();
}

// A zero component would make the matrix singular.
static Size2 usable_scale(const Size2 &p_scale) {
	Size2 s = p_scale;
	// Only an exact zero is replaced, so negative scales still mirror. A scale of (0, 2) is stored
	// as (CMP_EPSILON, 2), and that is also what get_scale returns.
	if (s.x == 0)
		s.x = CMP_EPSILON;
	if (s.y == 0)
		s.y = CMP_EPSILON;
	return s;
}

void Node2D::set_scale(const Size2 &p_scale) {
	_refresh();
	_scale = usable_scale(p_scale);
	_update_transform();
}

void Node2D::set_pos_and_scale(const Point2 &p_pos, const Size2 &p_scale) {
	// Needed although two values are replaced: the rotation is kept and may still have to be read
	// from the matrix.
	_refresh();
	pos = p_pos;
	_scale = usable_scale(p_scale);
	_update_transform();
}

Point2 Node2D::get_pos() const {
	// A const getter may have to fill the cached values on first read, hence the cast; the
	// transform itself does not change.
	const_cast<Node2D *>(this)->_refresh();
	return pos;
}

float Node2D::get_rot() const {
	const_cast<Node2D *>(this)->_refresh();
	return angle;
}

float Node2D::get_rotd() const {
	return Math::rad2deg(get_rot());
}

Size2 Node2D::get_scale() const {
	const_cast<Node2D *>(this)->_refresh();
	return _scale;
}

void Node2D::rotate(float p_radians) {
	// The sum is stored unwrapped: 350 degrees turned by 20 reads back as 370 until a
	// set_transform makes the angle come from the matrix.
	set_rot(get_rot() + p_radians);
}

void Node2D::move_x(float p_delta, bool p_scaled) {
	Matrix32 t = get_transform();
	// The x axis of the matrix is as long as the x scale. With scale 2 and no rotation, a delta of
	// 10 moves the node 10 units in its parent's space, or 20 when p_scaled keeps that length.
	Vector2 m = t[0];
	if (!p_scaled)
		m = m.normalized();
	set_pos(t[2] + m * p_delta);
}

void Node2D::move_y(float p_delta, bool p_scaled) {
	Matrix32 t = get_transform();
	// The node's own y axis, so the direction follows its rotation: after a positive quarter turn
	// this moves it along the parent's x.
	Vector2 m = t[1];
	if (!p_scaled)
		m = m.normalized();
	set_pos(t[2] + m * p_delta);
}

void Node2D::translate(const Vector2 &p_amount) {
	// The amount is in the parent's coordinates; the node's own rotation and scale play no part.
	set_pos(get_pos() + p_amount);
}

void Node2D::global_translate(const Vector2 &p_amount) {
	// Going through the global position makes the amount independent of the parents: under a
	// parent scaled by 2, moving by 10 changes the local position by 5.
	set_global_pos(get_global_pos() + p_amount);
}

void Node2D::scale(const Size2 &p_amount) {
	set_scale(get_scale() * p_amount);
}

void Node2D::set_transform(const Matrix32 &p_transform) {
	_mat = p_transform;
	// The matrix is kept exactly as given, skew included, and is decomposed only if a value is
	// read or set later.
	xform_stale = true;
	VisualServer::get_singleton()->canvas_item_set_transform(get_canvas_item(), _mat);
	_notify_transform();
}

void Node2D::set_global_transform(const Matrix32 &p_transform) {
	CanvasItem *pi = get_parent_item();
	if (!pi) {
		set_transform(p_transform);
		return;
	}
	Matrix32 parent = pi->get_global_transform();
	// A singular parent has no inverse: nothing local maps onto the target.
	ERR_FAIL_COND(parent.basis_determinant() == 0);
	// Global is parent times local, so local is the parent's inverse times global. Under an
	// unrotated parent at (100, 0) with scale 2, a target origin of (120, 0) gives a local origin
	// of (10, 0).
	set_transform(parent.affine_inverse() * p_transform);
}

Point2 Node2D::get_global_pos() const {
	return get_global_transform().get_origin();
}

float Node2D::get_global_rot() const {
	// Taken from the composed matrix, which cannot tell 370 degrees from 10, so whole turns held
	// by get_rot are lost here.
	return get_global_transform().get_rotation();
}

float Node2D::get_global_rotd() const {
	return Math::rad2deg(get_global_rot());
}

Size2 Node2D::get_global_scale() const {
	return get_global_transform().get_scale();
}

void Node2D::set_global_pos(const Point2 &p_pos) {
	CanvasItem *pi = get_parent_item();
	if (!pi) {
		set_pos(p_pos);
		return;
	}
	Matrix32 inv = pi->get_global_transform().affine_inverse();
	// Only the position is converted and set; local rotation and scale stay as they are.
	set_pos(inv.xform(p_pos));
}

void Node2D::set_global_rot(float p_radians) {
	CanvasItem *pi = get_parent_item();
	if (pi)
		set_rot(p_radians - pi->get_global_transform().get_rotation());
	else
		set_rot(p_radians);
}

void Node2D::set_global_rotd(float p_degrees) {
	set_global_rot(Math::deg2rad(p_degrees));
}

void Node2D::set_global_scale(const Size2 &p_scale) {
	CanvasItem *pi = get_parent_item();
	if (!pi) {
		set_scale(p_scale);
		return;
	}
	Size2 parent_scale = pi->get_global_transform().get_scale();
	// A flattened parent: no local scale gives the one asked for.
	ERR_FAIL_COND(parent_scale.x == 0 || parent_scale.y == 0);
	// Divided per axis: a target of (6, 6) under a parent scale of (2, 3) gives (3, 2). A zero
	// target passes through set_scale and becomes CMP_EPSILON.
	set_scale(p_scale / parent_scale);
}

float Node2D::get_angle_to(const Vector2 &p_pos) const {
	// The point is brought into local space first, so the angle is measured from the node's
	// present orientation. That makes it a difference which look_at can add to the local rotation
	// without consulting the parent.
	return (get_global_transform().affine_inverse().xform(p_pos)).angle();
}

void Node2D::look_at(const Vector2 &p_pos) {
	rotate(get_angle_to(p_pos));
}

/* The product of the local transforms from below p_parent down to this
 * node, the highest first. A chain of Node2Ds that ends before p_parent
 * reports it and starts from the identity there. */
Matrix32 Node2D::get_relative_transform_to_parent(const Node *p_parent) const {
	if (p_parent == this)
		return Matrix32();
	WalkStack<const Node2D *> chain; // this node up to the one below p_parent
	bool ended = false;
	for (const Node2D *n = this;;) {
		if (!chain.push(n))
			return Matrix32(); // reported by the allocator
		// A missing parent and a parent of another type both end the chain.
		Node2D *parent_2d = n->get_parent() ? n->get_parent()->cast_to<Node2D>() : nullptr;
		if (!parent_2d) {
			// The level that ends the chain gives the identity, as its check did.
			ERR_PRINT_COND_TEXT("!parent_2d", ERR_TAIL_RETURNED("Matrix32()"));
			ended = true;
			break;
		}
		// p_parent itself is not pushed, so its own transform is not part of the result.
		if (p_parent == parent_2d)
			break;
		n = parent_2d;
	}
	const Node2D **at = chain.top();
	// The top is the highest node reached. If the chain ended early, the identity replaces that
	// node's transform: for A over B over this node, with p_parent never met, the result is B
	// times this node, without A.
	Matrix32 relative = ended ? Matrix32() : (*at)->get_transform();
	for (at = chain.pop(); at; at = chain.pop())
		relative = relative * (*at)->get_transform();
	return relative;
}

void Node2D::set_z(int p_z) {
	// Both limits are allowed values. A z outside them is refused, not clamped, and the old one
	// stays in force.
	ERR_FAIL_COND_SQUEEZED(p_z < VisualServer::CANVAS_ITEM_Z_MIN);
	ERR_FAIL_COND_SQUEEZED(p_z > VisualServer::CANVAS_ITEM_Z_MAX);
	z = p_z;
	VisualServer::get_singleton()->canvas_item_set_z(get_canvas_item(), z);
}

void Node2D::set_z_as_relative(bool p_enabled) {
	if (z_relative == p_enabled)
		return;
	z_relative = p_enabled;
	VisualServer::get_singleton()->canvas_item_set_z_as_relative_to_parent(get_canvas_item(), p_enabled);
}

/* Editing hooks. */

Variant Node2D::edit_get_state() const {
	Array state;
	// The getters are used instead of the fields because they resolve a pending decomposition. The
	// order and the radians must match what edit_set_state reads.
	state.push_back(get_pos());
	state.push_back(get_rot());
	state.push_back(get_scale());
	return state;
}

void Node2D::edit_set_state(const Variant &p_state) {
	Array state = p_state;
	ERR_FAIL_COND(state.size() != 3);
	pos = state[0];
	angle = state[1];
	_scale = state[2];
	// All three values have just been replaced, so a pending decomposition is dropped instead of
	// run.
	xform_stale = false;
	_update_transform();
}

void Node2D::edit_set_rect(const Rect2 &p_edit_rect) {
	_refresh();
	Rect2 r = get_item_rect();
	// Where the origin lies within the item rect, as a fraction of its size. The rect (-32, -32)
	// sized (64, 64) gives (0.5, 0.5). An axis without size keeps offset 0 and scale factor 1,
	// which avoids a division by zero.
	Vector2 zero_offset;
	if (r.size.x != 0)
		zero_offset.x = -r.pos.x / r.size.x;
	if (r.size.y != 0)
		zero_offset.y = -r.pos.y / r.size.y;
	Size2 new_scale(1, 1);
	if (r.size.x != 0)
		new_scale.x = p_edit_rect.size.x / r.size.x;
	if (r.size.y != 0)
		new_scale.y = p_edit_rect.size.y / r.size.y;
	// The spot in the new rect where the origin must lie to keep that fraction. Stretching the
	// rect above to (128, 64) from the same corner gives (-32, -32) + (64, 32) = (32, 0), with a
	// scale factor of (2, 1).
	Point2 new_pos = p_edit_rect.pos + p_edit_rect.size * zero_offset;
	// The shift is in local units, so rotation and the old scale turn it into the parent's. This
	// must come before _scale is multiplied; the origin is left out because pos is added next.
	new_pos = build_matrix(angle, _scale, Point2()).xform(new_pos);
	pos += new_pos;
	_scale *= new_scale;
	_update_transform();
}

void Node2D::edit_rotate(float p_rot) {
	_refresh();
	angle += p_rot;
	_update_transform();
}

Rect2 Node2D::get_item_rect() const {
	if (get_script_instance()) {
		Variant::CallError err;
		Rect2 r = get_script_instance()->call("_get_item_rect", nullptr, 0, err);
		// The script's rect counts only if the call succeeded; otherwise the default square
		// centred on the origin is used.
		if (err.error == Variant::CallError::CALL_OK)
			return r;
	}
	return Rect2(Point2(-32, -32), Size2(64, 64));
}

void Node2D::_bind_methods() {
	ObjectTypeDB::bind_method("_get_rotd", &Node2D::_get_rotd);
	ObjectTypeDB::bind_method("_set_rotd", &Node2D::_set_rotd);
	ObjectTypeDB::bind_method("set_pos", &Node2D::set_pos);
	ObjectTypeDB::bind_method("set_rot", &Node2D::set_rot);
	ObjectTypeDB::bind_method("set_rotd", &Node2D::set_rotd);
	ObjectTypeDB::bind_method("set_scale", &Node2D::set_scale);
	ObjectTypeDB::bind_method("get_pos", &Node2D::get_pos);
	ObjectTypeDB::bind_method("get_rot", &Node2D::get_rot);
	ObjectTypeDB::bind_method("get_rotd", &Node2D::get_rotd);
	ObjectTypeDB::bind_method("get_scale", &Node2D::get_scale);
	ObjectTypeDB::bind_method("rotate", &Node2D::rotate);
	// Scripts see this under another name than C++ does; the last argument is the default for
	// p_scaled, matching the header.
	ObjectTypeDB::bind_method("move_local_x", &Node2D::move_x, false);
	ObjectTypeDB::bind_method("move_local_y", &Node2D::move_y, false);
	ObjectTypeDB::bind_method("translate", &Node2D::translate);
	ObjectTypeDB::bind_method("global_translate", &Node2D::global_translate);
	ObjectTypeDB::bind_method("scale", &Node2D::scale);
	ObjectTypeDB::bind_method("set_global_pos", &Node2D::set_global_pos);
	ObjectTypeDB::bind_method("get_global_pos", &Node2D::get_global_pos);
	ObjectTypeDB::bind_method("set_global_rot", &Node2D::set_global_rot);
	ObjectTypeDB::bind_method("get_global_rot", &Node2D::get_global_rot);
	ObjectTypeDB::bind_method("set_global_rotd", &Node2D::set_global_rotd);
	ObjectTypeDB::bind_method("get_global_rotd", &Node2D::get_global_rotd);
	ObjectTypeDB::bind_method("set_global_scale", &Node2D::set_global_scale);
	ObjectTypeDB::bind_method("get_global_scale", &Node2D::get_global_scale);
	ObjectTypeDB::bind_method("set_transform", &Node2D::set_transform);
	ObjectTypeDB::bind_method("set_global_transform", &Node2D::set_global_transform);
	ObjectTypeDB::bind_method("look_at", &Node2D::look_at);
	ObjectTypeDB::bind_method("get_angle_to", &Node2D::get_angle_to);
	ObjectTypeDB::bind_method("set_z", &Node2D::set_z);
	ObjectTypeDB::bind_method("get_z", &Node2D::get_z);
	ObjectTypeDB::bind_method("set_z_as_relative", &Node2D::set_z_as_relative);
	ObjectTypeDB::bind_method("is_z_relative", &Node2D::is_z_relative);
	ObjectTypeDB::bind_method("edit_set_pivot", &Node2D::edit_set_pivot);
	ObjectTypeDB::bind_method("get_relative_transform_to_parent", &Node2D::get_relative_transform_to_parent);

	// The store flags fit the field defaults: zero for position, rotation and z, one for scale and
	// the relative flag.
	ObjectTypeDB::add_property("Node2D", PropertyInfo(Variant::VECTOR2, "transform/pos", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO), "set_pos", "get_pos");
	// The property is in degrees, while the field and edit_get_state use radians.
	ObjectTypeDB::add_property("Node2D", PropertyInfo(Variant::REAL, "transform/rot", PROPERTY_HINT_RANGE, "-1440,1440,0.1", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO), "set_rotd", "get_rotd");
	ObjectTypeDB::add_property("Node2D", PropertyInfo(Variant::VECTOR2, "transform/scale", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONONE), "set_scale", "get_scale");
	// The range is built from the same constants set_z checks, so the two cannot drift apart.
	ObjectTypeDB::add_property("Node2D", PropertyInfo(Variant::INT, "z/z", PROPERTY_HINT_RANGE, itos(VisualServer::CANVAS_ITEM_Z_MIN) + "," + itos(VisualServer::CANVAS_ITEM_Z_MAX) + ",1", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO), "set_z", "get_z");
	ObjectTypeDB::add_property("Node2D", PropertyInfo(Variant::BOOL, "z/relative", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONONE), "set_z_as_relative", "is_z_relative");
}
