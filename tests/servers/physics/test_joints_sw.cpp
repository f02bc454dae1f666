// The 3D joints: the shared helpers (plane_space, approx_atan2, the
// shortest-arc turn), each kind's parameter and flag table through the
// server, the server's creation checks and wrong-kind refusals, freeing a
// jointed body, and scenes: a pin pendulum's period, a hinge's limit and
// motor, a slider on its axis within its limits, a cone twist within its
// spans, a 6DOF joint with one free axis, a 50-link pin chain, and rows
// whose bodies cannot move.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/math/quat.h"
#include "servers/physics/joints/cone_twist_joint_sw.h"
#include "servers/physics/joints/generic_6dof_joint_sw.h"
#include "servers/physics/joints/hinge_joint_sw.h"
#include "servers/physics/joints/pin_joint_sw.h"
#include "servers/physics/joints/slider_joint_sw.h"
#include "servers/physics/physics_server_sw.h"
#include "tests/servers/physics/joint_helpers.h"
#include "tests/support/print_capture.h"
#include "tests/support/report_capture.h"

namespace {

typedef PhysicsServer PS;

const float STEP = 1.0f / 60;
const float QUARTER = float(Math_PI / 4);

bool finite(const Vector3 &p_v) {
	return std::isfinite(p_v.x) && std::isfinite(p_v.y) && std::isfinite(p_v.z);
}

// A frame whose first axis points down: the slider and twist axis of the
// hanging scenes.
const Matrix3 DOWN_X(0, 1, 0, -1, 0, 0, 0, 0, 1);

} // namespace

TEST(JointHelpers, ApproxAtan2PlaneSpaceAndShortestArc) {
	const struct {
		float y, x, angle;
	} atan_rows[] = {
		{ 0, 1, 0 },
		{ 1, 1, 0.7853982f },
		{ 1, 0, 1.5707964f },
		{ 0, -1, 3.1415927f },
		{ -1, 1, -0.7853982f },
		{ -1, -1, -2.3561945f },
	};
	for (const auto &row : atan_rows)
		EXPECT_FLOAT_EQ(approx_atan2(row.y, row.x), row.angle) << row.y << ", " << row.x;
	// Within 0.075 rad of the true angle around the circle.
	for (int i = -179; i < 180; i++) {
		double a = i * Math_PI / 180;
		EXPECT_NEAR(approx_atan2(std::sin(a), std::cos(a)), a, 0.075) << i;
	}

	const struct {
		Vector3 n, p, q;
	} plane_rows[] = {
		{ Vector3(0, 0, 1), Vector3(0, -1, 0), Vector3(1, 0, 0) },
		{ Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1) },
	};
	for (const auto &row : plane_rows) {
		Vector3 p, q;
		plane_space(row.n, p, q);
		EXPECT_EQ(p, row.p);
		EXPECT_EQ(q, row.q);
	}
	Vector3 n = Vector3(0.3f, -0.5f, 0.8f).normalized();
	Vector3 p, q;
	plane_space(n, p, q);
	EXPECT_NEAR(p.dot(n), 0, 1e-6);
	EXPECT_NEAR(q.dot(n), 0, 1e-6);
	EXPECT_NEAR(p.dot(q), 0, 1e-6);
	EXPECT_NEAR(p.length(), 1, 1e-6);
	EXPECT_NEAR(q.length(), 1, 1e-6);

	// The shortest arc takes one vector onto the other; opposite vectors
	// take the half turn about y.
	Vector3 from = Vector3(1, 2, -1).normalized();
	Vector3 to = Vector3(-0.5f, 0.1f, 1).normalized();
	Vector3 turned = Quat(from, to).xform(from);
	EXPECT_NEAR(turned.distance_to(to), 0, 1e-5);
	Quat half = Quat(Vector3(1, 0, 0), Vector3(-1, 0, 0));
	EXPECT_EQ(half, Quat(0, 1, 0, 0));
}

namespace {

class JointServerTest : public ::testing::Test {
protected:
	PhysicsServerSW *ps = nullptr;
	RID space, shape, a, b;

