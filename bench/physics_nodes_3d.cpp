// 3D static bodies over the software physics server. Instancing a packed
// scene of 1,000 StaticBodys, each with four stored shapes (a box, a sphere,
// a capsule and a second box at their own transforms: the stored
// "shape_count" and "shapes/N/..." entries re-send the whole list 2n + 1
// times a body), and entering it into a tree, beside making the same bodies
// through PhysicsServer calls (body_create, body_add_shape with each
// transform, the body's transform and space). Then moving the 1,000 bodies a
// frame through set_global_transform and the tree's transform flush, beside
// one body_set_state a body.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/scene_setup.h"
#include "core/message_queue.h"
#include "scene/3d/physics_body.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/capsule_shape.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/sphere_shape.h"
#include "scene/resources/world.h"

namespace {

const int BODIES = 1000;
const int SHAPES = 4;

Transform place_of(int p_i, float p_shift = 0) {
	return Transform(Matrix3(), Vector3((p_i % 32) * 10.0f + p_shift, 0, (p_i / 32) * 10.0f));
}

Transform shape_place(int p_s) {
	return Transform(Matrix3(), Vector3(p_s * 1.5f, 0.5f, 0));
}

struct Shapes {
	Ref<Shape> list[SHAPES];
	Shapes() {
		Ref<BoxShape> box = memnew(BoxShape);
		box->set_extents(Vector3(1, 1, 1));
		Ref<SphereShape> sphere = memnew(SphereShape);
		sphere->set_radius(0.5);
		Ref<CapsuleShape> capsule = memnew(CapsuleShape);
		Ref<BoxShape> slab = memnew(BoxShape);
		slab->set_extents(Vector3(2, 0.25f, 2));
		list[0] = box;
		list[1] = sphere;
		list[2] = capsule;
		list[3] = slab;
	}
};

Ref<PackedScene> make_scene(const Shapes &p_shapes) {
	Spatial *root = memnew(Spatial);
	for (int i = 0; i < BODIES; i++) {
		StaticBody *body = memnew(StaticBody);
		body->set_transform(place_of(i));
		for (int s = 0; s < SHAPES; s++)
			body->add_shape(p_shapes.list[s], shape_place(s));
		root->add_child(body);
		body->set_owner(root);
	}
	Ref<PackedScene> scene = memnew(PackedScene);
	scene->pack(root);
	memdelete(root);
	MessageQueue::get_singleton()->flush();
	return scene;
}

SceneTree *make_tree() {
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	tree->get_root()->set_world(Ref<World>(memnew(World)));
	return tree;
}

void free_tree(SceneTree *p_tree) {
	p_tree->finish();
	memdelete(p_tree);
	MessageQueue::get_singleton()->flush();
}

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
	std::vector<RID> bodies(BODIES);
	for (auto _ : state) {
		for (int i = 0; i < BODIES; i++) {
			RID body = ps->body_create(PhysicsServer::BODY_MODE_STATIC, false);
			for (int s = 0; s < SHAPES; s++)
				ps->body_add_shape(body, shapes.list[s]->get_rid(), shape_place(s));
			ps->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, place_of(i));
			ps->body_set_space(body, space);
			bodies[i] = body;
		}
		benchmark::ClobberMemory();
		state.PauseTiming();
		for (const RID &body : bodies)
			ps->free(body);
		state.ResumeTiming();
	}
	free_tree(tree);
}

void BM_Move1000StaticBodies3D_Engine(benchmark::State &state) {
	bench_scene_setup();
	Shapes shapes;
	Ref<PackedScene> scene = make_scene(shapes);
	SceneTree *tree = make_tree();
	Node *made = scene->instance(false);
	tree->get_root()->add_child(made);
	MessageQueue::get_singleton()->flush();
	tree->iteration(0);
	std::vector<Spatial *> moved;
	for (int i = 0; i < BODIES; i++)
		moved.push_back(made->get_child(i)->cast_to<Spatial>());
	float x = 0;
	for (auto _ : state) {
		x += 0.5f;
		for (int i = 0; i < BODIES; i++)
			moved[i]->set_global_transform(place_of(i, x));
		tree->iteration(0); // the transform flush sends each body once
		MessageQueue::get_singleton()->flush();
	}
	free_tree(tree);
}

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

} // namespace

BENCHMARK(BM_Instance1000StaticBodies3D_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Create1000StaticBodies3D_Server)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Move1000StaticBodies3D_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Move1000StaticBodies3D_Server)->Unit(benchmark::kMicrosecond);
