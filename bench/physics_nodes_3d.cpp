// 3D static bodies over the software physics server. Instancing a packed
// scene of 1,000 StaticBodys, each with four stored shapes (a box, a sphere,
// a capsule and a second box at their own transforms: the stored
// "shape_count" and "shapes/N/..." entries re-send the whole list 2n + 1
// times a body), and entering it into a tree, beside making the same bodies
// through PhysicsServer calls (body_create, body_add_shape with each
// transform, the body's transform and space). Then moving the 1,000 bodies a
// frame through set_global_transform and the tree's transform flush, beside
// one body_set_state a body.
// Stepping 1,000 RigidBodys resting on a floor through the node layer (the
// per-step callback, transform write-back, the contact monitor on for 100 of
// them) beside the same bodies stepped bare through the server; 1,000
// KinematicBody "move" calls in a frame beside the same collide_shape,
// cast_motion and rest_info sequence issued directly, and beside Bullet's
// btKinematicCharacterController making 1,000 steps.
// 100 VehicleBodys of four wheels each driving on a floor, a step at a time,
// beside 100 btRaycastVehicles in Bullet on a floor; 1,000 enabled RayCast
// nodes in a fixed frame beside the same intersect_ray calls made directly;
// 1,000 bodies crossing 10 Area nodes, monitor reports per second, beside the
// same crossings reported by bare server areas to a counting receiver.
// The five joint kinds: building and tearing down 1,000 joint nodes of each
// kind between two bodies (ready builds, leaving the tree frees) beside the
// same server calls made directly; and a chain of 50 RigidBodys hung from a
// StaticBody by PinJoints stepped 600 times through the tree beside the
// same chain of btPoint2PointConstraints in Bullet (8 solver iterations on
// both sides).
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/support/scene_setup.h"
#include "core/message_queue.h"
#include "scene/3d/area.h"
#include "scene/3d/physics_body.h"
#include "scene/3d/physics_joint.h"
#include "scene/3d/ray_cast.h"
#include "scene/3d/vehicle_body.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/capsule_shape.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/sphere_shape.h"
#include "scene/resources/world.h"

namespace {

// Both sides of a pairing draw their positions and counts from the constants and placement helpers
// here, so a change to one of them moves the scene node version and its bare server or Bullet
// counterpart together. Positions written out as literals inside a benchmark have no such link and
// must be edited on both sides by hand.
const int BODIES = 1000;
const int SHAPES = 4;

// Lays bodies out on a grid in the xz plane, 32 to a row and 10 units apart, so index 33 lands at
// (10, 0, 10) and the last of the 1,000, index 999, at (70, 0, 310). The shift is added to x
// alone, which slides the whole grid without changing the spacing.
Transform place_of(int p_i, float p_shift = 0) {
	return Transform(Matrix3(), Vector3((p_i % 32) * 10.0f + p_shift, 0, (p_i / 32) * 10.0f));
}

// Spreads the four shapes of a body along x at 0, 1.5, 3 and 4.5, all raised by 0.5. The node and
// server benchmarks both use it, so their bodies have the same outline.
Transform shape_place(int p_s) {
	return Transform(Matrix3(), Vector3(p_s * 1.5f, 0.5f, 0));
}

// One set of four shape resources shared by all bodies of a benchmark. The references held here
// keep the shapes, and so their RIDs, alive while bare server bodies use them; the object
// therefore has to outlive those bodies, which it does by being declared before they are made and
// destroyed after they are freed.
struct Shapes {
	Ref<Shape> list[SHAPES];
	Shapes() {
		Ref<BoxShape> box = memnew(BoxShape);
		box->set_extents(Vector3(1, 1, 1));
		Ref<SphereShape> sphere = memnew(SphereShape);
		sphere->set_radius(0.5);
		// The capsule keeps its default radius and height, while the other three shapes get
		// explicit sizes.
		Ref<CapsuleShape> capsule = memnew(CapsuleShape);
		Ref<BoxShape> slab = memnew(BoxShape);
		slab->set_extents(Vector3(2, 0.25f, 2));
		list[0] = box;
		list[1] = sphere;
		list[2] = capsule;
		list[3] = slab;
	}
};

// Builds the bodies as live nodes once, packs them and throws the nodes away, leaving a scene that
// can be instanced again and again. The shapes are referenced by the packed scene, not built anew
// for each body.
Ref<PackedScene> make_scene(const Shapes &p_shapes) {
	Spatial *root = memnew(Spatial);
	for (int i = 0; i < BODIES; i++) {
		StaticBody *body = memnew(StaticBody);
		body->set_transform(place_of(i));
		for (int s = 0; s < SHAPES; s++)
			body->add_shape(p_shapes.list[s], shape_place(s));
		root->add_child(body);
		// Packing stores only nodes that are owned by the packed root, so without this line the
		// scene would hold an empty root. The owner has to be an ancestor, hence the call comes
		// after add_child.
		body->set_owner(root);
	}
	Ref<PackedScene> scene = memnew(PackedScene);
	scene->pack(root);
	// Deleting the root deletes its children too; the packed scene has its own record of them by
	// now.
	memdelete(root);
	// Empties the queue of calls that building the nodes left behind, so they are not delivered
	// inside a later timed section.
	MessageQueue::get_singleton()->flush();
	return scene;
}

// Gives each benchmark its own tree with a new World on the root viewport. Nodes added below the
// root use that world's physics space, and the server benchmarks fetch the same space from it by
// RID. The caller owns the tree and hands it back to free_tree.
SceneTree *make_tree() {
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	tree->get_root()->set_world(Ref<World>(memnew(World)));
	return tree;
}

// Counterpart of make_tree. The tree is finished before it is deleted, and the queue is flushed
// last so that messages posted during the teardown do not spill into the next benchmark. Nodes
// still below the root go with the tree, so pointers to them are dead after this call.
void free_tree(SceneTree *p_tree) {
	p_tree->finish();
	memdelete(p_tree);
	MessageQueue::get_singleton()->flush();
}

// Times instancing, entering the tree and the queued updates as one unit. The deletion of the
// instance is kept off the clock, and it also returns the space to empty so that each iteration
// starts from the same state.
void BM_Instance1000StaticBodies3D_Engine(benchmark::State &state) {
	bench_scene_setup();
	Shapes shapes;
	Ref<PackedScene> scene = make_scene(shapes);
	SceneTree *tree = make_tree();
	for (auto _ : state) {
		Node *made = scene->instance(false);
		tree->get_root()->add_child(made);
		MessageQueue::get_singleton()->flush(); // the queued updates of the new nodes
		benchmark::DoNotOptimize(made);
		state.PauseTiming();
		memdelete(made);
		// Drains what the deletion queued while the clock is still stopped; otherwise the next
		// iteration's timed flush would pay for it.
		MessageQueue::get_singleton()->flush();
		state.ResumeTiming();
	}
	free_tree(tree);
}

void BM_Create1000StaticBodies3D_Server(benchmark::State &state) {
	bench_scene_setup();
	Shapes shapes;
	SceneTree *tree = make_tree(); // the same world and space
	PhysicsServer *ps = PhysicsServer::get_singleton();
	RID space = tree->get_root()->get_world()->get_space();
	// Sized up front so that the timed loop stores RIDs without growing the vector.
	std::vector<RID> bodies(BODIES);
	for (auto _ : state) {
		for (int i = 0; i < BODIES; i++) {
			RID body = ps->body_create(PhysicsServer::BODY_MODE_STATIC, false);
			for (int s = 0; s < SHAPES; s++)
				ps->body_add_shape(body, shapes.list[s]->get_rid(), shape_place(s));
			// The transform is set before the body joins the space, so the body enters at its
			// final place instead of entering at the origin and being moved.
			ps->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, place_of(i));
			ps->body_set_space(body, space);
			bodies[i] = body;
		}
		benchmark::ClobberMemory();
		state.PauseTiming();
		// Nothing owns bare server bodies, so they are freed by hand, off the clock. This leaves
		// the space empty for the next iteration and also before the tree and its world go away.
		for (const RID &body : bodies)
			ps->free(body);
		state.ResumeTiming();
	}
	free_tree(tree);
}

