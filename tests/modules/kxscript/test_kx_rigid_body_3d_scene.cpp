/* 3D rigid and kinematic bodies loaded from scene text and run through the
 * scene tree over the real physics server: a box dropped on a floor settles
 * and sleeps, telling its sleep change once and its floor contact through
 * the monitor; a script's "_integrate_forces" holds a constant velocity; a
 * scripted kinematic body lands on the floor, runs into a wall and slides
 * along it; teleport targets inside and outside a box; a two-shape kinematic
 * body whose first shape starts inside the wall is pushed out; a move stops
 * short of the floor and reports it, or passes with static bodies off; saved
 * as text the bodies keep their settings, the derived weight left out. The drop and
 * the walk are run beside Bullet (a btRigidBody on a static plane, a
 * btKinematicCharacterController): same behaviour, not the same bits. The
 * scene and its scripts live in tests/scene/3d/rigid_body_scene. */
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/io/resource_saver.h"

#include "scene/3d/physics_body.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/sphere_shape.h"
#include "scene/resources/world.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/physics_server_double.h"
#include "tests/support/report_capture.h"

namespace {

/* Counts signals by name. */
class SignalCount : public Object {
	OBJ_TYPE(SignalCount, Object);

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method("_plain", &SignalCount::_plain);
		ObjectTypeDB::bind_method("_object", &SignalCount::_object);
		ObjectTypeDB::bind_method("_shape", &SignalCount::_shape);
	}

public:
	std::vector<std::string> log;
	void _plain(const String &p_signal) { log.push_back(p_signal.utf8().get_data()); }
	void _object(Object *p_obj, const String &p_signal) {
		Node *node = p_obj ? p_obj->cast_to<Node>() : nullptr;
		log.push_back(std::string(p_signal.utf8().get_data()) + " " + (node ? String(node->get_name()).utf8().get_data() : "?"));
	}
	void _shape(int, Object *p_obj, int p_body_shape, int p_local_shape, const String &p_signal) {
		Node *node = p_obj ? p_obj->cast_to<Node>() : nullptr;
		log.push_back(std::string(p_signal.utf8().get_data()) + " " + (node ? String(node->get_name()).utf8().get_data() : "?") + " " + std::to_string(p_body_shape) + "," + std::to_string(p_local_shape));
	}
};

void register_signal_count() {
	ObjectTypeDB::register_type<SignalCount>();
}

class KXRigidBody3DSceneTest : public KXTreeSceneTest {
protected:
	void SetUp() override {
		open_scene_project(register_signal_count);
		copy_into_project("tests/scene/3d/rigid_body_scene", { "rigid_body_scene.tscn", "steady.kx", "walker.kx", "order.kx" });
		start_tree();
		add_main("res://rigid_body_scene.tscn");
	}
	/* One fixed frame: the queries' flush (the bodies' callbacks), the tree's
	 * pass, then p_during (space queries are allowed), then the step. */
	template <class F>
	void frame(F p_during) {
		PhysicsServer *ps = PhysicsServer::get_singleton();
		ps->flush_queries();
		tree->iteration(1.0f / 60);
		p_during();
		ps->step(1.0f / 60);
		MessageQueue::get_singleton()->flush();
	}
	void run(int p_frames) {
		for (int i = 0; i < p_frames; i++)
			frame([] {});
	}
};

} // namespace

