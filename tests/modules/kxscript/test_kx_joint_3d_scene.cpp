/* The 3D joint nodes loaded from scene text and run through the scene tree
 * over the real physics server, each beside the same rig in Bullet (Debian's
 * libbullet-dev): a bob pinned under a static anchor swings at constant
 * length with Bullet's period; a door on a limited hinge comes to rest at
 * its limit; a body on a tilted slider and one held by a six-degree joint
 * with only one linear axis free fall along that axis and nowhere else; a
 * body freed under its joint leaves its tear-down to freed RIDs, reported
 * and ignored. Behaviour, not bits: the
 * solvers differ in detail. The scene lives in tests/scene/3d/joint_scene. */
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "scene/3d/physics_body.h"
#include "scene/3d/physics_joint.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/world.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/report_capture.h"

namespace {

const float STEP = 1.0f / 60;
const int STEPS = 600;

/* A Bullet world with one rigid body of that shape and mass at p_origin,
 * undamped, never sleeping; the constraint added by the caller. */
struct BulletRig {
	btDefaultCollisionConfiguration config;
	btCollisionDispatcher dispatcher{ &config };
	btDbvtBroadphase broadphase;
	btSequentialImpulseConstraintSolver solver;
	btDiscreteDynamicsWorld world{ &dispatcher, &broadphase, &solver, &config };
	std::unique_ptr<btCollisionShape> shape;
	std::unique_ptr<btDefaultMotionState> motion;
	std::unique_ptr<btRigidBody> body;
	std::unique_ptr<btTypedConstraint> constraint;

	BulletRig(btCollisionShape *p_shape, const btVector3 &p_origin)
	    : shape(p_shape) {
		world.setGravity(btVector3(0, -9.8f, 0));
		btVector3 inertia;
		shape->calculateLocalInertia(1, inertia);
		motion.reset(new btDefaultMotionState(btTransform(btQuaternion::getIdentity(), p_origin)));
		body.reset(new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(1, motion.get(), shape.get(), inertia)));
		body->setActivationState(DISABLE_DEACTIVATION);
		world.addRigidBody(body.get());
	}
	void add(btTypedConstraint *p_constraint) {
		constraint.reset(p_constraint);
		world.addConstraint(p_constraint, true);
	}
	void step() { world.stepSimulation(STEP, 0, STEP); }
	btTransform at() const { return body->getWorldTransform(); }
	~BulletRig() {
		if (constraint)
			world.removeConstraint(constraint.get());
		world.removeRigidBody(body.get());
	}
};

/* The mean time between upward zero crossings of a sampled signal, or 0. */
double period_of(const std::vector<double> &p_x) {
	std::vector<double> crossings;
	for (size_t i = 1; i < p_x.size(); i++) {
		if (p_x[i - 1] < 0 && p_x[i] >= 0)
			crossings.push_back((i - 1 + p_x[i - 1] / (p_x[i - 1] - p_x[i])) * STEP);
	}
	if (crossings.size() < 2)
		return 0;
	return (crossings.back() - crossings.front()) / (crossings.size() - 1);
}

/* How far p_point lies from the line through p_origin along p_dir (unit). */
double off_axis(const Vector3 &p_point, const Vector3 &p_origin, const Vector3 &p_dir) {
	Vector3 d = p_point - p_origin;
	return (d - p_dir * d.dot(p_dir)).length();
}

class KXJoint3DSceneTest : public KXTreeSceneTest {
protected:
	void SetUp() override {
		open_scene_project();
		copy_into_project("tests/scene/3d/joint_scene", { "joint_scene.tscn" });
		start_tree();
		add_main("res://joint_scene.tscn");
	}
	void frame() {
		PhysicsServer *ps = PhysicsServer::get_singleton();
		ps->flush_queries();
		tree->iteration(STEP);
		ps->step(STEP);
		MessageQueue::get_singleton()->flush();
	}
};

} // namespace

