/* The canvas layer's transform parts, its attachment to the chosen or own
 * viewport, and its script interface. No server call is made outside the
 * tree: viewport_rid is invalid there. */
#include "scene/main/canvas_layer.h"

#include <cmath>

#include "core/object_type_db.h"
#include "scene/main/viewport.h"
#include "servers/visual_server.h"

// Rebuilds the whole matrix from the three parts, so all of them must be current: each part setter
// refreshes them first. With a quarter turn and a scale of (2, 3), c is about 0 and s is 1, which
// gives the axes (0, -2) and (3, 0). The axes made here are at right angles, so a skew given
// through set_transform is gone after the next part change.
void CanvasLayer::_update_xform() {
	double c = std::cos(double(rotation));
	double s = std::sin(double(rotation));
	transform.elements[0] = Vector2(float(c * scale.x), float(-s * scale.x));
	transform.elements[1] = Vector2(float(s * scale.y), float(c * scale.y));
	transform.elements[2] = offset;
	if (viewport_rid.is_valid())
		VisualServer::get_singleton()->viewport_set_canvas_transform(viewport_rid, canvas->get_canvas(), transform);
}

// Const because the getters call it; the parts and the flag are mutable for that. The matrix
// itself stays as it was set.
void CanvasLayer::_update_locrotscale() const {
	offset = transform.elements[2];
	rotation = transform.get_rotation();
	scale = transform.get_scale();
	locrotscale_dirty = false;
}

void CanvasLayer::set_layer(int p_layer) {
	layer = p_layer;
	// While detached the index is only stored; _attach sends it later.
	if (viewport_rid.is_valid())
		VisualServer::get_singleton()->viewport_set_canvas_layer(viewport_rid, canvas->get_canvas(), layer);
}

void CanvasLayer::set_transform(const Matrix32 &p_xform) {
	transform = p_xform;
	// The parts are now stale. Deriving them waits for the first getter or part setter that needs
	// them.
	locrotscale_dirty = true;
	if (viewport_rid.is_valid())
		VisualServer::get_singleton()->viewport_set_canvas_transform(viewport_rid, canvas->get_canvas(), transform);
}

void CanvasLayer::set_offset(const Vector2 &p_offset) {
	// Without this refresh, _update_xform would mix the new offset with an old rotation and scale:
	// after set_transform with a scale of 2 on a new layer, the matrix would fall back to a scale
	// of 1.
	if (locrotscale_dirty)
		_update_locrotscale();
	offset = p_offset;
	_update_xform();
}

Vector2 CanvasLayer::get_offset() const {
	if (locrotscale_dirty)
		_update_locrotscale();
	return offset;
}

void CanvasLayer::set_rotation(float p_radians) {
	if (locrotscale_dirty)
		_update_locrotscale();
	rotation = p_radians;
	_update_xform();
}

float CanvasLayer::get_rotation() const {
	if (locrotscale_dirty)
		_update_locrotscale();
	return rotation;
}

void CanvasLayer::set_rotationd(float p_degrees) {
	set_rotation(Math::deg2rad(p_degrees));
}

float CanvasLayer::get_rotationd() const {
	return Math::rad2deg(get_rotation());
}

void CanvasLayer::_set_rotationd(float p_degrees) {
	WARN_PRINT("Deprecated method CanvasLayer._set_rotationd(): This method was renamed to set_rotationd. Please adapt your code accordingly, as the old method will be obsoleted.");
	set_rotationd(p_degrees);
}

float CanvasLayer::_get_rotationd() const {
	WARN_PRINT("Deprecated method CanvasLayer._get_rotationd(): This method was renamed to get_rotationd. Please adapt your code accordingly, as the old method will be obsoleted.");
	return get_rotationd();
}

void CanvasLayer::set_scale(const Vector2 &p_scale) {
	if (locrotscale_dirty)
		_update_locrotscale();
	scale = p_scale;
	_update_xform();
}

Vector2 CanvasLayer::get_scale() const {
	if (locrotscale_dirty)
		_update_locrotscale();
	return scale;
}

/* The chosen viewport. */

Viewport *CanvasLayer::_get_custom_viewport() const {
	// Zero means that no viewport was chosen.
	if (!custom_viewport_id)
		return nullptr;
	// The id of a freed viewport finds nothing, so _get_used_viewport falls back to the node's
	// own.
	Object *o = ObjectDB::get_instance(custom_viewport_id);
	return o ? o->cast_to<Viewport>() : nullptr;
}

Viewport *CanvasLayer::_get_used_viewport() const {
	Viewport *vp = _get_custom_viewport();
	// Qualified because this class has its own get_viewport, which returns the server RID and
	// hides the one of Node.
	return vp ? vp : Node::get_viewport();
}

