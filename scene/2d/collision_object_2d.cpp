/* The 2D collision object: its server object, its shape list with the stored
 * "shapes/N/field" keys, its place in the world's space and the picking
 * hooks. Every call has an area and a body form; the area flag chooses. */
#include "scene/2d/collision_object_2d.h"

#include "core/math/finite.h"
#include "core/object_type_db.h"
#include "core/script_language.h"
#include "scene/main/viewport.h"
#include "scene/resources/world_2d.h"
#include "scene/scene_string_names.h"
#include "servers/physics_2d_server.h"

// The derived class makes the server object before this runs, and p_area must match its kind,
// since the flag picks the area or body call everywhere. Attaching the instance ID lets the
// server's results be traced back to this node.
CollisionObject2D::CollisionObject2D(RID p_rid, bool p_area)
    : area(p_area),
      rid(p_rid) {
	if (area)
		Physics2DServer::get_singleton()->area_attach_object_instance_ID(rid, get_instance_ID());
	else
		Physics2DServer::get_singleton()->body_attach_object_instance_ID(rid, get_instance_ID());
}

CollisionObject2D::~CollisionObject2D() {
	// The node is the owner of the server object, so the rid handed to the constructor must not be
	// freed by the derived class as well.
	Physics2DServer::get_singleton()->free(rid);
}

// The server holds the transform in global coordinates. Shape transforms stay relative to this
// object, so moving the node needs this single call and no change to the shape list.
void CollisionObject2D::_send_transform() {
	Matrix32 xform = get_global_transform();
	if (area)
		Physics2DServer::get_singleton()->area_set_transform(rid, xform);
	else
		Physics2DServer::get_singleton()->body_set_state(rid, Physics2DServer::BODY_STATE_TRANSFORM, xform);
}

void CollisionObject2D::_notification(int p_what) {
	Physics2DServer *ps = Physics2DServer::get_singleton();
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// The transform goes out before the space is set, so the object does not appear in the
			// space at a stale position.
			_send_transform();
			RID space = get_world_2d()->get_space();
			if (area)
				ps->area_set_space(rid, space);
			else
				ps->body_set_space(rid, space);
			// Needed on each entry because _update_pickable does nothing outside the tree: a
			// set_pickable call made there has only stored its flag until now.
			_update_pickable();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// Out of the simulation; shapes and settings stay for the next entry.
			if (area)
				ps->area_set_space(rid, RID());
			else
				ps->body_set_space(rid, RID());
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			_send_transform();
		} break;
		// Pickability depends on visibility as well as on the flag, so showing or hiding the node,
		// or an item above it, has to recompute it.
		case NOTIFICATION_VISIBILITY_CHANGED: {
			_update_pickable();
		} break;
	}
}

// Clears the server's shapes and sends the list again in order. This is also where shapes and
// trigger flags collected during a rebuild first reach the server.
void CollisionObject2D::_update_shapes() {
	if (!rid.is_valid())
		return;
	Physics2DServer *ps = Physics2DServer::get_singleton();
	if (area)
		ps->area_clear_shapes(rid);
	else
		ps->body_clear_shapes(rid);
	for (int i = 0; i < shapes.size(); i++) {
		// The list index i is used as the server's index for the trigger flag, which relies on no
		// earlier entry being skipped. add_shape and set_shape keep that true by refusing null
		// shapes.
		const ShapeData &s = shapes[i];
		if (s.shape.is_null())
			continue;
		if (area) {
			ps->area_add_shape(rid, s.shape->get_rid(), s.xform);
		} else {
			ps->body_add_shape(rid, s.shape->get_rid(), s.xform);
			if (s.trigger)
				ps->body_set_shape_as_trigger(rid, i, true);
		}
	}
}

void CollisionObject2D::_update_shapes_from_children() {
	static const StringName add_to_collision_object = "_add_to_collision_object";
	// The children's adds only fill the list; one full resend follows, so the
	// server never holds the old and the new shapes together.
	shapes.resize(0);
	// While this is set, add_shape and set_shape_as_trigger change only the list. It must be
	// cleared before later edits, or those two would no longer reach the server.
	rebuilding = true;
	for (int i = 0; i < get_child_count(); i++)
		get_child(i)->call(add_to_collision_object, this);
	rebuilding = false;
	_update_shapes();
}

// The server refuses a transform that is not a number; the list keeps only
// what the server holds, so that its indices stay the server's.
void CollisionObject2D::add_shape(const Ref<Shape2D> &p_shape, const Matrix32 &p_transform) {
	ERR_FAIL_COND(p_shape.is_null());
	ERR_FAIL_NOT_FINITE(p_transform);
	ShapeData sdata;
	sdata.shape = p_shape;
	sdata.xform = p_transform;
	// push_back reports failure with true. The method then returns before the server is told, so a
	// failed append leaves both sides with the same number of shapes.
	ERR_FAIL_COND(shapes.push_back(sdata));
	if (rebuilding)
		return;
	if (area)
		Physics2DServer::get_singleton()->area_add_shape(rid, p_shape->get_rid(), p_transform);
	else
		Physics2DServer::get_singleton()->body_add_shape(rid, p_shape->get_rid(), p_transform);
}