TEST_F(KXJoint3DSceneTest, EveryJointIsBuiltBetweenItsBodies) {
	PhysicsServer *ps = PhysicsServer::get_singleton();
	const struct Row {
		const char *joint;
		PhysicsServer::JointType type;
	} rows[] = {
		{ "Pin", PhysicsServer::JOINT_PIN },
		{ "Hinge", PhysicsServer::JOINT_HINGE },
		{ "Slider", PhysicsServer::JOINT_SLIDER },
		{ "SixDOF", PhysicsServer::JOINT_6DOF },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.joint);
		Joint *j = node<Joint>(row.joint);
		ASSERT_NE(j, nullptr);
		ASSERT_TRUE(j->get_joint().is_valid());
		EXPECT_EQ(ps->joint_get_type(j->get_joint()), row.type);
		EXPECT_EQ(ps->joint_get_solver_priority(j->get_joint()), 1);
	}
	HingeJoint *hinge = node<HingeJoint>("Hinge");
	EXPECT_TRUE(ps->hinge_joint_get_flag(hinge->get_joint(), PhysicsServer::HINGE_JOINT_FLAG_USE_LIMIT));
	EXPECT_NEAR(ps->hinge_joint_get_param(hinge->get_joint(), PhysicsServer::HINGE_JOINT_LIMIT_UPPER), 0.5235988f, 1e-6);
}

/* The bob keeps its distance from the pin and swings with Bullet's period. */
TEST_F(KXJoint3DSceneTest, APinnedBobSwingsAtConstantLengthWithBulletsPeriod) {
	RigidBody *bob = node<RigidBody>("Bob");
	const Vector3 pivot(0, 5, 0);
	const double length = bob->get_global_transform().origin.distance_to(pivot);
	BulletRig peer(new btSphereShape(0.1f), btVector3(0.59104f, 3.089327f, 0));
	peer.add(new btPoint2PointConstraint(*peer.body, btVector3(-0.59104f, 5 - 3.089327f, 0)));
	std::vector<double> ours, theirs;
	double worst = 0;
	for (int i = 0; i < STEPS; i++) {
		frame();
		peer.step();
		Vector3 p = bob->get_global_transform().origin;
		worst = std::max(worst, std::fabs(p.distance_to(pivot) - length));
		ours.push_back(p.x);
		theirs.push_back(peer.at().getOrigin().x());
	}
	EXPECT_LT(worst, 0.035 * length); // about 2.8 % at the bottom of the swing
	double t_ours = period_of(ours), t_theirs = period_of(theirs);
	ASSERT_GT(t_theirs, 0);
	EXPECT_NEAR(t_ours / t_theirs, 1.0, 0.02) << t_ours << " vs " << t_theirs;
}

/* The door falls until the hinge limit holds it, as in Bullet. */
TEST_F(KXJoint3DSceneTest, ALimitedHingeStopsAtItsLimit) {
	RigidBody *door = node<RigidBody>("Door");
	BulletRig peer(new btBoxShape(btVector3(1, 0.1f, 0.5f)), btVector3(11, 5, 0));
	btHingeConstraint *hinge = new btHingeConstraint(*peer.body, btVector3(-1, 0, 0), btVector3(0, 0, 1));
	hinge->setLimit(-0.5235988f, 0.5235988f);
	peer.add(hinge);
	double lowest = 0;
	for (int i = 0; i < STEPS; i++) {
		frame();
		peer.step();
		Vector3 x = door->get_global_transform().basis.get_axis(0);
		lowest = std::min(lowest, std::atan2(double(x.y), double(x.x)));
	}
	Vector3 x = door->get_global_transform().basis.get_axis(0);
	double ours = std::atan2(double(x.y), double(x.x));
	btVector3 bx = peer.at().getBasis().getColumn(0);
	double theirs = std::atan2(double(bx.y()), double(bx.x()));
	// Bullet rests on the limit; the server measures the hinge angle with an
	// approximate atan2 and holds the door about 0.06 rad short of it.
	EXPECT_NEAR(theirs, -0.5235988, 0.02);
	EXPECT_NEAR(ours, -0.5235988, 0.07);
	EXPECT_NEAR(ours, theirs, 0.07);
	EXPECT_GT(lowest, -0.5235988 - 0.05); // never far past it
	// The door's far end stays on its circle around the hinge.
	EXPECT_NEAR(door->get_global_transform().origin.distance_to(Vector3(10, 5, 0)), 1.0, 0.01);
}

