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