// The timed work is the node route for a move: setting the transform on the node, then letting the
// tree's flush pass it on. The instance is made once and kept for the whole run.
void BM_Move1000StaticBodies3D_Engine(benchmark::State &state) {
	bench_scene_setup();
	Shapes shapes;
	Ref<PackedScene> scene = make_scene(shapes);
	SceneTree *tree = make_tree();
	Node *made = scene->instance(false);
	tree->get_root()->add_child(made);
	MessageQueue::get_singleton()->flush();
	// A frame with zero delta before timing starts, so that the first pass over freshly entered
	// nodes is not counted as part of a move.
	tree->iteration(0);
	std::vector<Spatial *> moved;
	// The children are looked up and cast once, outside the loop. These are borrowed pointers; the
	// nodes belong to the tree and stay valid until free_tree.
	for (int i = 0; i < BODIES; i++)
		moved.push_back(made->get_child(i)->cast_to<Spatial>());
	float x = 0;
	for (auto _ : state) {
		// The offset keeps growing, so each frame sends a transform that differs from the last:
		// body 0 stands at x 0.5 in the first frame and at 1.0 in the second. Resending an equal
		// transform would not measure a move.
		x += 0.5f;
		for (int i = 0; i < BODIES; i++)
			moved[i]->set_global_transform(place_of(i, x));
		tree->iteration(0); // the transform flush sends each body once
		MessageQueue::get_singleton()->flush();
	}
	free_tree(tree);
}

// The baseline for the node version: the same positions sent straight to the server, with neither
// a tree iteration nor a message flush in the timed loop.
void BM_Move1000StaticBodies3D_Server(benchmark::State &state) {
	bench_scene_setup();
	Shapes shapes;
	SceneTree *tree = make_tree();
	PhysicsServer *ps = PhysicsServer::get_singleton();
	RID space = tree->get_root()->get_world()->get_space();
	std::vector<RID> bodies;
	for (int i = 0; i < BODIES; i++) {
		RID body = ps->body_create(PhysicsServer::BODY_MODE_STATIC, false);
		for (int s = 0; s < SHAPES; s++)
			ps->body_add_shape(body, shapes.list[s]->get_rid(), shape_place(s));
		ps->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, place_of(i));
		ps->body_set_space(body, space);
		bodies.push_back(body);
	}
	float x = 0;
	for (auto _ : state) {
		x += 0.5f;
		for (int i = 0; i < BODIES; i++)
			ps->body_set_state(bodies[i], PhysicsServer::BODY_STATE_TRANSFORM, place_of(i, x));
		benchmark::ClobberMemory();
	}
	for (const RID &body : bodies)
		ps->free(body);
	free_tree(tree);
}

const int RIGID = 1000;
const int MONITORED = 100;
const int MOVES = 1000;

// Takes half extents, not full sizes: Vector3(0.5, 0.5, 0.5) gives a cube one unit wide.
Ref<BoxShape> box_of(const Vector3 &p_extents) {
	Ref<BoxShape> box = memnew(BoxShape);
	box->set_extents(p_extents);
	return box;
}

Vector3 rigid_place(int p_i) {
	return Vector3((p_i % 32) * 2.0f, 0.49f, (p_i / 32) * 2.0f);
}

/* Steps until the bodies rest, so that every measured step does the same. */
void settle(SceneTree *p_tree, int p_steps) {
	// Runs a fixed number of 1/60 second frames; it does not test whether anything has come to
	// rest, so the caller picks a count that is enough. With a null tree only the server and the
	// message queue advance.
	PhysicsServer *ps = PhysicsServer::get_singleton();
	for (int i = 0; i < p_steps; i++) {
		// Flushing comes first so that results of the previous step reach their receivers before
		// the tree's frame runs, and the step comes after that frame.
		ps->flush_queries();
		if (p_tree)
			p_tree->iteration(1.0f / 60);
		ps->step(1.0f / 60);
		MessageQueue::get_singleton()->flush();
	}
}

// The bodies are nodes here, so flush_queries hands each step's results back to them. Settling
// first keeps the landing out of the measurement.
void BM_Step1000RigidBodies3D_Engine(benchmark::State &state) {
	bench_scene_setup();
	SceneTree *tree = make_tree();
	Ref<BoxShape> cube = box_of(Vector3(0.5f, 0.5f, 0.5f));
	StaticBody *floor = memnew(StaticBody);
	// The slab is 200 wide and centred under the grid, which spans 0 to 62 in x and z. With a half
	// height of 1 and a centre at y -1, its top lies at 0, the level rigid_place counts on.
	floor->add_shape(box_of(Vector3(100, 1, 100)), Transform(Matrix3(), Vector3(32, -1, 32)));
	tree->get_root()->add_child(floor);
	for (int i = 0; i < RIGID; i++) {
		RigidBody *body = memnew(RigidBody);
		body->add_shape(cube);
		body->set_transform(Transform(Matrix3(), rigid_place(i)));
		if (i < MONITORED) {
			// Contacts are reported only up to this maximum, so the monitor needs a value above
			// zero to see anything; four is enough for the corners of a cube resting on a face.
			body->set_max_contacts_reported(4);
			body->set_contact_monitor(true);
		}
		tree->get_root()->add_child(body);
	}
	settle(tree, 30);
	PhysicsServer *ps = PhysicsServer::get_singleton();
	for (auto _ : state) {
		ps->flush_queries();
		tree->iteration(1.0f / 60);
		ps->step(1.0f / 60);
	}
	free_tree(tree);
}

