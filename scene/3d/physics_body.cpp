/* The 3D body base and the static body. Settings are sent as they are set,
 * in or out of the tree; the server body keeps them when the node later
 * enters a world. */
#include "scene/3d/physics_body.h"

#include "core/object_type_db.h"

PhysicsBody::PhysicsBody(PhysicsServer::BodyMode p_mode)
    : CollisionObject(PhysicsServer::get_singleton()->body_create(p_mode, false), false) {
}

void PhysicsBody::set_layer_mask(uint32_t p_mask) {
	layer_mask = p_mask;
	PhysicsServer::get_singleton()->body_set_layer_mask(get_rid(), p_mask);
}

void PhysicsBody::set_collision_mask(uint32_t p_mask) {
	collision_mask = p_mask;
	PhysicsServer::get_singleton()->body_set_collision_mask(get_rid(), p_mask);
}

void PhysicsBody::_set_layers(uint32_t p_mask) {
	set_layer_mask(p_mask);
	set_collision_mask(p_mask);
}

static uint32_t with_bit(uint32_t p_mask, int p_bit, bool p_value) {
	const uint32_t bit = 1u << (uint32_t(p_bit) & 31u);
	return p_value ? (p_mask | bit) : (p_mask & ~bit);
}

static bool has_bit(uint32_t p_mask, int p_bit) {
	return p_mask & (1u << (uint32_t(p_bit) & 31u));
}

void PhysicsBody::set_layer_mask_bit(int p_bit, bool p_value) {
	set_layer_mask(with_bit(layer_mask, p_bit, p_value));
}

bool PhysicsBody::get_layer_mask_bit(int p_bit) const {
	return has_bit(layer_mask, p_bit);
}

void PhysicsBody::set_collision_mask_bit(int p_bit, bool p_value) {
	set_collision_mask(with_bit(collision_mask, p_bit, p_value));
}

bool PhysicsBody::get_collision_mask_bit(int p_bit) const {
	return has_bit(collision_mask, p_bit);
}

void PhysicsBody::add_collision_exception_with(Node *p_node) {
	ERR_FAIL_NULL(p_node);
	PhysicsBody *physics_body = p_node->cast_to<PhysicsBody>();
	ERR_FAIL_COND(!physics_body);
	PhysicsServer::get_singleton()->body_add_collision_exception(get_rid(), physics_body->get_rid());
}

void PhysicsBody::remove_collision_exception_with(Node *p_node) {
	ERR_FAIL_NULL(p_node);
	PhysicsBody *physics_body = p_node->cast_to<PhysicsBody>();
	ERR_FAIL_COND(!physics_body);
	PhysicsServer::get_singleton()->body_remove_collision_exception(get_rid(), physics_body->get_rid());
}

void PhysicsBody::_bind_methods() {
	ObjectTypeDB::bind_method("set_layer_mask", &PhysicsBody::set_layer_mask);
	ObjectTypeDB::bind_method("get_layer_mask", &PhysicsBody::get_layer_mask);
	ObjectTypeDB::bind_method("set_collision_mask", &PhysicsBody::set_collision_mask);
	ObjectTypeDB::bind_method("get_collision_mask", &PhysicsBody::get_collision_mask);
	ObjectTypeDB::bind_method("set_collision_mask_bit", &PhysicsBody::set_collision_mask_bit);
	ObjectTypeDB::bind_method("get_collision_mask_bit", &PhysicsBody::get_collision_mask_bit);
	ObjectTypeDB::bind_method("set_layer_mask_bit", &PhysicsBody::set_layer_mask_bit);
	ObjectTypeDB::bind_method("get_layer_mask_bit", &PhysicsBody::get_layer_mask_bit);
	ObjectTypeDB::bind_method("_set_layers", &PhysicsBody::_set_layers);
	ObjectTypeDB::bind_method("_get_layers", &PhysicsBody::_get_layers);

	ObjectTypeDB::add_property("PhysicsBody", PropertyInfo(Variant::INT, "layers", PROPERTY_HINT_ALL_FLAGS, "", 0), "_set_layers", "_get_layers");
	ObjectTypeDB::add_property("PhysicsBody", PropertyInfo(Variant::INT, "collision/layers", PROPERTY_HINT_ALL_FLAGS), "set_layer_mask", "get_layer_mask");
	ObjectTypeDB::add_property("PhysicsBody", PropertyInfo(Variant::INT, "collision/mask", PROPERTY_HINT_ALL_FLAGS), "set_collision_mask", "get_collision_mask");
}

