/* 3D areas, ray casts and ray-cast vehicles over the real physics server. A
 * scene from text: a sphere falling through a scripted area is told entering
 * then leaving, a point-gravity area pulls a ball to its centre, a ray under
 * a moving body follows it across the floor until the floor is excepted, and
 * a ray cast from inside a body's step callback. Then a vehicle built in
 * code on a static floor (rest height, speed under engine force, braking,
 * turning) beside Bullet's btRaycastVehicle with the same chassis, wheels,
 * suspension and friction, stepped at the same rate, and the degenerate
 * wheels and chassis that must stay finite. The scene and its scripts live
 * in tests/scene/3d/physics_nodes_scene. */
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "scene/3d/area.h"
#include "scene/3d/physics_body.h"
#include "scene/3d/ray_cast.h"
#include "scene/3d/vehicle_body.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/world.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/report_capture.h"

namespace {

const float STEP = 1.0f / 60;

class KXPhysicsNodes3DSceneTest : public KXTreeSceneTest {
protected:
	void SetUp() override {
		open_scene_project();
		start_tree();
	}
	void load_scene() {
		copy_into_project("tests/scene/3d/physics_nodes_scene", { "physics_nodes_scene.tscn", "zone.kx", "mover.kx", "probe.kx" });
		add_main("res://physics_nodes_scene.tscn");
	}
	/* One fixed frame as the main loop runs it: the queries' flush (the
	 * bodies' and areas' callbacks), the tree's pass, the step. */
	void run(int p_frames) {
		PhysicsServer *ps = PhysicsServer::get_singleton();
		for (int i = 0; i < p_frames; i++) {
			ps->flush_queries();
			tree->iteration(STEP);
			ps->step(STEP);
			MessageQueue::get_singleton()->flush();
		}
	}
};

} // namespace

TEST_F(KXPhysicsNodes3DSceneTest, AFallingBodyIsToldEnteringThenLeavingTheArea) {
	load_scene();
	Area *zone = node<Area>("Zone");
	RigidBody *faller = node<RigidBody>("Faller");
	ASSERT_NE(zone, nullptr);
	ASSERT_NE(faller, nullptr);
	bool seen_inside = false;
	for (int i = 0; i < 120; i++) {
		run(1);
		seen_inside = seen_inside || zone->overlaps_body(faller);
	}
	EXPECT_TRUE(seen_inside);
	EXPECT_FALSE(zone->overlaps_body(faller));
	const Array events = zone->get("events");
	ASSERT_EQ(events.size(), 2) << String(Variant(events)).utf8().get_data();
	const Array enter = events[0], exit = events[1];
	EXPECT_EQ(String(enter[0]), "enter");
	EXPECT_EQ(String(enter[1]), "Faller");
	EXPECT_EQ(String(exit[0]), "exit");
	EXPECT_EQ(String(exit[1]), "Faller");
	// The zone spans heights 3 to 5; the sphere's radius is 0.5, and a
	// report comes one step after the overlap began or ended.
	EXPECT_NEAR(float(enter[2]), 5.5f, 0.35f);
	EXPECT_NEAR(float(exit[2]), 2.5f, 0.35f);
	EXPECT_NEAR(faller->get_global_transform().origin.y, 0.5f, 0.05f);
}

TEST_F(KXPhysicsNodes3DSceneTest, APointGravityAreaPullsTowardItsCentre) {
	load_scene();
	RigidBody *ball = node<RigidBody>("Ball");
	Area *well = node<Area>("Well");
	ASSERT_NE(ball, nullptr);
	EXPECT_TRUE(well->is_gravity_a_point());
	EXPECT_EQ(well->get_space_override_mode(), Area::SPACE_OVERRIDE_REPLACE);
	run(30);
	// Gravity 10 toward (30, 5, 0) replaces the space's: half a second from
	// 3 away covers about 10 x 0.5^2 / 2 = 1.25, and nothing falls.
	const Vector3 at = ball->get_global_transform().origin;
	EXPECT_LT(at.x, 32.0f);
	EXPECT_GT(at.x, 31.5f);
	EXPECT_NEAR(at.y, 5.0f, 1e-3f);
	EXPECT_LT(ball->get_linear_velocity().x, -4.0f);
	run(60);
	EXPECT_LT(ball->get_global_transform().origin.distance_to(Vector3(30, 5, 0)), 3.0f);
}

