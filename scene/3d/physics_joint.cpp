/* The joint base and its five kinds. One table per kind lists its properties
 * in registration order with their indices, hints and defaults: it drives
 * the property registration and the constructors alike. */
#include "scene/3d/physics_joint.h"

#include "core/math/finite.h"

#include <cstdio>

#include "core/math/math_funcs.h"
#include "core/object_type_db.h"
#include "scene/3d/physics_body.h"
#include "scene/main/joint_bodies.h"

namespace {

/* One property of a kind. A degree property goes through its own pair of
 * methods (names may hold "%c" for the axis letter) and is registered
 * without an index; the others go through the kind's indexed accessors. */
struct JointProperty {
	// The kind decides three things later on: which property type is registered, which accessors
	// serve it, and whether the default lands in the parameter or the flag array. A DEGREES row is
	// still a parameter in storage; it differs only in how the property is exposed.
	enum Kind {
		PARAM,
		FLAG,
		DEGREES,
	};
	Kind kind;
	// Doubles as the format string of axis_name, so a literal percent sign other than the "%c" for
	// the axis must not appear in it.
	const char *name;
	int index; // the parameter or flag it shows
	const char *hint; // a range hint, or null
	float value; // the default, radians for an angle; 0 or 1 for a flag
	const char *setter; // degree properties only
	const char *getter;
};

// Stored angles are radians, so the tables give their defaults in these units: HALF_PI shows up as
// about 90 in the property, QUARTER_PI as 45 and PI as 180.
const float HALF_PI = 1.5707964f;
const float QUARTER_PI = 0.7853982f;
const float PI = 3.1415927f;

// The seven values follow the field order of JointProperty, so a field added or moved there has to
// be matched in all three macros. The accessor names stay null here because bind_properties takes
// the indexed pair from its own arguments.
#define JP_PARAM(m_name, m_index, m_hint, m_value) \
	{ JointProperty::PARAM, m_name, m_index, m_hint, m_value, nullptr, nullptr }
// With a null hint the property is registered without a range, and the 0 or 1 becomes a bool by
// comparison with zero.
#define JP_FLAG(m_name, m_index, m_value) \
	{ JointProperty::FLAG, m_name, m_index, nullptr, m_value, nullptr, nullptr }
// Two units meet in one row: the hint is in degrees, as the property shows the angle, but the
// value is in radians, as params holds it. An upper limit with hint "-180,180,0.1" and value
// HALF_PI therefore reads as 90.
#define JP_DEGREES(m_name, m_index, m_hint, m_value, m_setter, m_getter) \
	{ JointProperty::DEGREES, m_name, m_index, m_hint, m_value, m_setter, m_getter }

// A new parameter needs a row here to get both a property and a default, since store_defaults
// writes only the indices that are listed. The literal 3 in the pin methods has to grow with it.
const JointProperty PIN_PROPERTIES[] = {
	JP_PARAM("params/bias", PinJoint::PARAM_BIAS, "0.01,0.99,0.01", 0.3f),
	JP_PARAM("params/damping", PinJoint::PARAM_DAMPING, "0.01,8.0,0.01", 1.0f),
	JP_PARAM("params/impulse_clamp", PinJoint::PARAM_IMPULSE_CLAMP, "0.0,64.0,0.01", 0.0f),
};

// Row order is the order in which properties are registered and is free of the enum order, because
// each row carries its own index. Parameters and flags are numbered separately, so a flag row and
// a parameter row may hold the same index without clashing.
const JointProperty HINGE_PROPERTIES[] = {
	JP_PARAM("params/bias", HingeJoint::PARAM_BIAS, "0.01,0.99,0.01", 0.3f),
	JP_FLAG("angular_limit/enable", HingeJoint::FLAG_USE_LIMIT, 0),
	JP_DEGREES("angular_limit/upper", HingeJoint::PARAM_LIMIT_UPPER, "-180,180,0.1", HALF_PI, "_set_upper_limit", "_get_upper_limit"),
	JP_DEGREES("angular_limit/lower", HingeJoint::PARAM_LIMIT_LOWER, "-180,180,0.1", -HALF_PI, "_set_lower_limit", "_get_lower_limit"),
	JP_PARAM("angular_limit/bias", HingeJoint::PARAM_LIMIT_BIAS, "0.01,0.99,0.01", 0.3f),
	JP_PARAM("angular_limit/softness", HingeJoint::PARAM_LIMIT_SOFTNESS, "0.01,16,0.01", 0.9f),
	JP_PARAM("angular_limit/relaxation", HingeJoint::PARAM_LIMIT_RELAXATION, "0.01,16,0.01", 1.0f),
	JP_FLAG("motor/enable", HingeJoint::FLAG_ENABLE_MOTOR, 0),
	JP_PARAM("motor/target_velocity", HingeJoint::PARAM_MOTOR_TARGET_VELOCITY, "0.01,4096,0.01", 1.0f),
	JP_PARAM("motor/max_impulse", HingeJoint::PARAM_MOTOR_MAX_IMPULSE, "0.01,1024,0.01", 1.0f),
};

// All 22 parameters have a row, and only the two angular limits are degree rows; the linear limits
// are plain distances. There are no flag rows, which is what lets the constructor and the
// registration pass null for everything about flags.
const JointProperty SLIDER_PROPERTIES[] = {
	JP_PARAM("linear_limit/upper_distance", SliderJoint::PARAM_LINEAR_LIMIT_UPPER, "-1024,1024,0.01", 1.0f),
	JP_PARAM("linear_limit/lower_distance", SliderJoint::PARAM_LINEAR_LIMIT_LOWER, "-1024,1024,0.01", -1.0f),
	JP_PARAM("linear_limit/softness", SliderJoint::PARAM_LINEAR_LIMIT_SOFTNESS, "0.01,16.0,0.01", 1.0f),
	JP_PARAM("linear_limit/restitution", SliderJoint::PARAM_LINEAR_LIMIT_RESTITUTION, "0.01,16.0,0.01", 0.7f),
	JP_PARAM("linear_limit/damping", SliderJoint::PARAM_LINEAR_LIMIT_DAMPING, "0,16.0,0.01", 1.0f),
	JP_PARAM("linear_motion/softness", SliderJoint::PARAM_LINEAR_MOTION_SOFTNESS, "0.01,16.0,0.01", 1.0f),
	JP_PARAM("linear_motion/restitution", SliderJoint::PARAM_LINEAR_MOTION_RESTITUTION, "0.01,16.0,0.01", 0.7f),
	JP_PARAM("linear_motion/damping", SliderJoint::PARAM_LINEAR_MOTION_DAMPING, "0,16.0,0.01", 0.0f),
	JP_PARAM("linear_ortho/softness", SliderJoint::PARAM_LINEAR_ORTHOGONAL_SOFTNESS, "0.01,16.0,0.01", 1.0f),
	JP_PARAM("linear_ortho/restitution", SliderJoint::PARAM_LINEAR_ORTHOGONAL_RESTITUTION, "0.01,16.0,0.01", 0.7f),
	JP_PARAM("linear_ortho/damping", SliderJoint::PARAM_LINEAR_ORTHOGONAL_DAMPING, "0,16.0,0.01", 1.0f),
	JP_DEGREES("angular_limit/upper_angle", SliderJoint::PARAM_ANGULAR_LIMIT_UPPER, "-180,180,0.1", 0.0f, "_set_upper_limit_angular", "_get_upper_limit_angular"),
	JP_DEGREES("angular_limit/lower_angle", SliderJoint::PARAM_ANGULAR_LIMIT_LOWER, "-180,180,0.1", 0.0f, "_set_lower_limit_angular", "_get_lower_limit_angular"),
	JP_PARAM("angular_limit/softness", SliderJoint::PARAM_ANGULAR_LIMIT_SOFTNESS, "0.01,16.0,0.01", 1.0f),
	JP_PARAM("angular_limit/restitution", SliderJoint::PARAM_ANGULAR_LIMIT_RESTITUTION, "0.01,16.0,0.01", 0.7f),
	JP_PARAM("angular_limit/damping", SliderJoint::PARAM_ANGULAR_LIMIT_DAMPING, "0,16.0,0.01", 0.0f),
	JP_PARAM("angular_motion/softness", SliderJoint::PARAM_ANGULAR_MOTION_SOFTNESS, "0.01,16.0,0.01", 1.0f),
	JP_PARAM("angular_motion/restitution", SliderJoint::PARAM_ANGULAR_MOTION_RESTITUTION, "0.01,16.0,0.01", 0.7f),
	JP_PARAM("angular_motion/damping", SliderJoint::PARAM_ANGULAR_MOTION_DAMPING, "0,16.0,0.01", 1.0f),
	JP_PARAM("angular_ortho/softness", SliderJoint::PARAM_ANGULAR_ORTHOGONAL_SOFTNESS, "0.01,16.0,0.01", 1.0f),
	JP_PARAM("angular_ortho/restitution", SliderJoint::PARAM_ANGULAR_ORTHOGONAL_RESTITUTION, "0.01,16.0,0.01", 0.7f),
	JP_PARAM("angular_ortho/damping", SliderJoint::PARAM_ANGULAR_ORTHOGONAL_DAMPING, "0,16.0,0.01", 1.0f),
};

// The twist range reaches far past one turn, and nothing wraps the value: 40000 degrees is stored
// as roughly 698.13 radians. The default twist of PI shows as 180, the default swing as 45.
const JointProperty CONE_TWIST_PROPERTIES[] = {
	JP_DEGREES("swing_span", ConeTwistJoint::PARAM_SWING_SPAN, "-180,180,0.1", QUARTER_PI, "_set_swing_span", "_get_swing_span"),
	JP_DEGREES("twist_span", ConeTwistJoint::PARAM_TWIST_SPAN, "-40000,40000,0.1", PI, "_set_twist_span", "_get_twist_span"),
	JP_PARAM("bias", ConeTwistJoint::PARAM_BIAS, "0.01,16.0,0.01", 0.3f),
	JP_PARAM("softness", ConeTwistJoint::PARAM_SOFTNESS, "0.01,16.0,0.01", 0.8f),
	JP_PARAM("relaxation", ConeTwistJoint::PARAM_RELAXATION, "0.01,16.0,0.01", 1.0f),
};

/* One axis; "%c" is the axis letter. */
const JointProperty G6DOF_PROPERTIES[] = {
	JP_FLAG("linear_limit_%c/enabled", Generic6DOFJoint::FLAG_ENABLE_LINEAR_LIMIT, 1),
	JP_PARAM("linear_limit_%c/upper_distance", Generic6DOFJoint::PARAM_LINEAR_UPPER_LIMIT, nullptr, 0.0f),
	JP_PARAM("linear_limit_%c/lower_distance", Generic6DOFJoint::PARAM_LINEAR_LOWER_LIMIT, nullptr, 0.0f),
	JP_PARAM("linear_limit_%c/softness", Generic6DOFJoint::PARAM_LINEAR_LIMIT_SOFTNESS, "0.01,16,0.01", 0.7f),
	JP_PARAM("linear_limit_%c/restitution", Generic6DOFJoint::PARAM_LINEAR_RESTITUTION, "0.01,16,0.01", 0.5f),
	JP_PARAM("linear_limit_%c/damping", Generic6DOFJoint::PARAM_LINEAR_DAMPING, "0.01,16,0.01", 1.0f),
	JP_FLAG("angular_limit_%c/enabled", Generic6DOFJoint::FLAG_ENABLE_ANGULAR_LIMIT, 1),
	JP_DEGREES("angular_limit_%c/upper_angle", Generic6DOFJoint::PARAM_ANGULAR_UPPER_LIMIT, "-180,180,0.01", 0.0f, "_set_angular_hi_limit_%c", "_get_angular_hi_limit_%c"),
	JP_DEGREES("angular_limit_%c/lower_angle", Generic6DOFJoint::PARAM_ANGULAR_LOWER_LIMIT, "-180,180,0.01", 0.0f, "_set_angular_lo_limit_%c", "_get_angular_lo_limit_%c"),
	JP_PARAM("angular_limit_%c/softness", Generic6DOFJoint::PARAM_ANGULAR_LIMIT_SOFTNESS, "0.01,16,0.01", 0.5f),
	JP_PARAM("angular_limit_%c/restitution", Generic6DOFJoint::PARAM_ANGULAR_RESTITUTION, "0.01,16,0.01", 0.0f),
	JP_PARAM("angular_limit_%c/damping", Generic6DOFJoint::PARAM_ANGULAR_DAMPING, "0.01,16,0.01", 1.0f),
	JP_PARAM("angular_limit_%c/force_limit", Generic6DOFJoint::PARAM_ANGULAR_FORCE_LIMIT, nullptr, 0.0f),
	JP_PARAM("angular_limit_%c/erp", Generic6DOFJoint::PARAM_ANGULAR_ERP, nullptr, 0.5f),
	JP_FLAG("angular_motor_%c/enabled", Generic6DOFJoint::FLAG_ENABLE_MOTOR, 0),
	JP_PARAM("angular_motor_%c/target_velocity", Generic6DOFJoint::PARAM_ANGULAR_MOTOR_TARGET_VELOCITY, nullptr, 0.0f),
	JP_PARAM("angular_motor_%c/force_limit", Generic6DOFJoint::PARAM_ANGULAR_MOTOR_FORCE_LIMIT, nullptr, 300.0f),
};

#undef JP_PARAM
#undef JP_FLAG
#undef JP_DEGREES

// Taking the array by reference lets the compiler deduce its length, so the count follows the
// table when rows are added; PIN_PROPERTIES gives 3. A plain pointer does not compile here, which
// rules out a wrong count from a decayed array.
template <size_t N>
constexpr int row_count(const JointProperty (&)[N]) {
	return int(N);
}

/* The name with its "%c" taken by the axis letter (names without one stay;
 * a joint without flags passes no flag accessor names). */
String axis_name(const char *p_name, char p_axis) {
	// Handing snprintf a null format is undefined behaviour, so a missing accessor name becomes an
	// empty string first.
	if (!p_name)
		return String();
	// The longest expanded table name, "angular_motor_x/target_velocity", has 31 characters. A
	// name of 64 or more would be cut to 63, and a cut accessor name would no longer match its
	// bound method.
	char buffer[64];
	// With 'x', "linear_limit_%c/enabled" becomes "linear_limit_x/enabled". A format without "%c"
	// ignores the extra argument. The kinds without axes pass 0 as the letter, so their names must
	// not hold "%c": the zero would be written as a terminator and end the string there.
	snprintf(buffer, sizeof(buffer), p_name, p_axis);
	return String(buffer);
}

/* Registers the rows in order; the accessor names may hold "%c" as well. */
void bind_properties(const StringName &p_type, const JointProperty *p_rows, int p_count, const char *p_param_setter, const char *p_param_getter, const char *p_flag_setter, const char *p_flag_getter, char p_axis) {
	// Accessors are given by name, so each expanded name must equal a string passed to bind_method
	// for the same type. Renaming one side alone disconnects the property from its method.
	for (int i = 0; i < p_count; i++) {
		const JointProperty &row = p_rows[i];
		bool is_flag = row.kind == JointProperty::FLAG;
		// Degree rows count as REAL like other parameters. The null hint of a row is turned into
		// an empty string here and never passed on as a null pointer.
		PropertyInfo info(is_flag ? Variant::BOOL : Variant::REAL, axis_name(row.name, p_axis), row.hint ? PROPERTY_HINT_RANGE : PROPERTY_HINT_NONE, row.hint ? row.hint : "");
		// The row's index is left out for a degree property because its accessors are tied to one
		// parameter and take just the angle. In the other two branches the index goes along, to be
		// used as the first argument of the shared accessor: "params/damping" of a pin ends in
		// set_param with PARAM_DAMPING and the value.
		if (row.kind == JointProperty::DEGREES)
			ObjectTypeDB::add_property(p_type, info, axis_name(row.setter, p_axis), axis_name(row.getter, p_axis));
		else if (is_flag)
			ObjectTypeDB::add_property(p_type, info, axis_name(p_flag_setter, p_axis), axis_name(p_flag_getter, p_axis), row.index);
		else
			ObjectTypeDB::add_property(p_type, info, axis_name(p_param_setter, p_axis), axis_name(p_param_getter, p_axis), row.index);
	}
}

/* Fills the stored defaults straight from the rows. */
void store_defaults(const JointProperty *p_rows, int p_count, float *r_params, bool *r_flags) {
	// Writes memory directly and sends nothing to the server, which suits a constructor, where no
	// joint has been made. Indices are not checked, so a table must match the arrays of its own
	// class.
	for (int i = 0; i < p_count; i++) {
		// r_flags is touched in this branch alone, so null is fine for a table without flag rows.
		// Degree rows take the other branch and store their radians unconverted.
		if (p_rows[i].kind == JointProperty::FLAG)
			r_flags[p_rows[i].index] = p_rows[i].value != 0;
		else
			r_params[p_rows[i].index] = p_rows[i].value;
	}
}

// The factor is applied in double and rounded to float once at the end, which keeps the loss small
// when an angle goes to radians and back. 90 gives about 1.5707964.
float to_radians(float p_degrees) {
	return float(Math::deg2rad(double(p_degrees)));
}

// Inverse of to_radians for the degree getters. The result can differ from the angle set by a
// float rounding step, so it should not be compared for exact equality.
float to_degrees(float p_radians) {
	return float(Math::rad2deg(double(p_radians)));
}

// An empty RID stands for the missing second body in the server's create calls. Body A is not
// passed through here, since _update_joint guarantees that it exists.
RID rid_of(const PhysicsBody *p_body) {
	return p_body ? p_body->get_rid() : RID();
}

} // namespace