void BM_Step1000RigidBodies3D_Server(benchmark::State &state) {
	bench_scene_setup();
	// The tree holds no body nodes here. It supplies the space, and it is still iterated in the
	// timed loop so that the cost of an idle tree frame is present on both sides and cancels out.
	SceneTree *tree = make_tree(); // the same world and space
	PhysicsServer *ps = PhysicsServer::get_singleton();
	RID space = tree->get_root()->get_world()->get_space();
	Ref<BoxShape> cube = box_of(Vector3(0.5f, 0.5f, 0.5f));
	Ref<BoxShape> ground = box_of(Vector3(100, 1, 100));
	std::vector<RID> bodies;
	RID floor = ps->body_create(PhysicsServer::BODY_MODE_STATIC, false);
	ps->body_add_shape(floor, ground->get_rid(), Transform(Matrix3(), Vector3(32, -1, 32)));
	ps->body_set_space(floor, space);
	bodies.push_back(floor);
	for (int i = 0; i < RIGID; i++) {
		RID body = ps->body_create(PhysicsServer::BODY_MODE_RIGID, false);
		ps->body_add_shape(body, cube->get_rid());
		ps->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Matrix3(), rigid_place(i)));
		// The same 100 bodies gather contacts as in the node version, but nobody listens, so the
		// difference between the two shows the monitor's own work.
		if (i < MONITORED)
			ps->body_set_max_contacts_reported(body, 4);
		ps->body_set_space(body, space);
		bodies.push_back(body);
	}
	settle(nullptr, 30);
	for (auto _ : state) {
		ps->flush_queries();
		tree->iteration(1.0f / 60);
		ps->step(1.0f / 60);
	}
	// The floor was pushed into the same vector as the cubes, so this loop releases it as well.
	for (const RID &body : bodies)
		ps->free(body);
	free_tree(tree);
}

/* A sphere on a floor beside a wall; each move goes back and forth along
 * the wall, pressing into it. */
struct MoveScene {
	// Members are built in this order, before the constructor body. The walker starts as a bare
	// allocation and belongs to the tree once it has been added, so the destructor deletes the
	// tree and not the walker.
	SceneTree *tree = make_tree();
	Ref<SphereShape> ball = memnew(SphereShape);
	KinematicBody *walker = memnew(KinematicBody);

	MoveScene() {
		ball->set_radius(0.5f);
		StaticBody *floor = memnew(StaticBody);
		floor->add_shape(box_of(Vector3(50, 1, 50)), Transform(Matrix3(), Vector3(0, -1, 0)));
		// The wall is a second shape of the floor body. Its half width of 1 around x -3 puts its
		// face at x -2, and the ball, with radius 0.5 and centre at x -1.5, begins exactly
		// touching it, as it does the floor at y 0.
		floor->add_shape(box_of(Vector3(1, 5, 50)), Transform(Matrix3(), Vector3(-3, 5, 0)));
		tree->get_root()->add_child(floor);
		walker->add_shape(ball);
		walker->set_transform(Transform(Matrix3(), Vector3(-1.5f, 0.5f, 0)));
		tree->get_root()->add_child(walker);
		settle(tree, 2);
		PhysicsServer::get_singleton()->flush_queries(); // the space state is handed out
	}
	~MoveScene() {
		// The constructor left the space open for queries, and a step closes that window again
		// before the tree and its space are taken down.
		PhysicsServer::get_singleton()->step(1.0f / 60);
		free_tree(tree);
	}
	// Each motion presses 0.05 towards the wall. Even indices go 0.1 back along z and odd ones 0.1
	// forward, so unobstructed pairs cancel and the ball stays near its start however many moves
	// are made.
	static Vector3 motion(int p_i) { return Vector3(-0.05f, 0, (p_i & 1) ? 0.1f : -0.1f); }
};

// The scene is kept across iterations, so each batch of moves starts where the previous one ended.
void BM_Move1000KinematicBody3D_Engine(benchmark::State &state) {
	bench_scene_setup();
	MoveScene scene;
	for (auto _ : state) {
		for (int i = 0; i < MOVES; i++)
			benchmark::DoNotOptimize(scene.walker->move(MoveScene::motion(i)));
	}
}

void BM_Move1000KinematicBody3D_Server(benchmark::State &state) {
	bench_scene_setup();
	MoveScene scene;
	PhysicsServer *ps = PhysicsServer::get_singleton();
	PhysicsDirectSpaceState *dss = ps->space_get_direct_state(scene.tree->get_root()->get_world()->get_space());
	Set<RID> exclude;
	// The walker node still stands in the same space at the starting point. Without this exclusion
	// the queries would find it overlapping the very shape they are testing.
	exclude.insert(scene.walker->get_rid());
	RID shape = scene.ball->get_rid();
	const uint32_t mask = PhysicsDirectSpaceState::TYPE_MASK_COLLISION;
	// The position is tracked in this local transform and carried over between iterations; the
	// walker body itself is never moved.
	Transform xform(Matrix3(), Vector3(-1.5f, 0.5f, 0));
	// Contacts come as pairs of points, so room for 32 results means 64 vectors; the limit passed
	// to collide_shape has to stay at half this size.
	Vector3 pairs[64];
	for (auto _ : state) {
		for (int i = 0; i < MOVES; i++) {
			const Vector3 motion = MoveScene::motion(i);
			// First the shape is pushed out of whatever it overlaps, in at most four rounds. Each
			// round corrects only part of the depth, so it tends towards free space without
			// jumping, and some overlap may remain after the last one.
			for (int attempt = 0; attempt < 4; attempt++) {
				int count = 0;
				if (!dss->collide_shape(shape, xform, 0.001f, pairs, 32, count, exclude, 1, mask))
					break;
				Vector3 push;
				for (int p = 0; p < count; p++) {
					// The two points of a pair differ by the overlap along the contact direction,
					// so this vector gives both the way to push and the depth.
					const Vector3 d = pairs[p * 2 + 1] - pairs[p * 2];
					const float len = d.length();
					// Skips pairs whose points almost coincide, since dividing by their length
					// would give a meaningless direction or a division by zero. For the others,
					// the part of the depth that the push so far already covers is subtracted and
					// 40 percent of the rest is added. Two pairs 0.05 deep in the same direction
					// give 0.02 and then (0.05 - 0.02) * 0.4 = 0.012, a push of 0.032 in all.
					if (len > 1e-5f)
						push += d / len * (MAX(len - (d / len).dot(push), 0.0f) * 0.4f);
				}
				// If no pair asked for a correction the shape has not moved, and another round
				// would find the same contacts.
				if (push == Vector3())
					break;
				xform.origin += push;
			}
			// Both are fractions of the motion. They start at 1, meaning the whole motion is free;
			// a safe value below 1 means something is in the way.
			float safe = 1, unsafe = 1;
			PhysicsDirectSpaceState::ShapeRestInfo rest;
			dss->cast_motion(shape, xform, motion, 0, safe, unsafe, exclude, 1, mask, &rest);
			if (safe < 1) {
				Transform at = xform;
				// The contact is looked up at the unsafe fraction, because at the safe one the
				// shape has stopped short of the obstacle.
				at.origin += motion * unsafe;
				dss->rest_info(shape, at, 0.001f, &rest, exclude, 1, mask);
				// Backs off by one percent of the motion to keep a small gap, clamped at zero so
				// that it never moves backwards: 0.5 becomes 0.49, and 0.005 becomes 0.
				safe = MAX(safe - 0.01f, 0.0f);
			}
			// The whole motion is scaled, including its part along the wall, so a blocked move
			// stops rather than slides.
			xform.origin += motion * safe;
			benchmark::DoNotOptimize(xform);
		}
	}
}

