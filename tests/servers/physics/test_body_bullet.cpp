// 3D bodies and contacts beside Bullet (Debian's single-precision build: a
// discrete dynamics world with the sequential-impulse solver, 8
// iterations, one fixed 1/60 s step per call): the same scenes give the
// same behaviour within stated tolerances, not the same bits. Free fall,
// the height of a bounce, the slope angle at which friction gives way, a
// tower of ten boxes standing for 600 steps, and the time a resting body
// takes to fall asleep.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tests/servers/physics/body_helpers.h"

namespace {

typedef PhysicsServer PS;

const float STEP = 1.0f / 60;

/* A Bullet world as a user would set one up, with our step's solver count. */
struct BulletWorld {
	btDefaultCollisionConfiguration config;
	btCollisionDispatcher dispatcher{ &config };
	btDbvtBroadphase broadphase;
	btSequentialImpulseConstraintSolver solver;
	btDiscreteDynamicsWorld world{ &dispatcher, &broadphase, &solver, &config };
	std::vector<std::unique_ptr<btCollisionShape>> shapes;
	std::vector<std::unique_ptr<btDefaultMotionState>> states;
	std::vector<std::unique_ptr<btRigidBody>> bodies;

	explicit BulletWorld(float p_gravity = 9.8f) {
		world.setGravity(btVector3(0, -p_gravity, 0));
		world.getSolverInfo().m_numIterations = 8;
	}
	~BulletWorld() {
		for (auto &b : bodies)
			world.removeRigidBody(b.get());
	}