// Joint

Vector3 Joint::_local_point(const Transform &p_global, const PhysicsBody *p_body) {
	// With no body on this side the joint is tied to the world, so the global position is itself
	// the local one.
	if (!p_body)
		return p_global.origin;
	// The affine inverse also undoes scaling, which a plain rigid inverse would not. For an
	// unrotated, unscaled body at (10, 0, 0) and a joint at (12, 0, 0) the result is (2, 0, 0).
	return p_body->get_global_transform().affine_inverse().xform(p_global.origin);
}

// The counterpart of _local_point for joints whose axes matter: it keeps the orientation as well
// as the position, either relative to the body or, without one, in world space.
Transform Joint::_local_frame(const Transform &p_global, const PhysicsBody *p_body) {
	if (!p_body)
		return p_global.orthonormalized();
	// The product carries any scale of the joint node or the body into the axes. Orthonormalizing
	// comes last so that it removes both, leaving perpendicular axes of unit length for the
	// server.
	return (p_body->get_global_transform().affine_inverse() * p_global).orthonormalized();
}

// Frees the server joint, if there is one, and then builds a new one from the current paths and
// settings unless p_only_free is set. Every rebuild therefore gives a new RID, and nothing should
// hold on to the old one. Parameters survive because they live in the node and _configure_joint
// sends them again.
void Joint::_update_joint(bool p_only_free) {
	PhysicsServer *ps = PhysicsServer::get_singleton();
	if (joint.is_valid()) {
		if (body_a_rid.is_valid() && body_b_rid.is_valid()) {
			if (exclude_nodes_from_collision)
				ps->body_add_collision_exception(body_a_rid, body_b_rid);
			else
				ps->body_remove_collision_exception(body_a_rid, body_b_rid);
		}
		ps->free(joint);
		// Clearing the handle makes later is_valid checks fail, so the setters go back to storing
		// only and a second call does not free the same joint twice. It also leaves a clean state
		// for the early returns below.
		joint = RID();
		body_a_rid = RID();
		body_b_rid = RID();
	}
	// Outside the tree there is no global transform to build the frames from, so a path set that
	// early is only remembered.
	if (p_only_free || !is_inside_tree())
		return;

	// The bodies are looked up afresh on each rebuild and the pointers are not kept, so the joint
	// holds no reference to a node that could be deleted. Either result may be null.
	PhysicsBody *body_a = joint_find_body<PhysicsBody>(this, node_a);
	PhysicsBody *body_b = joint_find_body<PhysicsBody>(this, node_b);
	// One body is enough, as the other side can be the world, but with none there is nothing to
	// join and the handle stays empty.
	if (!body_a && !body_b)
		return;
	// A single body is moved to the A side, because every _configure_joint uses p_body_a without a
	// null check. If only node_b names a body, that body becomes A, B becomes null, and the B
	// frame is taken in world space.
	if (!body_a) {
		body_a = body_b;
		body_b = nullptr;
	} else if (body_b) {
		ps->body_add_collision_exception(body_a->get_rid(), body_b->get_rid());
	}

	// The virtual step each kind supplies. It can rely on a non-null first body and on being
	// inside the tree; the second body may be null.
	joint = _configure_joint(body_a, body_b);
	if (!joint.is_valid())
		return;
	// The priority is common to all kinds and is not sent by _configure_joint, so each new server
	// joint has to be given it here.
	ps->joint_set_solver_priority(joint, solver_priority);
	if (body_b) {
		// The pair is remembered by RID because the next call has to deal with the bodies this
		// joint was built with, and by then node_a or node_b may already name others. With a
		// single body both stay empty.
		body_a_rid = body_a->get_rid();
		body_b_rid = body_b->get_rid();
		ps->body_add_collision_exception(body_a_rid, body_b_rid);
	}
}