void BM_Move1000KinematicBody3D_Bullet(benchmark::State &state) {
	// The world keeps pointers to the four objects declared before it and does not own them.
	// Locals are destroyed in reverse order, so this order of declaration makes them outlive the
	// world.
	btDefaultCollisionConfiguration config;
	btCollisionDispatcher dispatcher(&config);
	btDbvtBroadphase broadphase;
	btSequentialImpulseConstraintSolver solver;
	btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
	btGhostPairCallback ghost_pairs;
	// A pair caching ghost object learns its overlaps through this callback. Without it the
	// ghost's pair cache stays empty and the controller would pass through floor and wall.
	broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghost_pairs);
	btBoxShape floor_shape(btVector3(50, 1, 50)), wall_shape(btVector3(1, 5, 50));
	btDefaultMotionState floor_state(btTransform(btQuaternion::getIdentity(), btVector3(0, -1, 0)));
	btDefaultMotionState wall_state(btTransform(btQuaternion::getIdentity(), btVector3(-3, 5, 0)));
	// A mass of 0 makes the body static in Bullet. Floor and wall are separate bodies here, with
	// the same sizes and places as the two shapes in MoveScene.
	btRigidBody floor(btRigidBody::btRigidBodyConstructionInfo(0, &floor_state, &floor_shape));
	btRigidBody wall(btRigidBody::btRigidBodyConstructionInfo(0, &wall_state, &wall_shape));
	world.addRigidBody(&floor);
	world.addRigidBody(&wall);
	btSphereShape ball(0.5f);
	btPairCachingGhostObject ghost;
	ghost.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(-1.5f, 0.5f, 0)));
	ghost.setCollisionShape(&ball);
	ghost.setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
	// The last argument is the step height, the rise the controller tries to climb as part of each
	// step.
	btKinematicCharacterController controller(&ghost, &ball, 0.05f);
	world.addCollisionObject(&ghost, btBroadphaseProxy::CharacterFilter, btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter);
	world.addAction(&controller);
	// With a maximum of 0 substeps, Bullet takes one step of exactly the given length. It enters
	// the objects' overlaps before timing begins.
	world.stepSimulation(1.0f / 60, 0);
	for (auto _ : state) {
		for (int i = 0; i < MOVES; i++) {
			const Vector3 m = MoveScene::motion(i);
			// Bullet takes this vector as the displacement for one step, not as a velocity, so the
			// motion can be passed on unscaled.
			controller.setWalkDirection(btVector3(m.x, m.y, m.z));
			// The two halves of a controller step are called by hand, in the order Bullet's own
			// action update uses, so that only the character is advanced and not the rest of the
			// world.
			controller.preStep(&world);
			controller.playerStep(&world, 1.0f / 60);
		}
		benchmark::DoNotOptimize(ghost.getWorldTransform());
	}
	// Everything is detached before the locals go out of scope: the controller, ghost and bodies
	// were declared after the world, so they are destroyed while it still exists and would
	// otherwise leave it with dangling pointers.
	world.removeAction(&controller);
	world.removeCollisionObject(&ghost);
	world.removeRigidBody(&wall);
	world.removeRigidBody(&floor);
}

/* Vehicles. */

const int VEHICLES = 100;

// Ten cars to a row, 8 apart and starting at height 1; car 37 stands at (56, 1, 24).
Vector3 vehicle_place(int p_i) {
	return Vector3((p_i % 10) * 8.0f, 1.0f, (p_i / 10) * 8.0f);
}

// The lowest bit of the index picks the side and the first two indices get the positive z end:
// wheel 0 is at (0.8, 0, 1.2) and wheel 3 at (-0.8, 0, -1.2). Callers use the same w < 2 test to
// choose the steered wheels, so the two must stay in step.
Vector3 wheel_place(int p_w) {
	return Vector3(p_w % 2 ? -0.8f : 0.8f, 0, p_w < 2 ? 1.2f : -1.2f);
}

void BM_Step100Vehicles3D_Engine(benchmark::State &state) {
	bench_scene_setup();
	SceneTree *tree = make_tree();
	PhysicsServer *ps = PhysicsServer::get_singleton();
	StaticBody *floor = memnew(StaticBody);
	floor->add_shape(box_of(Vector3(200, 1, 200)), Transform(Matrix3(), Vector3(40, -1, 40)));
	tree->get_root()->add_child(floor);
	Ref<BoxShape> chassis = box_of(Vector3(1, 0.25f, 2));
	for (int i = 0; i < VEHICLES; i++) {
		VehicleBody *car = memnew(VehicleBody);
		car->add_shape(chassis);
		car->set_translation(vehicle_place(i));
		for (int w = 0; w < 4; w++) {
			VehicleWheel *wheel = memnew(VehicleWheel);
			wheel->set_translation(wheel_place(w));
			wheel->set_suspension_rest_length(0.3f);
			wheel->set_suspension_stiffness(20);
			wheel->set_use_as_steering(w < 2);
			// The wheels are attached before the car enters the tree, so they come in together
			// with their body.
			car->add_child(wheel);
		}
		tree->get_root()->add_child(car);
		// A sleeping car would be skipped by the step and make it look cheap. Bullet's
		// DISABLE_DEACTIVATION does the same job on the other side.
		ps->body_set_state(car->get_rid(), PhysicsServer::BODY_STATE_CAN_SLEEP, false);
		car->set_engine_force(20);
		car->set_steering(0.1f);
	}
	// One second of simulation lets the cars drop onto their suspension. The tree is left out here
	// and in the timed loop as well, since this benchmark measures the server step together with
	// the callbacks it triggers.
	settle(nullptr, 60);
	for (auto _ : state) {
		ps->flush_queries();
		ps->step(1.0f / 60);
		MessageQueue::get_singleton()->flush();
	}
	free_tree(tree);
}

