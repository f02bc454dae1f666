// The 3D joints beside Bullet's constraints (Debian's single-precision
// build: a discrete dynamics world with the sequential-impulse solver, 8
// iterations, one fixed 1/60 s step per call). The same bodies and set-ups
// give the same motion within stated tolerances, not the same bits: a pin
// pendulum's period, where a hinge's limit stops a falling bar and the
// speed its motor reaches, where a slider's limit stops a falling ball,
// where a cone's swing limit holds a falling rod, and the path of a 6DOF
// joint's one free axis.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

#include "servers/physics/joints/cone_twist_joint_sw.h"
#include "servers/physics/joints/generic_6dof_joint_sw.h"
#include "servers/physics/joints/hinge_joint_sw.h"
#include "servers/physics/joints/pin_joint_sw.h"
#include "servers/physics/joints/slider_joint_sw.h"
#include "tests/servers/physics/joint_helpers.h"

namespace {

typedef PhysicsServer PS;

const float STEP = 1.0f / 60;
const float QUARTER = float(Math_PI / 4);
const float TWO_DEGREES = float(2 * Math_PI / 180);

/* A Bullet world of balls that touch nothing, our step's solver count. */
struct BulletJoints {
	btDefaultCollisionConfiguration config;
	btCollisionDispatcher dispatcher{ &config };
	btDbvtBroadphase broadphase;
	btSequentialImpulseConstraintSolver solver;
	btDiscreteDynamicsWorld world{ &dispatcher, &broadphase, &solver, &config };
	btSphereShape ball_shape;
	std::vector<std::unique_ptr<btBoxShape>> boxes;
	std::vector<std::unique_ptr<btDefaultMotionState>> states;
	std::vector<std::unique_ptr<btRigidBody>> bodies;
	std::vector<std::unique_ptr<btTypedConstraint>> constraints;

	explicit BulletJoints(float p_gravity = 9.8f, float p_radius = 0.1f)
	    : ball_shape(p_radius) {
		world.setGravity(btVector3(0, -p_gravity, 0));
		world.getSolverInfo().m_numIterations = 8;
	}
	~BulletJoints() {
		for (auto &c : constraints)
			world.removeConstraint(c.get());
		for (auto &b : bodies)
			world.removeRigidBody(b.get());
	}
	btRigidBody *ball(const btVector3 &p_at) {
		return body(&ball_shape, btTransform(btQuaternion::getIdentity(), p_at));
	}
	/* A box without margin, as ours. */
	btRigidBody *rod(const btTransform &p_transform, const btVector3 &p_half) {
		btBoxShape *box = new btBoxShape(p_half);
		box->setMargin(0);
		boxes.emplace_back(box);
		return body(box, p_transform);
	}
	btRigidBody *body(btCollisionShape *p_shape, const btTransform &p_transform) {
		btVector3 inertia;
		p_shape->calculateLocalInertia(1, inertia);
		states.emplace_back(new btDefaultMotionState(p_transform));
		btRigidBody::btRigidBodyConstructionInfo info(1, states.back().get(), p_shape, inertia);
		bodies.emplace_back(new btRigidBody(info));
		btRigidBody *b = bodies.back().get();
		b->setDamping(0, 0);
		b->setActivationState(DISABLE_DEACTIVATION);
		world.addRigidBody(b, 0, 0); // no collision group: it touches nothing
		return b;
	}
	template <class T>
	T *add(T *p_constraint) {
		constraints.emplace_back(p_constraint);
		world.addConstraint(p_constraint);
		return p_constraint;
	}
	void run(int p_steps) {
		for (int i = 0; i < p_steps; i++)
			world.stepSimulation(STEP, 0);
	}
};

Vector3 ours(const btVector3 &p_v) {
	return Vector3(p_v.x(), p_v.y(), p_v.z());
}

} // namespace

TEST(JointsBullet, PinPendulumPeriod) {
	const struct {
		float length, angle;
	} rows[] = { { 0.5f, 0.05f }, { 1.0f, 0.1f }, { 2.0f, 0.3f } };
	for (const auto &row : rows) {
		SCOPED_TRACE(row.length);
		float c = std::cos(row.angle), s = std::sin(row.angle);
		Matrix3 basis(c, -s, 0, s, c, 0, 0, 0, 1);
		Vector3 centre = basis.xform(Vector3(0, -row.length / 2, 0));
		Vector3 half(0.05f, row.length / 2, 0.05f);
		World w(9.8f);
		BodySW *fixed = anchor(w);
		BodySW *rod = loose_rod(w, Transform(basis, centre), half);
		std::unique_ptr<PinJointSW> pin(new PinJointSW(rod, Vector3(0, row.length / 2, 0), fixed, Vector3()));
		BulletJoints b;
		btRigidBody *theirs = b.rod(btTransform(btMatrix3x3(c, -s, 0, s, c, 0, 0, 0, 1), btVector3(centre.x, centre.y, 0)), btVector3(half.x, half.y, half.z));
		b.add(new btPoint2PointConstraint(*theirs, btVector3(0, row.length / 2, 0)));
		std::vector<float> xs_ours, xs_theirs;
		for (int i = 0; i < 1200; i++) {
			w.run(1);
			b.run(1);
			xs_ours.push_back(rod->get_transform().origin.x);
			xs_theirs.push_back(theirs->getWorldTransform().getOrigin().x());
		}
		double period_theirs = crossing_period(xs_theirs, STEP);
		ASSERT_GT(period_theirs, 0);
		EXPECT_NEAR(crossing_period(xs_ours, STEP), period_theirs, period_theirs * 0.02);
	}
}