	void SetUp() override {
		ps = memnew(PhysicsServerSW);
		ps->init();
		space = ps->space_create();
		shape = ps->shape_create(PS::SHAPE_SPHERE);
		ps->shape_set_data(shape, 0.5f);
		a = body_at(Vector3(0, 0, 0));
		b = body_at(Vector3(1, 0, 0));
	}
	void TearDown() override {
		ReportCapture quiet;
		ps->free(a);
		ps->free(b);
		ps->free(space);
		ps->free(shape);
		ps->finish();
		memdelete(ps);
	}
	RID body_at(const Vector3 &p_at, bool p_in_space = true) {
		RID body = ps->body_create();
		ps->body_add_shape(body, shape);
		ps->body_set_state(body, PS::BODY_STATE_TRANSFORM, Transform(Matrix3(), p_at));
		if (p_in_space)
			ps->body_set_space(body, space);
		return body;
	}
	RID make(PS::JointType p_type, RID p_A, RID p_B) {
		switch (p_type) {
			case PS::JOINT_PIN: return ps->joint_create_pin(p_A, Vector3(0.5, 0, 0), p_B, Vector3(-0.5, 0, 0));
			case PS::JOINT_HINGE: return ps->joint_create_hinge(p_A, Transform(), p_B, Transform());
			case PS::JOINT_SLIDER: return ps->joint_create_slider(p_A, Transform(), p_B, Transform());
			case PS::JOINT_CONE_TWIST: return ps->joint_create_cone_twist(p_A, Transform(), p_B, Transform());
			case PS::JOINT_6DOF: return ps->joint_create_generic_6dof(p_A, Transform(), p_B, Transform());
		}
		return RID();
	}
};

/* One parameter: its default, a value to store, and the calls. */
struct ParamRow {
	const char *name;
	float fallback;
	std::function<void(PhysicsServerSW *, RID, float)> set;
	std::function<float(PhysicsServerSW *, RID)> get;
};

std::vector<ParamRow> param_rows() {
	std::vector<ParamRow> rows;
	auto pin = [&](const char *n, PS::PinJointParam p, float d) {
		rows.push_back({ n, d, [p](PhysicsServerSW *s, RID j, float v) { s->pin_joint_set_param(j, p, v); }, [p](PhysicsServerSW *s, RID j) { return s->pin_joint_get_param(j, p); } });
	};
	pin("PIN_JOINT_BIAS", PS::PIN_JOINT_BIAS, 0.3f);
	pin("PIN_JOINT_DAMPING", PS::PIN_JOINT_DAMPING, 1.0f);
	pin("PIN_JOINT_IMPULSE_CLAMP", PS::PIN_JOINT_IMPULSE_CLAMP, 0);
	auto hinge = [&](const char *n, PS::HingeJointParam p, float d) {
		rows.push_back({ n, d, [p](PhysicsServerSW *s, RID j, float v) { s->hinge_joint_set_param(j, p, v); }, [p](PhysicsServerSW *s, RID j) { return s->hinge_joint_get_param(j, p); } });
	};
	hinge("HINGE_JOINT_BIAS", PS::HINGE_JOINT_BIAS, 0.3f);
	hinge("HINGE_JOINT_LIMIT_UPPER", PS::HINGE_JOINT_LIMIT_UPPER, -3.1415927f);
	hinge("HINGE_JOINT_LIMIT_LOWER", PS::HINGE_JOINT_LIMIT_LOWER, 3.1415927f);
	hinge("HINGE_JOINT_LIMIT_BIAS", PS::HINGE_JOINT_LIMIT_BIAS, 0.3f);
	hinge("HINGE_JOINT_LIMIT_SOFTNESS", PS::HINGE_JOINT_LIMIT_SOFTNESS, 0.9f);
	hinge("HINGE_JOINT_LIMIT_RELAXATION", PS::HINGE_JOINT_LIMIT_RELAXATION, 1.0f);
	// Left unset by the construction of old; they start at 0.
	hinge("HINGE_JOINT_MOTOR_TARGET_VELOCITY", PS::HINGE_JOINT_MOTOR_TARGET_VELOCITY, 0);
	hinge("HINGE_JOINT_MOTOR_MAX_IMPULSE", PS::HINGE_JOINT_MOTOR_MAX_IMPULSE, 0);
	const float slider_defaults[PS::SLIDER_JOINT_MAX] = { -1, 1, 1, 0.7f, 1, 1, 0.7f, 0, 1, 0.7f, 1, 0, 0, 1, 0.7f, 1, 1, 0.7f, 0, 1, 0.7f, 1 };
	for (int i = 0; i < PS::SLIDER_JOINT_MAX; i++) {
		PS::SliderJointParam p = PS::SliderJointParam(i);
		rows.push_back({ "SLIDER_JOINT_*", slider_defaults[i], [p](PhysicsServerSW *s, RID j, float v) { s->slider_joint_set_param(j, p, v); }, [p](PhysicsServerSW *s, RID j) { return s->slider_joint_get_param(j, p); } });
	}
	auto cone = [&](const char *n, PS::ConeTwistJointParam p, float d) {
		rows.push_back({ n, d, [p](PhysicsServerSW *s, RID j, float v) { s->cone_twist_joint_set_param(j, p, v); }, [p](PhysicsServerSW *s, RID j) { return s->cone_twist_joint_get_param(j, p); } });
	};
	cone("CONE_TWIST_JOINT_SWING_SPAN", PS::CONE_TWIST_JOINT_SWING_SPAN, 0.7853982f);
	cone("CONE_TWIST_JOINT_TWIST_SPAN", PS::CONE_TWIST_JOINT_TWIST_SPAN, 6.2831855f);
	cone("CONE_TWIST_JOINT_BIAS", PS::CONE_TWIST_JOINT_BIAS, 0.3f);
	// Left unset by the construction of old; 1 engages the limit at the span.
	cone("CONE_TWIST_JOINT_SOFTNESS", PS::CONE_TWIST_JOINT_SOFTNESS, 1.0f);
	cone("CONE_TWIST_JOINT_RELAXATION", PS::CONE_TWIST_JOINT_RELAXATION, 1.0f);
	const float g6dof_defaults[] = { 0, 0, 0.7f, 0.5f, 1, -1e30f, 1e30f, 0.5f, 1, 0, 300, 0.5f, 0, 0.1f };
	for (int axis = 0; axis < 3; axis++) {
		for (int i = 0; i <= PS::G6DOF_JOINT_ANGULAR_MOTOR_FORCE_LIMIT; i++) {
			PS::G6DOFJointAxisParam p = PS::G6DOFJointAxisParam(i);
			Vector3::Axis ax = Vector3::Axis(axis);
			rows.push_back({ "G6DOF_JOINT_*", g6dof_defaults[i], [p, ax](PhysicsServerSW *s, RID j, float v) { s->generic_6dof_joint_set_param(j, ax, p, v); }, [p, ax](PhysicsServerSW *s, RID j) { return s->generic_6dof_joint_get_param(j, ax, p); } });
		}
	}
	return rows;
}

PS::JointType kind_of(const std::string &p_name) {
	if (p_name.rfind("PIN", 0) == 0)
		return PS::JOINT_PIN;
	if (p_name.rfind("HINGE", 0) == 0)
		return PS::JOINT_HINGE;
	if (p_name.rfind("SLIDER", 0) == 0)
		return PS::JOINT_SLIDER;
	if (p_name.rfind("CONE", 0) == 0)
		return PS::JOINT_CONE_TWIST;
	return PS::JOINT_6DOF;
}

} // namespace

