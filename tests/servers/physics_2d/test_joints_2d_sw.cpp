// The 2D joints in stepped scenes: a pendulum on a pin against its period,
// a groove holding a body on its segment and stopping it at either end, a
// damped spring against the period and decay of its oscillator; then the
// parameters with their defaults and reports, and the guards for a step
// that takes no time, a body in no space and a spring that cannot move.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "servers/physics_2d/joints_2d_sw.h"
#include "tests/servers/physics_2d/scene_2d_test_helpers.h"
#include "tests/support/report_capture.h"

namespace {

typedef Physics2DServer PS;

const float DT = 1.0f / 60;

/* The mean time between successive upward crossings of p_level by the
 * sampled signal, with linear interpolation between samples. */
double crossing_period(const std::vector<double> &p_samples, double p_level, double p_dt) {
	std::vector<double> times;
	for (size_t i = 1; i < p_samples.size(); i++) {
		double a = p_samples[i - 1] - p_level, b = p_samples[i] - p_level;
		if (a < 0 && b >= 0)
			times.push_back((i - 1 + a / (a - b)) * p_dt);
	}
	if (times.size() < 2)
		return 0;
	return (times.back() - times.front()) / (times.size() - 1);
}

} // namespace

/* A small swing under gravity g on a pin at distance L: period
 * 2π √(L / g), the length held. */
TEST(Joints2DSW, PendulumOnAPin) {
	Scene2D scene(98);
	const real_t length = 100, angle = 0.1f;
	Body2DSW *bob = scene.body(PS::BODY_MODE_RIGID, scene.circle(1), Vector2(length * std::sin(angle), length * std::cos(angle)));
	PinJoint2DSW pin(Vector2(0, 0), bob);
	std::vector<double> xs;
	real_t longest = 0, shortest = 1e10;
	for (int i = 0; i < 1600; i++) { // four periods
		scene.run(1);
		Vector2 p = Scene2D::position(bob);
		xs.push_back(p.x);
		longest = MAX(longest, p.length());
		shortest = MIN(shortest, p.length());
	}
	double expected = 2 * Math_PI * std::sqrt(length / 98.0) * (1 + angle * angle / 16);
	EXPECT_NEAR(crossing_period(xs, 0, DT), expected, 0.01 * expected);
	EXPECT_LT(longest, length * 1.01f);
	EXPECT_GT(shortest, length * 0.99f);
}

/* A body on a groove slides freely along it and stops at the end it runs
 * into; gravity across the groove does not move it off the line. */
TEST(Joints2DSW, GrooveSlideRange) {
	const struct {
		real_t velocity, stop;
	} rows[] = { { 150, 100 }, { -150, 0 } };
	for (const auto &row : rows) {
		SCOPED_TRACE(row.velocity);
		Scene2D scene(98);
		Body2DSW *rail = scene.body(PS::BODY_MODE_STATIC, nullptr, Vector2(0, 0));
		Body2DSW *slider = scene.body(PS::BODY_MODE_RIGID, scene.circle(1), Vector2(50, 0));
		GrooveJoint2DSW groove(Vector2(0, 0), Vector2(100, 0), Vector2(50, 0), rail, slider);
		slider->set_linear_velocity(Vector2(row.velocity, 0));
		real_t low = 1e10, high = -1e10, off_line = 0;
		for (int i = 0; i < 180; i++) {
			scene.run(1);
			Vector2 p = Scene2D::position(slider);
			low = MIN(low, p.x);
			high = MAX(high, p.x);
			off_line = MAX(off_line, std::fabs(p.y));
		}
		EXPECT_GT(low, -1.5f);
		EXPECT_LT(high, 101.5f);
		EXPECT_LT(off_line, 1);
		EXPECT_NEAR(Scene2D::position(slider).x, row.stop, 1);
		EXPECT_EQ(groove.get_clamp_side(), row.velocity > 0 ? -1 : 1);
		// Back inside: free again.
		slider->set_state(PS::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(50, 0)));
		groove.setup(DT);
		EXPECT_EQ(groove.get_clamp_side(), 0);
	}
}

/* A spring between a static body and a body of mass m pulled out of rest:
 * x'' = -(k / m) x - c x' (the damping removes c per second of the relative
 * velocity), so the period is 2π / √(k/m - c²/4) and each period shrinks the
 * swing by e^(-c T / 2). */
TEST(Joints2DSW, SpringBetweenAStaticAndARigidBody) {
	Scene2D scene(0);
	Body2DSW *anchor = scene.body(PS::BODY_MODE_STATIC, nullptr, Vector2(0, 0));
	Body2DSW *weight = scene.body(PS::BODY_MODE_RIGID, scene.circle(1), Vector2(0, 100));
	DampedSpringJoint2DSW spring(Vector2(0, 0), Vector2(0, 100), anchor, weight);
	EXPECT_EQ(spring.get_param(PS::DAMPED_STRING_REST_LENGTH), 100);
	scene.run(30);
	EXPECT_EQ(Scene2D::position(weight), Vector2(0, 100)); // made at rest

	const real_t k = 20, c = 0.5f;
	spring.set_param(PS::DAMPED_STRING_DAMPING, c);
	weight->set_state(PS::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(0, 120)));
	std::vector<double> ys;
	std::vector<double> peaks;
	double prev = 20, prev2 = 0;
	for (int i = 0; i < 600; i++) {
		scene.run(1);
		double y = Scene2D::position(weight).y - 100;
		ys.push_back(y);
		if (i >= 1 && prev > y && prev > prev2)
			peaks.push_back(prev);
		prev2 = prev;
		prev = y;
	}
	double period = 2 * Math_PI / std::sqrt(k - c * c / 4);
	EXPECT_NEAR(crossing_period(ys, 0, DT), period, 0.02 * period);
	ASSERT_GE(peaks.size(), 3u);
	double decay = std::pow(peaks.back() / peaks.front(), 1.0 / (peaks.size() - 1));
	EXPECT_NEAR(decay, std::exp(-c * period / 2), 0.02);
}

