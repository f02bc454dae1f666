// 2D static bodies. Instancing a packed scene of 10,000 StaticBody2Ds, each
// with one CollisionShape2D child and its stored shape, and entering it into
// a tree, beside creating 10,000 static bodies with one box fixture each in
// Box2D (b2World::CreateBody, b2Body::CreateFixture). Then moving 1,000 of
// them a frame (set_pos, and the tree's transform flush that sends each to
// the server once), beside b2Body::SetTransform on 1,000 bodies.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>
#include <vector>

#include "bench/support/scene_setup.h"
#include "core/message_queue.h"
#include "scene/2d/collision_shape_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/rectangle_shape_2d.h"

namespace {

// Measures creating and moving many static boxes, in the engine's scene system and in Box2D. Both
// sides take positions from place_of and use boxes of the same size. make_scene prepares the
// packed scene that the engine benchmarks instance, and make_b2_box builds one body for the Box2D
// ones. No Box2D world is stepped here, so its gravity has no effect on the timings.
const int BODIES = 10000;
const int MOVED = 1000;

Vector2 place_of(int p_i) {
	// A grid of 100 columns with 30 units between centres; boxes 20 wide leave gaps of 10. Body
	// 250 lands in column 50, row 2, at (1500, 60).
	return Vector2((p_i % 100) * 30.0f, (p_i / 100) * 30.0f);
}

Ref<PackedScene> make_scene() {
	Node2D *root = memnew(Node2D);
	Ref<RectangleShape2D> box = memnew(RectangleShape2D);
	box->set_extents(Vector2(10, 10));
	for (int i = 0; i < BODIES; i++) {
		StaticBody2D *body = memnew(StaticBody2D);
		body->set_pos(place_of(i));
		// One shape resource is shared by all the bodies. It is the body's sole shape, so the
		// child node is tied to index 0 below.
		body->add_shape(box);
		CollisionShape2D *shape = memnew(CollisionShape2D);
		shape->set_shape(box);
		shape->set("_update_shape_index", 0);
		body->add_child(shape);
		root->add_child(body);
		// Owners are set once both nodes hang under root, because an owner has to be an ancestor.
		// pack() stores nodes owned by the root, so without these lines the bodies would be left
		// out.
		body->set_owner(root);
		shape->set_owner(root);
	}
	MessageQueue::get_singleton()->flush();
	Ref<PackedScene> scene = memnew(PackedScene);
	scene->pack(root);
	memdelete(root);
	MessageQueue::get_singleton()->flush();
	return scene;
}

void BM_Instance10kStaticBodies_Engine(benchmark::State &state) {
	bench_scene_setup();
	Ref<PackedScene> scene = make_scene();
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	for (auto _ : state) {
		Node *made = scene->instance(false);
		tree->get_root()->add_child(made);
		MessageQueue::get_singleton()->flush(); // the queued updates of the new nodes
		benchmark::DoNotOptimize(made);
		// Deletion and the flush after it are kept off the clock; without them, instances would
		// pile up from one iteration to the next.
		state.PauseTiming();
		memdelete(made);
		MessageQueue::get_singleton()->flush();
		state.ResumeTiming();
	}
	tree->finish();
	memdelete(tree);
}

b2Body *make_b2_box(b2World &p_world, int p_i) {
	b2BodyDef def;
	def.type = b2_staticBody;
	Vector2 p = place_of(p_i);
	def.position.Set(p.x, p.y);
	b2Body *body = p_world.CreateBody(&def);
	b2PolygonShape box;
	// SetAsBox takes half-widths, matching set_extents(10, 10). Box2D copies the definition and
	// clones the shape, so these locals may go out of scope.
	box.SetAsBox(10, 10);
	b2FixtureDef fixture;
	fixture.shape = &box;
	body->CreateFixture(&fixture);
	return body;
}

void BM_Create10kStaticBodies_Box2D(benchmark::State &state) {
	for (auto _ : state) {
		// Allocated on the heap so that its destruction can fall inside the paused section.
		b2World *world = new b2World(b2Vec2(0, 98));
		for (int i = 0; i < BODIES; i++)
			benchmark::DoNotOptimize(make_b2_box(*world, i));
		state.PauseTiming();
		delete world;
		state.ResumeTiming();
	}
}

void BM_Move1000StaticBodies_Engine(benchmark::State &state) {
	bench_scene_setup();
	Ref<PackedScene> scene = make_scene();
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Node *made = scene->instance(false);
	tree->get_root()->add_child(made);
	MessageQueue::get_singleton()->flush();
	// Runs one frame before timing, so that first-frame work is not charged to the moves.
	tree->iteration(0);
	std::vector<Node2D *> moved;
	// Picks every tenth child: moved[5] is child 50. The loop then places it from place_of(5), not
	// from its old spot, and the Box2D side does the same.
	for (int i = 0; i < MOVED; i++)
		moved.push_back(made->get_child(i * (BODIES / MOVED))->cast_to<Node2D>());
	float x = 0;
	for (auto _ : state) {
		// The offset grows each frame, so every set_pos brings a new position.
		x += 0.5f;
		for (int i = 0; i < MOVED; i++)
			moved[i]->set_pos(place_of(i) + Vector2(x, 0));
		tree->iteration(0);
		MessageQueue::get_singleton()->flush();
	}
	tree->finish();
	memdelete(tree);
}

void BM_Move1000StaticBodies_Box2D(benchmark::State &state) {
	b2World world(b2Vec2(0, 98));
	std::vector<b2Body *> moved;
	for (int i = 0; i < BODIES; i++) {
		b2Body *body = make_b2_box(world, i);
		if (i % (BODIES / MOVED) == 0)
			moved.push_back(body);
	}
	float x = 0;
	for (auto _ : state) {
		x += 0.5f;
		for (int i = 0; i < MOVED; i++) {
			Vector2 p = place_of(i) + Vector2(x, 0);
			moved[i]->SetTransform(b2Vec2(p.x, p.y), 0);
		}
		benchmark::ClobberMemory();
	}
}

} // namespace

BENCHMARK(BM_Instance10kStaticBodies_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Create10kStaticBodies_Box2D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Move1000StaticBodies_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Move1000StaticBodies_Box2D)->Unit(benchmark::kMicrosecond);
