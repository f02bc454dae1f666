// 3D joints beside Bullet's constraints on the same bodies, step and
// iteration count (8): a chain of 50 pin joints and one of 50 hinge joints,
// each hung from a fixed point and let go from the horizontal, and a
// ragdoll-like body of 20 cone-twist joints (four limbs of five segments
// about a fixed torso) let go from the horizontal. One iteration is one step after a second
// of warm-up; the "error" counter is the largest gap between a joint's two
// pivots at the end, in metres.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "servers/physics/area_sw.h"
#include "servers/physics/body_sw.h"
#include "servers/physics/joints/cone_twist_joint_sw.h"
#include "servers/physics/joints/hinge_joint_sw.h"
#include "servers/physics/joints/pin_joint_sw.h"
#include "servers/physics/shape_sw.h"
#include "servers/physics/space_sw.h"
#include "servers/physics/step_sw.h"

namespace {

// Both scenes take this step length, so the 60 warm-up steps in run() come to one second of
// simulated time.
const float STEP = 1.0f / 60;
const int ITERATIONS = 8;
// With GAP at 0.2 the chain is 50 * 0.2 = 10 m long.
const int LINKS = 50;
const float GAP = 0.2f;

/* One space with its default area, bodies that touch nothing and never
 * sleep, and the joints between them. */
struct EngineScene {
	// The destructor body clears joints and bodies itself; the shapes go only after it has
	// finished, so every body has let go of its shapes by then.
	SpaceSW space;
	AreaSW default_area;
	StepSW stepper;
	RID_Owner<BodySW> owner;
	std::vector<std::unique_ptr<BoxShapeSW>> shapes;
	std::vector<std::unique_ptr<BodySW>> bodies;
	std::vector<std::unique_ptr<JointSW>> joints;

	// Gravity of 9.8 and zero damping match what BulletScene sets on its world and bodies; change
	// them on both sides or the two rows stop being comparable.
	EngineScene() {
		space.set_default_area(&default_area);
		default_area.set_space(&space);
		default_area.set_param(PhysicsServer::AREA_PARAM_GRAVITY, 9.8f);
		default_area.set_param(PhysicsServer::AREA_PARAM_LINEAR_DAMP, 0.0f);
		default_area.set_param(PhysicsServer::AREA_PARAM_ANGULAR_DAMP, 0.0f);
	}
	// Joints go first because they point at bodies. Each body then leaves the space, drops its
	// shapes and gives up its RID while it still exists, and only then is deleted. The area and
	// the space are unlinked last.
	~EngineScene() {
		joints.clear();
		for (auto &b : bodies) {
			b->set_space(nullptr);
			// Index 0 is removed until none are left; a static body was given no shape, so its
			// loop does not run.
			while (b->get_shape_count())
				b->remove_shape(0);
			owner.free(b->get_self());
		}
		bodies.clear();
		default_area.set_space(nullptr);
		space.set_default_area(nullptr);
	}
	// The scene owns the body and the returned pointer is borrowed, good until the scene ends.
	// Only rigid bodies get a box; for other modes p_half is ignored.
	BodySW *body(const Transform &p_transform, const Vector3 &p_half, PhysicsServer::BodyMode p_mode = PhysicsServer::BODY_MODE_RIGID) {
		BodySW *b = new BodySW;
		bodies.emplace_back(b);
		b->set_self(owner.make_rid(b));
		if (p_mode == PhysicsServer::BODY_MODE_RIGID) {
			BoxShapeSW *s = new BoxShapeSW;
			s->set_data(p_half);
			shapes.emplace_back(s);
			b->add_shape(s);
			b->set_state(PhysicsServer::BODY_STATE_CAN_SLEEP, false);
		} else {
			b->set_mode(p_mode);
		}
		// Empty layer and mask keep contacts out of the timing: neighbouring rods meet end to end
		// and would otherwise collide.
		b->set_layer_mask(0);
		b->set_collision_mask(0);
		b->set_state(PhysicsServer::BODY_STATE_TRANSFORM, p_transform);
		b->set_space(&space);
		return b;
	}
	void step() { stepper.step(&space, STEP, ITERATIONS); }
};

// Declaration order matters: the dispatcher is built from config and the world from the four
// members above it. Bodies and constraints come later, so they are destroyed before the world.
struct BulletScene {
	btDefaultCollisionConfiguration config;
	btCollisionDispatcher dispatcher{ &config };
	btDbvtBroadphase broadphase;
	btSequentialImpulseConstraintSolver solver;
	btDiscreteDynamicsWorld world{ &dispatcher, &broadphase, &solver, &config };
	std::vector<std::unique_ptr<btBoxShape>> shapes;
	std::vector<std::unique_ptr<btDefaultMotionState>> states;
	std::vector<std::unique_ptr<btRigidBody>> bodies;
	std::vector<std::unique_ptr<btTypedConstraint>> constraints;