TEST_F(KXPhysicsNodes3DSceneTest, ARayUnderAMovingBodyFollowsItUntilTheFloorIsExcepted) {
	load_scene();
	RayCast *ray = node<RayCast>("Mover/Ray");
	Spatial *mover = node<Spatial>("Mover");
	StaticBody *floor = node<StaticBody>("Floor");
	ASSERT_NE(ray, nullptr);
	for (int i = 0; i < 20; i++) {
		run(1);
		SCOPED_TRACE(i);
		ASSERT_TRUE(ray->is_colliding());
		EXPECT_EQ(ray->get_collider(), floor);
		// The ray's query comes after its parent's script moved the body this frame.
		EXPECT_NEAR(ray->get_collision_point().x, mover->get_global_transform().origin.x, 1e-4f);
		EXPECT_NEAR(ray->get_collision_point().y, 0.0f, 1e-4f);
		EXPECT_LT(ray->get_collision_normal().distance_to(Vector3(0, 1, 0)), 1e-4f);
	}
	ray->add_exception(floor);
	const Vector3 last = ray->get_collision_point();
	run(1);
	EXPECT_FALSE(ray->is_colliding());
	EXPECT_EQ(ray->get_collision_point(), last);
	ray->remove_exception(floor);
	run(1);
	EXPECT_TRUE(ray->is_colliding());
}

TEST_F(KXPhysicsNodes3DSceneTest, ARayCastFromAStepCallbackAndOutsideTheQueryWindow) {
	load_scene();
	RayCast *ray = node<RayCast>("Probe/Ray");
	RigidBody *probe = node<RigidBody>("Probe");
	run(5);
	// The callbacks run in the queries' flush, where the space may be asked.
	const Array answers = probe->get("answers");
	ASSERT_GE(answers.size(), 4);
	for (int i = 0; i < answers.size(); i++)
		EXPECT_TRUE(bool(answers[i])) << i;

	// Between the step and the next flush the server hands out no space
	// state: the cast is refused and the last hit stays as it was.
	PhysicsServer *ps = PhysicsServer::get_singleton();
	ps->flush_queries();
	tree->iteration(STEP);
	ps->step(STEP);
	ASSERT_TRUE(ray->is_colliding());
	const Vector3 point = ray->get_collision_point();
	{
		ReportCapture reports;
		ray->force_raycast_update();
		ASSERT_FALSE(reports.texts().empty());
		EXPECT_EQ(reports.texts().back(), "Condition ' !dss ' is true.");
	}
	EXPECT_TRUE(ray->is_colliding());
	EXPECT_EQ(ray->get_collision_point(), point);
	MessageQueue::get_singleton()->flush();
}

/* The vehicles. */

namespace {

/* One layout for both engines: a box chassis, four wheels at its corners
 * pointing down with +x axles, the front two steering. */
struct CarLayout {
	float mass = 40;
	Vector3 half = Vector3(1, 0.25, 2);
	float wheel_x = 0.8, wheel_z = 1.2;
	float radius = 0.5, rest = 0.3, stiffness = 20;
	float compression = 0.83, relaxation = 0.88, slip = 10.5, max_force = 6000;
	float start_y = 1.0;
	Vector3 wheel_at(int p_i) const { return Vector3(p_i % 2 ? -wheel_x : wheel_x, 0, p_i < 2 ? wheel_z : -wheel_z); }
};

/* Bullet's vehicle as its demos set one up, on a static plane, without the
 * space's damping our default area applies (ours is turned off to match). */
struct BulletCar {
	btDefaultCollisionConfiguration config;
	btCollisionDispatcher dispatcher{ &config };
	btDbvtBroadphase broadphase;
	btSequentialImpulseConstraintSolver solver;
	btDiscreteDynamicsWorld world{ &dispatcher, &broadphase, &solver, &config };
	btStaticPlaneShape plane{ btVector3(0, 1, 0), 0 };
	btDefaultMotionState plane_state;
	std::unique_ptr<btRigidBody> floor;
	std::unique_ptr<btBoxShape> box;
	std::unique_ptr<btDefaultMotionState> chassis_state;
	std::unique_ptr<btRigidBody> chassis;
	btRaycastVehicle::btVehicleTuning tuning;
	std::unique_ptr<btDefaultVehicleRaycaster> raycaster;
	std::unique_ptr<btRaycastVehicle> vehicle;

