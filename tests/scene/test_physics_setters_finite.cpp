// Every physics node, shape resource and curve setter that takes a number, a
// vector, a transform, a plane or points, called by name as a script calls it
// with NaN and both infinities in one component: each is refused with one
// report, keeps the value it had and sends nothing to the server (an
// infinity is taken only where it means no bound). The bodies' numbers past
// the servers' bound (10^8) are refused as the servers refuse them, so that
// what a node answers is what its server holds.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "scene/2d/area_2d.h"
#include "scene/2d/joints_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/3d/area.h"
#include "scene/3d/physics_body.h"
#include "scene/3d/physics_joint.h"
#include "scene/3d/vehicle_body.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/capsule_shape.h"
#include "scene/resources/capsule_shape_2d.h"
#include "scene/resources/circle_shape_2d.h"
#include "scene/resources/concave_polygon_shape.h"
#include "scene/resources/concave_polygon_shape_2d.h"
#include "scene/resources/convex_polygon_shape.h"
#include "scene/resources/convex_polygon_shape_2d.h"
#include "scene/resources/curve.h"
#include "scene/resources/plane_shape.h"
#include "scene/resources/ray_shape.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "scene/resources/segment_shape_2d.h"
#include "scene/resources/shape_line_2d.h"
#include "scene/resources/sphere_shape.h"
#include "tests/scene/2d/canvas_probe.h"
#include "tests/scene/scene_servers.h"
#include "tests/support/report_capture.h"

