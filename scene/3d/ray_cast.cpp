/* The 3D ray-cast node: one query of the world's direct space state per
 * fixed frame; every failure leaves the stored hit as it was. */
#include "scene/3d/ray_cast.h"

#include "core/object_type_db.h"
#include "scene/3d/collision_object.h"
#include "scene/main/scene_main_loop.h"
#include "scene/resources/world.h"
#include "servers/physics_server.h"

/* How far a ray reaches when its target is the origin itself. */
static constexpr real_t EMPTY_CAST_LENGTH = 0.01;

// Outside the tree only the flag is stored, and entering the tree starts the processing. In the
// editor it is never switched on here. Disabling drops the colliding flag at once, since no later
// cast would clear it.
void RayCast::set_enabled(bool p_enabled) {
	enabled = p_enabled;
	if (is_inside_tree() && !get_tree()->is_editor_hint())
		set_fixed_process(p_enabled);
	if (!p_enabled)
		collided = false;
}

// The gizmo is redrawn only where the ray may be on display. The stored hit still belongs to the
// old target until the next cast.
void RayCast::set_cast_to(const Vector3 &p_point) {
	cast_to = p_point;
	if (is_inside_tree() && (get_tree()->is_editor_hint() || get_tree()->is_debugging_collisions_hint()))
		update_gizmo();
}

Object *RayCast::get_collider() const {
	// Zero is the id before any hit, so no lookup is made for it.
	return against == 0 ? nullptr : ObjectDB::get_instance(against);
}

// The exception is stored as the object's RID, in a set, so adding the same object twice has no
// further effect and one removal undoes it.
void RayCast::add_exception(const Object *p_object) {
	ERR_FAIL_NULL(p_object);
	const CollisionObject *co = p_object->cast_to<CollisionObject>();
	if (co)
		add_exception_rid(co->get_rid());
}

void RayCast::remove_exception(const Object *p_object) {
	ERR_FAIL_NULL(p_object);
	const CollisionObject *co = p_object->cast_to<CollisionObject>();
	if (co)
		remove_exception_rid(co->get_rid());
}

// Runs from the fixed-frame notification and from force_raycast_update. The latter can be called
// at any time, so the world and its space state are checked here rather than assumed.
void RayCast::_update_raycast_state() {
	Ref<World> w3d = get_world();
	ERR_FAIL_COND(w3d.is_null());
	PhysicsDirectSpaceState *dss = PhysicsServer::get_singleton()->space_get_direct_state(w3d->get_space());
	ERR_FAIL_COND(!dss);

	const Transform gt = get_global_transform();
	// A zero target would make an empty segment: a short one along +y instead.
	const Vector3 to = cast_to == Vector3() ? Vector3(0, EMPTY_CAST_LENGTH, 0) : cast_to;

	PhysicsDirectSpaceState::RayResult rr;
	// Both ends are global. An unrotated, unscaled node at (0, 5, 0) with the default cast_to
	// casts from (0, 5, 0) to (0, 4, 0). The exclusions and both masks are read at each cast, so
	// changes to them apply from the next one.
	if (dss->intersect_ray(gt.get_origin(), gt.xform(to), rr, exclude, layer_mask, type_mask, false)) {
		collided = true;
		against = rr.collider_id;
		collision_point = rr.position;
		collision_normal = rr.normal;
		against_shape = rr.shape;
	} else {
		collided = false;
	}
}

void RayCast::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			// Sets the state either way, so a flag stored while outside the tree takes effect now.
			set_fixed_process(enabled && !get_tree()->is_editor_hint());
			break;
		case NOTIFICATION_EXIT_TREE:
			if (enabled)
				set_fixed_process(false);
			break;
		case NOTIFICATION_FIXED_PROCESS:
			// The node may receive fixed frames for other reasons, such as a script that asked for
			// them, so the flag is tested again.
			if (enabled)
				_update_raycast_state();
			break;
	}
}

void RayCast::_bind_methods() {
	ObjectTypeDB::bind_method("set_enabled", &RayCast::set_enabled);
	ObjectTypeDB::bind_method("is_enabled", &RayCast::is_enabled);
	ObjectTypeDB::bind_method("set_cast_to", &RayCast::set_cast_to);
	ObjectTypeDB::bind_method("get_cast_to", &RayCast::get_cast_to);
	ObjectTypeDB::bind_method("is_colliding", &RayCast::is_colliding);
	ObjectTypeDB::bind_method("force_raycast_update", &RayCast::force_raycast_update);
	ObjectTypeDB::bind_method("get_collider:Object", &RayCast::get_collider);
	ObjectTypeDB::bind_method("get_collider_shape", &RayCast::get_collider_shape);
	ObjectTypeDB::bind_method("get_collision_point", &RayCast::get_collision_point);
	ObjectTypeDB::bind_method("get_collision_normal", &RayCast::get_collision_normal);
	ObjectTypeDB::bind_method("add_exception_rid", &RayCast::add_exception_rid);
	ObjectTypeDB::bind_method("add_exception", &RayCast::add_exception);
	ObjectTypeDB::bind_method("remove_exception_rid", &RayCast::remove_exception_rid);
	ObjectTypeDB::bind_method("remove_exception", &RayCast::remove_exception);
	ObjectTypeDB::bind_method("clear_exceptions", &RayCast::clear_exceptions);
	ObjectTypeDB::bind_method("set_layer_mask", &RayCast::set_layer_mask);
	ObjectTypeDB::bind_method("get_layer_mask", &RayCast::get_layer_mask);
	ObjectTypeDB::bind_method("set_type_mask", &RayCast::set_type_mask);
	ObjectTypeDB::bind_method("get_type_mask", &RayCast::get_type_mask);

	ObjectTypeDB::add_property("RayCast", PropertyInfo(Variant::BOOL, "enabled"), "set_enabled", "is_enabled");
	ObjectTypeDB::add_property("RayCast", PropertyInfo(Variant::VECTOR3, "cast_to"), "set_cast_to", "get_cast_to");
	ObjectTypeDB::add_property("RayCast", PropertyInfo(Variant::INT, "layer_mask", PROPERTY_HINT_ALL_FLAGS), "set_layer_mask", "get_layer_mask");
	// The names stand for bits in order, 1, 2, 4, 8 and 16. The default of 15 is 1 + 2 + 4 + 8:
	// the first four, without Area.
	ObjectTypeDB::add_property("RayCast", PropertyInfo(Variant::INT, "type_mask", PROPERTY_HINT_FLAGS, "Static,Kinematic,Rigid,Character,Area"), "set_type_mask", "get_type_mask");
}
