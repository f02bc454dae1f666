/* The 3D collision object: its server object, its shape list with the stored
 * "shape_count" and "shapes/N/field" keys, its place in the world's space and
 * the picking hooks. Every server call has an area and a body form; the area
 * flag chooses. */
#include "scene/3d/collision_object.h"

#include "core/math/finite.h"
#include "core/object_type_db.h"
#include "core/script_language.h"
#include "scene/resources/world.h"
#include "scene/scene_string_names.h"
#include "servers/physics_server.h"

CollisionObject::CollisionObject(RID p_rid, bool p_area)
    : area(p_area),
      rid(p_rid) {
	if (area)
		PhysicsServer::get_singleton()->area_attach_object_instance_ID(rid, get_instance_ID());
	else
		PhysicsServer::get_singleton()->body_attach_object_instance_ID(rid, get_instance_ID());
}

CollisionObject::~CollisionObject() {
	PhysicsServer::get_singleton()->free(rid);
}

void CollisionObject::_send_transform() {
	Transform xform = get_global_transform();
	if (area)
		PhysicsServer::get_singleton()->area_set_transform(rid, xform);
	else
		PhysicsServer::get_singleton()->body_set_state(rid, PhysicsServer::BODY_STATE_TRANSFORM, xform);
}

void CollisionObject::_notification(int p_what) {
	PhysicsServer *ps = PhysicsServer::get_singleton();
	switch (p_what) {
		case NOTIFICATION_ENTER_WORLD: {
			_send_transform();
			RID space = get_world()->get_space();
			if (area)
				ps->area_set_space(rid, space);
			else
				ps->body_set_space(rid, space);
			_update_pickable();
			// The transform changed notification that follows sends it too.
			_send_transform();
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			_send_transform();
		} break;
		case NOTIFICATION_VISIBILITY_CHANGED: {
			_update_pickable();
		} break;
		case NOTIFICATION_EXIT_WORLD: {
			// Out of the simulation; shapes and settings stay for the next entry.
			if (area)
				ps->area_set_space(rid, RID());
			else
				ps->body_set_space(rid, RID());
		} break;
	}
}

/* Every change of the list other than an add or a removal ends here, which
 * counts the entries without a shape afresh. */
void CollisionObject::_update_shapes() {
	const int count = shapes.size();
	empty_entries = 0;
	for (int i = 0; i < count; i++) {
		if (shapes[i].shape.is_null())
			empty_entries++;
	}
	if (!rid.is_valid())
		return;
	PhysicsServer *ps = PhysicsServer::get_singleton();
	if (area)
		ps->area_clear_shapes(rid);
	else
		ps->body_clear_shapes(rid);
	int server_idx = 0;
	for (int i = 0; i < count; i++) {
		const ShapeData &s = shapes[i];
		if (s.shape.is_null())
			continue;
		if (area) {
			ps->area_add_shape(rid, s.shape->get_rid(), s.xform);
		} else {
			ps->body_add_shape(rid, s.shape->get_rid(), s.xform);
			if (s.trigger)
				ps->body_set_shape_as_trigger(rid, server_idx, true);
		}
		server_idx++;
	}
}

/* The entries with a shape before p_shape_idx, counted from the nearer end
 * of the list. */
int CollisionObject::get_server_shape_index(int p_shape_idx) const {
	const int count = shapes.size();
	if (p_shape_idx < 0 || p_shape_idx >= count || shapes[p_shape_idx].shape.is_null())
		return -1;
	if (empty_entries == 0)
		return p_shape_idx;
	if (p_shape_idx <= count / 2) {
		int server_idx = 0;
		for (int i = 0; i < p_shape_idx; i++) {
			if (shapes[i].shape.is_valid())
				server_idx++;
		}
		return server_idx;
	}
	int server_idx = count - empty_entries - 1;
	for (int i = count - 1; i > p_shape_idx; i--) {
		if (shapes[i].shape.is_valid())
			server_idx--;
	}
	return server_idx;
}

int CollisionObject::get_list_shape_index(int p_server_idx) const {
	if (p_server_idx < 0)
		return -1;
	if (empty_entries == 0)
		return p_server_idx < shapes.size() ? p_server_idx : -1;
	int server_idx = 0;
	for (int i = 0; i < shapes.size(); i++) {
		if (shapes[i].shape.is_null())
			continue;
		if (server_idx == p_server_idx)
			return i;
		server_idx++;
	}
	return -1;
}

int CollisionObject::list_shape_index_of(Object *p_object, int p_server_idx) {
	CollisionObject *co = p_object ? p_object->cast_to<CollisionObject>() : nullptr;
	if (!co)
		return p_server_idx;
	const int idx = co->get_list_shape_index(p_server_idx);
	return idx < 0 ? p_server_idx : idx;
}

void CollisionObject::_update_shapes_from_children() {
	static const StringName add_to_collision_object = "_add_to_collision_object";
	// The children's adds only fill the list; one full re-send follows, so
	// the server never holds the old and the new shapes together.
	shapes.resize(0);
	empty_entries = 0;
	rebuilding = true;
	for (int i = 0; i < get_child_count(); i++)
		get_child(i)->call(add_to_collision_object, this);
	rebuilding = false;
	_update_shapes();
}