void BM_Step100Vehicles3D_Bullet(benchmark::State &state) {
	btDefaultCollisionConfiguration config;
	btCollisionDispatcher dispatcher(&config);
	btDbvtBroadphase broadphase;
	btSequentialImpulseConstraintSolver solver;
	btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
	// Bullet's own default is -10, so gravity is given explicitly.
	world.setGravity(btVector3(0, -9.8f, 0));
	btBoxShape ground(btVector3(200, 1, 200));
	btDefaultMotionState ground_state(btTransform(btQuaternion::getIdentity(), btVector3(40, -1, 40)));
	btRigidBody floor(btRigidBody::btRigidBodyConstructionInfo(0, &ground_state, &ground));
	world.addRigidBody(&floor);
	btBoxShape box(btVector3(1, 0.25f, 2));
	btVector3 inertia;
	// A dynamic body needs its inertia worked out from its shape and mass. All cars share this
	// shape, so it is computed once, and the mass of 40 must match the one in the construction
	// info.
	box.calculateLocalInertia(40, inertia);
	btRaycastVehicle::btVehicleTuning tuning;
	tuning.m_suspensionStiffness = 20;
	tuning.m_suspensionCompression = 0.83f;
	tuning.m_suspensionDamping = 0.88f;
	tuning.m_maxSuspensionTravelCm = 500;
	tuning.m_frictionSlip = 10.5f;
	tuning.m_maxSuspensionForce = 6000;
	btDefaultVehicleRaycaster raycaster(&world);
	// Bodies keep raw pointers to their motion states, and vehicles to their chassis. Allocating
	// each on the heap keeps those addresses fixed while the vectors grow, and the order of the
	// three vectors means vehicles are destroyed first, then bodies, then states.
	std::vector<std::unique_ptr<btDefaultMotionState>> states;
	std::vector<std::unique_ptr<btRigidBody>> bodies;
	std::vector<std::unique_ptr<btRaycastVehicle>> vehicles;
	for (int i = 0; i < VEHICLES; i++) {
		const Vector3 at = vehicle_place(i);
		states.emplace_back(new btDefaultMotionState(btTransform(btQuaternion::getIdentity(), btVector3(at.x, at.y, at.z))));
		bodies.emplace_back(new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(40, states.back().get(), &box, inertia)));
		bodies.back()->setActivationState(DISABLE_DEACTIVATION);
		world.addRigidBody(bodies.back().get());
		vehicles.emplace_back(new btRaycastVehicle(tuning, bodies.back().get(), &raycaster));
		btRaycastVehicle *v = vehicles.back().get();
		// Names the axes by index: x to the right, y up and z forward. It has to agree with
		// wheel_place and with the axle and direction vectors given to addWheel.
		v->setCoordinateSystem(0, 1, 2);
		world.addAction(v);
		for (int w = 0; w < 4; w++) {
			const Vector3 p = wheel_place(w);
			// After the mounting point come the direction the wheel hangs in, its axle, the
			// suspension rest length, the radius, the tuning and whether it is a front wheel.
			v->addWheel(btVector3(p.x, p.y, p.z), btVector3(0, -1, 0), btVector3(1, 0, 0), 0.3f, 0.5f, tuning, w < 2);
			// Bullet takes force and steering wheel by wheel, where the node takes one value for
			// the whole car.
			v->applyEngineForce(-20, w);
			if (w < 2)
				v->setSteeringValue(-0.1f, w);
		}
	}
	for (int i = 0; i < 60; i++)
		world.stepSimulation(1.0f / 60, 0, 1.0f / 60);
	for (auto _ : state)
		world.stepSimulation(1.0f / 60, 0, 1.0f / 60);
	// Vehicles are removed as actions before their chassis leave the world, because a vehicle
	// refers to its body.
	for (auto &v : vehicles)
		world.removeAction(v.get());
	for (auto &b : bodies)
		world.removeRigidBody(b.get());
	world.removeRigidBody(&floor);
}

/* Ray casts. */

const int RAYS = 1000;

// Rays start 3 above the floor on a grid 2 apart. Cast 5 downwards, each crosses the floor's top
// at 0, so a ray that misses the boxes still hits something.
Vector3 ray_place(int p_i) {
	return Vector3((p_i % 32) * 2.0f, 3.0f, (p_i / 32) * 2.0f);
}

/* A floor and 100 boxes for the rays to find. */
void add_ray_targets(SceneTree *p_tree) {
	StaticBody *floor = memnew(StaticBody);
	floor->add_shape(box_of(Vector3(100, 1, 100)), Transform(Matrix3(), Vector3(32, -1, 32)));
	Ref<BoxShape> cube = box_of(Vector3(0.5f, 0.5f, 0.5f));
	for (int i = 0; i < 100; i++)
		floor->add_shape(cube, Transform(Matrix3(), Vector3((i % 10) * 6.4f, 0.5f, (i / 10) * 6.4f)));
	p_tree->get_root()->add_child(floor);
}

void BM_Cast1000RayCasts3D_Engine(benchmark::State &state) {
	bench_scene_setup();
	SceneTree *tree = make_tree();
	add_ray_targets(tree);
	for (int i = 0; i < RAYS; i++) {
		RayCast *ray = memnew(RayCast);
		ray->set_translation(ray_place(i));
		ray->set_cast_to(Vector3(0, -5, 0));
		// A disabled ray node does no cast in the fixed frame, so it has to be switched on for the
		// loop to measure anything.
		ray->set_enabled(true);
		tree->get_root()->add_child(ray);
	}
	PhysicsServer *ps = PhysicsServer::get_singleton();
	settle(tree, 2);
	ps->flush_queries(); // queries are allowed from here to the next step
	for (auto _ : state)
		tree->iteration(1.0f / 60);
	// Closes the query window opened before the loop, ahead of the teardown.
	ps->step(1.0f / 60);
	free_tree(tree);
}

void BM_Cast1000RayCasts3D_Server(benchmark::State &state) {
	bench_scene_setup();
	SceneTree *tree = make_tree(); // the same world, space and targets
	add_ray_targets(tree);
	PhysicsServer *ps = PhysicsServer::get_singleton();
	settle(tree, 2);
	ps->flush_queries();
	const RID space = tree->get_root()->get_world()->get_space();
	const Set<RID> exclude;
	for (auto _ : state) {
		// The direct state is fetched once a frame rather than once a ray.
		PhysicsDirectSpaceState *dss = ps->space_get_direct_state(space);
		int hits = 0;
		for (int i = 0; i < RAYS; i++) {
			PhysicsDirectSpaceState::RayResult rr;
			const Vector3 from = ray_place(i);
			// The end of the ray is given in world space here, while the node's cast_to is
			// relative to the node. Adding up the results gives the compiler a value it cannot
			// drop.
			hits += dss->intersect_ray(from, from + Vector3(0, -5, 0), rr, exclude, 1, PhysicsDirectSpaceState::TYPE_MASK_COLLISION, false);
		}
		benchmark::DoNotOptimize(hits);
	}
	ps->step(1.0f / 60);
	free_tree(tree);
}