/* Gravity pulls across the tilted axis as well: the body moves along it only. */
TEST_F(KXJoint3DSceneTest, SliderAndSixDegreeJointsKeepMotionOnTheirFreeAxis) {
	const struct Row {
		const char *joint;
		const char *body;
		bool slider;
	} rows[] = { { "Slider", "Slide", true }, { "SixDOF", "Six", false } };
	for (const Row &row : rows) {
		SCOPED_TRACE(row.joint);
		Joint *j = node<Joint>(row.joint);
		RigidBody *body = node<RigidBody>(row.body);
		const Transform frame_at = j->get_global_transform();
		const Vector3 axis = frame_at.basis.get_axis(0).normalized();
		const Vector3 origin = frame_at.origin;
		BulletRig peer(new btBoxShape(btVector3(0.2f, 0.2f, 0.2f)), btVector3(origin.x, origin.y, origin.z));
		btTransform peer_frame(btMatrix3x3(axis.x, -axis.y, 0, axis.y, axis.x, 0, 0, 0, 1), btVector3(0, 0, 0));
		if (row.slider) {
			btSliderConstraint *slider = new btSliderConstraint(*peer.body, peer_frame, true);
			slider->setLowerLinLimit(-1000);
			slider->setUpperLinLimit(1000);
			slider->setLowerAngLimit(0);
			slider->setUpperAngLimit(0);
			peer.add(slider);
		} else {
			btGeneric6DofConstraint *six = new btGeneric6DofConstraint(*peer.body, peer_frame, true);
			six->setLinearLowerLimit(btVector3(-1000, 0, 0));
			six->setLinearUpperLimit(btVector3(1000, 0, 0));
			six->setAngularLowerLimit(btVector3(0, 0, 0));
			six->setAngularUpperLimit(btVector3(0, 0, 0));
			peer.add(six);
		}
		for (int i = 0; i < STEPS; i++) {
			frame();
			peer.step();
		}
		btVector3 p = peer.at().getOrigin();
		const Vector3 peer_at(p.x(), p.y(), p.z());
		EXPECT_LT(off_axis(body->get_global_transform().origin, origin, axis), 1e-3);
		EXPECT_LT(off_axis(peer_at, origin, axis), 1e-3);
		// Both slid down the axis; the slider about as far as Bullet's (its
		// six-degree joint damps motion inside the limits, ours does not).
		Vector3 moved = body->get_global_transform().origin - origin;
		EXPECT_LT(moved.dot(axis), -1.0f);
		if (row.slider) {
			EXPECT_NEAR(moved.dot(axis) / (peer_at - origin).dot(axis), 1.0, 0.05);
		}
		// The rotation is held too.
		EXPECT_NEAR(body->get_global_transform().basis.get_axis(0).dot(Vector3(1, 0, 0)), 1.0, 1e-3);
	}
}

/* A body freed under a live joint: the server drops the body's joint with
 * it while the node still holds the joint's RID; the scene runs on, and when
 * the joint node goes, its tear-down reaches RIDs the server no longer knows,
 * which the server reports and ignores (ASan checks nothing freed is used). */
TEST_F(KXJoint3DSceneTest, ABodyFreedUnderItsJointLeavesTheTearDownToFreedRIDs) {
	PhysicsServer *ps = PhysicsServer::get_singleton();
	PinJoint *pin = node<PinJoint>("Pin");
	RID joint = pin->get_joint();
	ASSERT_TRUE(joint.is_valid());
	for (int i = 0; i < 10; i++)
		frame();
	ReportCapture reports;
	memdelete(node<RigidBody>("Bob"));
	EXPECT_EQ(pin->get_joint(), joint);
	for (int i = 0; i < 10; i++)
		frame();
	EXPECT_TRUE(reports.empty()) << reports.last().error;
	ps->joint_get_type(joint); // gone from the server: reported as unknown
	EXPECT_GE(reports.count(), 1u);
	reports.clear();
	memdelete(pin);
	EXPECT_GE(reports.count(), 1u); // the tear-down's calls to the freed RIDs
	for (int i = 0; i < 10; i++)
		frame();
}