// A changed path means a full rebuild, since the bodies of a server joint are given when it is
// created. Assigning an equal path returns early, so it does not trigger a new lookup.
void Joint::set_node_a(const NodePath &p_node_a) {
	if (node_a == p_node_a)
		return;
	node_a = p_node_a;
	_update_joint();
}

void Joint::set_node_b(const NodePath &p_node_b) {
	if (node_b == p_node_b)
		return;
	node_b = p_node_b;
	_update_joint();
}

// Applied to the live joint in place, without a rebuild. If no joint exists the stored value is
// picked up by _update_joint later.
void Joint::set_solver_priority(int p_priority) {
	solver_priority = p_priority;
	if (joint.is_valid())
		PhysicsServer::get_singleton()->joint_set_solver_priority(joint, solver_priority);
}

// Unlike the priority, a change here goes through _update_joint, so the server joint is freed and
// made anew. The early return avoids that for an unchanged value.
void Joint::set_exclude_nodes_from_collision(bool p_enable) {
	if (exclude_nodes_from_collision == p_enable)
		return;
	exclude_nodes_from_collision = p_enable;
	_update_joint();
}

void Joint::_notification(int p_what) {
	switch (p_what) {
		// A branch enters the tree as a whole before its ready notifications go out, so bodies
		// added together with the joint can be found by path at this point even if they come after
		// it in the scene.
		case NOTIFICATION_READY:
			_update_joint();
			break;
		// Passing true stops _update_joint after the freeing part, so leaving the tree cannot
		// build a new joint, whatever is_inside_tree answers during this notification.
		case NOTIFICATION_EXIT_TREE:
			if (joint.is_valid())
				_update_joint(true);
			break;
	}
}