TEST(JointsBullet, HingeLimitAndMotor) {
	{
		// A bar falling from the horizontal about z, limited to ±π/4.
		World w(9.8f);
		BodySW *fixed = anchor(w);
		BodySW *ball = loose_rod(w, at(0.5f), Vector3(0.5f, 0.05f, 0.05f));
		std::unique_ptr<HingeJointSW> hinge(new HingeJointSW(ball, fixed, Transform(Matrix3(), Vector3(-0.5f, 0, 0)), Transform()));
		hinge->set_flag(PS::HINGE_JOINT_FLAG_USE_LIMIT, true);
		hinge->set_param(PS::HINGE_JOINT_LIMIT_LOWER, -QUARTER);
		hinge->set_param(PS::HINGE_JOINT_LIMIT_UPPER, QUARTER);
		BulletJoints b;
		btRigidBody *theirs = b.rod(btTransform(btQuaternion::getIdentity(), btVector3(0.5f, 0, 0)), btVector3(0.5f, 0.05f, 0.05f));
		btHingeConstraint *bt_hinge = b.add(new btHingeConstraint(*theirs, btVector3(-0.5f, 0, 0), btVector3(0, 0, 1)));
		bt_hinge->setLimit(-QUARTER, QUARTER);
		w.run(240);
		b.run(240);
		Vector3 at_ours = ball->get_transform().origin;
		Vector3 at_theirs = ours(theirs->getWorldTransform().getOrigin());
		EXPECT_NEAR(std::atan2(at_ours.y, at_ours.x), std::atan2(at_theirs.y, at_theirs.x), TWO_DEGREES);
		EXPECT_NEAR(std::atan2(at_theirs.y, at_theirs.x), -QUARTER, TWO_DEGREES);
	}
	const struct {
		float target, max_impulse;
	} motors[] = { { 3, 10 }, { -2, 10 }, { 5, 0.002f } };
	for (const auto &row : motors) {
		SCOPED_TRACE(row.target);
		SCOPED_TRACE(row.max_impulse);
		World w(0);
		BodySW *fixed = anchor(w);
		BodySW *ball = loose_ball(w, Vector3());
		std::unique_ptr<HingeJointSW> hinge(new HingeJointSW(ball, fixed, Vector3(), Vector3(), Vector3(0, 0, 1), Vector3(0, 0, 1)));
		hinge->set_flag(PS::HINGE_JOINT_FLAG_ENABLE_MOTOR, true);
		hinge->set_param(PS::HINGE_JOINT_MOTOR_TARGET_VELOCITY, row.target);
		hinge->set_param(PS::HINGE_JOINT_MOTOR_MAX_IMPULSE, row.max_impulse);
		BulletJoints b(0);
		btRigidBody *theirs = b.ball(btVector3(0, 0, 0));
		btHingeConstraint *bt_hinge = b.add(new btHingeConstraint(*theirs, btVector3(0, 0, 0), btVector3(0, 0, 1)));
		bt_hinge->enableAngularMotor(true, row.target, row.max_impulse);
		// Ours runs one step behind: a body entering the space skips a step's forces.
		w.run(31);
		b.run(30);
		float spin_theirs = theirs->getAngularVelocity().z();
		EXPECT_NEAR(ball->get_angular_velocity().z, spin_theirs, std::fabs(spin_theirs) * 0.02 + 1e-3);
	}
}