	btCollisionShape *box(float p_half) {
		btBoxShape *s = new btBoxShape(btVector3(p_half, p_half, p_half));
		s->setMargin(0); // our boxes have none
		shapes.emplace_back(s);
		return s;
	}
	btCollisionShape *sphere(float p_radius) {
		shapes.emplace_back(new btSphereShape(p_radius));
		return shapes.back().get();
	}
	btCollisionShape *floor() {
		shapes.emplace_back(new btStaticPlaneShape(btVector3(0, 1, 0), 0));
		return shapes.back().get();
	}
	/* Mass 0 makes a static body. */
	btRigidBody *body(btCollisionShape *p_shape, const btTransform &p_transform, float p_mass = 1) {
		btVector3 inertia(0, 0, 0);
		if (p_mass > 0)
			p_shape->calculateLocalInertia(p_mass, inertia);
		states.emplace_back(new btDefaultMotionState(p_transform));
		btRigidBody::btRigidBodyConstructionInfo info(p_mass, states.back().get(), p_shape, inertia);
		info.m_friction = 1; // ours: friction 1 and bounce 0 by default
		info.m_restitution = 0;
		bodies.emplace_back(new btRigidBody(info));
		world.addRigidBody(bodies.back().get());
		return bodies.back().get();
	}
	void run(int p_steps) {
		for (int i = 0; i < p_steps; i++)
			world.stepSimulation(STEP, 0);
	}
};

btTransform bt_at(float p_x, float p_y, float p_z = 0) {
	return btTransform(btQuaternion::getIdentity(), btVector3(p_x, p_y, p_z));
}

// Both integrate semi-implicitly; a body entering our space skips forces
// in its first step, so our trajectory runs one step behind Bullet's.
TEST(BodyBullet, FreeFall) {
	World w(9.8f);
	BodySW *ours = w.body(w.sphere(0.5f), at(0, 100));
	BulletWorld b;
	btRigidBody *theirs = b.body(b.sphere(0.5f), bt_at(0, 100));
	theirs->setDamping(0, 0);
	w.run(1);
	for (int n = 1; n <= 120; n++) {
		w.run(1);
		b.run(1);
		float drop_ours = 100 - ours->get_transform().origin.y;
		float drop_theirs = 100 - theirs->getWorldTransform().getOrigin().y();
		ASSERT_NEAR(drop_ours, drop_theirs, 0.01f * drop_theirs + 1e-5f) << n;
	}
}

// A ball dropped on a floor rebounds to the same height in both, within 5 %.
// Bullet multiplies the two restitutions and ours takes the greater, so the
// Bullet floor has restitution 1.
TEST(BodyBullet, BounceHeight) {
	for (float bounce : { 0.5f, 0.8f }) {
		SCOPED_TRACE(bounce);
		World w(9.8f);
		w.body(w.plane(Plane(Vector3(0, 1, 0), 0)), at(0), PS::BODY_MODE_STATIC);
		BodySW *ours = w.body(w.sphere(0.5f), at(0, 5.5f));
		ours->set_param(PS::BODY_PARAM_BOUNCE, bounce);
		BulletWorld b;
		b.body(b.floor(), bt_at(0, 0), 0)->setRestitution(1);
		btRigidBody *theirs = b.body(b.sphere(0.5f), bt_at(0, 5.5f));
		theirs->setRestitution(bounce);
		theirs->setDamping(0, 0);

		float peaks[2] = { 0, 0 };
		for (int side = 0; side < 2; side++) {
			bool rising = false;
			for (int i = 0; i < 600; i++) {
				float y, vy;
				if (side == 0) {
					w.run(1);
					y = ours->get_transform().origin.y;
					vy = ours->get_linear_velocity().y;
				} else {
					b.run(1);
					y = theirs->getWorldTransform().getOrigin().y();
					vy = theirs->getLinearVelocity().y();
				}
				if (vy > 0)
					rising = true;
				if (rising)
					peaks[side] = MAX(peaks[side], y - 0.5f);
				if (rising && vy < 0)
					break;
			}
		}
		EXPECT_GT(peaks[1], 0.5f);
		EXPECT_NEAR(peaks[0], peaks[1], 0.05f * peaks[1]);
	}
}

// A box on a slope with friction 0.5 (tan 26.6 degrees): both keep it in
// place on the gentler slopes and let it slide on the steeper ones.
TEST(BodyBullet, SlopeThreshold) {
	for (float degrees : { 15.0f, 22.0f, 31.0f, 40.0f }) {
		SCOPED_TRACE(degrees);
		float angle = degrees * float(Math_PI) / 180;
		Matrix3 tilt(Vector3(0, 0, 1), -angle);
		Vector3 up = tilt.xform(Vector3(0, 1, 0));

		World w(9.8f);
		w.body(w.box(Vector3(20, 1, 20)), Transform(tilt, Vector3()), PS::BODY_MODE_STATIC);
		BodySW *ours = w.body(w.box(Vector3(0.5f, 0.5f, 0.5f)), Transform(tilt, up * 1.5f));
		ours->set_param(PS::BODY_PARAM_FRICTION, 0.5f);

		BulletWorld b;
		btQuaternion q(btVector3(0, 0, 1), angle);
		btBoxShape *slab = new btBoxShape(btVector3(20, 1, 20));
		b.shapes.emplace_back(slab);
		b.body(slab, btTransform(q, btVector3(0, 0, 0)), 0);
		btRigidBody *theirs = b.body(b.box(0.5f), btTransform(q, btVector3(up.x, up.y, up.z) * 1.5f));
		theirs->setFriction(0.5f);
		theirs->setDamping(0, 0);

		w.run(30);
		b.run(30);
		Vector3 start_ours = ours->get_transform().origin;
		btVector3 start_theirs = theirs->getWorldTransform().getOrigin();
		w.run(90);
		b.run(90);
		float moved_ours = ours->get_transform().origin.distance_to(start_ours);
		float moved_theirs = theirs->getWorldTransform().getOrigin().distance(start_theirs);
		bool slides = std::tan(angle) > 0.5f;
		EXPECT_EQ(moved_theirs > 0.5f, slides) << moved_theirs;
		EXPECT_EQ(moved_ours > 0.5f, slides) << moved_ours;
		if (!slides) {
			EXPECT_LT(moved_ours, 0.02f);
			EXPECT_LT(moved_theirs, 0.02f);
		}
	}
}

// Ten unit boxes stacked on a floor stand for 600 steps in both: the top
// box stays within 0.15 sideways (both drift a little from the solve
// order) and within 1 % of its height (each contact may sink by up to the
// allowed penetration).
TEST(BodyBullet, TowerOfTenStands) {
	const int count = 10;
	World w(9.8f);
	w.body(w.plane(Plane(Vector3(0, 1, 0), 0)), at(0), PS::BODY_MODE_STATIC);
	BulletWorld b;
	b.body(b.floor(), bt_at(0, 0), 0);
	BodySW *top_ours = nullptr;
	btRigidBody *top_theirs = nullptr;
	ShapeSW *ours_box = w.box(Vector3(0.5f, 0.5f, 0.5f));
	btCollisionShape *their_box = b.box(0.5f);
	for (int i = 0; i < count; i++) {
		top_ours = w.body(ours_box, at(0, 0.5f + i));
		top_theirs = b.body(their_box, bt_at(0, 0.5f + i));
	}
	w.run(600);
	b.run(600);
	Vector3 o = top_ours->get_transform().origin;
	btVector3 t = top_theirs->getWorldTransform().getOrigin();
	for (float sideways : { o.x, o.z, float(t.x()), float(t.z()) })
		EXPECT_LT(std::fabs(sideways), 0.15f);
	EXPECT_NEAR(o.y, count - 0.5f, 0.01f * count);
	EXPECT_NEAR(t.y(), count - 0.5f, 0.01f * count);
	EXPECT_NEAR(o.y, t.y(), 0.05f * t.y());
}

// A box set down on a floor, with the same sleep thresholds and 0.5 s to
// sleep in both, falls asleep after about the same number of steps.
TEST(BodyBullet, TimeToSleep) {
	World w(9.8f);
	w.space.set_param(PS::SPACE_PARAM_BODY_TIME_TO_SLEEP, 0.5f);
	w.body(w.plane(Plane(Vector3(0, 1, 0), 0)), at(0), PS::BODY_MODE_STATIC);
	BodySW *ours = w.body(w.box(Vector3(0.5f, 0.5f, 0.5f)), at(0, 0.5f));
	ours->set_state(PS::BODY_STATE_CAN_SLEEP, true);

	BulletWorld b;
	b.body(b.floor(), bt_at(0, 0), 0);
	btRigidBody *theirs = b.body(b.box(0.5f), bt_at(0, 0.5f));
	theirs->setSleepingThresholds(w.space.get_body_linear_velocity_sleep_threshold(), w.space.get_body_angular_velocity_sleep_threshold());
	btScalar saved = gDeactivationTime;
	gDeactivationTime = 0.5f;

	int steps[2] = { -1, -1 };
	for (int i = 1; i <= 300 && (steps[0] < 0 || steps[1] < 0); i++) {
		w.run(1);
		b.run(1);
		if (steps[0] < 0 && !ours->is_active())
			steps[0] = i;
		if (steps[1] < 0 && !theirs->isActive())
			steps[1] = i;
	}
	gDeactivationTime = saved;
	ASSERT_GT(steps[0], 0);
	ASSERT_GT(steps[1], 0);
	EXPECT_GE(steps[0], 31); // at least the time to sleep
	EXPECT_NEAR(steps[0], steps[1], 6);
}

} // namespace