// Replaces the shape in place, so the entry keeps its index, transform and trigger flag. Index
// ranges remembered by child nodes stay valid.
void CollisionObject2D::set_shape(int p_shape_idx, const Ref<Shape2D> &p_shape) {
	ERR_FAIL_INDEX(p_shape_idx, shapes.size());
	ERR_FAIL_COND(p_shape.is_null());
	shapes[p_shape_idx].shape = p_shape;
	if (area)
		Physics2DServer::get_singleton()->area_set_shape(rid, p_shape_idx, p_shape->get_rid());
	else
		Physics2DServer::get_singleton()->body_set_shape(rid, p_shape_idx, p_shape->get_rid());
}

void CollisionObject2D::set_shape_transform(int p_shape_idx, const Matrix32 &p_transform) {
	ERR_FAIL_INDEX(p_shape_idx, shapes.size());
	// Checked before the list is written, so a refused transform leaves the old one in place on
	// both sides.
	ERR_FAIL_NOT_FINITE(p_transform);
	shapes[p_shape_idx].xform = p_transform;
	if (area)
		Physics2DServer::get_singleton()->area_set_shape_transform(rid, p_shape_idx, p_transform);
	else
		Physics2DServer::get_singleton()->body_set_shape_transform(rid, p_shape_idx, p_transform);
}

void CollisionObject2D::set_shape_as_trigger(int p_shape_idx, bool p_trigger) {
	ERR_FAIL_INDEX(p_shape_idx, shapes.size());
	shapes[p_shape_idx].trigger = p_trigger;
	// During a rebuild the server does not have this index yet, so only the list takes the flag
	// and _update_shapes sends it afterwards. For an area the flag is stored and goes no further.
	if (!area && rid.is_valid() && !rebuilding)
		Physics2DServer::get_singleton()->body_set_shape_as_trigger(rid, p_shape_idx, p_trigger);
}

Ref<Shape2D> CollisionObject2D::get_shape(int p_shape_idx) const {
	ERR_FAIL_INDEX_V(p_shape_idx, shapes.size(), Ref<Shape2D>());
	return shapes[p_shape_idx].shape;
}

Matrix32 CollisionObject2D::get_shape_transform(int p_shape_idx) const {
	ERR_FAIL_INDEX_V(p_shape_idx, shapes.size(), Matrix32());
	return shapes[p_shape_idx].xform;
}

bool CollisionObject2D::is_shape_set_as_trigger(int p_shape_idx) const {
	ERR_FAIL_INDEX_V(p_shape_idx, shapes.size(), false);
	return shapes[p_shape_idx].trigger;
}

/* The server's entries shift down as the list's do, triggers with them, so
 * one removal there matches the list without a re-send. */
void CollisionObject2D::remove_shape(int p_shape_idx) {
	// The bounds check must come first, as the same index is used on the list and on the server.
	// Removing index 1 of 4 turns the old 2 and 3 into 1 and 2, so indices held by callers past
	// that point are out of date.
	ERR_FAIL_INDEX(p_shape_idx, shapes.size());
	shapes.remove(p_shape_idx);
	if (area)
		Physics2DServer::get_singleton()->area_remove_shape(rid, p_shape_idx);
	else
		Physics2DServer::get_singleton()->body_remove_shape(rid, p_shape_idx);
}

void CollisionObject2D::clear_shapes() {
	shapes.clear();
	_update_shapes();
}

void CollisionObject2D::_update_pickable() {
	if (!is_inside_tree())
		return;
	// The server gets the combined result while the pickable field keeps the user's choice, so
	// hiding and showing the node restores that choice.
	bool picked = pickable && is_visible();
	if (area)
		Physics2DServer::get_singleton()->area_set_pickable(rid, picked);
	else
		Physics2DServer::get_singleton()->body_set_pickable(rid, picked);
}

void CollisionObject2D::set_pickable(bool p_enabled) {
	if (pickable == p_enabled)
		return;
	pickable = p_enabled;
	_update_pickable();
}

/* "shapes/N/field": N is the shape index, field one of shape, transform and
 * trigger. Every "shapes/" name counts as handled, even with an unknown
 * field, so that no such key falls through to another handler. */
bool CollisionObject2D::_set(const StringName &p_name, const Variant &p_value) {
	String name = p_name;
	if (!name.begins_with("shapes/"))
		return false;
	// For "shapes/2/transform" slice 1 gives index 2 and slice 2 gives "transform".
	int idx = name.get_slicec('/', 1).to_int();
	String what = name.get_slicec('/', 2);
	if (what == "shape") {
		// At or past the end the shape is appended, whatever the index says.
		if (idx < 0 || idx >= shapes.size())
			add_shape(Ref<Shape2D>(p_value));
		else
			set_shape(idx, Ref<Shape2D>(p_value));
	} else if (what == "transform") {
		// The entry must already exist, so a shape's "shape" key has to be set before its
		// transform and trigger. On an empty list "shapes/0/shape" appends entry 0, and
		// "shapes/0/transform" then finds it; in the other order the index check refuses the
		// transform.
		set_shape_transform(idx, p_value);
	} else if (what == "trigger") {
		set_shape_as_trigger(idx, p_value);
	}
	return true;
}