namespace {

// The type of value a setter takes; bad() builds a matching argument from it.
enum Kind {
	REAL,
	VEC2,
	VEC3,
	PLANE,
	VEC2_POINTS,
	VEC3_POINTS,
	XFORM2,
	XFORM3,
};

// One setter to try, called by name through call(). The getter shows whether the value was kept,
// and it need not be the setter's namesake: set_axis_velocity is checked through
// get_linear_velocity, and add_point through get_point_count.
struct Row {
	// A factory and not an object, so that each value is tried on a fresh one and a value wrongly
	// taken cannot affect the next try.
	std::function<Object *()> make;
	const char *setter;
	const char *getter;
	Kind kind;
	// Passed first to both the setter and the getter; -1 means that neither takes one. Shape
	// transforms and curve points use it as the index 0 of the one shape or point their factory
	// adds.
	int param = -1; // a leading parameter index, as the 3D joints take
	// Set where an infinity is a legal value. Such a row must take both infinities without a
	// refusal, while NaN is still refused.
	bool infinity_is_no_bound = false;
};

// Returns a factory for a default-made T. The caller owns what it makes: a node is deleted by
// hand, and a resource has to be put in a reference.
template <class T>
std::function<Object *()> make() {
	return []() -> Object * { return memnew(T); };
}

/* A body or area with one shape, whose transform a row sets. */
template <class T, class S>
std::function<Object *()> make_with_shape() {
	return []() -> Object * {
		T *object = memnew(T);
		// Gives the body a shape at index 0, without which set_shape_transform would have nothing
		// to act on and could fail for the wrong reason.
		object->add_shape(Ref<S>(memnew(S)));
		return object;
	};
}

/* A curve of one point, whose point a row sets. */
template <class T>
std::function<Object *()> make_curve() {
	return []() -> Object * {
		T *curve = memnew(T);
		// The point's type is taken from what get_point_pos returns, with any reference stripped,
		// so the same template adds a Vector2 to a Curve2D and a Vector3 to a Curve3D. Index 0
		// then exists for the point setters, and the count is 1 before add_point is tried.
		curve->add_point(typename std::remove_reference<decltype(curve->get_point_pos(0))>::type());
		return curve;
	};
}

// Puts the number into one component and leaves the others finite, so a refusal can come only from
// that component. For example, VEC3 with NaN gives (NaN, 1, 0). It serves for finite numbers past
// the bound as well.
Variant bad(Kind p_kind, real_t p_v) {
	switch (p_kind) {
		case REAL: return p_v;
		case VEC2: return Vector2(p_v, 1);
		case VEC3: return Vector3(p_v, 1, 0);
		case PLANE: return Plane(p_v, 1, 0, 0);
		// The number sits in the second point, so a check that looked at the first point alone
		// would miss it. There are four points because set_segments takes them in pairs: two whole
		// segments.
		case VEC2_POINTS: {
			DVector<Vector2> points;
			points.push_back(Vector2(0, 0));
			points.push_back(Vector2(p_v, 1));
			points.push_back(Vector2(0, 1));
			points.push_back(Vector2(1, 1));
			return points;
		}
		// Three points, one whole face for set_faces, again with the number in the second.
		case VEC3_POINTS: {
			DVector<Vector3> points;
			points.push_back(Vector3(0, 0, 0));
			points.push_back(Vector3(p_v, 1, 0));
			points.push_back(Vector3(0, 1, 1));
			return points;
		}
		// No rotation, so the origin is the only part that carries the number; the 3D case does
		// the same with a default basis.
		case XFORM2: return Matrix32(0, Vector2(p_v, 0));
		case XFORM3: return Transform(Matrix3(), Vector3(p_v, 0, 0));
	}
	// Reached only for a kind outside the enum. The NIL it returns would make call() leave the
	// value out.
	return Variant();
}

// The whole table, built anew at each call. A new physics setter that takes a number belongs here.
// The fixed rows come first, then a row for each parameter of the 3D joints, added by the loops at
// the end.
std::vector<Row> rows() {
	std::vector<Row> r = {
		{ make<RigidBody2D>(), "set_mass", "get_mass", REAL },
		{ make<RigidBody2D>(), "set_weight", "get_weight", REAL },
		{ make<RigidBody2D>(), "set_inertia", "get_inertia", REAL },
		{ make<RigidBody2D>(), "set_friction", "get_friction", REAL },
		{ make<RigidBody2D>(), "set_bounce", "get_bounce", REAL },
		{ make<RigidBody2D>(), "set_gravity_scale", "get_gravity_scale", REAL },
		{ make<RigidBody2D>(), "set_linear_damp", "get_linear_damp", REAL },
		{ make<RigidBody2D>(), "set_angular_damp", "get_angular_damp", REAL },
		{ make<RigidBody2D>(), "set_linear_velocity", "get_linear_velocity", VEC2 },
		{ make<RigidBody2D>(), "set_angular_velocity", "get_angular_velocity", REAL },
		{ make<RigidBody2D>(), "set_axis_velocity", "get_linear_velocity", VEC2 },
		{ make<StaticBody2D>(), "set_constant_linear_velocity", "get_constant_linear_velocity", VEC2 },
		{ make<StaticBody2D>(), "set_constant_angular_velocity", "get_constant_angular_velocity", REAL },
		{ make<StaticBody2D>(), "set_friction", "get_friction", REAL },
		{ make<StaticBody2D>(), "set_bounce", "get_bounce", REAL },
		{ make<StaticBody2D>(), "set_one_way_collision_direction", "get_one_way_collision_direction", VEC2 },
		{ make<StaticBody2D>(), "set_one_way_collision_max_depth", "get_one_way_collision_max_depth", REAL, -1, true },
		{ make<KinematicBody2D>(), "set_collision_margin", "get_collision_margin", REAL },
		{ make<Area2D>(), "set_gravity_distance_scale", "get_gravity_distance_scale", REAL },
		{ make<Area2D>(), "set_gravity_vector", "get_gravity_vector", VEC2 },
		{ make<Area2D>(), "set_gravity", "get_gravity", REAL },
		{ make<Area2D>(), "set_linear_damp", "get_linear_damp", REAL },
		{ make<Area2D>(), "set_angular_damp", "get_angular_damp", REAL },
		{ make<Area2D>(), "set_priority", "get_priority", REAL },
		{ make<PinJoint2D>(), "set_bias", "get_bias", REAL },
		{ make<PinJoint2D>(), "set_softness", "get_softness", REAL },
		{ make<GrooveJoint2D>(), "set_length", "get_length", REAL },
		{ make<GrooveJoint2D>(), "set_initial_offset", "get_initial_offset", REAL },
		{ make<DampedSpringJoint2D>(), "set_length", "get_length", REAL },
		{ make<DampedSpringJoint2D>(), "set_rest_length", "get_rest_length", REAL },
		{ make<DampedSpringJoint2D>(), "set_stiffness", "get_stiffness", REAL },
		{ make<DampedSpringJoint2D>(), "set_damping", "get_damping", REAL },
		{ make<CircleShape2D>(), "set_radius", "get_radius", REAL },
		{ make<CircleShape2D>(), "set_custom_solver_bias", "get_custom_solver_bias", REAL },
		{ make<RectangleShape2D>(), "set_extents", "get_extents", VEC2 },
		{ make<CapsuleShape2D>(), "set_radius", "get_radius", REAL },
		{ make<CapsuleShape2D>(), "set_height", "get_height", REAL },
		{ make<SegmentShape2D>(), "set_a", "get_a", VEC2 },
		{ make<SegmentShape2D>(), "set_b", "get_b", VEC2 },
		{ make<RayShape2D>(), "set_length", "get_length", REAL },
		{ make<LineShape2D>(), "set_normal", "get_normal", VEC2 },
		{ make<LineShape2D>(), "set_d", "get_d", REAL },
		{ make<ConvexPolygonShape2D>(), "set_points", "get_points", VEC2_POINTS },
		{ make<ConcavePolygonShape2D>(), "set_segments", "get_segments", VEC2_POINTS },

		{ make<RigidBody>(), "set_mass", "get_mass", REAL },
		{ make<RigidBody>(), "set_weight", "get_weight", REAL },
		{ make<RigidBody>(), "set_friction", "get_friction", REAL },
		{ make<RigidBody>(), "set_bounce", "get_bounce", REAL },
		{ make<RigidBody>(), "set_gravity_scale", "get_gravity_scale", REAL },
		{ make<RigidBody>(), "set_linear_damp", "get_linear_damp", REAL },
		{ make<RigidBody>(), "set_angular_damp", "get_angular_damp", REAL },
		{ make<RigidBody>(), "set_linear_velocity", "get_linear_velocity", VEC3 },
		{ make<RigidBody>(), "set_angular_velocity", "get_angular_velocity", VEC3 },
		{ make<RigidBody>(), "set_axis_velocity", "get_linear_velocity", VEC3 },
		{ make<StaticBody>(), "set_constant_linear_velocity", "get_constant_linear_velocity", VEC3 },
		{ make<StaticBody>(), "set_constant_angular_velocity", "get_constant_angular_velocity", VEC3 },
		{ make<StaticBody>(), "set_friction", "get_friction", REAL },
		{ make<StaticBody>(), "set_bounce", "get_bounce", REAL },
		{ make<KinematicBody>(), "set_collision_margin", "get_collision_margin", REAL },
		{ make<Area>(), "set_gravity_distance_scale", "get_gravity_distance_scale", REAL },
		{ make<Area>(), "set_gravity_vector", "get_gravity_vector", VEC3 },
		{ make<Area>(), "set_gravity", "get_gravity", REAL },
		{ make<Area>(), "set_linear_damp", "get_linear_damp", REAL },
		{ make<Area>(), "set_angular_damp", "get_angular_damp", REAL },
		{ make<Area>(), "set_priority", "get_priority", REAL },
		{ make<VehicleWheel>(), "set_radius", "get_radius", REAL },
		{ make<VehicleWheel>(), "set_suspension_rest_length", "get_suspension_rest_length", REAL },
		{ make<VehicleWheel>(), "set_suspension_travel", "get_suspension_travel", REAL },
		{ make<VehicleWheel>(), "set_suspension_stiffness", "get_suspension_stiffness", REAL },
		{ make<VehicleWheel>(), "set_suspension_max_force", "get_suspension_max_force", REAL },
		{ make<VehicleWheel>(), "set_damping_compression", "get_damping_compression", REAL },
		{ make<VehicleWheel>(), "set_damping_relaxation", "get_damping_relaxation", REAL },
		{ make<VehicleWheel>(), "set_friction_slip", "get_friction_slip", REAL },
		{ make<VehicleBody>(), "set_mass", "get_mass", REAL },
		{ make<VehicleBody>(), "set_friction", "get_friction", REAL },
		{ make<VehicleBody>(), "set_engine_force", "get_engine_force", REAL },
		{ make<VehicleBody>(), "set_brake", "get_brake", REAL },
		{ make<VehicleBody>(), "set_steering", "get_steering", REAL },
		{ make<SphereShape>(), "set_radius", "get_radius", REAL },
		{ make<BoxShape>(), "set_extents", "get_extents", VEC3 },
		{ make<CapsuleShape>(), "set_radius", "get_radius", REAL },
		{ make<CapsuleShape>(), "set_height", "get_height", REAL },
		{ make<PlaneShape>(), "set_plane", "get_plane", PLANE },
		{ make<RayShape>(), "set_length", "get_length", REAL },
		{ make<ConvexPolygonShape>(), "set_points", "get_points", VEC3_POINTS },
		{ make<ConcavePolygonShape>(), "set_faces", "get_faces", VEC3_POINTS },

		// The shape transforms of the nine body and area classes.
		{ make_with_shape<StaticBody2D, CircleShape2D>(), "set_shape_transform", "get_shape_transform", XFORM2, 0 },
		{ make_with_shape<KinematicBody2D, CircleShape2D>(), "set_shape_transform", "get_shape_transform", XFORM2, 0 },
		{ make_with_shape<RigidBody2D, CircleShape2D>(), "set_shape_transform", "get_shape_transform", XFORM2, 0 },
		{ make_with_shape<Area2D, CircleShape2D>(), "set_shape_transform", "get_shape_transform", XFORM2, 0 },
		{ make_with_shape<StaticBody, SphereShape>(), "set_shape_transform", "get_shape_transform", XFORM3, 0 },
		{ make_with_shape<KinematicBody, SphereShape>(), "set_shape_transform", "get_shape_transform", XFORM3, 0 },
		{ make_with_shape<RigidBody, SphereShape>(), "set_shape_transform", "get_shape_transform", XFORM3, 0 },
		{ make_with_shape<Area, SphereShape>(), "set_shape_transform", "get_shape_transform", XFORM3, 0 },
		{ make_with_shape<VehicleBody, SphereShape>(), "set_shape_transform", "get_shape_transform", XFORM3, 0 },

		// A body that follows a curve takes the curve's points.
		{ make_curve<Curve2D>(), "add_point", "get_point_count", VEC2 },
		{ make_curve<Curve2D>(), "set_point_pos", "get_point_pos", VEC2, 0 },
		{ make_curve<Curve2D>(), "set_point_in", "get_point_in", VEC2, 0 },
		{ make_curve<Curve2D>(), "set_point_out", "get_point_out", VEC2, 0 },
		{ make_curve<Curve3D>(), "add_point", "get_point_count", VEC3 },
		{ make_curve<Curve3D>(), "set_point_pos", "get_point_pos", VEC3, 0 },
		{ make_curve<Curve3D>(), "set_point_in", "get_point_in", VEC3, 0 },
		{ make_curve<Curve3D>(), "set_point_out", "get_point_out", VEC3, 0 },
		{ make_curve<Curve3D>(), "set_point_tilt", "get_point_tilt", REAL, 0 },
	};
	// PARAM_IMPULSE_CLAMP is itself a parameter, so this loop includes its end, while the loops
	// below stop before PARAM_MAX.
	for (int p = 0; p <= PinJoint::PARAM_IMPULSE_CLAMP; p++)
		r.push_back({ make<PinJoint>(), "set_param", "get_param", REAL, p });
	for (int p = 0; p < HingeJoint::PARAM_MAX; p++)
		r.push_back({ make<HingeJoint>(), "set_param", "get_param", REAL, p });
	for (int p = 0; p < SliderJoint::PARAM_MAX; p++)
		r.push_back({ make<SliderJoint>(), "set_param", "get_param", REAL, p });
	for (int p = 0; p < ConeTwistJoint::PARAM_MAX; p++)
		r.push_back({ make<ConeTwistJoint>(), "set_param", "get_param", REAL, p });
	// This joint has a setter and a getter for each axis, so every parameter gives three rows, one
	// for each pair of names.
	const char *const axes[][2] = { { "set_param_x", "get_param_x" }, { "set_param_y", "get_param_y" }, { "set_param_z", "get_param_z" } };
	for (const auto &axis : axes) {
		for (int p = 0; p < Generic6DOFJoint::PARAM_MAX; p++)
			r.push_back({ make<Generic6DOFJoint>(), axis[0], axis[1], REAL, p });
	}
	return r;
}

// Calls a method by name with none, one or two arguments. A parameter of 0 or more goes first,
// then the value unless it is NIL. So parameter 3 with NaN calls set_param(3, NaN), the same
// parameter without a value calls get_param(3), and -1 with a value calls set_mass(value).
Variant call(Object *p_object, const char *p_method, int p_param, const Variant &p_value = Variant()) {
	std::vector<Variant> args;
	if (p_param >= 0)
		args.push_back(p_param);
	if (p_value.get_type() != Variant::NIL)
		args.push_back(p_value);
	// Filled only once the argument list is complete, because push_back may move the elements and
	// leave earlier pointers dangling. Two slots are enough for the parameter and the value.
	const Variant *ptrs[2] = {};
	for (size_t i = 0; i < args.size(); i++)
		ptrs[i] = &args[i];
	Variant::CallError error;
	Variant result = p_object->call(p_method, ptrs, int(args.size()), error);
	// A misspelt method name or a wrong number of arguments fails here. Without this check a
	// setter that was never reached would look like one that kept its value.
	EXPECT_EQ(error.error, Variant::CallError::CALL_OK) << p_method;
	return result;
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class PhysicsSettersFinite : public CanvasFixture {};

TEST_F(PhysicsSettersFinite, EveryNodeAndShapeSetterRefusesWhatIsNotANumber) {
	const real_t values[] = { std::numeric_limits<real_t>::quiet_NaN(), std::numeric_limits<real_t>::infinity(), -std::numeric_limits<real_t>::infinity() };
	for (const Row &row : rows()) {
		for (real_t value : values) {
			Object *object = row.make();
			// Empty for a node, since the cast gives null.
			Ref<Reference> held(object->cast_to<Reference>()); // a resource goes with its last reference
			// Names the class, setter, parameter and value in a failure, as all the rows share the
			// same checks.
			SCOPED_TRACE(std::string(object->get_type().utf8().get_data()) + "." + row.setter + "(" + std::to_string(row.param) + ", " + std::to_string(value) + ")");
			// Kept as text, so that one comparison serves numbers, vectors, transforms and point
			// lists alike.
			const String before = call(object, row.getter, row.param);
			// Only for one of the marked rows, and only for an infinity of either sign.
			const bool taken = std::isinf(value) && row.infinity_is_no_bound;
			// Cleared after the object is made and its getter called, since making it may already
			// send calls. What is recorded from here on comes from the setter.
			scene_servers()->clear_calls();
			ReportCapture capture;
			call(object, row.setter, row.param, bad(row.kind, value));
			int refusals = 0;
			// Counts the reports whose condition is a finite or NaN check. A text that holds both
			// counts once, and reports of another sort are not counted.
			for (const std::string &text : capture.texts())
				refusals += text.find("is_finite(") != std::string::npos || text.find("Math::is_nan(") != std::string::npos;
			EXPECT_EQ(refusals, taken ? 0 : 1);
			// For a value that may be taken, the absence of a refusal is all that is checked; the
			// value it leaves and the calls it sends are not.
			if (!taken) {
				// Both servers are checked whatever the object's dimension, so the rows need not
				// say which one they belong to.
				EXPECT_TRUE(scene_servers()->physics.rec.calls.empty());
				EXPECT_TRUE(scene_servers()->physics_2d.rec.calls.empty());
				EXPECT_EQ(String(call(object, row.getter, row.param)), before);
			}
			// Nodes are not reference counted, so they are deleted here. A resource must not be,
			// because its reference frees it at the end of the pass.
			if (!object->cast_to<Reference>())
				memdelete(object);
		}
	}
}

/* What the servers refuse past their bound, the node refuses too, with one
 * report, keeping its value and sending nothing: a node that took the value
 * would answer one its server does not hold. */
TEST_F(PhysicsSettersFinite, TheBodiesRefuseWhatTheirServerRefusesPastItsBound) {
	// Inside this test the local table hides the function rows(). It has no parameter column, as
	// these setters take the value alone, and so call() is given -1.
	const struct {
		std::function<Object *()> make;
		const char *setter;
		const char *getter;
		Kind kind;
	} rows[] = {
		{ make<RigidBody2D>(), "set_mass", "get_mass", REAL },
		{ make<RigidBody2D>(), "set_weight", "get_weight", REAL },
		{ make<RigidBody2D>(), "set_inertia", "get_inertia", REAL },
		{ make<RigidBody2D>(), "set_gravity_scale", "get_gravity_scale", REAL },
		{ make<RigidBody2D>(), "set_linear_damp", "get_linear_damp", REAL },
		{ make<RigidBody2D>(), "set_angular_damp", "get_angular_damp", REAL },
		{ make<RigidBody2D>(), "set_linear_velocity", "get_linear_velocity", VEC2 },
		{ make<RigidBody2D>(), "set_angular_velocity", "get_angular_velocity", REAL },
		{ make<RigidBody2D>(), "set_axis_velocity", "get_linear_velocity", VEC2 },
		{ make<RigidBody>(), "set_mass", "get_mass", REAL },
		{ make<RigidBody>(), "set_weight", "get_weight", REAL },
		{ make<RigidBody>(), "set_gravity_scale", "get_gravity_scale", REAL },
		{ make<RigidBody>(), "set_linear_damp", "get_linear_damp", REAL },
		{ make<RigidBody>(), "set_angular_damp", "get_angular_damp", REAL },
		{ make<RigidBody>(), "set_linear_velocity", "get_linear_velocity", VEC3 },
		{ make<RigidBody>(), "set_angular_velocity", "get_angular_velocity", VEC3 },
		{ make<RigidBody>(), "set_axis_velocity", "get_linear_velocity", VEC3 },
		{ make<VehicleBody>(), "set_mass", "get_mass", REAL },
		{ make<VehicleBody>(), "set_friction", "get_friction", REAL },
		{ make<StaticBody2D>(), "set_constant_linear_velocity", "get_constant_linear_velocity", VEC2 },
		{ make<StaticBody2D>(), "set_constant_angular_velocity", "get_constant_angular_velocity", REAL },
		{ make<StaticBody>(), "set_constant_linear_velocity", "get_constant_linear_velocity", VEC3 },
		{ make<StaticBody>(), "set_constant_angular_velocity", "get_constant_angular_velocity", VEC3 },
		{ make<Area2D>(), "set_gravity", "get_gravity", REAL },
		{ make<Area2D>(), "set_gravity_vector", "get_gravity_vector", VEC2 },
		{ make<Area2D>(), "set_gravity_distance_scale", "get_gravity_distance_scale", REAL },
		{ make<Area2D>(), "set_linear_damp", "get_linear_damp", REAL },
		{ make<Area2D>(), "set_angular_damp", "get_angular_damp", REAL },
		{ make<Area>(), "set_gravity", "get_gravity", REAL },
		{ make<Area>(), "set_gravity_vector", "get_gravity_vector", VEC3 },
		{ make<Area>(), "set_gravity_distance_scale", "get_gravity_distance_scale", REAL },
		{ make<Area>(), "set_linear_damp", "get_linear_damp", REAL },
		{ make<Area>(), "set_angular_damp", "get_angular_damp", REAL },
	};
	for (const auto &row : rows) {
		// Both numbers are finite, so a finite check alone would let them through. 2e8 is twice
		// the bound of 10^8, and 1e38 is close to the top of single precision.
		for (real_t value : { real_t(1e38), real_t(2e8) }) {
			Object *object = row.make();
			SCOPED_TRACE(std::string(object->get_type().utf8().get_data()) + "." + row.setter + "(" + std::to_string(value) + ")");
			const String before = call(object, row.getter, -1);
			scene_servers()->clear_calls();
			ReportCapture capture;
			call(object, row.setter, -1, bad(row.kind, value));
			// Exactly one report, of any kind, and asserted because last() below needs a report to
			// read.
			ASSERT_EQ(capture.count(), 1u);
			// The refusal has to come from the bound check; another condition that happened to
			// fail would not do.
			EXPECT_NE(capture.last().error.find("physics_within_bound("), std::string::npos);
			EXPECT_TRUE(scene_servers()->physics.rec.calls.empty());
			EXPECT_TRUE(scene_servers()->physics_2d.rec.calls.empty());
			EXPECT_EQ(String(call(object, row.getter, -1)), before);
			// Every row here is a body or an area, which are nodes, so there is no reference to
			// consider as there is in the test above.
			memdelete(object);
		}
	}
}

/* A vehicle refuses a mass of 0 or less as its server does, keeping 40. */
TEST_F(PhysicsSettersFinite, AVehicleKeepsTheMassAndFrictionItsServerKeeps) {
	// The limits differ: a mass of exactly 0 is refused, while the friction condition refuses only
	// what is below 0. The kept values, 40 and 1, are those of a newly made vehicle, since nothing
	// else sets them here.
	const struct {
		const char *setter;
		const char *getter;
		real_t value;
		const char *report;
		real_t kept;
	} rows[] = {
		{ "set_mass", "get_mass", 0, "Condition ' p_mass<=0 ' is true.", 40 },
		{ "set_mass", "get_mass", -5, "Condition ' p_mass<=0 ' is true.", 40 },
		{ "set_friction", "get_friction", -0.5, "Condition ' p_friction<0 ' is true.", 1 },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(std::string(row.setter) + "(" + std::to_string(row.value) + ")");
		VehicleBody *vehicle = memnew(VehicleBody);
		scene_servers()->clear_calls();
		ReportCapture capture;
		call(vehicle, row.setter, -1, row.value);
		// Compares the whole list, so a second report would fail as surely as a wrong text.
		EXPECT_EQ(capture.texts(), (std::vector<std::string>{ row.report }));
		EXPECT_TRUE(scene_servers()->physics.rec.calls.empty());
		EXPECT_EQ(real_t(call(vehicle, row.getter, -1)), row.kept);
		memdelete(vehicle);
	}
}

/* A shape added with a transform that is not a number is refused before the
 * list takes it, so the list's indices stay the server's. */
TEST_F(PhysicsSettersFinite, AShapeAddedWithATransformThatIsNotANumberIsRefused) {
	const real_t inf = std::numeric_limits<real_t>::infinity();
	StaticBody2D *body_2d = memnew(StaticBody2D);
	StaticBody *body_3d = memnew(StaticBody);
	Ref<CircleShape2D> circle = memnew(CircleShape2D);
	Ref<SphereShape> sphere = memnew(SphereShape);
	// Making the bodies and shapes may send calls of its own; they are dropped so that the checks
	// below see only what add_shape sends.
	scene_servers()->clear_calls();
	ReportCapture capture;
	// The infinity is in x here and in y for the 3D body below, so the check cannot stop at the
	// first component.
	body_2d->add_shape(circle, Matrix32(0, Vector2(inf, 0)));
	body_3d->add_shape(sphere, Transform(Matrix3(), Vector3(0, inf, 0)));
	// The same text twice, one report for each body.
	EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Condition ' !is_finite(p_transform) ' is true.", "Condition ' !is_finite(p_transform) ' is true." }));
	// Had the list taken the shape while the server did not, every later shape of the body would
	// have a different index on each side.
	EXPECT_EQ(body_2d->get_shape_count(), 0);
	EXPECT_EQ(body_3d->get_shape_count(), 0);
	EXPECT_TRUE(scene_servers()->physics.rec.calls.empty());
	EXPECT_TRUE(scene_servers()->physics_2d.rec.calls.empty());
	// The bodies are nodes and are deleted by hand; the two shapes go with their references.
	memdelete(body_2d);
	memdelete(body_3d);
}

} // namespace