/* The new entry is the last, so the server's list becomes what a re-send
 * would make of it by one shape added at its end: the re-send would cost
 * every add all the shapes before it. */
void CollisionObject::add_shape(const Ref<Shape> &p_shape, const Transform &p_transform) {
	// The server refuses a transform that is not a number; the list keeps
	// only what the server holds.
	ERR_FAIL_NOT_FINITE(p_transform);
	ShapeData sdata;
	sdata.shape = p_shape;
	sdata.xform = p_transform;
	ERR_FAIL_COND(shapes.push_back(sdata));
	if (p_shape.is_null())
		empty_entries++;
	if (rebuilding || !rid.is_valid() || p_shape.is_null())
		return;
	if (area)
		PhysicsServer::get_singleton()->area_add_shape(rid, p_shape->get_rid(), p_transform);
	else
		PhysicsServer::get_singleton()->body_add_shape(rid, p_shape->get_rid(), p_transform);
}

void CollisionObject::set_shape(int p_shape_idx, const Ref<Shape> &p_shape) {
	ERR_FAIL_INDEX(p_shape_idx, shapes.size());
	shapes[p_shape_idx].shape = p_shape;
	_update_shapes();
}

void CollisionObject::set_shape_transform(int p_shape_idx, const Transform &p_transform) {
	ERR_FAIL_INDEX(p_shape_idx, shapes.size());
	ERR_FAIL_NOT_FINITE(p_transform);
	shapes[p_shape_idx].xform = p_transform;
	_update_shapes();
}

void CollisionObject::set_shape_as_trigger(int p_shape_idx, bool p_trigger) {
	ERR_FAIL_INDEX(p_shape_idx, shapes.size());
	shapes[p_shape_idx].trigger = p_trigger;
	if (area || !rid.is_valid() || rebuilding)
		return;
	int server_idx = get_server_shape_index(p_shape_idx);
	if (server_idx >= 0)
		PhysicsServer::get_singleton()->body_set_shape_as_trigger(rid, server_idx, p_trigger);
}

bool CollisionObject::is_shape_set_as_trigger(int p_shape_idx) const {
	ERR_FAIL_INDEX_V(p_shape_idx, shapes.size(), false);
	return shapes[p_shape_idx].trigger;
}

Ref<Shape> CollisionObject::get_shape(int p_shape_idx) const {
	ERR_FAIL_INDEX_V(p_shape_idx, shapes.size(), Ref<Shape>());
	return shapes[p_shape_idx].shape;
}

Transform CollisionObject::get_shape_transform(int p_shape_idx) const {
	ERR_FAIL_INDEX_V(p_shape_idx, shapes.size(), Transform());
	return shapes[p_shape_idx].xform;
}

/* The server's entries shift down as the list's do, triggers with them, so
 * one removal there (none for an entry without a shape, which the server
 * never held) matches the list without a re-send. */
void CollisionObject::remove_shape(int p_shape_idx) {
	ERR_FAIL_INDEX(p_shape_idx, shapes.size());
	const int server_idx = get_server_shape_index(p_shape_idx);
	if (shapes[p_shape_idx].shape.is_null())
		empty_entries--;
	shapes.remove(p_shape_idx);
	if (server_idx < 0 || !rid.is_valid() || rebuilding)
		return;
	if (area)
		PhysicsServer::get_singleton()->area_remove_shape(rid, server_idx);
	else
		PhysicsServer::get_singleton()->body_remove_shape(rid, server_idx);
}

void CollisionObject::clear_shapes() {
	shapes.clear();
	_update_shapes();
}

void CollisionObject::_update_pickable() {
	if (!is_inside_tree())
		return;
	bool pickable = ray_pickable && is_visible();
	if (area)
		PhysicsServer::get_singleton()->area_set_ray_pickable(rid, pickable);
	else
		PhysicsServer::get_singleton()->body_set_ray_pickable(rid, pickable);
}

void CollisionObject::set_ray_pickable(bool p_ray_pickable) {
	ray_pickable = p_ray_pickable;
	_update_pickable();
}

/* "shape_count", then "shapes/N/field" with N the entry's index and field one
 * of shape, transform and trigger. Every "shapes/" name counts as handled,
 * even with a bad index or an unknown field, so that no such key falls
 * through to another handler. */
bool CollisionObject::_set(const StringName &p_name, const Variant &p_value) {
	String name = p_name;
	if (name == "shape_count") {
		int count = p_value;
		// A stored count sizes the list: one no scene could mean leaves the
		// list as it was, which is still re-sent.
		if (count >= 0 && count <= MAX_STORED_SHAPES)
			shapes.resize(count);
		_update_shapes();
		ERR_FAIL_COND_V(count < 0, true);
		ERR_FAIL_COND_V(count > MAX_STORED_SHAPES, true);
		return true;
	}
	if (!name.begins_with("shapes/"))
		return false;
	int idx = name.get_slicec('/', 1).to_int();
	String what = name.get_slicec('/', 2);
	if (what == "shape")
		set_shape(idx, Ref<Shape>(p_value));
	else if (what == "transform")
		set_shape_transform(idx, p_value);
	else if (what == "trigger")
		set_shape_as_trigger(idx, p_value);
	return true;
}

