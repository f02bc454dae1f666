/* The ray-cast node: one query of the world's direct space state per fixed
 * step, the parent-body exclusion, and the ray drawn only for the editor or
 * the collision-debug hint. */
#include "scene/2d/ray_cast_2d.h"

#include "core/object_type_db.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/main/scene_main_loop.h"
#include "scene/resources/world_2d.h"
#include "servers/physics_2d_server.h"

/* How far a ray reaches when its target is the origin itself. */
static constexpr real_t EMPTY_CAST_LENGTH = 0.01;

// The membership test comes first because the hints are read from the tree.
bool RayCast2D::_draws_debug() const {
	return is_inside_tree() && (get_tree()->is_editor_hint() || get_tree()->is_debugging_collisions_hint());
}

void RayCast2D::set_enabled(bool p_enabled) {
	enabled = p_enabled;
	// Outside the tree the flag is only stored, and NOTIFICATION_ENTER_TREE applies it later.
	// Under the editor hint the fixed step stays off.
	if (is_inside_tree() && !get_tree()->is_editor_hint())
		set_fixed_process(p_enabled);
	// A disabled ray runs no more fixed-step queries, so an old hit would otherwise be reported on
	// and on.
	if (!p_enabled)
		collided = false;
}

void RayCast2D::set_cast_to(const Vector2 &p_point) {
	cast_to = p_point;
	// The target is read afresh by each query; only the debug drawing has to be told of the
	// change.
	if (_draws_debug())
		update();
}

Object *RayCast2D::get_collider() const {
	// The hit object is remembered by id and looked up at each call, so an object freed since the
	// query gives null rather than a dangling pointer.
	return against == 0 ? nullptr : ObjectDB::get_instance(against);
}

void RayCast2D::add_exception(const Object *p_object) {
	ERR_FAIL_NULL(p_object);
	const CollisionObject2D *co = p_object->cast_to<CollisionObject2D>();
	// An object of another type is passed over without an error; only a null one is reported.
	if (co)
		add_exception_rid(co->get_rid());
}

void RayCast2D::remove_exception(const Object *p_object) {
	ERR_FAIL_NULL(p_object);
	const CollisionObject2D *co = p_object->cast_to<CollisionObject2D>();
	if (co)
		remove_exception_rid(co->get_rid());
}

// Brings the exclusion set in line with the flag, for the direct parent only and only if that is a
// physics body. With the flag off the parent's RID is erased whoever put it in the set.
void RayCast2D::_apply_parent_body_rule() {
	PhysicsBody2D *parent = get_parent() ? get_parent()->cast_to<PhysicsBody2D>() : nullptr;
	if (!parent)
		return;
	if (exclude_parent_body)
		exclude.insert(parent->get_rid());
	else
		exclude.erase(parent->get_rid());
}

void RayCast2D::set_exclude_parent_body(bool p_exclude) {
	if (exclude_parent_body == p_exclude)
		return;
	exclude_parent_body = p_exclude;
	// Outside the tree the flag waits for NOTIFICATION_ENTER_TREE, which applies the rule to the
	// parent found then.
	if (is_inside_tree())
		_apply_parent_body_rule();
}

/* Every failure leaves the stored result as it was. */
void RayCast2D::_update_raycast_state() {
	Ref<World2D> w2d = get_world_2d();
	ERR_FAIL_COND(w2d.is_null());
	Physics2DDirectSpaceState *dss = Physics2DServer::get_singleton()->space_get_direct_state(w2d->get_space());
	ERR_FAIL_COND(!dss);

	// cast_to is in the node's own space, so the node's rotation and scale act on the ray. A node
	// at (100,50) without either, with cast_to (0,50), queries from (100,50) to (100,100); with a
	// zero target the end is (100,50.01).
	const Matrix32 gt = get_global_transform();
	// A zero target would make an empty segment: a short one along +y instead.
	const Vector2 to = cast_to == Vector2() ? Vector2(0, EMPTY_CAST_LENGTH) : cast_to;

	Physics2DDirectSpaceState::RayResult rr;
	if (dss->intersect_ray(gt.get_origin(), gt.xform(to), rr, exclude, layer_mask, type_mask)) {
		collided = true;
		// The id is stored, not the object pointer, which is what get_collider relies on.
		against = rr.collider_id;
		collision_point = rr.position;
		collision_normal = rr.normal;
		against_shape = rr.shape;
	} else {
		// Only the flag is reset; the id, point, normal and shape keep the values of the last hit.
		collided = false;
	}
}