	explicit BulletCar(const CarLayout &p_car) {
		world.setGravity(btVector3(0, -9.8f, 0));
		floor.reset(new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(0, &plane_state, &plane)));
		world.addRigidBody(floor.get());
		box.reset(new btBoxShape(btVector3(p_car.half.x, p_car.half.y, p_car.half.z)));
		btVector3 inertia;
		box->calculateLocalInertia(p_car.mass, inertia);
		chassis_state.reset(new btDefaultMotionState(btTransform(btQuaternion::getIdentity(), btVector3(0, p_car.start_y, 0))));
		chassis.reset(new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(p_car.mass, chassis_state.get(), box.get(), inertia)));
		chassis->setActivationState(DISABLE_DEACTIVATION);
		world.addRigidBody(chassis.get());
		tuning.m_suspensionStiffness = p_car.stiffness;
		tuning.m_suspensionCompression = p_car.compression;
		tuning.m_suspensionDamping = p_car.relaxation;
		tuning.m_maxSuspensionTravelCm = 500;
		tuning.m_frictionSlip = p_car.slip;
		tuning.m_maxSuspensionForce = p_car.max_force;
		raycaster.reset(new btDefaultVehicleRaycaster(&world));
		vehicle.reset(new btRaycastVehicle(tuning, chassis.get(), raycaster.get()));
		vehicle->setCoordinateSystem(0, 1, 2);
		world.addAction(vehicle.get());
		for (int i = 0; i < 4; i++) {
			const Vector3 at = p_car.wheel_at(i);
			vehicle->addWheel(btVector3(at.x, at.y, at.z), btVector3(0, -1, 0), btVector3(1, 0, 0), p_car.rest, p_car.radius, tuning, i < 2);
		}
	}
	~BulletCar() {
		world.removeAction(vehicle.get());
		world.removeRigidBody(chassis.get());
		world.removeRigidBody(floor.get());
	}
	void step() { world.stepSimulation(STEP, 0, STEP); }
	/* Our engine force, brake and steering in Bullet's terms: its rolling
	 * impulse is +force x step where ours is -force x step. */
	void drive(float p_engine, float p_brake, float p_steering) {
		for (int i = 0; i < 4; i++) {
			vehicle->applyEngineForce(-p_engine, i);
			vehicle->setBrake(p_brake, i);
			if (i < 2)
				vehicle->setSteeringValue(p_steering, i);
		}
	}
	float height() const { return chassis->getCenterOfMassPosition().y(); }
	Vector3 velocity() const {
		const btVector3 v = chassis->getLinearVelocity();
		return Vector3(v.x(), v.y(), v.z());
	}
	Vector3 position() const {
		const btVector3 p = chassis->getCenterOfMassPosition();
		return Vector3(p.x(), p.y(), p.z());
	}
	float yaw_rate() const { return chassis->getAngularVelocity().y(); }
	float wheel_rotation(int p_i) const { return vehicle->getWheelInfo(p_i).m_rotation; }
};

class KXVehicle3DTest : public KXPhysicsNodes3DSceneTest {
protected:
	CarLayout layout;
	VehicleBody *car = nullptr;
	StaticBody *ground = nullptr;

