/* The joint nodes and their kinds. A server joint exists from ready until the
 * node leaves the tree, or until one of its bodies does. */
#include "scene/2d/joints_2d.h"

#include "core/math/finite.h"
#include "core/object_type_db.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/main/joint_bodies.h"
#include "scene/main/scene_main_loop.h"

void Joint2D::_free_joint() {
	for (uint32_t &id : watched) {
		if (id)
			joint_watch_body(this, id, false);
		id = 0;
	}
	if (joint.is_valid())
		Physics2DServer::get_singleton()->free(joint);
	joint = RID();
}

void Joint2D::_body_exit_tree(uint32_t p_id) {
	(void)p_id;
	_free_joint();
}

/* A rebuild between the same bodies keeps their watches. */
void Joint2D::_update_joint() {
	if (!is_inside_tree())
		return;
	if (joint.is_valid())
		Physics2DServer::get_singleton()->free(joint);
	joint = RID();

	found[0] = joint_find_body<PhysicsBody2D>(this, a);
	found[1] = joint_find_body<PhysicsBody2D>(this, b);
	joint = _configure_joint();
	uint32_t now[2] = { 0, 0 };
	if (joint.is_valid()) {
		Physics2DServer::get_singleton()->joint_set_param(joint, Physics2DServer::JOINT_PARAM_BIAS, bias);
		for (int i = 0; i < 2; i++)
			now[i] = found[i] ? found[i]->get_instance_ID() : 0;
		if (now[1] == now[0])
			now[1] = 0;
	}
	found[0] = found[1] = nullptr;
	for (uint32_t old : watched) {
		if (old && old != now[0] && old != now[1])
			joint_watch_body(this, old, false);
	}
	for (uint32_t id : now) {
		if (id && id != watched[0] && id != watched[1])
			joint_watch_body(this, id, true);
	}
	watched[0] = now[0];
	watched[1] = now[1];
}

void Joint2D::_apply_exclusion(PhysicsBody2D *p_body_a, PhysicsBody2D *p_body_b) const {
	if (exclude_from_collision)
		Physics2DServer::get_singleton()->body_add_collision_exception(p_body_a->get_rid(), p_body_b->get_rid());
	else
		Physics2DServer::get_singleton()->body_remove_collision_exception(p_body_a->get_rid(), p_body_b->get_rid());
}

void Joint2D::set_node_a(const NodePath &p_node_a) {
	if (a == p_node_a)
		return;
	a = p_node_a;
	_update_joint();
}

void Joint2D::set_node_b(const NodePath &p_node_b) {
	if (b == p_node_b)
		return;
	b = p_node_b;
	_update_joint();
}

void Joint2D::set_bias(real_t p_bias) {
	ERR_FAIL_NOT_FINITE(p_bias);
	bias = p_bias;
	if (joint.is_valid())
		Physics2DServer::get_singleton()->joint_set_param(joint, Physics2DServer::JOINT_PARAM_BIAS, bias);
}

void Joint2D::set_exclude_nodes_from_collision(bool p_enable) {
	if (exclude_from_collision == p_enable)
		return;
	exclude_from_collision = p_enable;
	_update_joint();
}

void Joint2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_READY:
			_update_joint();
			break;
		case NOTIFICATION_EXIT_TREE:
			_free_joint();
			break;
	}
}

void Joint2D::_bind_methods() {
	ObjectTypeDB::bind_method("_body_exit_tree", &Joint2D::_body_exit_tree);
	ObjectTypeDB::bind_method("set_node_a", &Joint2D::set_node_a);
	ObjectTypeDB::bind_method("get_node_a", &Joint2D::get_node_a);
	ObjectTypeDB::bind_method("set_node_b", &Joint2D::set_node_b);
	ObjectTypeDB::bind_method("get_node_b", &Joint2D::get_node_b);
	ObjectTypeDB::bind_method("set_bias", &Joint2D::set_bias);
	ObjectTypeDB::bind_method("get_bias", &Joint2D::get_bias);
	ObjectTypeDB::bind_method("set_exclude_nodes_from_collision", &Joint2D::set_exclude_nodes_from_collision);
	ObjectTypeDB::bind_method("get_exclude_nodes_from_collision", &Joint2D::get_exclude_nodes_from_collision);

	ObjectTypeDB::add_property("Joint2D", PropertyInfo(Variant::NODE_PATH, "node_a"), "set_node_a", "get_node_a");
	ObjectTypeDB::add_property("Joint2D", PropertyInfo(Variant::NODE_PATH, "node_b"), "set_node_b", "get_node_b");
	ObjectTypeDB::add_property("Joint2D", PropertyInfo(Variant::REAL, "bias/bias", PROPERTY_HINT_RANGE, "0,0.9,0.001"), "set_bias", "get_bias");
	ObjectTypeDB::add_property("Joint2D", PropertyInfo(Variant::BOOL, "collision/exclude_nodes"), "set_exclude_nodes_from_collision", "get_exclude_nodes_from_collision");
}