// Every parameter starts at its default, keeps what is stored, and only on
// its own kind: another kind refuses it and answers 0.
TEST_F(JointServerTest, ParameterTables) {
	for (const ParamRow &row : param_rows()) {
		SCOPED_TRACE(row.name);
		PS::JointType kind = kind_of(row.name);
		RID joint = make(kind, a, b);
		ASSERT_TRUE(joint.is_valid());
		EXPECT_EQ(ps->joint_get_type(joint), kind);
		EXPECT_FLOAT_EQ(row.get(ps, joint), row.fallback);
		row.set(ps, joint, 0.25f);
		EXPECT_FLOAT_EQ(row.get(ps, joint), 0.25f);
		PS::JointType other = kind == PS::JOINT_PIN ? PS::JOINT_6DOF : PS::JOINT_PIN;
		RID wrong = make(other, a, b);
		{
			ReportCapture reports;
			row.set(ps, wrong, 7);
			EXPECT_EQ(row.get(ps, wrong), 0);
			ASSERT_EQ(reports.count(), 2u);
			EXPECT_NE(reports.texts()[1].find("joint->get_type()!=JOINT_"), std::string::npos);
			EXPECT_NE(reports.texts()[1].find(" returned: 0"), std::string::npos);
		}
		ps->free(wrong);
		ps->free(joint);
	}
}

TEST_F(JointServerTest, FlagsOutOfRangeValuesAndAxes) {
	RID hinge = make(PS::JOINT_HINGE, a, b);
	RID g6dof = make(PS::JOINT_6DOF, a, b);
	RID pin = make(PS::JOINT_PIN, a, b);
	for (PS::HingeJointFlag f : { PS::HINGE_JOINT_FLAG_USE_LIMIT, PS::HINGE_JOINT_FLAG_ENABLE_MOTOR }) {
		EXPECT_FALSE(ps->hinge_joint_get_flag(hinge, f));
		ps->hinge_joint_set_flag(hinge, f, true);
		EXPECT_TRUE(ps->hinge_joint_get_flag(hinge, f));
	}
	const bool g6dof_defaults[] = { true, false, false };
	for (int axis = 0; axis < 3; axis++) {
		for (int f = 0; f < 3; f++) {
			Vector3::Axis ax = Vector3::Axis(axis);
			PS::G6DOFJointAxisFlag flag = PS::G6DOFJointAxisFlag(f);
			EXPECT_EQ(ps->generic_6dof_joint_get_flag(g6dof, ax, flag), g6dof_defaults[f]);
			ps->generic_6dof_joint_set_flag(g6dof, ax, flag, !g6dof_defaults[f]);
			EXPECT_EQ(ps->generic_6dof_joint_get_flag(g6dof, ax, flag), !g6dof_defaults[f]);
		}
	}

	// Values outside an enumeration are ignored and read 0 or false.
	ReportCapture reports;
	ps->pin_joint_set_param(pin, PS::PinJointParam(3), 5);
	EXPECT_EQ(ps->pin_joint_get_param(pin, PS::PinJointParam(3)), 0);
	ps->hinge_joint_set_param(hinge, PS::HingeJointParam(-1), 5);
	EXPECT_EQ(ps->hinge_joint_get_param(hinge, PS::HingeJointParam(8)), 0);
	ps->hinge_joint_set_flag(hinge, PS::HingeJointFlag(2), true);
	EXPECT_FALSE(ps->hinge_joint_get_flag(hinge, PS::HingeJointFlag(2)));
	ps->generic_6dof_joint_set_param(g6dof, Vector3::AXIS_X, PS::G6DOFJointAxisParam(14), 5);
	EXPECT_EQ(ps->generic_6dof_joint_get_param(g6dof, Vector3::AXIS_X, PS::G6DOFJointAxisParam(14)), 0);
	EXPECT_FALSE(ps->generic_6dof_joint_get_flag(g6dof, Vector3::AXIS_X, PS::G6DOFJointAxisFlag(3)));
	EXPECT_TRUE(reports.empty());

	// An axis outside x, y, z is reported and changes nothing.
	ps->generic_6dof_joint_set_param(g6dof, Vector3::Axis(3), PS::G6DOF_JOINT_LINEAR_LOWER_LIMIT, 5);
	EXPECT_EQ(ps->generic_6dof_joint_get_param(g6dof, Vector3::Axis(3), PS::G6DOF_JOINT_LINEAR_LOWER_LIMIT), 0);
	ps->generic_6dof_joint_set_flag(g6dof, Vector3::Axis(-1), PS::G6DOF_JOINT_FLAG_ENABLE_MOTOR, true);
	EXPECT_FALSE(ps->generic_6dof_joint_get_flag(g6dof, Vector3::Axis(3), PS::G6DOF_JOINT_FLAG_ENABLE_MOTOR));
	const std::string index = "Index p_axis out of size (3).";
	EXPECT_EQ(reports.texts(), std::vector<std::string>({ index, index, index, index }));

	// The hinge's flag asked of a pin.
	reports.clear();
	EXPECT_FALSE(ps->hinge_joint_get_flag(pin, PS::HINGE_JOINT_FLAG_USE_LIMIT));
	EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Condition ' joint->get_type()!=JOINT_HINGE ' is true. returned: false" }));
}