// Registers what all kinds share: the two paths, the priority and the exclusion setting. Each kind
// adds its own properties in its own _bind_methods.
void Joint::_bind_methods() {
	ObjectTypeDB::bind_method("set_node_a", &Joint::set_node_a);
	ObjectTypeDB::bind_method("get_node_a", &Joint::get_node_a);
	ObjectTypeDB::bind_method("set_node_b", &Joint::set_node_b);
	ObjectTypeDB::bind_method("get_node_b", &Joint::get_node_b);
	ObjectTypeDB::bind_method("set_solver_priority", &Joint::set_solver_priority);
	ObjectTypeDB::bind_method("get_solver_priority", &Joint::get_solver_priority);
	ObjectTypeDB::bind_method("set_exclude_nodes_from_collision", &Joint::set_exclude_nodes_from_collision);
	ObjectTypeDB::bind_method("get_exclude_nodes_from_collision", &Joint::get_exclude_nodes_from_collision);

	ObjectTypeDB::add_property("Joint", PropertyInfo(Variant::NODE_PATH, "nodes/node_a"), "set_node_a", "get_node_a");
	ObjectTypeDB::add_property("Joint", PropertyInfo(Variant::NODE_PATH, "nodes/node_b"), "set_node_b", "get_node_b");
	// The range is a hint for the editor; set_solver_priority itself does not clamp, so a script
	// can pass a value outside 1 to 8.
	ObjectTypeDB::add_property("Joint", PropertyInfo(Variant::INT, "solver/priority", PROPERTY_HINT_RANGE, "1,8,1"), "set_solver_priority", "get_solver_priority");
	ObjectTypeDB::add_property("Joint", PropertyInfo(Variant::BOOL, "collision/exclude_nodes"), "set_exclude_nodes_from_collision", "get_exclude_nodes_from_collision");
}

// PinJoint

RID PinJoint::_configure_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) {
	// A pin holds a point and no orientation, so it uses _local_point where the other kinds use
	// frames. Both local points describe the same world position, the joint node's origin at the
	// time of building; moving the node afterwards does not update them.
	Transform global = get_global_transform();
	Vector3 local_a = _local_point(global, p_body_a);
	Vector3 local_b = _local_point(global, p_body_b);
	PhysicsServer *ps = PhysicsServer::get_singleton();
	RID made = ps->joint_create_pin(p_body_a->get_rid(), local_a, rid_of(p_body_b), local_b);
	// The new joint knows nothing of the values stored in the node, so all of them are sent. The
	// cast carries the number over unchanged, which requires the node's Param and the server's
	// PinJointParam to be numbered alike.
	for (int i = 0; i < 3; i++)
		ps->pin_joint_set_param(made, PhysicsServer::PinJointParam(i), params[i]);
	return made;
}

// Both checks come before the store, so a value that is not finite or an index outside 0 to 2
// leaves the node and the server as they were. The ranges in the property table are not enforced
// here.
void PinJoint::set_param(Param p_param, float p_value) {
	ERR_FAIL_NOT_FINITE(p_value);
	ERR_FAIL_INDEX(p_param, 3);
	params[p_param] = p_value;
	if (get_joint().is_valid())
		PhysicsServer::get_singleton()->pin_joint_set_param(get_joint(), PhysicsServer::PinJointParam(p_param), p_value);
}

// A bad index reports an error and returns 0, which a caller cannot tell from a stored 0 such as
// the default impulse clamp.
float PinJoint::get_param(Param p_param) const {
	ERR_FAIL_INDEX_V(p_param, 3, 0);
	return params[p_param];
}

void PinJoint::_bind_methods() {
	ObjectTypeDB::bind_method("set_param", &PinJoint::set_param);
	ObjectTypeDB::bind_method("get_param", &PinJoint::get_param);

	// No flag accessors and no axis letter: the pin table has neither flag rows nor "%c" names.
	bind_properties("PinJoint", PIN_PROPERTIES, row_count(PIN_PROPERTIES), "set_param", "get_param", nullptr, nullptr, 0);

	BIND_CONSTANT(PARAM_BIAS);
	BIND_CONSTANT(PARAM_DAMPING);
	BIND_CONSTANT(PARAM_IMPULSE_CLAMP);
}

PinJoint::PinJoint() {
	// Null takes the place of the flag array and holds only as long as PIN_PROPERTIES has no
	// JP_FLAG row.
	store_defaults(PIN_PROPERTIES, row_count(PIN_PROPERTIES), params, nullptr);
}

// HingeJoint