TEST(Joints2DSW, ParametersAndTypes) {
	ReportCapture reports;
	Scene2D scene(0);
	Body2DSW *a = scene.body(PS::BODY_MODE_RIGID, scene.circle(1), Vector2(0, 0));
	Body2DSW *b = scene.body(PS::BODY_MODE_RIGID, scene.circle(1), Vector2(10, 0));
	PinJoint2DSW pin(Vector2(5, 0), a, b);
	GrooveJoint2DSW groove(Vector2(0, 0), Vector2(10, 0), Vector2(10, 0), a, b);
	DampedSpringJoint2DSW spring(Vector2(0, 0), Vector2(10, 0), a, b);
	const Joint2DSW *joints[] = { &pin, &groove, &spring };
	const PS::JointType types[] = { PS::JOINT_PIN, PS::JOINT_GROOVE, PS::JOINT_DAMPED_SPRING };
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(joints[i]->get_type(), types[i]);
		EXPECT_EQ(joints[i]->get_bias(), 0);
		EXPECT_EQ(joints[i]->get_max_bias(), 3.40282e+38f);
		EXPECT_EQ(joints[i]->get_max_force(), 3.40282e+38f);
		EXPECT_EQ(joints[i]->get_body_count(), 2);
	}
	EXPECT_EQ(a->get_constraint_map().size(), 3);
	EXPECT_EQ(b->get_constraint_map().size(), 3);

	pin.set_param(PS::PIN_JOINT_SOFTNESS, 0.25f);
	EXPECT_EQ(pin.get_param(PS::PIN_JOINT_SOFTNESS), 0.25f);
	pin.set_param(PS::PinJointParam(1), 5);
	EXPECT_EQ(pin.get_param(PS::PinJointParam(1)), 0);
	EXPECT_EQ(spring.get_param(PS::DAMPED_STRING_STIFFNESS), 20);
	EXPECT_EQ(spring.get_param(PS::DAMPED_STRING_DAMPING), 1.5f);
	spring.set_param(PS::DAMPED_STRING_STIFFNESS, 7);
	spring.set_param(PS::DampedStringParam(3), 9);
	EXPECT_EQ(spring.get_param(PS::DAMPED_STRING_STIFFNESS), 7);
	EXPECT_EQ(spring.get_param(PS::DampedStringParam(3)), 0);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Method/Function Failed, returning: 0", "Method/Function Failed, returning: 0" }));

	PinJoint2DSW world_pin(Vector2(0, 0), a);
	EXPECT_EQ(world_pin.get_body_count(), 1);
}

/* Set-up refuses a step that takes no time (a pin or groove would divide by
 * it) and a pin whose body is in no space; a groove between two immovable
 * bodies reports its singular mass and goes on; a spring between two
 * static bodies moves nothing and makes no NaN. */
TEST(Joints2DSW, Guards) {
	ReportCapture reports;
	Scene2D scene(0);
	Body2DSW *a = scene.body(PS::BODY_MODE_RIGID, scene.circle(1), Vector2(0, 0));
	Body2DSW *b = scene.body(PS::BODY_MODE_RIGID, scene.circle(1), Vector2(10, 0));
	scene.space.setup();
	PinJoint2DSW pin(Vector2(5, 0), a, b);
	GrooveJoint2DSW groove(Vector2(0, 0), Vector2(10, 0), Vector2(10, 0), a, b);
	EXPECT_FALSE(pin.setup(0));
	EXPECT_FALSE(groove.setup(0));
	EXPECT_TRUE(pin.setup(DT));
	EXPECT_TRUE(groove.setup(DT));
	EXPECT_TRUE(reports.empty());

	Body2DSW *s1 = scene.body(PS::BODY_MODE_STATIC, nullptr, Vector2(0, 0));
	Body2DSW *s2 = scene.body(PS::BODY_MODE_STATIC, nullptr, Vector2(0, 50));
	s1->set_linear_velocity(Vector2(0, 3)); // a static body that was given a velocity
	scene.space.setup();
	DampedSpringJoint2DSW spring(Vector2(0, 0), Vector2(0, 50), s1, s2);
	spring.set_param(PS::DAMPED_STRING_REST_LENGTH, 10);
	EXPECT_TRUE(spring.setup(DT));
	for (int i = 0; i < 8; i++)
		spring.solve(DT);
	EXPECT_EQ(s1->get_linear_velocity(), Vector2(0, 3));
	EXPECT_EQ(s2->get_linear_velocity(), Vector2());
	EXPECT_EQ(s1->get_angular_velocity(), 0);

	GrooveJoint2DSW stuck(Vector2(0, 0), Vector2(10, 0), Vector2(0, 50), s1, s2);
	EXPECT_TRUE(stuck.setup(DT));
	EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Condition ' determinant== 0.0 ' is true. returned: false" });

	a->set_space(nullptr);
	reports.clear();
	EXPECT_FALSE(pin.setup(DT));
	EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Condition ' !space ' is true. returned: false" });
	a->set_space(&scene.space);
}