TEST_F(JointServerTest, CreationChecksAnchorsAndPriority) {
	ReportCapture reports;
	// No body B: the joint ties A to its space's static body.
	RID to_world = ps->joint_create_pin(a, Vector3(1, 2, 3), RID(), Vector3(4, 5, 6));
	ASSERT_TRUE(to_world.is_valid());
	EXPECT_TRUE(reports.empty());
	EXPECT_EQ(ps->pin_joint_get_local_A(to_world), Vector3(1, 2, 3));
	ps->pin_joint_set_local_A(to_world, Vector3(-1, 0, 0));
	EXPECT_EQ(ps->pin_joint_get_local_A(to_world), Vector3(-1, 0, 0));
	EXPECT_EQ(ps->pin_joint_get_local_B(to_world), Vector3(4, 5, 6));
	ps->pin_joint_set_local_B(to_world, Vector3(0, 1, 0));
	EXPECT_EQ(ps->pin_joint_get_local_B(to_world), Vector3(0, 1, 0));
	EXPECT_EQ(ps->joint_get_solver_priority(to_world), 1);
	ps->joint_set_solver_priority(to_world, 3);
	EXPECT_EQ(ps->joint_get_solver_priority(to_world), 3);

	const std::string elem = "Condition ' !elem ' is true. returned: __null";
	RID loose = body_at(Vector3(), false);
	const struct {
		std::function<RID()> create;
		std::vector<std::string> texts;
	} failures[] = {
		{ [&] { return ps->joint_create_pin(loose, Vector3(), RID(), Vector3()); }, { "Condition ' !body_A->get_space() ' is true. returned: RID()" } },
		{ [&] { return ps->joint_create_hinge(a, Transform(), a, Transform()); }, { "Condition ' body_A==body_B ' is true. returned: RID()" } },
		{ [&] { return ps->joint_create_slider(shape, Transform(), b, Transform()); }, { elem, "Condition ' !body_A ' is true. returned: RID()" } },
		{ [&] { return ps->joint_create_cone_twist(a, Transform(), shape, Transform()); }, { elem, "Condition ' !body_B ' is true. returned: RID()" } },
		{ [&] { return ps->joint_create_hinge_simple(RID(), Vector3(), Vector3(0, 0, 1), b, Vector3(), Vector3(0, 0, 1)); }, { elem, "Condition ' !body_A ' is true. returned: RID()" } },
	};
	for (const auto &row : failures) {
		reports.clear();
		EXPECT_FALSE(row.create().is_valid());
		EXPECT_EQ(reports.texts(), row.texts);
	}
	// Body A needs no space when B is given.
	reports.clear();
	RID loose_joint = ps->joint_create_generic_6dof(loose, Transform(), b, Transform());
	EXPECT_TRUE(loose_joint.is_valid());
	EXPECT_TRUE(reports.empty());

	ps->free(to_world);
	ps->free(loose_joint);
	reports.clear();
	EXPECT_EQ(ps->joint_get_type(to_world), PS::JOINT_PIN);
	EXPECT_EQ(ps->joint_get_solver_priority(to_world), 0);
	ps->joint_set_solver_priority(to_world, 2);
	EXPECT_EQ(reports.texts(), std::vector<std::string>({ elem, "Condition ' !joint ' is true. returned: JOINT_PIN", elem, "Condition ' !joint ' is true. returned: 0", elem, "Condition ' !joint ' is true." }));
	ps->free(loose);
}