RID HingeJoint::_configure_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) {
	// The joint node's own orientation defines the hinge, so it is expressed once relative to each
	// body. Both frames coincide in world space at this moment, apart from removed scale, which
	// makes the current pose the rest pose of the joint.
	Transform global = get_global_transform();
	Transform frame_a = _local_frame(global, p_body_a);
	Transform frame_b = _local_frame(global, p_body_b);
	PhysicsServer *ps = PhysicsServer::get_singleton();
	RID made = ps->joint_create_hinge(p_body_a->get_rid(), frame_a, rid_of(p_body_b), frame_b);
	// Values set before the joint existed sit only in the arrays, and this is where they reach the
	// server. The loop runs over the enum numbers, so HingeJointParam must follow the same order
	// as Param; the same goes for the flags below.
	for (int i = 0; i < PARAM_MAX; i++)
		ps->hinge_joint_set_param(made, PhysicsServer::HingeJointParam(i), params[i]);
	for (int i = 0; i < FLAG_MAX; i++)
		ps->hinge_joint_set_flag(made, PhysicsServer::HingeJointFlag(i), flags[i]);
	return made;
}

// Angles are expected in radians here. Scripts that call set_param with PARAM_LIMIT_UPPER bypass
// the degree conversion, which belongs to the "angular_limit/upper" property alone.
void HingeJoint::set_param(Param p_param, float p_value) {
	ERR_FAIL_NOT_FINITE(p_value);
	ERR_FAIL_INDEX(p_param, PARAM_MAX);
	params[p_param] = p_value;
	if (get_joint().is_valid())
		PhysicsServer::get_singleton()->hinge_joint_set_param(get_joint(), PhysicsServer::HingeJointParam(p_param), p_value);
}

float HingeJoint::get_param(Param p_param) const {
	ERR_FAIL_INDEX_V(p_param, PARAM_MAX, 0);
	return params[p_param];
}

// Stores first and then updates a live joint, so the limit or the motor can be switched at run
// time without a rebuild. A bool needs no finite check, only the index is tested.
void HingeJoint::set_flag(Flag p_flag, bool p_value) {
	ERR_FAIL_INDEX(p_flag, FLAG_MAX);
	flags[p_flag] = p_value;
	if (get_joint().is_valid())
		PhysicsServer::get_singleton()->hinge_joint_set_flag(get_joint(), PhysicsServer::HingeJointFlag(p_flag), p_value);
}

bool HingeJoint::get_flag(Flag p_flag) const {
	ERR_FAIL_INDEX_V(p_flag, FLAG_MAX, false);
	return flags[p_flag];
}

// Backs the "angular_limit/upper" property. Going through set_param keeps the finite check and the
// server update in one place: 45 is stored and sent as about 0.7853982.
void HingeJoint::_set_upper_limit(float p_degrees) {
	set_param(PARAM_LIMIT_UPPER, to_radians(p_degrees));
}

// Reads the array directly, as the index is a constant known to be in range.
float HingeJoint::_get_upper_limit() const {
	return to_degrees(params[PARAM_LIMIT_UPPER]);
}

void HingeJoint::_set_lower_limit(float p_degrees) {
	set_param(PARAM_LIMIT_LOWER, to_radians(p_degrees));
}

float HingeJoint::_get_lower_limit() const {
	return to_degrees(params[PARAM_LIMIT_LOWER]);
}

// The underscored methods are bound too because the degree rows of HINGE_PROPERTIES refer to them
// by name.
void HingeJoint::_bind_methods() {
	ObjectTypeDB::bind_method("set_param", &HingeJoint::set_param);
	ObjectTypeDB::bind_method("get_param", &HingeJoint::get_param);
	ObjectTypeDB::bind_method("set_flag", &HingeJoint::set_flag);
	ObjectTypeDB::bind_method("get_flag", &HingeJoint::get_flag);
	ObjectTypeDB::bind_method("_set_upper_limit", &HingeJoint::_set_upper_limit);
	ObjectTypeDB::bind_method("_get_upper_limit", &HingeJoint::_get_upper_limit);
	ObjectTypeDB::bind_method("_set_lower_limit", &HingeJoint::_set_lower_limit);
	ObjectTypeDB::bind_method("_get_lower_limit", &HingeJoint::_get_lower_limit);

	bind_properties("HingeJoint", HINGE_PROPERTIES, row_count(HINGE_PROPERTIES), "set_param", "get_param", "set_flag", "get_flag", 0);

	BIND_CONSTANT(PARAM_BIAS);
	BIND_CONSTANT(PARAM_LIMIT_UPPER);
	BIND_CONSTANT(PARAM_LIMIT_LOWER);
	BIND_CONSTANT(PARAM_LIMIT_BIAS);
	BIND_CONSTANT(PARAM_LIMIT_SOFTNESS);
	BIND_CONSTANT(PARAM_LIMIT_RELAXATION);
	BIND_CONSTANT(PARAM_MOTOR_TARGET_VELOCITY);
	BIND_CONSTANT(PARAM_MOTOR_MAX_IMPULSE);
	BIND_CONSTANT(PARAM_MAX);
	BIND_CONSTANT(FLAG_USE_LIMIT);
	BIND_CONSTANT(FLAG_ENABLE_MOTOR);
	BIND_CONSTANT(FLAG_MAX);
}

// The limits start as plus and minus HALF_PI, so a new hinge shows 90 and -90, with both the limit
// and the motor switched off.
HingeJoint::HingeJoint() {
	store_defaults(HINGE_PROPERTIES, row_count(HINGE_PROPERTIES), params, flags);
}

// SliderJoint

RID SliderJoint::_configure_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) {
	// Full frames are needed, since the slide direction comes from the joint's orientation and not
	// just its position.
	Transform global = get_global_transform();
	Transform frame_a = _local_frame(global, p_body_a);
	Transform frame_b = _local_frame(global, p_body_b);
	PhysicsServer *ps = PhysicsServer::get_singleton();
	RID made = ps->joint_create_slider(p_body_a->get_rid(), frame_a, rid_of(p_body_b), frame_b);
	// Sends all PARAM_MAX values; sliders have no flags, so this completes the setup. The enum
	// order has to agree with SliderJointParam.
	for (int i = 0; i < PARAM_MAX; i++)
		ps->slider_joint_set_param(made, PhysicsServer::SliderJointParam(i), params[i]);
	return made;
}

// Linear limits are taken as distances and angular ones as radians, without any check that a lower
// limit lies below its upper one.
void SliderJoint::set_param(Param p_param, float p_value) {
	ERR_FAIL_NOT_FINITE(p_value);
	ERR_FAIL_INDEX(p_param, PARAM_MAX);
	params[p_param] = p_value;
	if (get_joint().is_valid())
		PhysicsServer::get_singleton()->slider_joint_set_param(get_joint(), PhysicsServer::SliderJointParam(p_param), p_value);
}

float SliderJoint::get_param(Param p_param) const {
	ERR_FAIL_INDEX_V(p_param, PARAM_MAX, 0);
	return params[p_param];
}

// Converts for the "angular_limit/upper_angle" property and leaves checking and sending to
// set_param. An infinite or NaN angle stays so after the conversion and is refused there.
void SliderJoint::_set_upper_limit_angular(float p_degrees) {
	set_param(PARAM_ANGULAR_LIMIT_UPPER, to_radians(p_degrees));
}

float SliderJoint::_get_upper_limit_angular() const {
	return to_degrees(params[PARAM_ANGULAR_LIMIT_UPPER]);
}

void SliderJoint::_set_lower_limit_angular(float p_degrees) {
	set_param(PARAM_ANGULAR_LIMIT_LOWER, to_radians(p_degrees));
}