TEST_F(KXRigidBody3DSceneTest, ADroppedBoxSettlesOnTheFloorAndSleeps) {
	RigidBody *box = node<RigidBody>("Box");
	ASSERT_NE(box, nullptr);
	PhysicsServer *ps = PhysicsServer::get_singleton();
	EXPECT_EQ(ps->body_get_mode(box->get_rid()), PhysicsServer::BODY_MODE_RIGID);
	EXPECT_FLOAT_EQ(ps->body_get_param(box->get_rid(), PhysicsServer::BODY_PARAM_MASS), 2);
	EXPECT_EQ(ps->body_get_max_contacts_reported(box->get_rid()), 8);
	SignalCount *count = memnew(SignalCount);
	struct Free {
		Object *o;
		~Free() { memdelete(o); }
	} free_count{ count };
	box->connect("sleeping_state_changed", count, "_plain", varray("sleeping_state_changed"));
	for (const char *name : { "body_enter", "body_exit" })
		box->connect(name, count, "_object", varray(name));
	for (const char *name : { "body_enter_shape", "body_exit_shape" })
		box->connect(name, count, "_shape", varray(name));

	int slept_at = -1;
	for (int i = 0; i < 600 && slept_at < 0; i++) {
		run(1);
		if (box->is_sleeping())
			slept_at = i;
	}
	ASSERT_GE(slept_at, 0) << "never slept";
	// The node shows the server's state of the last step.
	const Transform at = box->get_global_transform();
	// Resting contacts sink by the space's allowed penetration (0.01).
	EXPECT_NEAR(at.origin.y, 0.49f, 0.003f);
	EXPECT_NEAR(at.origin.x, 0.0f, 0.01f);
	EXPECT_EQ(at, Transform(ps->body_get_state(box->get_rid(), PhysicsServer::BODY_STATE_TRANSFORM)));
	EXPECT_LT(box->get_linear_velocity().length(), 0.1f);
	ASSERT_FALSE(count->log.empty());
	EXPECT_EQ(count->log[0], "body_enter Floor");
	EXPECT_EQ(count->log[1], "body_enter_shape Floor 0,0");
	EXPECT_EQ(count->log.back(), "sleeping_state_changed");
	EXPECT_EQ(std::count(count->log.begin(), count->log.end(), "sleeping_state_changed"), 1);
	EXPECT_EQ(std::count(count->log.begin(), count->log.end(), "body_enter Floor"), 1);
	Array touching = box->get_colliding_bodies();
	ASSERT_EQ(touching.size(), 1);
	EXPECT_EQ(touching[0].operator Object *(), main->get_node(NodePath("Floor")));

	// Asleep it stays put; an impulse wakes it and it leaves the floor.
	run(30);
	EXPECT_TRUE(box->is_sleeping());
	box->apply_impulse(Vector3(), Vector3(0, 20, 0));
	run(10);
	EXPECT_FALSE(box->is_sleeping());
	EXPECT_GT(box->get_global_transform().origin.y, 1.0f);
	EXPECT_EQ(std::count(count->log.begin(), count->log.end(), "body_exit Floor"), 1);
}

TEST_F(KXRigidBody3DSceneTest, IntegrateForcesHoldsAConstantVelocity) {
	RigidBody *steady = node<RigidBody>("Steady");
	ASSERT_NE(steady, nullptr);
	run(60);
	const Vector3 origin = steady->get_global_transform().origin;
	EXPECT_NEAR(origin.y, 10.0f, 1e-3f);
	EXPECT_NEAR(origin.x, 21.0f, 0.05f);
	EXPECT_EQ(steady->get_linear_velocity(), Vector3(1, 0, 0));
	EXPECT_GE(int(steady->get("steps")), 59);
	EXPECT_FALSE(steady->is_sleeping());
}

TEST_F(KXRigidBody3DSceneTest, AScriptedKinematicBodyLandsAndSlidesAlongTheWall) {
	KinematicBody *walker = node<KinematicBody>("Walker");
	ASSERT_NE(walker, nullptr);
	run(60);
	// On the floor: the sphere of radius 0.5 rests just above y = 0.5.
	Vector3 at = walker->get_global_transform().origin;
	EXPECT_NEAR(at.y, 0.5f, 0.01f);
	EXPECT_NEAR(at.x, -15.0f, 1e-4f);
	Array normals = walker->get("normals");
	Array colliders = walker->get("colliders");
	ASSERT_GT(normals.size(), 0);
	EXPECT_LT(Vector3(normals[normals.size() - 1]).distance_to(Vector3(0, 1, 0)), 1e-3f);
	EXPECT_EQ(String(colliders[colliders.size() - 1]), "Floor");

	// Towards the wall (its face at x = -19) and along it: the script slides
	// what is left of each blocked move along the wall.
	walker->set("velocity", Vector3(-6, 0, 3));
	walker->set("normals", Array());
	walker->set("colliders", Array());
	run(60);
	at = walker->get_global_transform().origin;
	EXPECT_NEAR(at.x, -18.5f, 0.05f);
	EXPECT_GT(at.z, 2.0f);
	normals = walker->get("normals");
	colliders = walker->get("colliders");
	ASSERT_GT(normals.size(), 0);
	EXPECT_LT(Vector3(normals[normals.size() - 1]).distance_to(Vector3(1, 0, 0)), 1e-3f);
	EXPECT_EQ(String(colliders[colliders.size() - 1]), "Wall");
}