// A body freed while jointed takes its joints along first: the other body
// keeps stepping with no joint left pointing at the freed record.
TEST_F(JointServerTest, FreeingAJointedBodyFreesItsJoints) {
	ps->space_set_active(space, true);
	RID c = body_at(Vector3(2, 0, 0));
	RID pin = make(PS::JOINT_PIN, a, b);
	RID hinge = make(PS::JOINT_HINGE, b, c);
	RID world = ps->joint_create_cone_twist(c, Transform(), RID(), Transform());
	for (int i = 0; i < 5; i++) {
		ps->flush_queries();
		ps->step(STEP);
	}
	ps->free(b);
	for (int i = 0; i < 30; i++) {
		ps->flush_queries();
		ps->step(STEP);
	}
	{
		ReportCapture reports;
		EXPECT_EQ(ps->joint_get_solver_priority(pin), 0);
		EXPECT_EQ(ps->joint_get_solver_priority(hinge), 0);
		EXPECT_EQ(reports.count(), 4u);
	}
	EXPECT_EQ(ps->joint_get_type(world), PS::JOINT_CONE_TWIST);
	// Freeing the space frees its static body and with it the joint to it.
	RID other = ps->space_create();
	ps->body_set_space(c, other);
	RID to_other = ps->joint_create_pin(c, Vector3(), RID(), Vector3());
	ps->free(other);
	ReportCapture reports;
	EXPECT_EQ(ps->joint_get_type(to_other), PS::JOINT_PIN);
	EXPECT_EQ(reports.count(), 2u);
	ps->free(c);
	EXPECT_EQ(ps->joint_get_solver_priority(world), 0);
	b = body_at(Vector3(1, 0, 0)); // for TearDown
}

namespace {

/* A right-handed turn by p_angle about z. */
Matrix3 turn_z(float p_angle) {
	float c = std::cos(p_angle), s = std::sin(p_angle);
	return Matrix3(c, -s, 0, s, c, 0, 0, 0, 1);
}

/* A rod of length p_length hung by a pin at its top end from a fixed
 * point, let go p_angle from the vertical; also the period of the physical
 * pendulum in the small-angle closed form. */
double pendulum_period(float p_length, float p_angle, double *r_expected) {
	World w(9.8f);
	BodySW *fixed = anchor(w);
	Matrix3 basis = turn_z(p_angle);
	Vector3 centre = basis.xform(Vector3(0, -p_length / 2, 0));
	BodySW *rod = loose_rod(w, Transform(basis, centre), Vector3(0.05f, p_length / 2, 0.05f));
	std::unique_ptr<PinJointSW> pin(new PinJointSW(rod, Vector3(0, p_length / 2, 0), fixed, Vector3()));
	std::vector<float> xs;
	for (int i = 0; i < 1200; i++) {
		w.run(1);
		xs.push_back(rod->get_transform().origin.x);
	}
	double arm = p_length / 2;
	double inertia = 1.0 / rod->get_inverse_inertia().z + arm * arm;
	*r_expected = 2 * Math_PI * std::sqrt(inertia / (9.8 * arm));
	return crossing_period(xs, STEP);
}

} // namespace

TEST(JointScenes, PinPendulumPeriod) {
	for (float length : { 0.5f, 1.0f, 2.0f }) {
		SCOPED_TRACE(length);
		double expected = 0;
		double period = pendulum_period(length, 0.05f, &expected);
		EXPECT_NEAR(period, expected, expected * 0.01);
	}
}

// A pin to a static body moves only the dynamic one, and a clamp bounds
// every row impulse.
TEST(JointScenes, PinClampAndStaticPartner) {
	World w(0);
	BodySW *fixed = anchor(w, Vector3(5, 0, 0));
	BodySW *ball = loose_ball(w, Vector3(0, 0, 0));
	std::unique_ptr<PinJointSW> pin(new PinJointSW(ball, Vector3(1, 0, 0), fixed, Vector3()));
	pin->set_param(PS::PIN_JOINT_IMPULSE_CLAMP, 2.5f);
	w.run(1); // the inertia update
	ball->set_linear_velocity(Vector3());
	pin->setup(STEP);
	pin->solve(STEP);
	// Unclamped, the first pass would close 0.3 of the 4-unit gap in one step.
	EXPECT_NEAR(ball->get_linear_velocity().x, 2.5f, 1e-5);
	EXPECT_EQ(fixed->get_linear_velocity(), Vector3());
	EXPECT_EQ(fixed->get_transform().origin, Vector3(5, 0, 0));
}