float SliderJoint::_get_lower_limit_angular() const {
	return to_degrees(params[PARAM_ANGULAR_LIMIT_LOWER]);
}

void SliderJoint::_bind_methods() {
	ObjectTypeDB::bind_method("set_param", &SliderJoint::set_param);
	ObjectTypeDB::bind_method("get_param", &SliderJoint::get_param);
	ObjectTypeDB::bind_method("_set_upper_limit_angular", &SliderJoint::_set_upper_limit_angular);
	ObjectTypeDB::bind_method("_get_upper_limit_angular", &SliderJoint::_get_upper_limit_angular);
	ObjectTypeDB::bind_method("_set_lower_limit_angular", &SliderJoint::_set_lower_limit_angular);
	ObjectTypeDB::bind_method("_get_lower_limit_angular", &SliderJoint::_get_lower_limit_angular);

	// The linear limits use set_param and get_param directly, while the two angular limits are
	// routed by their rows to the degree accessors bound above.
	bind_properties("SliderJoint", SLIDER_PROPERTIES, row_count(SLIDER_PROPERTIES), "set_param", "get_param", nullptr, nullptr, 0);

	BIND_CONSTANT(PARAM_LINEAR_LIMIT_UPPER);
	BIND_CONSTANT(PARAM_LINEAR_LIMIT_LOWER);
	BIND_CONSTANT(PARAM_LINEAR_LIMIT_SOFTNESS);
	BIND_CONSTANT(PARAM_LINEAR_LIMIT_RESTITUTION);
	BIND_CONSTANT(PARAM_LINEAR_LIMIT_DAMPING);
	BIND_CONSTANT(PARAM_LINEAR_MOTION_SOFTNESS);
	BIND_CONSTANT(PARAM_LINEAR_MOTION_RESTITUTION);
	BIND_CONSTANT(PARAM_LINEAR_MOTION_DAMPING);
	BIND_CONSTANT(PARAM_LINEAR_ORTHOGONAL_SOFTNESS);
	BIND_CONSTANT(PARAM_LINEAR_ORTHOGONAL_RESTITUTION);
	BIND_CONSTANT(PARAM_LINEAR_ORTHOGONAL_DAMPING);
	BIND_CONSTANT(PARAM_ANGULAR_LIMIT_UPPER);
	BIND_CONSTANT(PARAM_ANGULAR_LIMIT_LOWER);
	BIND_CONSTANT(PARAM_ANGULAR_LIMIT_SOFTNESS);
	BIND_CONSTANT(PARAM_ANGULAR_LIMIT_RESTITUTION);
	BIND_CONSTANT(PARAM_ANGULAR_LIMIT_DAMPING);
	BIND_CONSTANT(PARAM_ANGULAR_MOTION_SOFTNESS);
	BIND_CONSTANT(PARAM_ANGULAR_MOTION_RESTITUTION);
	BIND_CONSTANT(PARAM_ANGULAR_MOTION_DAMPING);
	BIND_CONSTANT(PARAM_ANGULAR_ORTHOGONAL_SOFTNESS);
	BIND_CONSTANT(PARAM_ANGULAR_ORTHOGONAL_RESTITUTION);
	BIND_CONSTANT(PARAM_ANGULAR_ORTHOGONAL_DAMPING);
	BIND_CONSTANT(PARAM_MAX);
}

// Both angular limits start at 0, the linear ones at 1 and -1.
SliderJoint::SliderJoint() {
	store_defaults(SLIDER_PROPERTIES, row_count(SLIDER_PROPERTIES), params, nullptr);
}

// ConeTwistJoint

RID ConeTwistJoint::_configure_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) {
	// As with the hinge, position and orientation both count: the swing and twist are measured
	// against these two frames.
	Transform global = get_global_transform();
	Transform frame_a = _local_frame(global, p_body_a);
	Transform frame_b = _local_frame(global, p_body_b);
	PhysicsServer *ps = PhysicsServer::get_singleton();
	RID made = ps->joint_create_cone_twist(p_body_a->get_rid(), frame_a, rid_of(p_body_b), frame_b);
	// Spans are sent in radians as stored. Param and ConeTwistJointParam have to keep the same
	// numbering for the cast to hit the right setting.
	for (int i = 0; i < PARAM_MAX; i++)
		ps->cone_twist_joint_set_param(made, PhysicsServer::ConeTwistJointParam(i), params[i]);
	return made;
}

// Accepts any finite number, a negative span included; the sign and size are left to the server.
void ConeTwistJoint::set_param(Param p_param, float p_value) {
	ERR_FAIL_NOT_FINITE(p_value);
	ERR_FAIL_INDEX(p_param, PARAM_MAX);
	params[p_param] = p_value;
	if (get_joint().is_valid())
		PhysicsServer::get_singleton()->cone_twist_joint_set_param(get_joint(), PhysicsServer::ConeTwistJointParam(p_param), p_value);
}

float ConeTwistJoint::get_param(Param p_param) const {
	ERR_FAIL_INDEX_V(p_param, PARAM_MAX, 0);
	return params[p_param];
}

// 30 degrees is stored as about 0.5235988. The conversion happens only at this property boundary,
// so params holds radians whichever way it was set.
void ConeTwistJoint::_set_swing_span(float p_degrees) {
	set_param(PARAM_SWING_SPAN, to_radians(p_degrees));
}

float ConeTwistJoint::_get_swing_span() const {
	return to_degrees(params[PARAM_SWING_SPAN]);
}

void ConeTwistJoint::_set_twist_span(float p_degrees) {
	set_param(PARAM_TWIST_SPAN, to_radians(p_degrees));
}

float ConeTwistJoint::_get_twist_span() const {
	return to_degrees(params[PARAM_TWIST_SPAN]);
}

void ConeTwistJoint::_bind_methods() {
	ObjectTypeDB::bind_method("set_param", &ConeTwistJoint::set_param);
	ObjectTypeDB::bind_method("get_param", &ConeTwistJoint::get_param);
	ObjectTypeDB::bind_method("_set_swing_span", &ConeTwistJoint::_set_swing_span);
	ObjectTypeDB::bind_method("_get_swing_span", &ConeTwistJoint::_get_swing_span);
	ObjectTypeDB::bind_method("_set_twist_span", &ConeTwistJoint::_set_twist_span);
	ObjectTypeDB::bind_method("_get_twist_span", &ConeTwistJoint::_get_twist_span);

	bind_properties("ConeTwistJoint", CONE_TWIST_PROPERTIES, row_count(CONE_TWIST_PROPERTIES), "set_param", "get_param", nullptr, nullptr, 0);

	BIND_CONSTANT(PARAM_SWING_SPAN);
	BIND_CONSTANT(PARAM_TWIST_SPAN);
	BIND_CONSTANT(PARAM_BIAS);
	BIND_CONSTANT(PARAM_SOFTNESS);
	BIND_CONSTANT(PARAM_RELAXATION);
	BIND_CONSTANT(PARAM_MAX);
}