TEST_F(KXRigidBody3DSceneTest, TeleportTargetsInsideAndOutsideABox) {
	KinematicBody *walker = node<KinematicBody>("Walker");
	walker->set_fixed_process(false);
	run(1);
	const Vector3 start = walker->get_global_transform().origin;
	bool inside = true, outside = false, static_skipped = false;
	frame([&] {
		inside = walker->can_teleport_to(Vector3(-20, 5, 0));
		outside = walker->can_teleport_to(Vector3(-10, 5, 0));
		walker->set_collide_with_static_bodies(false);
		static_skipped = walker->can_teleport_to(Vector3(-20, 5, 0));
		walker->set_collide_with_static_bodies(true);
	});
	EXPECT_FALSE(inside);
	EXPECT_TRUE(outside);
	EXPECT_TRUE(static_skipped);
	EXPECT_EQ(walker->get_global_transform().origin, start);
	// Outside fixed processing there is no space state.
	ReportCapture reports;
	EXPECT_FALSE(walker->can_teleport_to(Vector3(-10, 5, 0)));
	ASSERT_FALSE(reports.texts().empty());
	EXPECT_EQ(reports.texts().back(), "Condition ' !dss ' is true. returned: false");
}

TEST_F(KXRigidBody3DSceneTest, ATwoShapeBodyWhoseFirstShapeIsInsideTheWallIsPushedOut) {
	// The wall's face is at x = -19; the first sphere reaches 0.3 into it,
	// the second is in open space.
	KinematicBody *k = memnew(KinematicBody);
	Ref<SphereShape> ball = memnew(SphereShape);
	ball->set_radius(0.5f);
	k->add_shape(ball, Transform(Matrix3(), Vector3(-1, 0, 0)));
	k->add_shape(ball, Transform(Matrix3(), Vector3(1, 0, 0)));
	k->set_global_transform(Transform(Matrix3(), Vector3(-17.8f, 5, 0)));
	main->add_child(k);
	run(1);
	for (int i = 0; i < 10; i++)
		frame([&] { k->move(Vector3()); });
	const float first_x = k->get_global_transform().origin.x - 1;
	EXPECT_GT(first_x - 0.5f, -19.0f - 0.01f) << first_x;
	EXPECT_LT(first_x - 0.5f, -18.9f) << first_x;
}