TEST(JointsBullet, SliderLimitStopsAFallingBall) {
	const Matrix3 down_x(0, 1, 0, -1, 0, 0, 0, 0, 1);
	for (float limit : { 0.5f, 1.0f, 2.0f }) {
		SCOPED_TRACE(limit);
		World w(9.8f);
		BodySW *fixed = anchor(w);
		BodySW *ball = loose_ball(w, Vector3());
		std::unique_ptr<SliderJointSW> slider(new SliderJointSW(fixed, ball, Transform(down_x), Transform(down_x)));
		slider->set_param(PS::SLIDER_JOINT_LINEAR_LIMIT_LOWER, -limit);
		slider->set_param(PS::SLIDER_JOINT_LINEAR_LIMIT_UPPER, limit);
		BulletJoints b;
		btRigidBody *theirs = b.ball(btVector3(0, 0, 0));
		btTransform frame(btMatrix3x3(0, 1, 0, -1, 0, 0, 0, 0, 1));
		btSliderConstraint *bt_slider = b.add(new btSliderConstraint(*theirs, frame, true));
		bt_slider->setLowerLinLimit(-limit);
		bt_slider->setUpperLinLimit(limit);
		std::vector<float> ys_ours, ys_theirs;
		w.run(1);
		for (int i = 0; i < 300; i++) {
			w.run(1);
			b.run(1);
			ys_ours.push_back(ball->get_transform().origin.y);
			ys_theirs.push_back(theirs->getWorldTransform().getOrigin().y());
		}
		EXPECT_NEAR(ys_ours.back(), ys_theirs.back(), limit * 0.02);
		EXPECT_NEAR(ys_theirs.back(), -limit, limit * 0.02);
		// The free fall before the limit is the same.
		for (size_t i = 0; i < ys_ours.size() && ys_theirs[i] > -limit * 0.9f; i++)
			ASSERT_NEAR(ys_ours[i], ys_theirs[i], 0.02f + 0.02f * std::fabs(ys_theirs[i])) << i;
		Vector3 at = ball->get_transform().origin;
		EXPECT_NEAR(at.x, 0, 1e-3);
		EXPECT_NEAR(at.z, 0, 1e-3);
	}
}

// A rod held at its pivot falls from the horizontal until the swing limit
// holds it; at rest its angle below the horizontal is the span in both.
TEST(JointsBullet, ConeTwistSwingLimitHoldsAFallingRod) {
	// Our swing angle is the fast arctangent's, exact at multiples of π/4
	// and within 0.075 rad between them.
	const struct {
		float span, tolerance;
	} rows[] = { { QUARTER, TWO_DEGREES }, { float(Math_PI / 2 * 0.8), 0.075f + TWO_DEGREES } };
	for (const auto &row : rows) {
		float span = row.span;
		SCOPED_TRACE(span);
		World w(9.8f);
		BodySW *fixed = anchor(w);
		BodySW *ball = loose_rod(w, at(0.5f), Vector3(0.5f, 0.05f, 0.05f));
		std::unique_ptr<ConeTwistJointSW> cone(new ConeTwistJointSW(fixed, ball, Transform(), Transform(Matrix3(), Vector3(-0.5f, 0, 0))));
		cone->set_param(PS::CONE_TWIST_JOINT_SWING_SPAN, span);
		cone->set_param(PS::CONE_TWIST_JOINT_TWIST_SPAN, float(Math_PI));
		BulletJoints b;
		btRigidBody *theirs = b.rod(btTransform(btQuaternion::getIdentity(), btVector3(0.5f, 0, 0)), btVector3(0.5f, 0.05f, 0.05f));
		btConeTwistConstraint *bt_cone = b.add(new btConeTwistConstraint(*theirs, btTransform(btQuaternion::getIdentity(), btVector3(-0.5f, 0, 0))));
		bt_cone->setLimit(span, span, float(Math_PI));
		w.run(301);
		b.run(300);
		Vector3 at_ours = ball->get_transform().origin;
		Vector3 at_theirs = ours(theirs->getWorldTransform().getOrigin());
		float angle_ours = std::atan2(-at_ours.y, at_ours.x);
		float angle_theirs = std::atan2(-at_theirs.y, at_theirs.x);
		EXPECT_NEAR(angle_ours, angle_theirs, row.tolerance);
		EXPECT_NEAR(at_ours.z, 0, 1e-3);
	}
}

// With x free and every other axis locked, thrown balls follow the same
// line at the same speed.
TEST(JointsBullet, Generic6DOFOneFreeAxis) {
	const Vector3 throws[] = { Vector3(2, 1, -1), Vector3(-1, -3, 0.5f), Vector3(0.5f, 0, 4) };
	for (const Vector3 &v : throws) {
		SCOPED_TRACE(v.x);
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
		BulletJoints b;
		btRigidBody *theirs = b.ball(btVector3(0, 0, 0));
		btGeneric6DofConstraint *bt_joint = b.add(new btGeneric6DofConstraint(*theirs, btTransform::getIdentity(), true));
		bt_joint->setLinearLowerLimit(btVector3(1, 0, 0));
		bt_joint->setLinearUpperLimit(btVector3(-1, 0, 0));
		bt_joint->setAngularLowerLimit(btVector3(0, 0, 0));
		bt_joint->setAngularUpperLimit(btVector3(0, 0, 0));
		w.run(1);
		ball->set_linear_velocity(v);
		theirs->setLinearVelocity(btVector3(v.x, v.y, v.z));
		for (int i = 0; i < 60; i++) {
			w.run(1);
			b.run(1);
			Vector3 at_ours = ball->get_transform().origin;
			Vector3 at_theirs = ours(theirs->getWorldTransform().getOrigin());
			ASSERT_NEAR(at_ours.x, at_theirs.x, 0.02f * std::fabs(at_theirs.x) + 0.02f) << i;
			ASSERT_LT(std::hypot(at_ours.y, at_ours.z), 0.05f) << i;
			ASSERT_LT(std::hypot(at_theirs.y, at_theirs.z), 0.1f) << i; // Bullet's locks are softer
		}
	}
}