// Fills radians straight into params without the degree setters, which would convert the values a
// second time.
ConeTwistJoint::ConeTwistJoint() {
	store_defaults(CONE_TWIST_PROPERTIES, row_count(CONE_TWIST_PROPERTIES), params, nullptr);
}

// Generic6DOFJoint

RID Generic6DOFJoint::_configure_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) {
	Transform global = get_global_transform();
	Transform frame_a = _local_frame(global, p_body_a);
	Transform frame_b = _local_frame(global, p_body_b);
	PhysicsServer *ps = PhysicsServer::get_singleton();
	RID made = ps->joint_create_generic_6dof(p_body_a->get_rid(), frame_a, rid_of(p_body_b), frame_b);
	// Storage is axis first, params[axis][i], with 0, 1 and 2 for x, y and z. Swapping the two
	// subscripts would still compile but send the wrong values.
	for (int i = 0; i < PARAM_MAX; i++) {
		for (int axis = 0; axis < 3; axis++)
			ps->generic_6dof_joint_set_param(made, Vector3::Axis(axis), PhysicsServer::G6DOFJointAxisParam(i), params[axis][i]);
	}
	// Each axis has its own limit and motor switches, so the flags are sent per axis as well,
	// after the parameters.
	for (int i = 0; i < FLAG_MAX; i++) {
		for (int axis = 0; axis < 3; axis++)
			ps->generic_6dof_joint_set_flag(made, Vector3::Axis(axis), PhysicsServer::G6DOFJointAxisFlag(i), flags[axis][i]);
	}
	return made;
}

// The shared end of the three parameter setters. It has no checks of its own, so p_axis must be 0
// to 2 and the parameter and value must already have been tested by the caller.
void Generic6DOFJoint::_store_param(int p_axis, Param p_param, float p_value) {
	params[p_axis][p_param] = p_value;
	if (get_joint().is_valid())
		PhysicsServer::get_singleton()->generic_6dof_joint_set_param(get_joint(), Vector3::Axis(p_axis), PhysicsServer::G6DOFJointAxisParam(p_param), p_value);
}

// Same contract as _store_param: index checked by the caller, stored always, sent only when a
// joint exists.
void Generic6DOFJoint::_store_flag(int p_axis, Flag p_flag, bool p_value) {
	flags[p_axis][p_flag] = p_value;
	if (get_joint().is_valid())
		PhysicsServer::get_singleton()->generic_6dof_joint_set_flag(get_joint(), Vector3::Axis(p_axis), PhysicsServer::G6DOFJointAxisFlag(p_flag), p_value);
}

/* The checks sit in each accessor so that the report names it. */
void Generic6DOFJoint::set_param_x(Param p_param, float p_value) {
	ERR_FAIL_NOT_FINITE(p_value);
	ERR_FAIL_INDEX(p_param, PARAM_MAX);
	// The axis is fixed by the method and not passed by the caller, which fits the property rows:
	// they can supply one index, and that is used for the parameter.
	_store_param(0, p_param, p_value);
}

// Returns 0 for a bad index, and angles in radians; the degree view is in the _get_angular
// methods.
float Generic6DOFJoint::get_param_x(Param p_param) const {
	ERR_FAIL_INDEX_V(p_param, PARAM_MAX, 0);
	return params[0][p_param];
}

void Generic6DOFJoint::set_param_y(Param p_param, float p_value) {
	ERR_FAIL_NOT_FINITE(p_value);
	ERR_FAIL_INDEX(p_param, PARAM_MAX);
	_store_param(1, p_param, p_value);
}

float Generic6DOFJoint::get_param_y(Param p_param) const {
	ERR_FAIL_INDEX_V(p_param, PARAM_MAX, 0);
	return params[1][p_param];
}

void Generic6DOFJoint::set_param_z(Param p_param, float p_value) {
	ERR_FAIL_NOT_FINITE(p_value);
	ERR_FAIL_INDEX(p_param, PARAM_MAX);
	_store_param(2, p_param, p_value);
}

float Generic6DOFJoint::get_param_z(Param p_param) const {
	ERR_FAIL_INDEX_V(p_param, PARAM_MAX, 0);
	return params[2][p_param];
}

void Generic6DOFJoint::set_flag_x(Flag p_flag, bool p_value) {
	ERR_FAIL_INDEX(p_flag, FLAG_MAX);
	// For example, the "linear_limit_x/enabled" property arrives here with
	// FLAG_ENABLE_LINEAR_LIMIT and switches that limit for the x axis only.
	_store_flag(0, p_flag, p_value);
}

bool Generic6DOFJoint::get_flag_x(Flag p_flag) const {
	ERR_FAIL_INDEX_V(p_flag, FLAG_MAX, false);
	return flags[0][p_flag];
}

void Generic6DOFJoint::set_flag_y(Flag p_flag, bool p_value) {
	ERR_FAIL_INDEX(p_flag, FLAG_MAX);
	_store_flag(1, p_flag, p_value);
}

bool Generic6DOFJoint::get_flag_y(Flag p_flag) const {
	ERR_FAIL_INDEX_V(p_flag, FLAG_MAX, false);
	return flags[1][p_flag];
}

void Generic6DOFJoint::set_flag_z(Flag p_flag, bool p_value) {
	ERR_FAIL_INDEX(p_flag, FLAG_MAX);
	_store_flag(2, p_flag, p_value);
}

bool Generic6DOFJoint::get_flag_z(Flag p_flag) const {
	ERR_FAIL_INDEX_V(p_flag, FLAG_MAX, false);
	return flags[2][p_flag];
}

// The names with "hi" and "lo" stand for the upper and lower limit parameters. This one is reached
// from the table by expanding "_set_angular_hi_limit_%c" with 'x', so all three axes need a method
// of the same pattern.
void Generic6DOFJoint::_set_angular_hi_limit_x(float p_degrees) {
	set_param_x(PARAM_ANGULAR_UPPER_LIMIT, to_radians(p_degrees));
}

float Generic6DOFJoint::_get_angular_hi_limit_x() const {
	return to_degrees(params[0][PARAM_ANGULAR_UPPER_LIMIT]);
}

// Each limit is set on its own and not compared with the other, so the two can be assigned in any
// order, as happens when properties are loaded one by one.
void Generic6DOFJoint::_set_angular_lo_limit_x(float p_degrees) {
	set_param_x(PARAM_ANGULAR_LOWER_LIMIT, to_radians(p_degrees));
}

float Generic6DOFJoint::_get_angular_lo_limit_x() const {
	return to_degrees(params[0][PARAM_ANGULAR_LOWER_LIMIT]);
}

void Generic6DOFJoint::_set_angular_hi_limit_y(float p_degrees) {
	set_param_y(PARAM_ANGULAR_UPPER_LIMIT, to_radians(p_degrees));
}

float Generic6DOFJoint::_get_angular_hi_limit_y() const {
	return to_degrees(params[1][PARAM_ANGULAR_UPPER_LIMIT]);
}

void Generic6DOFJoint::_set_angular_lo_limit_y(float p_degrees) {
	set_param_y(PARAM_ANGULAR_LOWER_LIMIT, to_radians(p_degrees));
}