TEST_F(KXRigidBody3DSceneTest, OneStepReachesTheNodeBeforeItsHandlersAndTheScript) {
	// Driven with a body state of our own: the sleep change, the script's
	// "_integrate_forces" and the contact signals come in that order, each
	// seeing the step's transform, velocity and sleep state.
	RigidBody *body = memnew(RigidBody);
	body->set_script(ResourceLoader::load("res://order.kx").get_ref_ptr());
	ASSERT_NE(body->get_script_instance(), nullptr);
	body->add_shape(Ref<SphereShape>(memnew(SphereShape)));
	body->connect("sleeping_state_changed", body, "_on_sleeping_state_changed");
	body->connect("body_enter", body, "_on_body_enter");
	body->set_contact_monitor(true);
	main->add_child(body);
	run(1);
	PhysicsServer *ps = PhysicsServer::get_singleton();
	const Transform before = ps->body_get_state(body->get_rid(), PhysicsServer::BODY_STATE_TRANSFORM);

	FakeBodyState3D state;
	state.transform = Transform(Matrix3(), Vector3(1, 2, 3));
	state.linear_velocity = Vector3(0, -1, 0);
	state.sleeping = true;
	FakeBodyState3D::Contact touch;
	touch.collider_id = main->get_node(NodePath("Floor"))->get_instance_ID();
	state.contacts.push_back(touch);
	body->_direct_state_changed(&state);

	Array seen = body->get("seen");
	ASSERT_EQ(seen.size(), 3);
	const char *const order[] = { "sleep", "integrate", "enter" };
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(String(Array(seen[i])[0]), order[i]) << i;
	for (int i = 0; i < 2; i++) {
		Array at = seen[i];
		EXPECT_EQ(Vector3(at[1]), Vector3(1, 2, 3)) << i;
		EXPECT_EQ(Vector3(at[2]), Vector3(0, -1, 0)) << i;
		EXPECT_TRUE(bool(at[3])) << i;
	}
	EXPECT_EQ(String(Array(seen[2])[1]), "Floor");
	// The script's velocity went to the step's state; its move stayed with
	// the node: the server body is where it was after the tree's next pass.
	EXPECT_EQ(state.writes, (std::vector<std::string>{ "set_linear_velocity" }));
	EXPECT_EQ(state.linear_velocity, Vector3(0, 7, 0));
	EXPECT_EQ(body->get_global_transform().origin, Vector3(9, 9, 9));
	tree->iteration(1.0f / 60);
	EXPECT_EQ(Transform(ps->body_get_state(body->get_rid(), PhysicsServer::BODY_STATE_TRANSFORM)), before);
	// A script calling the callback with something else is refused.
	ReportCapture reports;
	body->call("_direct_state_changed", body);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Parameter ' state ' is null." }));
	EXPECT_EQ(Array(body->get("seen")).size(), 3);
}

TEST_F(KXRigidBody3DSceneTest, AMoveStopsShortOfTheFirstObstacleAndReportsIt) {
	// A sphere of radius 1 with its centre 3 above the floor's top (y = 0),
	// far from the rest of the scene, moved by (0, -5, 0).
	Object *floor = main->get_node(NodePath("Floor"));
	const struct Row {
		const char *what;
		int shapes;
		bool static_on;
		Vector3 made, left;
		bool colliding;
	} rows[] = {
		{ "floor hit", 1, true, Vector3(0, -1.95f, 0), Vector3(0, -3.05f, 0), true },
		{ "static bodies off", 1, false, Vector3(0, -5, 0), Vector3(), false },
		{ "no shapes", 0, true, Vector3(0, -5, 0), Vector3(), false },
	};
	for (const Row &r : rows) {
		KinematicBody *k = memnew(KinematicBody);
		Ref<SphereShape> ball = memnew(SphereShape);
		ball->set_radius(1);
		for (int i = 0; i < r.shapes; i++)
			k->add_shape(ball);
		k->set_collide_with_static_bodies(r.static_on);
		const Vector3 start(40, 3, 40);
		k->set_global_transform(Transform(Matrix3(), start));
		main->add_child(k);
		run(1);
		Vector3 left;
		bool colliding = false;
		frame([&] {
			left = k->move(Vector3(0, -5, 0));
			colliding = k->is_colliding();
		});
		const Vector3 made = k->get_global_transform().origin - start;
		EXPECT_LT(made.distance_to(r.made), 0.02f) << r.what << " " << made.y;
		EXPECT_LT(left.distance_to(r.left), 0.02f) << r.what << " " << left.y;
		EXPECT_EQ(colliding, r.colliding) << r.what;
		if (r.colliding) {
			EXPECT_LT(k->get_collision_normal().distance_to(Vector3(0, 1, 0)), 1e-3f) << r.what;
			EXPECT_NEAR(k->get_collision_pos().y, 0.0f, 0.01f) << r.what;
			EXPECT_EQ(k->get_collider(), floor) << r.what;
			EXPECT_EQ(k->get_collider_shape(), 0) << r.what;
			EXPECT_EQ(k->get_collider_velocity(), Vector3()) << r.what;
		}
		memdelete(k);
	}

	// Starting 1.1 deep in the wall (its face at x = -19), the recovery
	// pushes the sphere out along the face's normal before the sweep.
	KinematicBody *inside = memnew(KinematicBody);
	Ref<SphereShape> ball = memnew(SphereShape);
	ball->set_radius(0.5f);
	inside->add_shape(ball);
	inside->set_global_transform(Transform(Matrix3(), Vector3(-19.6f, 5, 0)));
	main->add_child(inside);
	run(1);
	frame([&] { inside->move(Vector3(0, 0, 1)); });
	const Vector3 out = inside->get_global_transform().origin;
	EXPECT_GT(out.x, -18.52f) << out.x;
	EXPECT_LT(out.x, -18.4f) << out.x;
	EXPECT_NEAR(out.y, 5.0f, 1e-3f);
}