	BulletScene() {
		world.setGravity(btVector3(0, -9.8f, 0));
		world.getSolverInfo().m_numIterations = ITERATIONS;
	}
	// Constraints leave while their bodies are still alive, and bodies leave before their own
	// destruction, so the world never holds a pointer to something deleted.
	~BulletScene() {
		for (auto &c : constraints)
			world.removeConstraint(c.get());
		for (auto &b : bodies)
			world.removeRigidBody(b.get());
	}
	/* Mass 0 makes a static body. */
	btRigidBody *body(const btTransform &p_transform, const btVector3 &p_half, float p_mass = 1) {
		btBoxShape *s = new btBoxShape(p_half);
		s->setMargin(0);
		shapes.emplace_back(s);
		// For mass 0 the inertia stays zero, which together with the zero mass marks the body as
		// static.
		btVector3 inertia(0, 0, 0);
		if (p_mass > 0)
			s->calculateLocalInertia(p_mass, inertia);
		states.emplace_back(new btDefaultMotionState(p_transform));
		btRigidBody::btRigidBodyConstructionInfo info(p_mass, states.back().get(), s, inertia);
		bodies.emplace_back(new btRigidBody(info));
		btRigidBody *b = bodies.back().get();
		b->setDamping(0, 0);
		// A body that went to sleep would drop out of the solver's work and make later steps look
		// cheaper.
		b->setActivationState(DISABLE_DEACTIVATION);
		// Group 0 and mask 0 filter out every pair, as the empty layer and mask do in EngineScene.
		world.addRigidBody(b, 0, 0);
		return b;
	}
	// Takes ownership and hands back the same pointer with its own type, so callers can keep a
	// typed list for measuring the error. The true flag turns off collision between the two joined
	// bodies.
	template <class T>
	T *add(T *p_constraint) {
		constraints.emplace_back(p_constraint);
		world.addConstraint(p_constraint, true);
		return p_constraint;
	}
	// Zero substeps makes Bullet advance by exactly STEP in a single step, with no accumulator
	// that could skip or split it.
	void step() { world.stepSimulation(STEP, 0); }
};

btVector3 bt(const Vector3 &p_v) {
	return btVector3(p_v.x, p_v.y, p_v.z);
}

/* Chains: rods along x from a fixed point at the origin. */

Vector3 link_centre(int p_i) {
	return Vector3(GAP * (p_i + 0.5f), 0, 0);
}
// Half of GAP along x makes each rod end exactly where the next begins, which is where the joints
// sit.
const Vector3 LINK_HALF(GAP / 2, 0.02f, 0.02f);

// Works with either scene since it needs only step(). The error is read once, after the timed
// loop, so it costs no measured time but depends on how many steps the run took.
template <class Scene>
void run(benchmark::State &state, Scene &p_scene, const std::function<float()> &p_error) {
	for (int i = 0; i < 60; i++)
		p_scene.step();
	for (auto _ : state)
		p_scene.step();
	state.counters["error"] = p_error();
}

// Takes both local pivots to world space through the bodies' current transforms; a perfectly held
// pin gives 0.
float pin_gap(const PinJointSW *p_pin) {
	Vector3 a = p_pin->get_body_A()->get_transform().xform(p_pin->get_pos_A());
	Vector3 b = p_pin->get_body_B()->get_transform().xform(p_pin->get_pos_B());
	return a.distance_to(b);
}

// Compares only the frames' origins, so an error in angle does not show up here.
template <class J>
float frame_gap(const J *p_joint) {
	Vector3 a = p_joint->get_body_A()->get_transform().xform(p_joint->get_frame_A().origin);
	Vector3 b = p_joint->get_body_B()->get_transform().xform(p_joint->get_frame_B().origin);
	return a.distance_to(b);
}

void BM_PinChain50(benchmark::State &state) {
	EngineScene s;
	BodySW *previous = s.body(Transform(), Vector3(), PhysicsServer::BODY_MODE_STATIC);
	Vector3 previous_at;
	for (int i = 0; i < LINKS; i++) {
		BodySW *link = s.body(Transform(Matrix3(), link_centre(i)), LINK_HALF);
		Vector3 pivot(GAP * i, 0, 0);
		// Pivots are local to each body, and plain subtraction is enough because nothing is turned
		// yet. For i = 1 the pivot is at 0.2, giving -0.1 on the link centred at 0.3 and +0.1 on
		// the one at 0.1.
		s.joints.emplace_back(new PinJointSW(link, pivot - link_centre(i), previous, pivot - previous_at));
		previous = link;
		previous_at = link_centre(i);
	}
	run(state, s, [&] {
		float worst = 0;
		// The downcast holds because this scene is given pin joints and nothing else.
		for (auto &j : s.joints)
			worst = std::max(worst, pin_gap(static_cast<PinJointSW *>(j.get())));
		return worst;
	});
}

void BM_PinChain50_Bullet(benchmark::State &state) {
	BulletScene s;
	btRigidBody *previous = nullptr;
	std::vector<btPoint2PointConstraint *> pins;
	for (int i = 0; i < LINKS; i++) {
		btRigidBody *link = s.body(btTransform(btQuaternion::getIdentity(), bt(link_centre(i))), bt(LINK_HALF));
		btVector3 back(-GAP / 2, 0, 0);
		// The first link has no partner, so the one-body constructor pins it to the world at the
		// pivot's present place: 0.1 - 0.1 = 0, the origin. The link must therefore be placed
		// before its constraint is made.
		if (previous)
			pins.push_back(s.add(new btPoint2PointConstraint(*link, *previous, back, -back)));
		else
			pins.push_back(s.add(new btPoint2PointConstraint(*link, back)));
		previous = link;
	}
	run(state, s, [&] {
		float worst = 0;
		for (auto *p : pins)
			worst = std::max(worst, float((p->getRigidBodyA().getWorldTransform() * p->getPivotInA() - p->getRigidBodyB().getWorldTransform() * p->getPivotInB()).length()));
		return worst;
	});
}

void BM_HingeChain50(benchmark::State &state) {
	EngineScene s;
	BodySW *previous = s.body(Transform(), Vector3(), PhysicsServer::BODY_MODE_STATIC);
	Vector3 previous_at;
	for (int i = 0; i < LINKS; i++) {
		BodySW *link = s.body(Transform(Matrix3(), link_centre(i)), LINK_HALF);
		Vector3 pivot(GAP * i, 0, 0);
		// Unlike the pin joint, this takes both bodies first and then both frames. Identity bases
		// on unturned bodies leave the two frames aligned at the start.
		s.joints.emplace_back(new HingeJointSW(link, previous, Transform(Matrix3(), pivot - link_centre(i)), Transform(Matrix3(), pivot - previous_at)));
		previous = link;
		previous_at = link_centre(i);
	}
	run(state, s, [&] {
		float worst = 0;
		for (auto &j : s.joints)
			worst = std::max(worst, frame_gap(static_cast<HingeJointSW *>(j.get())));
		return worst;
	});
}

void BM_HingeChain50_Bullet(benchmark::State &state) {
	BulletScene s;
	btRigidBody *previous = nullptr;
	std::vector<btHingeConstraint *> hinges;
	// The axis is level and square to the rods, so the chain is free to swing down in the xy
	// plane.
	btVector3 axis(0, 0, 1);
	for (int i = 0; i < LINKS; i++) {
		btRigidBody *link = s.body(btTransform(btQuaternion::getIdentity(), bt(link_centre(i))), bt(LINK_HALF));
		btVector3 back(-GAP / 2, 0, 0);
		if (previous)
			hinges.push_back(s.add(new btHingeConstraint(*link, *previous, back, -back, axis, axis)));
		else
			hinges.push_back(s.add(new btHingeConstraint(*link, back, axis)));
		previous = link;
	}
	run(state, s, [&] {
		float worst = 0;
		for (auto *h : hinges)
			worst = std::max(worst, float((h->getRigidBodyA().getWorldTransform() * h->getAFrame().getOrigin() - h->getRigidBodyB().getWorldTransform() * h->getBFrame().getOrigin()).length()));
		return worst;
	});
}

/* The ragdoll: a fixed torso with four limbs of five segments, along ±x
 * and ±z, each segment held to the one before by a cone twist about the
 * limb's direction. */
const int LIMB_SEGMENTS = 5;
const float SEGMENT = 0.3f;
// Limits in radians: about 40 degrees of swing and, below, about 23 of twist.
const float SWING = 0.7f;
const float TWIST = 0.4f;

struct Limb {
	Vector3 dir;
	Matrix3 frame; // first column along the limb
};

// Each matrix is written row by row and is a pure rotation; a new limb needs determinant 1 and its
// direction in the first column.
std::vector<Limb> limbs() {
	return {
		{ Vector3(1, 0, 0), Matrix3() },
		{ Vector3(-1, 0, 0), Matrix3(-1, 0, 0, 0, -1, 0, 0, 0, 1) },
		{ Vector3(0, 0, 1), Matrix3(0, 0, -1, 0, 1, 0, 1, 0, 0) },
		{ Vector3(0, 0, -1), Matrix3(0, 0, 1, 0, 1, 0, -1, 0, 0) },
	};
}

// Stretches a 0.05 cube along the limb: for ±x it gives (0.15, 0.05, 0.05). Taking abs() keeps the
// extents positive for the negative directions.
Vector3 segment_half(const Vector3 &p_dir) {
	Vector3 h(0.05f, 0.05f, 0.05f);
	return h + p_dir.abs() * (SEGMENT / 2 - 0.05f);
}

void BM_Ragdoll20ConeTwist(benchmark::State &state) {
	EngineScene s;
	BodySW *torso = s.body(Transform(), Vector3(), PhysicsServer::BODY_MODE_STATIC);
	for (const Limb &limb : limbs()) {
		BodySW *previous = torso;
		Vector3 previous_at;
		Vector3 joint_at = limb.dir * 0.2f;
		for (int i = 0; i < LIMB_SEGMENTS; i++) {
			// Along a limb the first joint is at 0.2, its segment's centre at 0.35 and the next
			// joint at 0.5.
			Vector3 centre = joint_at + limb.dir * (SEGMENT / 2);
			BodySW *segment = s.body(Transform(Matrix3(), centre), segment_half(limb.dir));
			// Here the earlier body is A and the new one B, the reverse of the chains. Both sides
			// share limb.frame because every body starts unturned, so swing and twist start at
			// zero.
			ConeTwistJointSW *j = new ConeTwistJointSW(previous, segment, Transform(limb.frame, joint_at - previous_at), Transform(limb.frame, joint_at - centre));
			j->set_param(PhysicsServer::CONE_TWIST_JOINT_SWING_SPAN, SWING);
			j->set_param(PhysicsServer::CONE_TWIST_JOINT_TWIST_SPAN, TWIST);
			s.joints.emplace_back(j);
			previous = segment;
			previous_at = centre;
			joint_at = joint_at + limb.dir * SEGMENT;
		}
	}
	run(state, s, [&] {
		float worst = 0;
		for (auto &j : s.joints)
			worst = std::max(worst, frame_gap(static_cast<ConeTwistJointSW *>(j.get())));
		return worst;
	});
}

btMatrix3x3 bt(const Matrix3 &p_m) {
	return btMatrix3x3(p_m[0][0], p_m[0][1], p_m[0][2], p_m[1][0], p_m[1][1], p_m[1][2], p_m[2][0], p_m[2][1], p_m[2][2]);
}

void BM_Ragdoll20ConeTwist_Bullet(benchmark::State &state) {
	BulletScene s;
	// Mass 0 fixes the torso. Its box reaches 0.2 along x and z, right to the first joints, but
	// collides with nothing.
	btRigidBody *torso = s.body(btTransform::getIdentity(), btVector3(0.2f, 0.3f, 0.2f), 0);
	std::vector<btConeTwistConstraint *> cones;
	for (const Limb &limb : limbs()) {
		btRigidBody *previous = torso;
		Vector3 previous_at;
		Vector3 joint_at = limb.dir * 0.2f;
		for (int i = 0; i < LIMB_SEGMENTS; i++) {
			Vector3 centre = joint_at + limb.dir * (SEGMENT / 2);
			btRigidBody *segment = s.body(btTransform(btQuaternion::getIdentity(), bt(centre)), bt(segment_half(limb.dir)));
			btConeTwistConstraint *c = s.add(new btConeTwistConstraint(*previous, *segment, btTransform(bt(limb.frame), bt(joint_at - previous_at)), btTransform(bt(limb.frame), bt(joint_at - centre))));
			// Equal limits for both swing axes make the cone round, to match the single swing span
			// on the engine's joint.
			c->setLimit(SWING, SWING, TWIST);
			cones.push_back(c);
			previous = segment;
			previous_at = centre;
			joint_at = joint_at + limb.dir * SEGMENT;
		}
	}
	run(state, s, [&] {
		float worst = 0;
		for (auto *c : cones)
			worst = std::max(worst, float((c->getRigidBodyA().getWorldTransform() * c->getAFrame().getOrigin() - c->getRigidBodyB().getWorldTransform() * c->getBFrame().getOrigin()).length()));
		return worst;
	});
}

} // namespace

// No iteration count is fixed, so the library picks one for each row, and the error counters may
// be read after different numbers of steps.
BENCHMARK(BM_PinChain50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PinChain50_Bullet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HingeChain50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HingeChain50_Bullet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ragdoll20ConeTwist)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ragdoll20ConeTwist_Bullet)->Unit(benchmark::kMicrosecond);