StaticBody::StaticBody()
    : PhysicsBody(PhysicsServer::BODY_MODE_STATIC) {
}

// NaN passes both checks, as neither comparison holds for it.
void StaticBody::set_friction(float p_friction) {
	ERR_FAIL_COND_TEXT(p_friction < 0 || p_friction > 1, "p_friction<0 || p_friction>1");
	friction = p_friction;
	PhysicsServer::get_singleton()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_FRICTION, p_friction);
}

void StaticBody::set_bounce(float p_bounce) {
	ERR_FAIL_COND_TEXT(p_bounce < 0 || p_bounce > 1, "p_bounce<0 || p_bounce>1");
	bounce = p_bounce;
	PhysicsServer::get_singleton()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_BOUNCE, p_bounce);
}

void StaticBody::set_constant_linear_velocity(const Vector3 &p_vel) {
	constant_linear_velocity = p_vel;
	PhysicsServer::get_singleton()->body_set_state(get_rid(), PhysicsServer::BODY_STATE_LINEAR_VELOCITY, p_vel);
}

void StaticBody::set_constant_angular_velocity(const Vector3 &p_vel) {
	constant_angular_velocity = p_vel;
	PhysicsServer::get_singleton()->body_set_state(get_rid(), PhysicsServer::BODY_STATE_ANGULAR_VELOCITY, p_vel);
}

void StaticBody::_bind_methods() {
	ObjectTypeDB::bind_method("set_constant_linear_velocity", &StaticBody::set_constant_linear_velocity);
	ObjectTypeDB::bind_method("set_constant_angular_velocity", &StaticBody::set_constant_angular_velocity);
	ObjectTypeDB::bind_method("get_constant_linear_velocity", &StaticBody::get_constant_linear_velocity);
	ObjectTypeDB::bind_method("get_constant_angular_velocity", &StaticBody::get_constant_angular_velocity);
	ObjectTypeDB::bind_method("set_friction", &StaticBody::set_friction);
	ObjectTypeDB::bind_method("get_friction", &StaticBody::get_friction);
	ObjectTypeDB::bind_method("set_bounce", &StaticBody::set_bounce);
	ObjectTypeDB::bind_method("get_bounce", &StaticBody::get_bounce);
	// Bound as the static body's own, so that only its script table has them.
	void (StaticBody::*add_exception)(Node *) = &StaticBody::add_collision_exception_with;
	void (StaticBody::*remove_exception)(Node *) = &StaticBody::remove_collision_exception_with;
	ObjectTypeDB::bind_method("add_collision_exception_with", add_exception);
	ObjectTypeDB::bind_method("remove_collision_exception_with", remove_exception);

	ObjectTypeDB::add_property("StaticBody", PropertyInfo(Variant::REAL, "friction", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_friction", "get_friction");
	ObjectTypeDB::add_property("StaticBody", PropertyInfo(Variant::REAL, "bounce", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_bounce", "get_bounce");
	ObjectTypeDB::add_property("StaticBody", PropertyInfo(Variant::VECTOR3, "constant_linear_velocity"), "set_constant_linear_velocity", "get_constant_linear_velocity");
	ObjectTypeDB::add_property("StaticBody", PropertyInfo(Variant::VECTOR3, "constant_angular_velocity"), "set_constant_angular_velocity", "get_constant_angular_velocity");
}