/* Area crossings. */

const int CROSSERS = 1000;
const int ZONES = 10;

/* Counts the reports it is handed, by signal or by the server's callback. */
class ReportCounter : public Object {
	OBJ_TYPE(ReportCounter, Object);

protected:
	static void _bind_methods() {
		// Signals and server callbacks find their target by name, so an unbound method would never
		// be reached.
		ObjectTypeDB::bind_method("_shape", &ReportCounter::_shape);
		ObjectTypeDB::bind_method("_report", &ReportCounter::_report);
	}

public:
	int64_t count = 0;
	void _shape(int, Object *, int, int) { count++; }
	void _report(int, const RID &, int, int, int) { count++; }
};

/* 1,000 kinematic spheres on 40 lanes, each moved 0.5 along x a frame and
 * wrapped at 100: every zone, 4 wide every 10, is crossed over and over. */
struct Crossers {
	// Borrowed pointers: the bodies belong to the tree, so move must not be called after
	// free_tree.
	std::vector<KinematicBody *> bodies;
	int frame = 0;
	explicit Crossers(SceneTree *p_tree) {
		Ref<SphereShape> ball = memnew(SphereShape);
		ball->set_radius(0.5f);
		for (int i = 0; i < CROSSERS; i++) {
			KinematicBody *body = memnew(KinematicBody);
			body->add_shape(ball);
			body->set_translation(at(i, 0));
			p_tree->get_root()->add_child(body);
			bodies.push_back(body);
		}
	}
	static Vector3 at(int p_i, int p_frame) {
		// A lane holds 25 spheres 4 apart, so spheres of radius 0.5 do not touch each other, and
		// lanes lie 2 apart in z. The position is computed from the frame number instead of being
		// accumulated, so no error builds up: sphere 24 starts at 96 and is back at 0 in frame 8.
		return Vector3(std::fmod((p_i % 25) * 4.0f + p_frame * 0.5f, 100.0f), 0, (p_i / 25) * 2.0f);
	}
	/* Straight to the server, the same on both sides: only the areas differ. */
	void move() {
		// Counted up first, because the constructor has already placed the bodies for frame 0.
		frame++;
		PhysicsServer *ps = PhysicsServer::get_singleton();
		for (int i = 0; i < CROSSERS; i++)
			ps->body_set_state(bodies[i]->get_rid(), PhysicsServer::BODY_STATE_TRANSFORM, Transform(Matrix3(), at(i, frame)));
	}
};

// Centres the zones at x 5, 15 and so on up to 95. With half extents of 2 and 42, zone 0 covers x
// 3 to 7 and z -2 to 82, which takes in all lanes from 0 to 78.
Transform zone_place(int p_z) {
	return Transform(Matrix3(), Vector3(p_z * 10.0f + 5, 0, 40));
}

// Over 200 frames a sphere travels the full 100 units, entering and leaving ten zones, which is 20
// reports. A thousand spheres therefore give about 100 reports a frame on average.
void BM_Cross10Areas3D_Engine(benchmark::State &state) {
	bench_scene_setup();
	// Registration makes the bound method names known, so it comes before the connections that use
	// them.
	ObjectTypeDB::register_type<ReportCounter>();
	SceneTree *tree = make_tree();
	ReportCounter counter;
	Ref<BoxShape> zone_box = box_of(Vector3(2, 2, 42));
	for (int z = 0; z < ZONES; z++) {
		Area *zone = memnew(Area);
		zone->add_shape(zone_box);
		zone->set_transform(zone_place(z));
		// Entering and leaving go to the same method, so a full crossing counts as two.
		zone->connect("body_enter_shape", &counter, "_shape");
		zone->connect("body_exit_shape", &counter, "_shape");
		tree->get_root()->add_child(zone);
	}
	Crossers crossers(tree);
	PhysicsServer *ps = PhysicsServer::get_singleton();
	settle(nullptr, 2);
	// Drops the reports delivered while settling, such as those for spheres that start inside a
	// zone.
	counter.count = 0;
	for (auto _ : state) {
		crossers.move();
		MessageQueue::get_singleton()->flush();
		ps->step(1.0f / 60);
		// Flushed after the step, so the reports a step raises are delivered and counted within
		// the same iteration.
		ps->flush_queries();
	}
	// The library divides this total by the measured time, which turns it into reports per second.
	state.SetItemsProcessed(counter.count);
	free_tree(tree);
}

// The spheres are the same nodes as on the other side and are moved by the same calls; the areas
// alone are made without nodes.
void BM_Cross10Areas3D_Server(benchmark::State &state) {
	bench_scene_setup();
	ObjectTypeDB::register_type<ReportCounter>();
	SceneTree *tree = make_tree();
	ReportCounter counter;
	PhysicsServer *ps = PhysicsServer::get_singleton();
	const RID space = tree->get_root()->get_world()->get_space();
	Ref<BoxShape> zone_box = box_of(Vector3(2, 2, 42));
	std::vector<RID> zones;
	for (int z = 0; z < ZONES; z++) {
		RID zone = ps->area_create();
		ps->area_add_shape(zone, zone_box->get_rid(), Transform());
		ps->area_set_transform(zone, zone_place(z));
		// The callback is in place before the area joins the space, so no overlap can be found
		// with nobody to report it to.
		ps->area_set_monitor_callback(zone, &counter, "_report");
		ps->area_set_space(zone, space);
		zones.push_back(zone);
	}
	Crossers crossers(tree);
	settle(nullptr, 2);
	counter.count = 0;
	for (auto _ : state) {
		crossers.move();
		MessageQueue::get_singleton()->flush();
		ps->step(1.0f / 60);
		ps->flush_queries();
	}
	state.SetItemsProcessed(counter.count);
	// Freed while the space and the counter still exist; the spheres are nodes and go with the
	// tree.
	for (const RID &zone : zones)
		ps->free(zone);
	free_tree(tree);
}

// Joints

const int JOINTS = 1000;
// Indexed by the benchmark argument, which runs from 0 to 4 in the registrations at the end. The
// names must be registered types, since the nodes are created from these strings.
const char *const JOINT_TYPES[] = { "PinJoint", "HingeJoint", "SliderJoint", "ConeTwistJoint", "Generic6DOFJoint" };