TEST_F(KXRigidBody3DSceneTest, SavedAsTextTheBodiesKeepTheirSettingsButNotTheWeight) {
	Ref<PackedScene> again = memnew(PackedScene);
	ASSERT_EQ(again->pack(main), OK);
	ASSERT_EQ(ResourceSaver::save("res://again.tscn", again), OK);
	const std::string text = tmp.read("project/again.tscn");
	for (const char *kept : { "[node name=\"Box\" type=\"RigidBody\"", "mass = 2.0", "contact_monitor = true", "contacts_reported = 8", "damp_override/linear = -1.0", "[node name=\"Walker\" type=\"KinematicBody\"", "collision/margin = 0.001", "collide_with/character = true" })
		EXPECT_NE(text.find(kept), std::string::npos) << kept;
	EXPECT_EQ(text.find("weight"), std::string::npos);

	// Loaded again, the settings reach the new bodies' server objects.
	Ref<PackedScene> loaded = ResourceLoader::load("res://again.tscn");
	ASSERT_TRUE(loaded.is_valid());
	Node *copy = loaded->instance(false);
	ASSERT_NE(copy, nullptr);
	RigidBody *box = copy->get_node(NodePath("Box"))->cast_to<RigidBody>();
	ASSERT_NE(box, nullptr);
	EXPECT_EQ(box->get_mass(), 2.0f);
	EXPECT_TRUE(box->is_contact_monitor_enabled());
	EXPECT_EQ(PhysicsServer::get_singleton()->body_get_max_contacts_reported(box->get_rid()), 8);
	memdelete(copy);
}

namespace {

/* A Bullet world as a user sets one up, with our space's sleep settings
 * (0.1 m/s, 8 degrees/s, half a second) and 60 steps a second. */
struct BulletPeer {
	btDefaultCollisionConfiguration config;
	btCollisionDispatcher dispatcher{ &config };
	btDbvtBroadphase broadphase;
	btSequentialImpulseConstraintSolver solver;
	btDiscreteDynamicsWorld world{ &dispatcher, &broadphase, &solver, &config };
	btStaticPlaneShape plane{ btVector3(0, 1, 0), 0 };
	btDefaultMotionState plane_state;
	std::unique_ptr<btRigidBody> floor;

	BulletPeer() {
		world.setGravity(btVector3(0, -9.8f, 0));
		floor.reset(new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(0, &plane_state, &plane)));
		floor->setFriction(1);
		world.addRigidBody(floor.get());
		gDeactivationTime = 0.5f;
	}
	~BulletPeer() {
		world.removeRigidBody(floor.get());
		gDeactivationTime = 2.0f;
	}
	void step() { world.stepSimulation(1.0f / 60, 0); }
};

} // namespace