bool CollisionObject::_get(const StringName &p_name, Variant &r_ret) const {
	String name = p_name;
	if (name == "shape_count") {
		r_ret = shapes.size();
		return true;
	}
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

void CollisionObject::_get_property_list(List<PropertyInfo> *p_list) const {
	const int usage = PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_NO_INSTANCE_STATE;
	p_list->push_back(PropertyInfo(Variant::INT, "shape_count", PROPERTY_HINT_RANGE, "0,256,1", usage));
	for (int i = 0; i < shapes.size(); i++) {
		String path = "shapes/" + itos(i) + "/";
		p_list->push_back(PropertyInfo(Variant::OBJECT, path + "shape", PROPERTY_HINT_RESOURCE_TYPE, "Shape", usage));
		p_list->push_back(PropertyInfo(Variant::TRANSFORM, path + "transform", PROPERTY_HINT_NONE, "", usage));
		p_list->push_back(PropertyInfo(Variant::BOOL, path + "trigger", PROPERTY_HINT_NONE, "", usage));
	}
}

void CollisionObject::_input_event(Node *p_camera, const InputEvent &p_input_event, const Vector3 &p_pos, const Vector3 &p_normal, int p_shape) {
	if (get_script_instance())
		get_script_instance()->call(SceneStringNames::get_singleton()->_input_event, p_camera, p_input_event, p_pos, p_normal, p_shape);
	emit_signal(SceneStringNames::get_singleton()->input_event, p_camera, p_input_event, p_pos, p_normal, p_shape);
}

void CollisionObject::_mouse_enter() {
	if (get_script_instance())
		get_script_instance()->call(SceneStringNames::get_singleton()->_mouse_enter);
	emit_signal(SceneStringNames::get_singleton()->mouse_enter);
}

void CollisionObject::_mouse_exit() {
	if (get_script_instance())
		get_script_instance()->call(SceneStringNames::get_singleton()->_mouse_exit);
	emit_signal(SceneStringNames::get_singleton()->mouse_exit);
}

void CollisionObject::_bind_methods() {
	ObjectTypeDB::bind_method("add_shape", &CollisionObject::add_shape, Transform());
	ObjectTypeDB::bind_method("get_shape_count", &CollisionObject::get_shape_count);
	ObjectTypeDB::bind_method("set_shape", &CollisionObject::set_shape);
	ObjectTypeDB::bind_method("set_shape_transform", &CollisionObject::set_shape_transform);
	ObjectTypeDB::bind_method("set_shape_as_trigger", &CollisionObject::set_shape_as_trigger);
	ObjectTypeDB::bind_method("is_shape_set_as_trigger", &CollisionObject::is_shape_set_as_trigger);
	ObjectTypeDB::bind_method("get_shape:Shape", &CollisionObject::get_shape);
	ObjectTypeDB::bind_method("get_shape_transform", &CollisionObject::get_shape_transform);
	ObjectTypeDB::bind_method("remove_shape", &CollisionObject::remove_shape);
	ObjectTypeDB::bind_method("clear_shapes", &CollisionObject::clear_shapes);
	ObjectTypeDB::bind_method("set_ray_pickable", &CollisionObject::set_ray_pickable);
	ObjectTypeDB::bind_method("is_ray_pickable", &CollisionObject::is_ray_pickable);
	ObjectTypeDB::bind_method("set_capture_input_on_drag", &CollisionObject::set_capture_input_on_drag);
	ObjectTypeDB::bind_method("get_capture_input_on_drag", &CollisionObject::get_capture_input_on_drag);
	ObjectTypeDB::bind_method("get_rid", &CollisionObject::get_rid);
	ObjectTypeDB::bind_method("_update_shapes_from_children", &CollisionObject::_update_shapes_from_children);

	ObjectTypeDB::add_property("CollisionObject", PropertyInfo(Variant::BOOL, "input/ray_pickable"), "set_ray_pickable", "is_ray_pickable");
	ObjectTypeDB::add_property("CollisionObject", PropertyInfo(Variant::BOOL, "input/capture_on_drag"), "set_capture_input_on_drag", "get_capture_input_on_drag");
	ObjectTypeDB::add_signal("CollisionObject", MethodInfo("input_event", PropertyInfo(Variant::OBJECT, "camera"), PropertyInfo(Variant::INPUT_EVENT, "event"), PropertyInfo(Variant::VECTOR3, "click_pos"), PropertyInfo(Variant::VECTOR3, "click_normal"), PropertyInfo(Variant::INT, "shape_idx")));
	ObjectTypeDB::add_signal("CollisionObject", MethodInfo("mouse_enter"));
	ObjectTypeDB::add_signal("CollisionObject", MethodInfo("mouse_exit"));
}