TEST(JointScenes, HingeStopsAtItsLimitsAndItsMotorReachesTheTarget) {
	{
		// A bar falling about z from the horizontal stops at −π/4.
		World w(9.8f);
		BodySW *fixed = anchor(w);
		BodySW *ball = loose_rod(w, at(0.5f), Vector3(0.5f, 0.05f, 0.05f));
		std::unique_ptr<HingeJointSW> hinge(new HingeJointSW(ball, fixed, Transform(Matrix3(), Vector3(-0.5f, 0, 0)), Transform()));
		hinge->set_flag(PS::HINGE_JOINT_FLAG_USE_LIMIT, true);
		hinge->set_param(PS::HINGE_JOINT_LIMIT_LOWER, -QUARTER);
		hinge->set_param(PS::HINGE_JOINT_LIMIT_UPPER, QUARTER);
		float lowest = 0;
		for (int i = 0; i < 300; i++) {
			w.run(1);
			Vector3 at = ball->get_transform().origin;
			lowest = std::min(lowest, std::atan2(at.y, at.x));
			ASSERT_NEAR(at.z, 0, 1e-4) << i;
		}
		Vector3 at = ball->get_transform().origin;
		EXPECT_NEAR(std::atan2(at.y, at.x), -QUARTER, 0.035); // 2 degrees
		EXPECT_GT(lowest, -QUARTER - 0.1f);
		EXPECT_NEAR(hinge->get_hinge_angle(), -QUARTER, 0.035);
		EXPECT_NEAR(at.length(), 0.5f, 1e-3);
	}
	for (float max_impulse : { 0.0f, 10.0f }) {
		SCOPED_TRACE(max_impulse);
		World w(0);
		BodySW *fixed = anchor(w);
		BodySW *ball = loose_ball(w, Vector3(0, 0, 0));
		std::unique_ptr<HingeJointSW> hinge(new HingeJointSW(ball, fixed, Vector3(), Vector3(), Vector3(0, 0, 1), Vector3(0, 0, 1)));
		hinge->set_flag(PS::HINGE_JOINT_FLAG_ENABLE_MOTOR, true);
		hinge->set_param(PS::HINGE_JOINT_MOTOR_TARGET_VELOCITY, 3);
		hinge->set_param(PS::HINGE_JOINT_MOTOR_MAX_IMPULSE, max_impulse);
		w.run(30);
		Vector3 spin = ball->get_angular_velocity();
		EXPECT_NEAR(spin.z, max_impulse > 0 ? 3 : 0, 0.03);
		EXPECT_NEAR(spin.x, 0, 1e-4);
		EXPECT_NEAR(spin.y, 0, 1e-4);
	}
}

// A ball sliding down a vertical axis stops at the lower limit and never
// leaves the axis, though thrown across it; its turn about the axis is held.
TEST(JointScenes, SliderStaysOnItsAxisWithinItsLimits) {
	World w(9.8f);
	BodySW *fixed = anchor(w);
	BodySW *ball = loose_ball(w, Vector3());
	std::unique_ptr<SliderJointSW> slider(new SliderJointSW(fixed, ball, Transform(DOWN_X), Transform(DOWN_X)));
	slider->set_param(PS::SLIDER_JOINT_LINEAR_LIMIT_LOWER, -1);
	slider->set_param(PS::SLIDER_JOINT_LINEAR_LIMIT_UPPER, 1);
	w.run(1);
	ball->set_linear_velocity(Vector3(2, 0, -1));
	ball->set_angular_velocity(Vector3(0, 3, 0));
	float deepest = 0;
	for (int i = 0; i < 240; i++) {
		w.run(1);
		Vector3 at = ball->get_transform().origin;
		deepest = std::min(deepest, at.y);
		if (i > 2) {
			ASSERT_NEAR(at.x, 0, 0.05) << i;
			ASSERT_NEAR(at.z, 0, 0.05) << i;
		}
	}
	Vector3 at = ball->get_transform().origin;
	EXPECT_NEAR(at.y, -1, 0.02);
	EXPECT_GT(deepest, -1.1f);
	EXPECT_NEAR(at.x, 0, 1e-3);
	EXPECT_NEAR(at.z, 0, 1e-3);
	Vector3 side = ball->get_transform().basis.get_axis(0);
	EXPECT_NEAR(std::atan2(-side.z, side.x), 0, 0.02);
}