// Sends the stored layer and transform along with the canvas, since changes made while detached
// never reached the server.
void CanvasLayer::_attach(Viewport *vp) {
	ERR_FAIL_COND(!vp);
	viewport_rid = vp->get_viewport();
	VisualServer *vs = VisualServer::get_singleton();
	vs->viewport_attach_canvas(viewport_rid, canvas->get_canvas());
	vs->viewport_set_canvas_layer(viewport_rid, canvas->get_canvas(), layer);
	vs->viewport_set_canvas_transform(viewport_rid, canvas->get_canvas(), transform);
}

void CanvasLayer::_detach() {
	VisualServer::get_singleton()->viewport_remove_canvas(viewport_rid, canvas->get_canvas());
	// Cleared only after the removal, which needs it. From here on the setters skip their server
	// calls.
	viewport_rid = RID();
}

void CanvasLayer::set_custom_viewport(Node *p_viewport) {
	ERR_FAIL_NULL(p_viewport);
	// Must come before _attach, which overwrites viewport_rid, the record of where the canvas
	// hangs now.
	if (is_inside_tree())
		_detach();
	// A node that is no Viewport stores 0 and so returns the layer to its own viewport; null is
	// refused above and leaves the choice unchanged.
	Viewport *custom = p_viewport->cast_to<Viewport>();
	custom_viewport_id = custom ? custom->get_instance_ID() : 0;
	if (is_inside_tree())
		_attach(_get_used_viewport());
}

Node *CanvasLayer::get_custom_viewport() const {
	return _get_custom_viewport();
}

Size2 CanvasLayer::get_viewport_size() const {
	if (!is_inside_tree())
		return Size2(1, 1);
	Viewport *vp = _get_used_viewport();
	ERR_FAIL_COND_V(!vp, Size2(1, 1));
	return vp->get_visible_rect().size;
}

void CanvasLayer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			_attach(_get_used_viewport());
		} break;
		case NOTIFICATION_EXIT_TREE: {
			_detach();
		} break;
	}
}

void CanvasLayer::_bind_methods() {
	ObjectTypeDB::bind_method("set_layer", &CanvasLayer::set_layer);
	ObjectTypeDB::bind_method("get_layer", &CanvasLayer::get_layer);
	ObjectTypeDB::bind_method("set_transform", &CanvasLayer::set_transform);
	ObjectTypeDB::bind_method("get_transform", &CanvasLayer::get_transform);
	ObjectTypeDB::bind_method("set_offset", &CanvasLayer::set_offset);
	ObjectTypeDB::bind_method("get_offset", &CanvasLayer::get_offset);
	ObjectTypeDB::bind_method("set_rotation", &CanvasLayer::set_rotation);
	ObjectTypeDB::bind_method("get_rotation", &CanvasLayer::get_rotation);
	ObjectTypeDB::bind_method("set_rotationd", &CanvasLayer::set_rotationd);
	ObjectTypeDB::bind_method("get_rotationd", &CanvasLayer::get_rotationd);
	ObjectTypeDB::bind_method("_set_rotationd", &CanvasLayer::_set_rotationd);
	ObjectTypeDB::bind_method("_get_rotationd", &CanvasLayer::_get_rotationd);
	ObjectTypeDB::bind_method("set_scale", &CanvasLayer::set_scale);
	ObjectTypeDB::bind_method("get_scale", &CanvasLayer::get_scale);
	ObjectTypeDB::bind_method("set_custom_viewport", &CanvasLayer::set_custom_viewport);
	ObjectTypeDB::bind_method("get_custom_viewport:Viewport", &CanvasLayer::get_custom_viewport);
	ObjectTypeDB::bind_method("get_world_2d:World2D", &CanvasLayer::get_world_2d);

	// The range is only a property hint: set_layer stores any int without clamping it.
	ObjectTypeDB::add_property("CanvasLayer", PropertyInfo(Variant::INT, "layer", PROPERTY_HINT_RANGE, "-128,128,1"), "set_layer", "get_layer");
	ObjectTypeDB::add_property("CanvasLayer", PropertyInfo(Variant::VECTOR2, "offset"), "set_offset", "get_offset");
	// The property is in degrees, while the script methods set_rotation and get_rotation use
	// radians: 90 here is about 1.5708 there.
	ObjectTypeDB::add_property("CanvasLayer", PropertyInfo(Variant::REAL, "rotation"), "set_rotationd", "get_rotationd");
	ObjectTypeDB::add_property("CanvasLayer", PropertyInfo(Variant::VECTOR2, "scale"), "set_scale", "get_scale");
}

// The world is made once and kept through every attach and detach, so the canvas stays the same
// when the viewport changes, and the other methods use it without a null check.
CanvasLayer::CanvasLayer() {
	canvas = Ref<World2D>(memnew(World2D));
}