/* The debug lines show only in the editor or with collision debugging on. */
static bool _draws_debug(const Node *p_node) {
	return p_node->is_inside_tree() && (p_node->get_tree()->is_editor_hint() || p_node->get_tree()->is_debugging_collisions_hint());
}

static const Color JOINT_COLOR(0.7, 0.6, 0.0, 0.5);

void PinJoint2D::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW || !_draws_debug(this))
		return;
	draw_line(Point2(-10, 0), Point2(10, 0), JOINT_COLOR, 3);
	draw_line(Point2(0, -10), Point2(0, 10), JOINT_COLOR, 3);
}

RID PinJoint2D::_configure_joint() {
	PhysicsBody2D *body_a = _body_a();
	PhysicsBody2D *body_b = _body_b();
	if (!body_a && !body_b)
		return RID();
	if (!body_a) {
		body_a = body_b;
		body_b = nullptr;
	} else if (body_b) {
		_apply_exclusion(body_a, body_b);
	}
	Physics2DServer *ps = Physics2DServer::get_singleton();
	RID pj = ps->pin_joint_create(get_global_transform().get_origin(), body_a->get_rid(), body_b ? body_b->get_rid() : RID());
	ps->pin_joint_set_param(pj, Physics2DServer::PIN_JOINT_SOFTNESS, softness);
	return pj;
}

void PinJoint2D::set_softness(real_t p_softness) {
	ERR_FAIL_NOT_FINITE(p_softness);
	softness = p_softness;
	update();
	if (get_joint().is_valid())
		Physics2DServer::get_singleton()->pin_joint_set_param(get_joint(), Physics2DServer::PIN_JOINT_SOFTNESS, p_softness);
}

void PinJoint2D::_bind_methods() {
	ObjectTypeDB::bind_method("set_softness", &PinJoint2D::set_softness);
	ObjectTypeDB::bind_method("get_softness", &PinJoint2D::get_softness);

	ObjectTypeDB::add_property("PinJoint2D", PropertyInfo(Variant::REAL, "softness", PROPERTY_HINT_EXP_RANGE, "0.00,16,0.01"), "set_softness", "get_softness");
}

void GrooveJoint2D::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW || !_draws_debug(this))
		return;
	draw_line(Point2(-10, 0), Point2(10, 0), JOINT_COLOR, 3);
	draw_line(Point2(-10, length), Point2(10, length), JOINT_COLOR, 3);
	draw_line(Point2(0, 0), Point2(0, length), JOINT_COLOR, 3);
	draw_line(Point2(-10, initial_offset), Point2(10, initial_offset), Color(0.8, 0.8, 0.9, 0.5), 5);
}

RID GrooveJoint2D::_configure_joint() {
	PhysicsBody2D *body_a = _body_a();
	PhysicsBody2D *body_b = _body_b();
	if (!body_a || !body_b)
		return RID();
	_apply_exclusion(body_a, body_b);
	const Matrix32 gt = get_global_transform();
	return Physics2DServer::get_singleton()->groove_joint_create(gt.get_origin(), gt.xform(Vector2(0, length)), gt.xform(Vector2(0, initial_offset)), body_a->get_rid(), body_b->get_rid());
}

void GrooveJoint2D::set_length(real_t p_length) {
	ERR_FAIL_NOT_FINITE(p_length);
	length = p_length;
	update();
}

void GrooveJoint2D::set_initial_offset(real_t p_initial_offset) {
	ERR_FAIL_NOT_FINITE(p_initial_offset);
	initial_offset = p_initial_offset;
	update();
}

void GrooveJoint2D::_bind_methods() {
	ObjectTypeDB::bind_method("set_length", &GrooveJoint2D::set_length);
	ObjectTypeDB::bind_method("get_length", &GrooveJoint2D::get_length);
	ObjectTypeDB::bind_method("set_initial_offset", &GrooveJoint2D::set_initial_offset);
	ObjectTypeDB::bind_method("get_initial_offset", &GrooveJoint2D::get_initial_offset);

	ObjectTypeDB::add_property("GrooveJoint2D", PropertyInfo(Variant::REAL, "length", PROPERTY_HINT_EXP_RANGE, "1,65535,1"), "set_length", "get_length");
	ObjectTypeDB::add_property("GrooveJoint2D", PropertyInfo(Variant::REAL, "initial_offset", PROPERTY_HINT_EXP_RANGE, "1,65535,1"), "set_initial_offset", "get_initial_offset");
}

