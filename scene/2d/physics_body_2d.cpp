/* The body base and the static body. Settings are sent as they are set;
 * entering and leaving the tree only moves the body in and out of its space,
 * so everything here survives a trip out of the tree. */
#include "scene/2d/physics_body_2d.h"

#include "core/object_type_db.h"

PhysicsBody2D::PhysicsBody2D(Physics2DServer::BodyMode p_mode)
    : CollisionObject2D(Physics2DServer::get_singleton()->body_create(p_mode, false), false) {
	set_one_way_collision_max_depth(0);
	set_pickable(false);
}

void PhysicsBody2D::set_layer_mask(uint32_t p_mask) {
	mask = p_mask;
	Physics2DServer::get_singleton()->body_set_layer_mask(get_rid(), p_mask);
}

void PhysicsBody2D::set_collision_mask(uint32_t p_mask) {
	collision_mask = p_mask;
	Physics2DServer::get_singleton()->body_set_collision_mask(get_rid(), p_mask);
}

void PhysicsBody2D::_set_layers(uint32_t p_mask) {
	set_layer_mask(p_mask);
	set_collision_mask(p_mask);
}

// Bits 0 to 31; a shift past the word would be undefined, so others are refused.
void PhysicsBody2D::set_layer_mask_bit(int p_bit, bool p_value) {
	ERR_FAIL_INDEX(p_bit, 32);
	uint32_t m = get_layer_mask();
	if (p_value)
		m |= 1u << p_bit;
	else
		m &= ~(1u << p_bit);
	set_layer_mask(m);
}

bool PhysicsBody2D::get_layer_mask_bit(int p_bit) const {
	ERR_FAIL_INDEX_V(p_bit, 32, false);
	return get_layer_mask() & (1u << p_bit);
}

void PhysicsBody2D::set_collision_mask_bit(int p_bit, bool p_value) {
	ERR_FAIL_INDEX(p_bit, 32);
	uint32_t m = get_collision_mask();
	if (p_value)
		m |= 1u << p_bit;
	else
		m &= ~(1u << p_bit);
	set_collision_mask(m);
}

bool PhysicsBody2D::get_collision_mask_bit(int p_bit) const {
	ERR_FAIL_INDEX_V(p_bit, 32, false);
	return get_collision_mask() & (1u << p_bit);
}

void PhysicsBody2D::set_one_way_collision_direction(const Vector2 &p_dir) {
	one_way_collision_direction = p_dir;
	Physics2DServer::get_singleton()->body_set_one_way_collision_direction(get_rid(), p_dir);
}

void PhysicsBody2D::set_one_way_collision_max_depth(float p_depth) {
	one_way_collision_max_depth = p_depth;
	Physics2DServer::get_singleton()->body_set_one_way_collision_max_depth(get_rid(), p_depth);
}

void PhysicsBody2D::add_collision_exception_with(Node *p_node) {
	ERR_FAIL_NULL(p_node);
	PhysicsBody2D *physics_body = p_node->cast_to<PhysicsBody2D>();
	ERR_FAIL_COND(!physics_body);
	Physics2DServer::get_singleton()->body_add_collision_exception(get_rid(), physics_body->get_rid());
}

void PhysicsBody2D::remove_collision_exception_with(Node *p_node) {
	ERR_FAIL_NULL(p_node);
	PhysicsBody2D *physics_body = p_node->cast_to<PhysicsBody2D>();
	ERR_FAIL_COND(!physics_body);
	Physics2DServer::get_singleton()->body_remove_collision_exception(get_rid(), physics_body->get_rid());
}