TEST(JointScenes, ConeTwistHoldsSwingAndTwistWithinTheirSpans) {
	const struct {
		const char *name;
		Vector3 velocity, spin;
		float swing_span, twist_span;
	} rows[] = {
		{ "swing", Vector3(4, 0, 1), Vector3(), QUARTER, 6.2831855f },
		{ "twist", Vector3(), Vector3(0, 5, 0), QUARTER, 0.5f },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		World w(9.8f);
		BodySW *fixed = anchor(w);
		BodySW *ball = loose_rod(w, at(0, -0.5f), Vector3(0.05f, 0.5f, 0.05f));
		std::unique_ptr<ConeTwistJointSW> cone(new ConeTwistJointSW(fixed, ball, Transform(DOWN_X), Transform(DOWN_X, Vector3(0, 0.5f, 0))));
		cone->set_param(PS::CONE_TWIST_JOINT_SWING_SPAN, row.swing_span);
		cone->set_param(PS::CONE_TWIST_JOINT_TWIST_SPAN, row.twist_span);
		w.run(1);
		ball->set_linear_velocity(row.velocity);
		ball->set_angular_velocity(row.spin);
		float widest = 0, most_twisted = 0;
		bool limited = false;
		for (int i = 0; i < 180; i++) {
			w.run(1);
			Vector3 rod = ball->get_transform().origin;
			widest = std::max(widest, std::acos(std::min(1.0f, -rod.y / rod.length())));
			Vector3 side = ball->get_transform().basis.get_axis(0);
			most_twisted = std::max(most_twisted, std::fabs(std::atan2(-side.z, side.x)));
			limited = limited || cone->is_swing_limit_active() || cone->is_twist_limit_active();
			ASSERT_NEAR(rod.length(), 0.5f, 0.01) << i;
			ASSERT_GE(cone->get_swing_accumulated_impulse(), 0);
			ASSERT_GE(cone->get_twist_accumulated_impulse(), 0);
		}
		EXPECT_TRUE(limited);
		EXPECT_LT(widest, row.swing_span + 0.1f);
		if (row.twist_span < 1) {
			EXPECT_LT(most_twisted, row.twist_span + 0.1f);
		}
		if (row.velocity.x > 0) { // it was thrown far past the span
			EXPECT_GT(widest, row.swing_span - 0.1f);
		}
	}
}

// Free along x only: thrown every way and spun, the ball keeps to the line
// through its start and does not turn.
TEST(JointScenes, Generic6DOFWithOneFreeAxisMovesOnlyAlongIt) {
	World w(9.8f);
	BodySW *fixed = anchor(w);
	BodySW *ball = loose_ball(w, Vector3());
	std::unique_ptr<Generic6DOFJointSW> joint(new Generic6DOFJointSW(fixed, ball, Transform(), Transform(), true));
	joint->set_param(Vector3::AXIS_X, PS::G6DOF_JOINT_LINEAR_LOWER_LIMIT, 1);
	joint->set_param(Vector3::AXIS_X, PS::G6DOF_JOINT_LINEAR_UPPER_LIMIT, -1);
	for (int axis = 0; axis < 3; axis++) {
		joint->set_flag(Vector3::Axis(axis), PS::G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT, true);
		joint->set_param(Vector3::Axis(axis), PS::G6DOF_JOINT_ANGULAR_LOWER_LIMIT, 0);
		joint->set_param(Vector3::Axis(axis), PS::G6DOF_JOINT_ANGULAR_UPPER_LIMIT, 0);
	}
	w.run(1);
	ball->set_linear_velocity(Vector3(2, 1, -1));
	ball->set_angular_velocity(Vector3(1, 2, 3));
	for (int i = 0; i < 60; i++) {
		w.run(1);
		Vector3 at = ball->get_transform().origin;
		ASSERT_NEAR(at.y, 0, 0.05) << i;
		ASSERT_NEAR(at.z, 0, 0.05) << i;
	}
	Vector3 at = ball->get_transform().origin;
	EXPECT_NEAR(at.x, 2, 0.05);
	EXPECT_NEAR(at.y, 0, 5e-3);
	EXPECT_NEAR(at.z, 0, 5e-3);
	Vector3 euler;
	matrixToEulerXYZ(ball->get_transform().basis, euler);
	EXPECT_LT(euler.length(), 0.05f);
	// B moves and A is static: the anchor is B's frame origin at the step's start.
	EXPECT_NEAR(joint->get_anchor().x, at.x - 2 * STEP, 1e-3);
}

// A chain of 50 rods hung from a fixed point, let go unstretched. Without
// warm starting the passes of one step leave a sag that grows with the
// chain (Bullet's 8 iterations leave 0.16 here); the solver priority buys
// the passes that close it.
TEST(JointScenes, ChainOfFiftyPinsStaysConnected) {
	const struct {
		int priority;
		float bound;
	} rows[] = { { 1, 0.1f }, { 16, 1e-2f } };
	for (const auto &row : rows) {
		SCOPED_TRACE(row.priority);
		World w(9.8f);
		const int LINKS = 50;
		const float GAP = 0.2f;
		BodySW *previous = anchor(w);
		Vector3 previous_at;
		std::vector<std::unique_ptr<PinJointSW>> pins;
		for (int i = 1; i <= LINKS; i++) {
			Vector3 centre(0, -GAP * (i - 0.5f), 0);
			BodySW *link = loose_rod(w, Transform(Matrix3(), centre), Vector3(0.02f, GAP / 2, 0.02f));
			link->set_state(PS::BODY_STATE_CAN_SLEEP, false); // the sag, not sleep, is measured
			Vector3 pivot(0, -GAP * (i - 1), 0);
			pins.emplace_back(new PinJointSW(link, pivot - centre, previous, pivot - previous_at));
			pins.back()->set_priority(row.priority);
			previous = link;
			previous_at = centre;
		}
		w.run(600);
		float worst = 0;
		for (const auto &pin : pins) {
			Vector3 a = pin->get_body_A()->get_transform().xform(pin->get_pos_A());
			Vector3 b = pin->get_body_B()->get_transform().xform(pin->get_pos_B());
			worst = std::max(worst, a.distance_to(b));
		}
		EXPECT_LT(worst, row.bound);
		EXPECT_TRUE(finite(previous->get_linear_velocity()));
	}
}