	void build(const CarLayout &p_car) {
		layout = p_car;
		PhysicsServer *ps = PhysicsServer::get_singleton();
		Viewport *root = tree->get_root();
		// Bullet's world has no damping: neither has this space.
		const RID space = root->find_world()->get_space();
		ps->area_set_param(space, PhysicsServer::AREA_PARAM_LINEAR_DAMP, 0.0f);
		ps->area_set_param(space, PhysicsServer::AREA_PARAM_ANGULAR_DAMP, 0.0f);

		ground = memnew(StaticBody);
		Ref<BoxShape> slab = memnew(BoxShape);
		slab->set_extents(Vector3(500, 1, 500));
		ground->add_shape(slab);
		ground->set_translation(Vector3(0, -1, 0));
		root->add_child(ground);

		car = memnew(VehicleBody);
		Ref<BoxShape> box = memnew(BoxShape);
		box->set_extents(p_car.half);
		car->add_shape(box);
		car->set_mass(p_car.mass);
		car->set_translation(Vector3(0, p_car.start_y, 0));
		for (int i = 0; i < 4; i++) {
			VehicleWheel *w = memnew(VehicleWheel);
			w->set_name(String("Wheel") + itos(i));
			w->set_translation(p_car.wheel_at(i));
			w->set_radius(p_car.radius);
			w->set_suspension_rest_length(p_car.rest);
			w->set_suspension_stiffness(p_car.stiffness);
			w->set_damping_compression(p_car.compression);
			w->set_damping_relaxation(p_car.relaxation);
			w->set_friction_slip(p_car.slip);
			w->set_suspension_max_force(p_car.max_force);
			w->set_use_as_steering(i < 2);
			car->add_child(w);
		}
		root->add_child(car);
		ASSERT_EQ(car->get_wheel_count(), 4);
		ps->body_set_state(car->get_rid(), PhysicsServer::BODY_STATE_CAN_SLEEP, false);
	}
	VehicleWheel *wheel(int p_i) const { return car->get_wheel(p_i); }
	float ground_speed() const {
		const Vector3 v = car->get_linear_velocity();
		return std::sqrt(v.x * v.x + v.z * v.z);
	}
	float height() const { return car->get_global_transform().origin.y; }
	float yaw_rate() const { return Vector3(PhysicsServer::get_singleton()->body_get_state(car->get_rid(), PhysicsServer::BODY_STATE_ANGULAR_VELOCITY)).y; }
	bool finite_chassis() const {
		const Transform t = car->get_global_transform();
		const Vector3 v = car->get_linear_velocity();
		for (int i = 0; i < 3; i++) {
			if (!std::isfinite(t.origin[i]) || !std::isfinite(v[i]))
				return false;
			for (int j = 0; j < 3; j++) {
				if (!std::isfinite(t.basis[i][j]))
					return false;
			}
		}
		return true;
	}
};

} // namespace