void PhysicsBody2D::_bind_methods() {
	ObjectTypeDB::bind_method("set_layer_mask", &PhysicsBody2D::set_layer_mask);
	ObjectTypeDB::bind_method("get_layer_mask", &PhysicsBody2D::get_layer_mask);
	ObjectTypeDB::bind_method("set_collision_mask", &PhysicsBody2D::set_collision_mask);
	ObjectTypeDB::bind_method("get_collision_mask", &PhysicsBody2D::get_collision_mask);
	ObjectTypeDB::bind_method("set_collision_mask_bit", &PhysicsBody2D::set_collision_mask_bit);
	ObjectTypeDB::bind_method("get_collision_mask_bit", &PhysicsBody2D::get_collision_mask_bit);
	ObjectTypeDB::bind_method("set_layer_mask_bit", &PhysicsBody2D::set_layer_mask_bit);
	ObjectTypeDB::bind_method("get_layer_mask_bit", &PhysicsBody2D::get_layer_mask_bit);
	ObjectTypeDB::bind_method("_set_layers", &PhysicsBody2D::_set_layers);
	ObjectTypeDB::bind_method("_get_layers", &PhysicsBody2D::_get_layers);
	ObjectTypeDB::bind_method("set_one_way_collision_direction", &PhysicsBody2D::set_one_way_collision_direction);
	ObjectTypeDB::bind_method("get_one_way_collision_direction", &PhysicsBody2D::get_one_way_collision_direction);
	ObjectTypeDB::bind_method("set_one_way_collision_max_depth", &PhysicsBody2D::set_one_way_collision_max_depth);
	ObjectTypeDB::bind_method("get_one_way_collision_max_depth", &PhysicsBody2D::get_one_way_collision_max_depth);
	ObjectTypeDB::bind_method("add_collision_exception_with", &PhysicsBody2D::add_collision_exception_with);
	ObjectTypeDB::bind_method("remove_collision_exception_with", &PhysicsBody2D::remove_collision_exception_with);

	ObjectTypeDB::add_property("PhysicsBody2D", PropertyInfo(Variant::INT, "layers", PROPERTY_HINT_ALL_FLAGS, "", 0), "_set_layers", "_get_layers");
	ObjectTypeDB::add_property("PhysicsBody2D", PropertyInfo(Variant::INT, "collision/layers", PROPERTY_HINT_ALL_FLAGS), "set_layer_mask", "get_layer_mask");
	ObjectTypeDB::add_property("PhysicsBody2D", PropertyInfo(Variant::INT, "collision/mask", PROPERTY_HINT_ALL_FLAGS), "set_collision_mask", "get_collision_mask");
	ObjectTypeDB::add_property("PhysicsBody2D", PropertyInfo(Variant::VECTOR2, "one_way_collision/direction", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO), "set_one_way_collision_direction", "get_one_way_collision_direction");
	ObjectTypeDB::add_property("PhysicsBody2D", PropertyInfo(Variant::REAL, "one_way_collision/max_depth", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO), "set_one_way_collision_max_depth", "get_one_way_collision_max_depth");
}

StaticBody2D::StaticBody2D()
    : PhysicsBody2D(Physics2DServer::BODY_MODE_STATIC) {}

void StaticBody2D::set_constant_linear_velocity(const Vector2 &p_vel) {
	constant_linear_velocity = p_vel;
	Physics2DServer::get_singleton()->body_set_state(get_rid(), Physics2DServer::BODY_STATE_LINEAR_VELOCITY, constant_linear_velocity);
}

void StaticBody2D::set_constant_angular_velocity(real_t p_vel) {
	constant_angular_velocity = p_vel;
	Physics2DServer::get_singleton()->body_set_state(get_rid(), Physics2DServer::BODY_STATE_ANGULAR_VELOCITY, constant_angular_velocity);
}

void StaticBody2D::set_friction(real_t p_friction) {
	ERR_FAIL_COND_TEXT(p_friction < 0 || p_friction > 1, "p_friction<0 || p_friction>1");
	friction = p_friction;
	Physics2DServer::get_singleton()->body_set_param(get_rid(), Physics2DServer::BODY_PARAM_FRICTION, friction);
}

void StaticBody2D::set_bounce(real_t p_bounce) {
	ERR_FAIL_COND_TEXT(p_bounce < 0 || p_bounce > 1, "p_bounce<0 || p_bounce>1");
	bounce = p_bounce;
	Physics2DServer::get_singleton()->body_set_param(get_rid(), Physics2DServer::BODY_PARAM_BOUNCE, bounce);
}