float Generic6DOFJoint::_get_angular_lo_limit_y() const {
	return to_degrees(params[1][PARAM_ANGULAR_LOWER_LIMIT]);
}

void Generic6DOFJoint::_set_angular_hi_limit_z(float p_degrees) {
	set_param_z(PARAM_ANGULAR_UPPER_LIMIT, to_radians(p_degrees));
}

float Generic6DOFJoint::_get_angular_hi_limit_z() const {
	return to_degrees(params[2][PARAM_ANGULAR_UPPER_LIMIT]);
}

void Generic6DOFJoint::_set_angular_lo_limit_z(float p_degrees) {
	set_param_z(PARAM_ANGULAR_LOWER_LIMIT, to_radians(p_degrees));
}

float Generic6DOFJoint::_get_angular_lo_limit_z() const {
	return to_degrees(params[2][PARAM_ANGULAR_LOWER_LIMIT]);
}

// Every accessor name in G6DOF_PROPERTIES and in the call below expands to three names, and each
// of them has to be bound here. Adding a degree row means adding six methods, a setter and a
// getter per axis.
void Generic6DOFJoint::_bind_methods() {
	ObjectTypeDB::bind_method("_set_angular_hi_limit_x", &Generic6DOFJoint::_set_angular_hi_limit_x);
	ObjectTypeDB::bind_method("_get_angular_hi_limit_x", &Generic6DOFJoint::_get_angular_hi_limit_x);
	ObjectTypeDB::bind_method("_set_angular_lo_limit_x", &Generic6DOFJoint::_set_angular_lo_limit_x);
	ObjectTypeDB::bind_method("_get_angular_lo_limit_x", &Generic6DOFJoint::_get_angular_lo_limit_x);
	ObjectTypeDB::bind_method("_set_angular_hi_limit_y", &Generic6DOFJoint::_set_angular_hi_limit_y);
	ObjectTypeDB::bind_method("_get_angular_hi_limit_y", &Generic6DOFJoint::_get_angular_hi_limit_y);
	ObjectTypeDB::bind_method("_set_angular_lo_limit_y", &Generic6DOFJoint::_set_angular_lo_limit_y);
	ObjectTypeDB::bind_method("_get_angular_lo_limit_y", &Generic6DOFJoint::_get_angular_lo_limit_y);
	ObjectTypeDB::bind_method("_set_angular_hi_limit_z", &Generic6DOFJoint::_set_angular_hi_limit_z);
	ObjectTypeDB::bind_method("_get_angular_hi_limit_z", &Generic6DOFJoint::_get_angular_hi_limit_z);
	ObjectTypeDB::bind_method("_set_angular_lo_limit_z", &Generic6DOFJoint::_set_angular_lo_limit_z);
	ObjectTypeDB::bind_method("_get_angular_lo_limit_z", &Generic6DOFJoint::_get_angular_lo_limit_z);
	ObjectTypeDB::bind_method("set_param_x", &Generic6DOFJoint::set_param_x);
	ObjectTypeDB::bind_method("get_param_x", &Generic6DOFJoint::get_param_x);
	ObjectTypeDB::bind_method("set_param_y", &Generic6DOFJoint::set_param_y);
	ObjectTypeDB::bind_method("get_param_y", &Generic6DOFJoint::get_param_y);
	ObjectTypeDB::bind_method("set_param_z", &Generic6DOFJoint::set_param_z);
	ObjectTypeDB::bind_method("get_param_z", &Generic6DOFJoint::get_param_z);
	ObjectTypeDB::bind_method("set_flag_x", &Generic6DOFJoint::set_flag_x);
	ObjectTypeDB::bind_method("get_flag_x", &Generic6DOFJoint::get_flag_x);
	ObjectTypeDB::bind_method("set_flag_y", &Generic6DOFJoint::set_flag_y);
	ObjectTypeDB::bind_method("get_flag_y", &Generic6DOFJoint::get_flag_y);
	ObjectTypeDB::bind_method("set_flag_z", &Generic6DOFJoint::set_flag_z);
	ObjectTypeDB::bind_method("get_flag_z", &Generic6DOFJoint::get_flag_z);

	// One pass per letter registers all 17 rows for x, then for y, then for z, 51 properties in
	// total, so the settings of one axis stay together.
	for (char axis : { 'x', 'y', 'z' })
		bind_properties("Generic6DOFJoint", G6DOF_PROPERTIES, row_count(G6DOF_PROPERTIES), "set_param_%c", "get_param_%c", "set_flag_%c", "get_flag_%c", axis);

	// The constants may be listed in a different order than the table rows, lower before upper
	// here, since rows refer to their parameter by index and not by position.
	BIND_CONSTANT(PARAM_LINEAR_LOWER_LIMIT);
	BIND_CONSTANT(PARAM_LINEAR_UPPER_LIMIT);
	BIND_CONSTANT(PARAM_LINEAR_LIMIT_SOFTNESS);
	BIND_CONSTANT(PARAM_LINEAR_RESTITUTION);
	BIND_CONSTANT(PARAM_LINEAR_DAMPING);
	BIND_CONSTANT(PARAM_ANGULAR_LOWER_LIMIT);
	BIND_CONSTANT(PARAM_ANGULAR_UPPER_LIMIT);
	BIND_CONSTANT(PARAM_ANGULAR_LIMIT_SOFTNESS);
	BIND_CONSTANT(PARAM_ANGULAR_DAMPING);
	BIND_CONSTANT(PARAM_ANGULAR_RESTITUTION);
	BIND_CONSTANT(PARAM_ANGULAR_FORCE_LIMIT);
	BIND_CONSTANT(PARAM_ANGULAR_ERP);
	BIND_CONSTANT(PARAM_ANGULAR_MOTOR_TARGET_VELOCITY);
	BIND_CONSTANT(PARAM_ANGULAR_MOTOR_FORCE_LIMIT);
	BIND_CONSTANT(PARAM_MAX);
	BIND_CONSTANT(FLAG_ENABLE_LINEAR_LIMIT);
	BIND_CONSTANT(FLAG_ENABLE_ANGULAR_LIMIT);
	BIND_CONSTANT(FLAG_ENABLE_MOTOR);
	BIND_CONSTANT(FLAG_MAX);
}

/* The defaults go through the setters, for each axis alike; with no joint
 * yet they are only stored. */
Generic6DOFJoint::Generic6DOFJoint() {
	// Each row describes one axis, so its value is applied three times. Unlike store_defaults, the
	// setters check the index, so a wrong row is reported and not written outside the arrays.
	for (const JointProperty &row : G6DOF_PROPERTIES) {
		if (row.kind == JointProperty::FLAG) {
			set_flag_x(Flag(row.index), row.value != 0);
			set_flag_y(Flag(row.index), row.value != 0);
			set_flag_z(Flag(row.index), row.value != 0);
		} else {
			// Degree rows also go through the plain parameter setter, because their table value is
			// already in radians.
			set_param_x(Param(row.index), row.value);
			set_param_y(Param(row.index), row.value);
			set_param_z(Param(row.index), row.value);
		}
	}
}