void DampedSpringJoint2D::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW || !_draws_debug(this))
		return;
	draw_line(Point2(-10, 0), Point2(10, 0), JOINT_COLOR, 3);
	draw_line(Point2(-10, length), Point2(10, length), JOINT_COLOR, 3);
	draw_line(Point2(0, 0), Point2(0, length), JOINT_COLOR, 3);
}

RID DampedSpringJoint2D::_configure_joint() {
	PhysicsBody2D *body_a = _body_a();
	PhysicsBody2D *body_b = _body_b();
	if (!body_a || !body_b)
		return RID();
	_apply_exclusion(body_a, body_b);
	Physics2DServer *ps = Physics2DServer::get_singleton();
	const Matrix32 gt = get_global_transform();
	RID dsj = ps->damped_spring_joint_create(gt.get_origin(), gt.xform(Vector2(0, length)), body_a->get_rid(), body_b->get_rid());
	if (rest_length != 0)
		ps->damped_string_joint_set_param(dsj, Physics2DServer::DAMPED_STRING_REST_LENGTH, rest_length);
	ps->damped_string_joint_set_param(dsj, Physics2DServer::DAMPED_STRING_STIFFNESS, stiffness);
	ps->damped_string_joint_set_param(dsj, Physics2DServer::DAMPED_STRING_DAMPING, damping);
	return dsj;
}

void DampedSpringJoint2D::set_length(real_t p_length) {
	ERR_FAIL_NOT_FINITE(p_length);
	length = p_length;
	update();
}

void DampedSpringJoint2D::set_rest_length(real_t p_rest_length) {
	ERR_FAIL_NOT_FINITE(p_rest_length);
	rest_length = p_rest_length;
	update();
	if (get_joint().is_valid())
		Physics2DServer::get_singleton()->damped_string_joint_set_param(get_joint(), Physics2DServer::DAMPED_STRING_REST_LENGTH, p_rest_length ? p_rest_length : length);
}

void DampedSpringJoint2D::set_stiffness(real_t p_stiffness) {
	ERR_FAIL_NOT_FINITE(p_stiffness);
	stiffness = p_stiffness;
	update();
	if (get_joint().is_valid())
		Physics2DServer::get_singleton()->damped_string_joint_set_param(get_joint(), Physics2DServer::DAMPED_STRING_STIFFNESS, p_stiffness);
}

void DampedSpringJoint2D::set_damping(real_t p_damping) {
	ERR_FAIL_NOT_FINITE(p_damping);
	damping = p_damping;
	update();
	if (get_joint().is_valid())
		Physics2DServer::get_singleton()->damped_string_joint_set_param(get_joint(), Physics2DServer::DAMPED_STRING_DAMPING, p_damping);
}

void DampedSpringJoint2D::_bind_methods() {
	ObjectTypeDB::bind_method("set_length", &DampedSpringJoint2D::set_length);
	ObjectTypeDB::bind_method("get_length", &DampedSpringJoint2D::get_length);
	ObjectTypeDB::bind_method("set_rest_length", &DampedSpringJoint2D::set_rest_length);
	ObjectTypeDB::bind_method("get_rest_length", &DampedSpringJoint2D::get_rest_length);
	ObjectTypeDB::bind_method("set_stiffness", &DampedSpringJoint2D::set_stiffness);
	ObjectTypeDB::bind_method("get_stiffness", &DampedSpringJoint2D::get_stiffness);
	ObjectTypeDB::bind_method("set_damping", &DampedSpringJoint2D::set_damping);
	ObjectTypeDB::bind_method("get_damping", &DampedSpringJoint2D::get_damping);

	ObjectTypeDB::add_property("DampedSpringJoint2D", PropertyInfo(Variant::REAL, "length", PROPERTY_HINT_EXP_RANGE, "1,65535,1"), "set_length", "get_length");
	ObjectTypeDB::add_property("DampedSpringJoint2D", PropertyInfo(Variant::REAL, "rest_length", PROPERTY_HINT_EXP_RANGE, "0,65535,1"), "set_rest_length", "get_rest_length");
	ObjectTypeDB::add_property("DampedSpringJoint2D", PropertyInfo(Variant::REAL, "stiffness", PROPERTY_HINT_EXP_RANGE, "0.1,64,0.1"), "set_stiffness", "get_stiffness");
	ObjectTypeDB::add_property("DampedSpringJoint2D", PropertyInfo(Variant::REAL, "damping", PROPERTY_HINT_EXP_RANGE, "0.01,16,0.01"), "set_damping", "get_damping");
}