// Mirrors _set. An index out of range is reported by the getter and yields its default, while an
// unknown field leaves r_ret as it was; both still count as handled.
bool CollisionObject2D::_get(const StringName &p_name, Variant &r_ret) const {
	String name = p_name;
	if (!name.begins_with("shapes/"))
		return false;
	int idx = name.get_slicec('/', 1).to_int();
	String what = name.get_slicec('/', 2);
	if (what == "shape")
		r_ret = get_shape(idx);
	else if (what == "transform")
		r_ret = get_shape_transform(idx);
	else if (what == "trigger")
		r_ret = is_shape_set_as_trigger(idx);
	return true;
}

void CollisionObject2D::_get_property_list(List<PropertyInfo> *p_list) const {
	// The keys are stored with the scene but not shown in the inspector.
	const int usage = PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_NO_INSTANCE_STATE;
	for (int i = 0; i < shapes.size(); i++) {
		String path = "shapes/" + itos(i) + "/";
		// "shape" is listed ahead of the other two fields because _set creates the entry on that
		// key. Restoring the properties in list order therefore rebuilds the list from empty.
		p_list->push_back(PropertyInfo(Variant::OBJECT, path + "shape", PROPERTY_HINT_RESOURCE_TYPE, "Shape2D", usage));
		p_list->push_back(PropertyInfo(Variant::MATRIX32, path + "transform", PROPERTY_HINT_NONE, "", usage));
		p_list->push_back(PropertyInfo(Variant::BOOL, path + "trigger", PROPERTY_HINT_NONE, "", usage));
	}
}

// The script's method runs before the signal, so connected receivers see whatever state the script
// has left. Without a script only the signal is sent.
void CollisionObject2D::_input_event(Node *p_viewport, const InputEvent &p_input_event, int p_shape) {
	if (get_script_instance())
		get_script_instance()->call(SceneStringNames::get_singleton()->_input_event, p_viewport, p_input_event, p_shape);
	emit_signal(SceneStringNames::get_singleton()->input_event, p_viewport, p_input_event, p_shape);
}

void CollisionObject2D::_mouse_enter() {
	if (get_script_instance())
		get_script_instance()->call(SceneStringNames::get_singleton()->_mouse_enter);
	emit_signal(SceneStringNames::get_singleton()->mouse_enter);
}

void CollisionObject2D::_mouse_exit() {
	if (get_script_instance())
		get_script_instance()->call(SceneStringNames::get_singleton()->_mouse_exit);
	emit_signal(SceneStringNames::get_singleton()->mouse_exit);
}

void CollisionObject2D::_bind_methods() {
	// The trailing Matrix32() is the default for p_transform, so scripts may pass the shape alone,
	// as C++ callers can.
	ObjectTypeDB::bind_method("add_shape", &CollisionObject2D::add_shape, Matrix32());
	ObjectTypeDB::bind_method("get_shape_count", &CollisionObject2D::get_shape_count);
	ObjectTypeDB::bind_method("set_shape", &CollisionObject2D::set_shape);
	ObjectTypeDB::bind_method("set_shape_transform", &CollisionObject2D::set_shape_transform);
	ObjectTypeDB::bind_method("set_shape_as_trigger", &CollisionObject2D::set_shape_as_trigger);
	ObjectTypeDB::bind_method("get_shape:Shape2D", &CollisionObject2D::get_shape);
	ObjectTypeDB::bind_method("get_shape_transform", &CollisionObject2D::get_shape_transform);
	ObjectTypeDB::bind_method("is_shape_set_as_trigger", &CollisionObject2D::is_shape_set_as_trigger);
	ObjectTypeDB::bind_method("remove_shape", &CollisionObject2D::remove_shape);
	ObjectTypeDB::bind_method("clear_shapes", &CollisionObject2D::clear_shapes);
	ObjectTypeDB::bind_method("get_rid", &CollisionObject2D::get_rid);
	ObjectTypeDB::bind_method("set_pickable", &CollisionObject2D::set_pickable);
	ObjectTypeDB::bind_method("is_pickable", &CollisionObject2D::is_pickable);
	// Bound by name so that it can also be called through the object system, not just from C++.
	ObjectTypeDB::bind_method("_update_shapes_from_children", &CollisionObject2D::_update_shapes_from_children);

	// The parameters declared here must keep the order and number that _input_event passes to
	// emit_signal.
	ObjectTypeDB::add_signal("CollisionObject2D", MethodInfo("input_event", PropertyInfo(Variant::OBJECT, "viewport"), PropertyInfo(Variant::INPUT_EVENT, "event"), PropertyInfo(Variant::INT, "shape_idx")));
	ObjectTypeDB::add_signal("CollisionObject2D", MethodInfo("mouse_enter"));
	ObjectTypeDB::add_signal("CollisionObject2D", MethodInfo("mouse_exit"));

	ObjectTypeDB::add_property("CollisionObject2D", PropertyInfo(Variant::BOOL, "input/pickable"), "set_pickable", "is_pickable");
}