TEST_F(KXVehicle3DTest, SettlesDrivesBrakesAndTurnsLikeBulletsVehicle) {
	build(CarLayout());
	BulletCar peer(layout);

	// Settling: four springs carry the weight, 4 x 20 x d x 40 = 40 x 9.8,
	// so each is compressed by 0.1225 and the contact lies 0.6775 below.
	for (int i = 0; i < 180; i++) {
		run(1);
		peer.step();
	}
	const float expected = layout.rest - 9.8f / (4 * layout.stiffness) + layout.radius;
	EXPECT_NEAR(height(), expected, 0.02f);
	EXPECT_NEAR(height(), peer.height(), 0.02f * peer.height());
	for (int i = 0; i < 4; i++)
		EXPECT_TRUE(wheel(i)->is_in_contact());
	// At rest the velocity read after the spring's impulse holds the next
	// step's gravity, 9.8 / 60 upward, in both engines.
	EXPECT_LT(ground_speed(), 0.01f);
	EXPECT_NEAR(car->get_linear_velocity().y, peer.velocity().y, 0.02f);

	// Two seconds of a constant engine force: forward is +z.
	const float start_z = car->get_global_transform().origin.z;
	const float bullet_start_z = peer.position().z;
	car->set_engine_force(40);
	peer.drive(40, 0, 0);
	for (int i = 0; i < 120; i++) {
		run(1);
		peer.step();
	}
	const float ours = car->get_linear_velocity().z;
	const float theirs = peer.velocity().z;
	EXPECT_GT(ours, 1.0f);
	EXPECT_NEAR(ours, theirs, 0.05f * std::fabs(theirs)) << "ours " << ours << " Bullet " << theirs;
	// Rolling without slip: the spin matches the distance travelled.
	const float travelled = car->get_global_transform().origin.z - start_z;
	const float bullet_travelled = peer.position().z - bullet_start_z;
	EXPECT_NEAR(std::fabs(wheel(2)->get_rotation()) * layout.radius, travelled, 0.02f * travelled);
	EXPECT_NEAR(std::fabs(peer.wheel_rotation(2)) * layout.radius, bullet_travelled, 0.02f * bullet_travelled);
	EXPECT_NEAR(travelled, bullet_travelled, 0.05f * bullet_travelled);

	// Fixed steering. Our axis-angle turn is clockwise for a positive angle,
	// Bullet's counter-clockwise: the same turn is 0.3 here and -0.3 there.
	car->set_steering(0.3);
	peer.drive(40, 0, -0.3);
	for (int i = 0; i < 60; i++) {
		run(1);
		peer.step();
	}
	const float our_yaw = yaw_rate(), their_yaw = peer.yaw_rate();
	ASSERT_NE(our_yaw, 0);
	ASSERT_NE(their_yaw, 0);
	RecordProperty("yaw_ours", std::to_string(our_yaw));
	RecordProperty("yaw_bullet", std::to_string(their_yaw));
	EXPECT_GT(our_yaw * their_yaw, 0) << "ours " << our_yaw << " Bullet " << their_yaw;
	EXPECT_LT(std::fabs(our_yaw), 3 * std::fabs(their_yaw));
	EXPECT_GT(std::fabs(our_yaw), std::fabs(their_yaw) / 3);
	// The turning radius: speed over yaw rate, of the order of the wheelbase over the angle.
	const float radius = car->get_linear_velocity().length() / std::fabs(our_yaw);
	EXPECT_GT(radius, 2.0f);
	EXPECT_LT(radius, 40.0f);

	// Braking: no engine force, full brake. Each wheel's rolling impulse
	// would stop the whole chassis, so the four together overshoot by a step's
	// bound of 1 and the car trembles about rest, as Bullet's does.
	const float braked_from = ground_speed();
	car->set_steering(0);
	car->set_engine_force(0);
	car->set_brake(1);
	peer.drive(0, 1, 0);
	int stopped_at = -1, bullet_stopped_at = -1;
	for (int i = 0; i < 600; i++) {
		run(1);
		peer.step();
		const Vector3 theirs_v = peer.velocity();
		if (stopped_at < 0 && ground_speed() < 0.15f)
			stopped_at = i;
		if (bullet_stopped_at < 0 && std::sqrt(theirs_v.x * theirs_v.x + theirs_v.z * theirs_v.z) < 0.15f)
			bullet_stopped_at = i;
	}
	RecordProperty("stopped_at", stopped_at);
	RecordProperty("bullet_stopped_at", bullet_stopped_at);
	EXPECT_GT(braked_from, 5.0f);
	ASSERT_GE(stopped_at, 0);
	ASSERT_GE(bullet_stopped_at, 0);
	EXPECT_NEAR(stopped_at, bullet_stopped_at, 0.2f * bullet_stopped_at) << "ours " << stopped_at << " Bullet " << bullet_stopped_at;
	EXPECT_LT(ground_speed(), 0.15f);
	EXPECT_TRUE(finite_chassis());
}

TEST_F(KXVehicle3DTest, DegenerateWheelsAndAKinematicChassisStayFinite) {
	struct Row {
		const char *what;
		std::function<void()> spoil;
	};
	const Row rows[] = {
		{ "a wheel of radius 0", [this] { wheel(0)->set_radius(0); } },
		{ "a wheel without direction", [this] {
		     VehicleWheel *w = wheel(1);
		     car->remove_child(w);
		     w->set_transform(Transform(Matrix3(1, 0, 0, 0, 0, 0, 0, 0, 1), layout.wheel_at(1)));
		     car->add_child(w);
		 } },
		{ "a kinematic chassis", [this] { PhysicsServer::get_singleton()->body_set_mode(car->get_rid(), PhysicsServer::BODY_MODE_KINEMATIC); } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		if (car) {
			memdelete(car);
			memdelete(ground);
		}
		build(CarLayout());
		run(60);
		row.spoil();
		for (int i = 0; i < 600; i++) {
			run(1);
			ASSERT_TRUE(finite_chassis()) << "step " << i;
		}
		for (int i = 0; i < car->get_wheel_count(); i++) {
			EXPECT_TRUE(std::isfinite(wheel(i)->get_rotation()));
			EXPECT_TRUE(std::isfinite(wheel(i)->get_transform().origin.length()));
		}
	}
}