TEST_F(KXRigidBody3DSceneTest, TheDropSettlesAndSleepsLikeBullets) {
	RigidBody *box = node<RigidBody>("Box");
	int ours = -1;
	for (int i = 0; i < 600 && ours < 0; i++) {
		run(1);
		if (box->is_sleeping())
			ours = i;
	}
	ASSERT_GE(ours, 0);
	const float our_height = box->get_global_transform().origin.y;

	BulletPeer peer;
	btBoxShape cube(btVector3(0.5f, 0.5f, 0.5f));
	cube.setMargin(0); // our boxes have none
	btVector3 inertia;
	cube.calculateLocalInertia(2, inertia);
	btDefaultMotionState at(btTransform(btQuaternion::getIdentity(), btVector3(0, 3, 0)));
	btRigidBody::btRigidBodyConstructionInfo info(2, &at, &cube, inertia);
	info.m_friction = 1;
	info.m_restitution = 0;
	info.m_linearSleepingThreshold = 0.1f;
	info.m_angularSleepingThreshold = float(8.0 / 180.0 * Math_PI);
	btRigidBody theirs(info);
	// Without its swept test Bullet's box, landing at 7 m/s, sinks 0.12 into
	// the plane in one step and tumbles out; ours stops at the contact.
	theirs.setCcdMotionThreshold(0.01f);
	theirs.setCcdSweptSphereRadius(0.45f);
	peer.world.addRigidBody(&theirs);
	int bullets = -1;
	for (int i = 0; i < 600 && bullets < 0; i++) {
		peer.step();
		if (theirs.getActivationState() == ISLAND_SLEEPING)
			bullets = i;
	}
	const float their_height = theirs.getWorldTransform().getOrigin().y();
	peer.world.removeRigidBody(&theirs);
	ASSERT_GE(bullets, 0);
	// Both let a resting contact sink a little (ours by the space's allowed
	// penetration of 0.01): within 2.5 % of the half extent.
	EXPECT_NEAR(our_height, their_height, 0.0125f) << our_height << " " << their_height;
	EXPECT_NEAR(float(ours), float(bullets), 0.1f * bullets) << ours << " " << bullets;
}

TEST_F(KXRigidBody3DSceneTest, TheWalkEndsWhereBulletsCharacterControllerEnds) {
	KinematicBody *walker = node<KinematicBody>("Walker");
	run(60);
	walker->set("velocity", Vector3(-6, 0, 3));
	run(60);
	const Vector3 ours = walker->get_global_transform().origin;

	BulletPeer peer;
	btBoxShape wall_shape(btVector3(1, 5, 5));
	btDefaultMotionState wall_state(btTransform(btQuaternion::getIdentity(), btVector3(-20, 5, 0)));
	btRigidBody wall(btRigidBody::btRigidBodyConstructionInfo(0, &wall_state, &wall_shape));
	peer.world.addRigidBody(&wall);
	btGhostPairCallback ghost_pairs;
	peer.broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghost_pairs);
	btSphereShape ball(0.5f);
	btPairCachingGhostObject ghost;
	ghost.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(-15, 3, 0)));
	ghost.setCollisionShape(&ball);
	ghost.setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
	btKinematicCharacterController controller(&ghost, &ball, 0.05f);
	controller.setGravity(btVector3(0, -9.8f, 0));
	peer.world.addCollisionObject(&ghost, btBroadphaseProxy::CharacterFilter, btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter);
	peer.world.addAction(&controller);
	for (int i = 0; i < 60; i++)
		peer.step();
	controller.setWalkDirection(btVector3(-6, 0, 3) / 60);
	for (int i = 0; i < 60; i++)
		peer.step();
	const btVector3 theirs = ghost.getWorldTransform().getOrigin();
	peer.world.removeAction(&controller);
	peer.world.removeCollisionObject(&ghost);
	peer.world.removeRigidBody(&wall);

	// The travel: 3.5 down the walk's first part, 3.5 to the wall, 3 along it.
	const float travel = 10;
	EXPECT_NEAR(ours.x, theirs.x(), 0.02f * travel) << ours.x << " " << theirs.x();
	EXPECT_NEAR(ours.y, theirs.y(), 0.02f * travel) << ours.y << " " << theirs.y();
	EXPECT_NEAR(ours.z, theirs.z(), 0.02f * travel) << ours.z << " " << theirs.z();
}