void RayCast2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			// Takes up whatever set_enabled stored while the node was outside the tree.
			set_fixed_process(enabled && !get_tree()->is_editor_hint());
			_apply_parent_body_rule();
			break;
		case NOTIFICATION_EXIT_TREE:
			if (enabled)
				set_fixed_process(false);
			break;
		case NOTIFICATION_FIXED_PROCESS:
			if (enabled)
				_update_raycast_state();
			break;
		case NOTIFICATION_DRAW: {
			if (!_draws_debug())
				break;
			const Color c = get_tree()->get_debug_collisions_color();
			// Drawn in the node's own space, hence from the zero vector to the untransformed
			// target.
			draw_line(Vector2(), cast_to, c, 3);
			// An arrow head: base 5.656 wide centred on the tip, apex 4 beyond it.
			const float a = cast_to.angle();
			// The angle is measured from +y towards +x, so the sine gives x and the cosine y. For
			// cast_to (0,50) the angle is 0, d is (0,1) and p is (1,0), and the triangle is
			// (0,54), (2.828,50), (-2.828,50). A zero target also has angle 0, so its arrow points
			// along +y like the short ray that is cast for it.
			const Vector2 d(Math::sin(a), Math::cos(a));
			const Vector2 p(d.y, -d.x);
			Vector<Vector2> pts;
			pts.push_back(cast_to + d * 4);
			pts.push_back(cast_to + p * 2.828);
			pts.push_back(cast_to - p * 2.828);
			Vector<Color> cols;
			// One colour for each of the three corners; the empty list passed below means no
			// texture coordinates.
			for (int i = 0; i < 3; i++)
				cols.push_back(c);
			draw_primitive(pts, cols, Vector<Vector2>());
		} break;
	}
}

void RayCast2D::_bind_methods() {
	ObjectTypeDB::bind_method("set_enabled", &RayCast2D::set_enabled);
	ObjectTypeDB::bind_method("is_enabled", &RayCast2D::is_enabled);
	ObjectTypeDB::bind_method("set_cast_to", &RayCast2D::set_cast_to);
	ObjectTypeDB::bind_method("get_cast_to", &RayCast2D::get_cast_to);
	ObjectTypeDB::bind_method("is_colliding", &RayCast2D::is_colliding);
	ObjectTypeDB::bind_method("force_raycast_update", &RayCast2D::force_raycast_update);
	ObjectTypeDB::bind_method("get_collider:Object", &RayCast2D::get_collider);
	ObjectTypeDB::bind_method("get_collider_shape", &RayCast2D::get_collider_shape);
	ObjectTypeDB::bind_method("get_collision_point", &RayCast2D::get_collision_point);
	ObjectTypeDB::bind_method("get_collision_normal", &RayCast2D::get_collision_normal);
	ObjectTypeDB::bind_method("add_exception_rid", &RayCast2D::add_exception_rid);
	ObjectTypeDB::bind_method("add_exception", &RayCast2D::add_exception);
	ObjectTypeDB::bind_method("remove_exception_rid", &RayCast2D::remove_exception_rid);
	ObjectTypeDB::bind_method("remove_exception", &RayCast2D::remove_exception);
	ObjectTypeDB::bind_method("clear_exceptions", &RayCast2D::clear_exceptions);
	ObjectTypeDB::bind_method("set_layer_mask", &RayCast2D::set_layer_mask);
	ObjectTypeDB::bind_method("get_layer_mask", &RayCast2D::get_layer_mask);
	ObjectTypeDB::bind_method("set_type_mask", &RayCast2D::set_type_mask);
	ObjectTypeDB::bind_method("get_type_mask", &RayCast2D::get_type_mask);
	ObjectTypeDB::bind_method("set_exclude_parent_body", &RayCast2D::set_exclude_parent_body);
	ObjectTypeDB::bind_method("get_exclude_parent_body", &RayCast2D::get_exclude_parent_body);

	ObjectTypeDB::add_property("RayCast2D", PropertyInfo(Variant::BOOL, "enabled"), "set_enabled", "is_enabled");
	ObjectTypeDB::add_property("RayCast2D", PropertyInfo(Variant::BOOL, "exclude_parent"), "set_exclude_parent_body", "get_exclude_parent_body");
	ObjectTypeDB::add_property("RayCast2D", PropertyInfo(Variant::VECTOR2, "cast_to"), "set_cast_to", "get_cast_to");
	ObjectTypeDB::add_property("RayCast2D", PropertyInfo(Variant::INT, "layer_mask", PROPERTY_HINT_ALL_FLAGS), "set_layer_mask", "get_layer_mask");
	// The names stand for bits from the lowest up: Static 1, Kinematic 2, Rigid 4, Character 8,
	// Area 16. A mask of 5 selects static and rigid bodies.
	ObjectTypeDB::add_property("RayCast2D", PropertyInfo(Variant::INT, "type_mask", PROPERTY_HINT_FLAGS, "Static,Kinematic,Rigid,Character,Area"), "set_type_mask", "get_type_mask");
}
