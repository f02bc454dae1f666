// Shapes added to one static body in a space and taken off again, through
// the 2D and 3D servers and through a StaticBody2D and a StaticBody in a
// tree: 16,000 added, then all removed from the last (each removal touches
// no other entry), beside 16,000 added alone; and 100 removed from the front
// of 16,000 (each moves every later entry down an index, which the broad
// phase and the pairs key on). There is no peer: Box2D and Bullet destroy a
// fixture by pointer, with no index to keep.
#include <benchmark/benchmark.h>

#include "bench/support/physics_bench.h"
#include "bench/support/scene_setup.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/3d/physics_body.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/circle_shape_2d.h"
#include "scene/resources/sphere_shape.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"

namespace {

const int SHAPES = 16000;
const int FROM_THE_FRONT = 100;

/* The server's side: a static body of n circles or spheres in a row. */
template <class S>
struct ServerRow;

template <>
struct ServerRow<Physics2DServerSW> {
	static Variant data() { return 1.0; }
	static Physics2DServer::ShapeType type() { return Physics2DServer::SHAPE_CIRCLE; }
	static Matrix32 at(int p_i) { return Matrix32(0, Vector2(p_i * 3.0f, 0)); }
};

template <>
struct ServerRow<PhysicsServerSW> {
	static Variant data() { return 1.0; }
	static PhysicsServer::ShapeType type() { return PhysicsServer::SHAPE_SPHERE; }
	static Transform at(int p_i) { return Transform(Matrix3(), Vector3(p_i * 3.0f, 0, 0)); }
};

/* Adds n shapes, then removes p_removed of them from the back (p_front
 * false) or the front. */
template <class S>
void server_add_and_remove(benchmark::State &state, int p_removed, bool p_front) {
	for (auto _ : state) {
		ServerSpace<S> w;
		RID shape = w.shape(ServerRow<S>::type(), ServerRow<S>::data());
		RID body = w.body(S::BODY_MODE_STATIC, RID(), ServerRow<S>::at(0));
		for (int i = 0; i < SHAPES; i++)
			w.server->body_add_shape(body, shape, ServerRow<S>::at(i));
		for (int i = 0; i < p_removed; i++)
			w.server->body_remove_shape(body, p_front ? 0 : SHAPES - 1 - i);
		benchmark::DoNotOptimize(w.server->body_get_shape_count(body));
	}
	state.counters["removed"] = p_removed;
}

void BM_ShapesAdded_Server2D(benchmark::State &state) {
	server_add_and_remove<Physics2DServerSW>(state, 0, false);
}
void BM_ShapesAddedAndRemovedFromTheBack_Server2D(benchmark::State &state) {
	server_add_and_remove<Physics2DServerSW>(state, SHAPES, false);
}
void BM_ShapesRemovedFromTheFront_Server2D(benchmark::State &state) {
	server_add_and_remove<Physics2DServerSW>(state, FROM_THE_FRONT, true);
}
void BM_ShapesAdded_Server3D(benchmark::State &state) {
	server_add_and_remove<PhysicsServerSW>(state, 0, false);
}
void BM_ShapesAddedAndRemovedFromTheBack_Server3D(benchmark::State &state) {
	server_add_and_remove<PhysicsServerSW>(state, SHAPES, false);
}
void BM_ShapesRemovedFromTheFront_Server3D(benchmark::State &state) {
	server_add_and_remove<PhysicsServerSW>(state, FROM_THE_FRONT, true);
}
BENCHMARK(BM_ShapesAdded_Server2D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShapesAddedAndRemovedFromTheBack_Server2D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShapesRemovedFromTheFront_Server2D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShapesAdded_Server3D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShapesAddedAndRemovedFromTheBack_Server3D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShapesRemovedFromTheFront_Server3D)->Unit(benchmark::kMillisecond);

/* The nodes' side: a static body in the running tree, one shared shape. */
template <class B, class SH, class X>
void node_add_and_remove(benchmark::State &state, X (*p_at)(int), int p_removed, bool p_front) {
	bench_scene_setup();
	SceneTree *tree = bench_running_tree();
	Ref<SH> shape = memnew(SH);
	for (auto _ : state) {
		B *body = memnew(B);
		tree->get_root()->add_child(body);
		for (int i = 0; i < SHAPES; i++)
			body->add_shape(shape, p_at(i));
		for (int i = 0; i < p_removed; i++)
			body->remove_shape(p_front ? 0 : SHAPES - 1 - i);
		benchmark::DoNotOptimize(body->get_shape_count());
		memdelete(body);
	}
	state.counters["removed"] = p_removed;
}

Matrix32 at_2d(int p_i) {
	return Matrix32(0, Vector2(p_i * 3.0f, 0));
}
Transform at_3d(int p_i) {
	return Transform(Matrix3(), Vector3(p_i * 3.0f, 0, 0));
}

void BM_ShapesAdded_StaticBody2D(benchmark::State &state) {
	node_add_and_remove<StaticBody2D, CircleShape2D>(state, at_2d, 0, false);
}
void BM_ShapesAddedAndRemovedFromTheBack_StaticBody2D(benchmark::State &state) {
	node_add_and_remove<StaticBody2D, CircleShape2D>(state, at_2d, SHAPES, false);
}
void BM_ShapesRemovedFromTheFront_StaticBody2D(benchmark::State &state) {
	node_add_and_remove<StaticBody2D, CircleShape2D>(state, at_2d, FROM_THE_FRONT, true);
}
void BM_ShapesAdded_StaticBody(benchmark::State &state) {
	node_add_and_remove<StaticBody, SphereShape>(state, at_3d, 0, false);
}
void BM_ShapesAddedAndRemovedFromTheBack_StaticBody(benchmark::State &state) {
	node_add_and_remove<StaticBody, SphereShape>(state, at_3d, SHAPES, false);
}
void BM_ShapesRemovedFromTheFront_StaticBody(benchmark::State &state) {
	node_add_and_remove<StaticBody, SphereShape>(state, at_3d, FROM_THE_FRONT, true);
}
BENCHMARK(BM_ShapesAdded_StaticBody2D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShapesAddedAndRemovedFromTheBack_StaticBody2D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShapesRemovedFromTheFront_StaticBody2D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShapesAdded_StaticBody)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShapesAddedAndRemovedFromTheBack_StaticBody)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShapesRemovedFromTheFront_StaticBody)->Unit(benchmark::kMillisecond);

} // namespace