/* A static and a rigid body under one parent, in the tree. */
struct JointPair {
	SceneTree *tree = make_tree();
	// Parent of both bodies and, in the node version, of the joints too, which is what makes paths
	// such as "../A" resolve from a joint.
	Spatial *main = memnew(Spatial);
	StaticBody *a = memnew(StaticBody);
	RigidBody *b = memnew(RigidBody);
	JointPair() {
		a->set_name("A");
		b->set_name("B");
		// The turn of 0.3 radians about y means the joint frame in A's space is a real rotation,
		// not just an offset.
		a->set_transform(Transform(Matrix3(Vector3(0, 1, 0), 0.3f), Vector3(0, 2, 0)));
		b->set_transform(Transform(Matrix3(), Vector3(1, 2, 0)));
		main->add_child(a);
		main->add_child(b);
		tree->get_root()->add_child(main);
	}
	~JointPair() {
		// The bodies leave the tree and are deleted before the tree itself is finished.
		memdelete(main);
		free_tree(tree);
	}
};

// The joint nodes are created and configured once; the timed loop only puts them into the tree and
// takes them out. Adding all of them before removing any means 1,000 joints exist at the same
// time, as in the server version.
void BM_BuildAndFree1000Joints_Engine(benchmark::State &state) {
	bench_scene_setup();
	JointPair pair;
	std::vector<Joint *> joints;
	for (int i = 0; i < JOINTS; i++) {
		Joint *j = ObjectTypeDB::instance(JOINT_TYPES[state.range(0)])->cast_to<Joint>();
		j->set_name("J" + itos(i)); // as a scene names them: no generated names
		j->set_node_a(NodePath("../A"));
		j->set_node_b(NodePath("../B"));
		j->set_transform(Transform(Matrix3(), Vector3(0.5f, 2, 0)));
		joints.push_back(j);
	}
	for (auto _ : state) {
		for (Joint *j : joints)
			pair.main->add_child(j);
		for (Joint *j : joints)
			pair.main->remove_child(j);
	}
	// After the last iteration the joints are outside the tree, so nobody else would delete them.
	for (Joint *j : joints)
		memdelete(j);
	state.SetLabel(JOINT_TYPES[state.range(0)]);
}

/* What the nodes send, sent directly: the frames from the same transforms,
 * the kind's defaults, the priority and both exceptions. */
void BM_BuildAndFree1000Joints_Server(benchmark::State &state) {
	bench_scene_setup();
	JointPair pair;
	PhysicsServer *ps = PhysicsServer::get_singleton();
	const int kind = state.range(0);
	// One node of the kind, never added to the tree, serves as a source of default parameters.
	// Exactly one of the five casts below succeeds for a listed kind, and that pointer also
	// selects the branch in the loop.
	Object *defaults_of = ObjectTypeDB::instance(JOINT_TYPES[kind]);
	HingeJoint *hinge = defaults_of->cast_to<HingeJoint>();
	SliderJoint *slider = defaults_of->cast_to<SliderJoint>();
	ConeTwistJoint *cone = defaults_of->cast_to<ConeTwistJoint>();
	PinJoint *pin = defaults_of->cast_to<PinJoint>();
	Generic6DOFJoint *six = defaults_of->cast_to<Generic6DOFJoint>();
	RID ra = pair.a->get_rid(), rb = pair.b->get_rid();
	const Transform at(Matrix3(), Vector3(0.5f, 2, 0));
	std::vector<RID> made(JOINTS);
	for (auto _ : state) {
		for (int i = 0; i < JOINTS; i++) {
			// Expresses the joint's world frame in each body's own space. B stands unrotated at
			// (1, 2, 0), so the joint at (0.5, 2, 0) becomes (-0.5, 0, 0) there. Orthonormalizing
			// removes scale and rounding, leaving a pure rotation and offset. It is done for each
			// joint because it is part of the cost being compared.
			Transform fa = (pair.a->get_global_transform().affine_inverse() * at).orthonormalized();
			Transform fb = (pair.b->get_global_transform().affine_inverse() * at).orthonormalized();
			ps->body_add_collision_exception(ra, rb);
			RID j;
			if (pin) {
				// A pin needs just a point on each body, so the rotations of the frames are not
				// passed.
				j = ps->joint_create_pin(ra, fa.origin, rb, fb.origin);
				for (int p = 0; p < 3; p++)
					ps->pin_joint_set_param(j, PhysicsServer::PinJointParam(p), pin->get_param(PinJoint::Param(p)));
			} else if (hinge) {
				j = ps->joint_create_hinge(ra, fa, rb, fb);
				for (int p = 0; p < HingeJoint::PARAM_MAX; p++)
					ps->hinge_joint_set_param(j, PhysicsServer::HingeJointParam(p), hinge->get_param(HingeJoint::Param(p)));
				for (int f = 0; f < HingeJoint::FLAG_MAX; f++)
					ps->hinge_joint_set_flag(j, PhysicsServer::HingeJointFlag(f), hinge->get_flag(HingeJoint::Flag(f)));
			} else if (slider) {
				j = ps->joint_create_slider(ra, fa, rb, fb);
				for (int p = 0; p < SliderJoint::PARAM_MAX; p++)
					ps->slider_joint_set_param(j, PhysicsServer::SliderJointParam(p), slider->get_param(SliderJoint::Param(p)));
			} else if (cone) {
				j = ps->joint_create_cone_twist(ra, fa, rb, fb);
				for (int p = 0; p < ConeTwistJoint::PARAM_MAX; p++)
					ps->cone_twist_joint_set_param(j, PhysicsServer::ConeTwistJointParam(p), cone->get_param(ConeTwistJoint::Param(p)));
			} else {
				j = ps->joint_create_generic_6dof(ra, fa, rb, fb);
				// This kind has a separate set of parameters and flags for each axis, so it makes
				// three times as many calls per entry.
				for (int p = 0; p < Generic6DOFJoint::PARAM_MAX; p++) {
					ps->generic_6dof_joint_set_param(j, Vector3::AXIS_X, PhysicsServer::G6DOFJointAxisParam(p), six->get_param_x(Generic6DOFJoint::Param(p)));
					ps->generic_6dof_joint_set_param(j, Vector3::AXIS_Y, PhysicsServer::G6DOFJointAxisParam(p), six->get_param_y(Generic6DOFJoint::Param(p)));
					ps->generic_6dof_joint_set_param(j, Vector3::AXIS_Z, PhysicsServer::G6DOFJointAxisParam(p), six->get_param_z(Generic6DOFJoint::Param(p)));
				}
				for (int f = 0; f < Generic6DOFJoint::FLAG_MAX; f++) {
					ps->generic_6dof_joint_set_flag(j, Vector3::AXIS_X, PhysicsServer::G6DOFJointAxisFlag(f), six->get_flag_x(Generic6DOFJoint::Flag(f)));
					ps->generic_6dof_joint_set_flag(j, Vector3::AXIS_Y, PhysicsServer::G6DOFJointAxisFlag(f), six->get_flag_y(Generic6DOFJoint::Flag(f)));
					ps->generic_6dof_joint_set_flag(j, Vector3::AXIS_Z, PhysicsServer::G6DOFJointAxisFlag(f), six->get_flag_z(Generic6DOFJoint::Flag(f)));
				}
			}
			ps->joint_set_solver_priority(j, 1);
			ps->body_add_collision_exception(ra, rb);
			made[i] = j;
		}
		// Teardown starts once all joints have been made, matching the add-all, remove-all order
		// of the node version.
		for (const RID &j : made) {
			ps->body_add_collision_exception(ra, rb);
			ps->free(j);
		}
	}
	// This node was never in a tree, so it is deleted by hand.
	memdelete(defaults_of);
	state.SetLabel(JOINT_TYPES[kind]);
}