void StaticBody2D::_bind_methods() {
	ObjectTypeDB::bind_method("set_constant_linear_velocity", &StaticBody2D::set_constant_linear_velocity);
	ObjectTypeDB::bind_method("set_constant_angular_velocity", &StaticBody2D::set_constant_angular_velocity);
	ObjectTypeDB::bind_method("get_constant_linear_velocity", &StaticBody2D::get_constant_linear_velocity);
	ObjectTypeDB::bind_method("get_constant_angular_velocity", &StaticBody2D::get_constant_angular_velocity);
	ObjectTypeDB::bind_method("set_friction", &StaticBody2D::set_friction);
	ObjectTypeDB::bind_method("get_friction", &StaticBody2D::get_friction);
	ObjectTypeDB::bind_method("set_bounce", &StaticBody2D::set_bounce);
	ObjectTypeDB::bind_method("get_bounce", &StaticBody2D::get_bounce);

	ObjectTypeDB::add_property("StaticBody2D", PropertyInfo(Variant::VECTOR2, "constant_linear_velocity"), "set_constant_linear_velocity", "get_constant_linear_velocity");
	ObjectTypeDB::add_property("StaticBody2D", PropertyInfo(Variant::REAL, "constant_angular_velocity"), "set_constant_angular_velocity", "get_constant_angular_velocity");
	ObjectTypeDB::add_property("StaticBody2D", PropertyInfo(Variant::REAL, "friction", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_friction", "get_friction");
	ObjectTypeDB::add_property("StaticBody2D", PropertyInfo(Variant::REAL, "bounce", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_bounce", "get_bounce");
}

KinematicBody2D::KinematicBody2D()
    : PhysicsBody2D(Physics2DServer::BODY_MODE_KINEMATIC) {}

Object *KinematicBody2D::_get_collider() const {
	return collider == 0 ? nullptr : ObjectDB::get_instance(collider);
}

/* The server's test starts from the transform it is given, so several moves in
 * one step each start where the last one left the node, before the server body
 * hears of the new transform. A refused test leaves the zeroed result: no move. */
Vector2 KinematicBody2D::move(const Vector2 &p_motion) {
	Matrix32 gt = get_global_transform();
	Physics2DServer::MotionResult result;
	colliding = Physics2DServer::get_singleton()->body_test_motion(get_rid(), gt, p_motion, margin, &result);

	collider_metadata = result.collider_metadata;
	collider_shape = result.collider_shape;
	collider_vel = result.collider_velocity;
	collision_pos = result.collision_point;
	collision_normal = result.collision_normal;
	collider = result.collider_id;

	gt.elements[2] += result.motion;
	set_global_transform(gt);
	travel = result.motion;
	return result.remainder;
}

Vector2 KinematicBody2D::move_to(const Vector2 &p_position) {
	return move(p_position - get_global_pos());
}

bool KinematicBody2D::test_move(const Matrix32 &p_from, const Vector2 &p_motion) {
	ERR_FAIL_COND_V(!is_inside_tree(), false);
	return Physics2DServer::get_singleton()->body_test_motion(get_rid(), p_from, p_motion, margin, nullptr);
}

void KinematicBody2D::revert_motion() {
	Matrix32 gt = get_global_transform();
	gt.elements[2] -= travel;
	travel = Vector2();
	set_global_transform(gt);
}

Vector2 KinematicBody2D::move_and_slide(const Vector2 &p_linear_velocity, const Vector2 &p_floor_direction, float p_slope_stop_min_velocity, int p_max_bounces) {
	// Within 45 degrees of the floor direction is floor, of its opposite ceiling.
	const float floor_threshold = Math::cos(Math::deg2rad(45));

	Vector2 motion = (move_and_slide_floor_velocity + p_linear_velocity) * get_fixed_process_delta_time();
	Vector2 lv = p_linear_velocity;

	move_and_slide_on_floor = false;
	move_and_slide_on_ceiling = false;
	move_and_slide_on_wall = false;
	move_and_slide_colliders.clear();
	move_and_slide_floor_velocity = Vector2();

	for (int bounces = MAX(p_max_bounces, 0); bounces > 0; bounces--) {
		motion = move(motion);
		if (!colliding)
			break;

		const Vector2 n = collision_normal;
		if (p_floor_direction == Vector2()) {
			move_and_slide_on_wall = true;
		} else if (n.dot(p_floor_direction) > floor_threshold) {
			move_and_slide_on_floor = true;
			move_and_slide_floor_velocity = collider_vel;
			// Standing on a slope: a short move with little own speed along the floor stays put.
			if (travel.length() < 1 && ABS(lv.x - move_and_slide_floor_velocity.x) < p_slope_stop_min_velocity) {
				revert_motion();
				return Vector2();
			}
		} else if (n.dot(p_floor_direction) < -floor_threshold) {
			move_and_slide_on_ceiling = true;
		} else {
			move_and_slide_on_wall = true;
		}

		motion = n.slide(motion);
		lv = n.slide(lv);

		if (Object *c = _get_collider())
			move_and_slide_colliders.push_back(c);

		if (motion == Vector2())
			break;
	}
	return lv;
}

Vector2 KinematicBody2D::get_collision_pos() const {
	ERR_FAIL_COND_V(!colliding, Vector2());
	return collision_pos;
}

Vector2 KinematicBody2D::get_collision_normal() const {
	ERR_FAIL_COND_V(!colliding, Vector2());
	return collision_normal;
}

Object *KinematicBody2D::get_collider() const {
	ERR_FAIL_COND_V(!colliding, 0); // the report reads "returned: 0", as for the other getters
	return _get_collider();
}

int KinematicBody2D::get_collider_shape() const {
	ERR_FAIL_COND_V(!colliding, 0);
	return collider_shape;
}

Variant KinematicBody2D::get_collider_metadata() const {
	ERR_FAIL_COND_V(!colliding, 0);
	return collider_metadata;
}

void KinematicBody2D::_bind_methods() {
	ObjectTypeDB::bind_method("move", &KinematicBody2D::move);
	ObjectTypeDB::bind_method("move_to", &KinematicBody2D::move_to);
	ObjectTypeDB::bind_method("move_and_slide", &KinematicBody2D::move_and_slide, Vector2(), 5, 4);
	ObjectTypeDB::bind_method("test_move", &KinematicBody2D::test_move);
	ObjectTypeDB::bind_method("get_travel", &KinematicBody2D::get_travel);
	ObjectTypeDB::bind_method("revert_motion", &KinematicBody2D::revert_motion);
	ObjectTypeDB::bind_method("is_colliding", &KinematicBody2D::is_colliding);
	ObjectTypeDB::bind_method("get_collision_pos", &KinematicBody2D::get_collision_pos);
	ObjectTypeDB::bind_method("get_collision_normal", &KinematicBody2D::get_collision_normal);
	ObjectTypeDB::bind_method("get_collider_velocity", &KinematicBody2D::get_collider_velocity);
	ObjectTypeDB::bind_method("get_collider:Object", &KinematicBody2D::get_collider);
	ObjectTypeDB::bind_method("get_collider_shape", &KinematicBody2D::get_collider_shape);
	ObjectTypeDB::bind_method("get_collider_metadata:Variant", &KinematicBody2D::get_collider_metadata);
	ObjectTypeDB::bind_method("get_move_and_slide_colliders", &KinematicBody2D::get_move_and_slide_colliders);
	ObjectTypeDB::bind_method("is_move_and_slide_on_floor", &KinematicBody2D::is_move_and_slide_on_floor);
	ObjectTypeDB::bind_method("is_move_and_slide_on_ceiling", &KinematicBody2D::is_move_and_slide_on_ceiling);
	ObjectTypeDB::bind_method("is_move_and_slide_on_wall", &KinematicBody2D::is_move_and_slide_on_wall);
	ObjectTypeDB::bind_method("set_collision_margin", &KinematicBody2D::set_collision_margin);
	ObjectTypeDB::bind_method("get_collision_margin", &KinematicBody2D::get_collision_margin);

	ObjectTypeDB::add_property("KinematicBody2D", PropertyInfo(Variant::REAL, "collision/margin", PROPERTY_HINT_RANGE, "0.001,256,0.001"), "set_collision_margin", "get_collision_margin");
}