// Rows whose two bodies cannot move along them are reported by the row and
// then skipped: nothing infinite reaches a velocity.
TEST(JointScenes, RowsWithoutAnInverseMassMakeNoNaN) {
	typedef std::function<JointSW *(BodySW *, BodySW *)> Maker;
	const struct {
		const char *name;
		Maker make;
	} rows[] = {
		{ "pin", [](BodySW *a, BodySW *b) { return new PinJointSW(a, Vector3(1, 0, 0), b, Vector3()); } },
		{ "hinge", [](BodySW *a, BodySW *b) {
		     HingeJointSW *j = new HingeJointSW(a, b, Transform(), Transform());
		     j->set_flag(PS::HINGE_JOINT_FLAG_USE_LIMIT, true);
		     j->set_param(PS::HINGE_JOINT_LIMIT_LOWER, 0);
		     j->set_param(PS::HINGE_JOINT_LIMIT_UPPER, 0);
		     j->set_flag(PS::HINGE_JOINT_FLAG_ENABLE_MOTOR, true);
		     j->set_param(PS::HINGE_JOINT_MOTOR_TARGET_VELOCITY, 1);
		     j->set_param(PS::HINGE_JOINT_MOTOR_MAX_IMPULSE, 1e30f);
		     return j;
		 } },
		{ "slider", [](BodySW *a, BodySW *b) { return new SliderJointSW(a, b, Transform(), Transform()); } },
		{ "cone twist", [](BodySW *a, BodySW *b) {
		     ConeTwistJointSW *j = new ConeTwistJointSW(a, b, Transform(), Transform());
		     j->set_param(PS::CONE_TWIST_JOINT_TWIST_SPAN, 0.1f);
		     return j;
		 } },
		{ "6dof", [](BodySW *a, BodySW *b) {
		     Generic6DOFJointSW *j = new Generic6DOFJointSW(a, b, Transform(), Transform(), true);
		     for (int i = 0; i < 3; i++)
			     j->set_flag(Vector3::Axis(i), PS::G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT, true);
		     return j;
		 } },
	};
	// Turned and apart, so every limit is violated and every gap is open.
	const Transform posed(Matrix3(Vector3(1, 1, 1).normalized(), 1.0f), Vector3(0.5f, 0.25f, 0));
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		{
			// A character body has inverse mass but no inverse inertia.
			World w(9.8f);
			BodySW *fixed = anchor(w);
			BodySW *character = w.body(w.sphere(0.1f), posed, PS::BODY_MODE_CHARACTER);
			character->set_layer_mask(0);
			character->set_collision_mask(0);
			std::unique_ptr<JointSW> joint(row.make(character, fixed));
			ReportCapture quiet;
			w.run(20);
			EXPECT_TRUE(finite(character->get_linear_velocity()));
			EXPECT_TRUE(finite(character->get_angular_velocity()));
			EXPECT_TRUE(finite(character->get_transform().origin));
		}
		{
			// Two static bodies: the step never reaches them; asked directly,
			// every row reports and none moves either body.
			World w(9.8f);
			BodySW *one = anchor(w);
			BodySW *two = w.body(nullptr, posed, PS::BODY_MODE_STATIC);
			w.run(1); // their inertia
			std::unique_ptr<JointSW> joint(row.make(one, two));
			ReportCapture reports;
			joint->setup(STEP);
			for (int i = 0; i < 8; i++)
				joint->solve(STEP);
			EXPECT_FALSE(reports.empty());
			for (BodySW *body : { one, two }) {
				EXPECT_EQ(body->get_linear_velocity(), Vector3());
				EXPECT_EQ(body->get_angular_velocity(), Vector3());
			}
		}
	}
}

// finish tells, in verbose mode only and as a plain line, of every handle
// still owned, joints among them (the space's own area and static body too).
TEST(JointServerFinish, TellsOfJointsStillOwnedWhenVerbose) {
	for (bool verbose : { false, true }) {
		SCOPED_TRACE(verbose);
		ReportCapture reports;
		PhysicsServerSW *ps = memnew(PhysicsServerSW);
		RID space = ps->space_create();
		RID body = ps->body_create();
		ps->body_set_space(body, space);
		RID joint = ps->joint_create_pin(body, Vector3(), RID(), Vector3());
		PrintCapture prints;
		{
			VerboseOutput output(verbose);
			ps->finish();
		}
		EXPECT_TRUE(reports.empty());
		std::vector<std::string> expected;
		if (verbose)
			expected = { "PhysicsServer: 5 RIDs still owned at finish." };
		EXPECT_EQ(prints.lines, expected);
		ps->free(space); // its static body and the joint to it
		reports.clear();
		EXPECT_EQ(ps->joint_get_type(joint), PS::JOINT_PIN);
		EXPECT_EQ(reports.count(), 2u);
		ps->free(body);
		memdelete(ps);
	}
}