// 600 steps of 1/60 are ten seconds of swinging, and 50 links of 0.5 put the last bob at x 25 at
// the start.
const int CHAIN = 50;
const int CHAIN_STEPS = 600;
const float LINK = 0.5f;

/* One iteration: 600 frames of a chain of 50 pinned bobs let go from the
 * horizontal. */
void BM_Step50PinChain_Engine(benchmark::State &state) {
	// The chain is built anew for each iteration with the clock stopped, so each one swings from
	// the same straight start and not from where the last one ended. Only the sphere is shared.
	bench_scene_setup();
	Ref<SphereShape> sphere = memnew(SphereShape);
	sphere->set_radius(0.1f);
	PhysicsServer *ps = PhysicsServer::get_singleton();
	for (auto _ : state) {
		state.PauseTiming();
		SceneTree *tree = make_tree();
		Spatial *main = memnew(Spatial);
		StaticBody *anchor = memnew(StaticBody);
		anchor->set_name("L0");
		anchor->set_transform(Transform(Matrix3(), Vector3(0, 30, 0)));
		main->add_child(anchor);
		for (int i = 1; i <= CHAIN; i++) {
			RigidBody *bob = memnew(RigidBody);
			bob->set_name("L" + itos(i));
			bob->set_transform(Transform(Matrix3(), Vector3(i * LINK, 30, 0)));
			bob->add_shape(sphere);
			// Sleep is off so that slow bobs still cost a step, and with both masks at 0 the bobs
			// collide with nothing, leaving the joints as the main work.
			bob->set_can_sleep(false);
			bob->set_collision_mask(0);
			bob->set_layer_mask(0);
			main->add_child(bob);
			PinJoint *pin = memnew(PinJoint);
			// The pin sits at the centre of the previous link. For i = 1 that is the anchor at (0,
			// 30, 0), and bob 1 hangs from it at a distance of 0.5.
			pin->set_transform(Transform(Matrix3(), Vector3((i - 1) * LINK, 30, 0)));
			pin->set_node_a(NodePath("../L" + itos(i - 1)));
			pin->set_node_b(NodePath("../L" + itos(i)));
			main->add_child(pin);
		}
		// The finished chain enters as a whole, so both ends of a pin are present by the time its
		// paths are looked up.
		tree->get_root()->add_child(main);
		state.ResumeTiming();
		for (int s = 0; s < CHAIN_STEPS; s++) {
			ps->flush_queries();
			tree->iteration(1.0f / 60);
			ps->step(1.0f / 60);
		}
		state.PauseTiming();
		memdelete(main);
		free_tree(tree);
		state.ResumeTiming();
	}
}

void BM_Step50PinChain_Bullet(benchmark::State &state) {
	for (auto _ : state) {
		state.PauseTiming();
		btDefaultCollisionConfiguration config;
		btCollisionDispatcher dispatcher(&config);
		btDbvtBroadphase broadphase;
		btSequentialImpulseConstraintSolver solver;
		btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
		world.setGravity(btVector3(0, -9.8f, 0));
		// Bullet's default is 10 iterations; more iterations cost time and stiffen the chain, so
		// the count has to be equal for a fair comparison.
		world.getSolverInfo().m_numIterations = 8;
		btSphereShape sphere(0.1f);
		btVector3 inertia;
		// Mass 1 and radius 0.1 give 0.4 * 1 * 0.01 = 0.004 about each axis.
		sphere.calculateLocalInertia(1, inertia);
		std::vector<std::unique_ptr<btDefaultMotionState>> motions;
		std::vector<std::unique_ptr<btRigidBody>> bodies;
		std::vector<std::unique_ptr<btPoint2PointConstraint>> pins;
		for (int i = 1; i <= CHAIN; i++) {
			motions.emplace_back(new btDefaultMotionState(btTransform(btQuaternion::getIdentity(), btVector3(i * LINK, 30, 0))));
			bodies.emplace_back(new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(1, motions.back().get(), &sphere, inertia)));
			bodies.back()->setActivationState(DISABLE_DEACTIVATION);
			// Group 0 and mask 0 keep the bodies out of collision, as the zeroed masks do on the
			// node side.
			world.addRigidBody(bodies.back().get(), 0, 0);
			if (i == 1)
				pins.emplace_back(new btPoint2PointConstraint(*bodies.back(), btVector3(-LINK, 0, 0)));
			else
				pins.emplace_back(new btPoint2PointConstraint(*bodies[i - 2], *bodies.back(), btVector3(0, 0, 0), btVector3(-LINK, 0, 0)));
			// The second argument turns off collisions between the two linked bodies.
			world.addConstraint(pins.back().get(), true);
		}
		state.ResumeTiming();
		for (int s = 0; s < CHAIN_STEPS; s++)
			world.stepSimulation(1.0f / 60, 0, 1.0f / 60);
		benchmark::DoNotOptimize(bodies.back()->getWorldTransform());
		state.PauseTiming();
		// Constraints go first because they refer to the bodies, and both must leave the world
		// before their owning vectors, declared after it, are destroyed.
		for (auto &pin : pins)
			world.removeConstraint(pin.get());
		for (auto &body : bodies)
			world.removeRigidBody(body.get());
		state.ResumeTiming();
	}
}

} // namespace

// Report units follow the expected size of the work: the two pairs that only move static bodies or
// cast rays use microseconds, the rest milliseconds.
BENCHMARK(BM_Step1000RigidBodies3D_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step1000RigidBodies3D_Server)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Move1000KinematicBody3D_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Move1000KinematicBody3D_Server)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Move1000KinematicBody3D_Bullet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Instance1000StaticBodies3D_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Create1000StaticBodies3D_Server)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Move1000StaticBodies3D_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Move1000StaticBodies3D_Server)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Step100Vehicles3D_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step100Vehicles3D_Bullet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cast1000RayCasts3D_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Cast1000RayCasts3D_Server)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Cross10Areas3D_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cross10Areas3D_Server)->Unit(benchmark::kMillisecond);
// Both ends of the range are included, giving one run for each entry of JOINT_TYPES. A larger
// upper bound would read past that array.
BENCHMARK(BM_BuildAndFree1000Joints_Engine)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildAndFree1000Joints_Server)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step50PinChain_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step50PinChain_Bullet)->Unit(benchmark::kMillisecond);
