// Shapes added to one static body in a space and taken off again, through
// the 2D and 3D servers and through a StaticBody2D and a StaticBody in a
// tree. Each row times one phase alone (manual time): adding n shapes, or
// taking m of the n off from the last or from the front once they are all
// on. The front rows at 1,000 and 16,000 shapes show whether a removal costs
// what the body holds; 8,000 off the front of 16,000 is to be set beside
// adding them. There is no peer: Box2D and Bullet destroy a fixture by
// pointer, with no index to keep.
#include <benchmark/benchmark.h>

#include <chrono>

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

typedef std::chrono::steady_clock Clock;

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

/* Arguments: shapes on the body, shapes taken off (0: the adding is timed),
 * and whether they come off the front (1) or the last (0). */
template <class S>
void server_shapes(benchmark::State &state) {
	const int shapes = int(state.range(0));
	const int removed = int(state.range(1));
	const bool front = state.range(2) != 0;
	double total = 0;
	for (auto _ : state) {
		ServerSpace<S> w;
		RID shape = w.shape(ServerRow<S>::type(), ServerRow<S>::data());
		RID body = w.body(S::BODY_MODE_STATIC, RID(), ServerRow<S>::at(0));
		Clock::time_point start = Clock::now();
		for (int i = 0; i < shapes; i++)
			w.server->body_add_shape(body, shape, ServerRow<S>::at(i));
		if (removed) {
			start = Clock::now();
			for (int i = 0; i < removed; i++)
				w.server->body_remove_shape(body, front ? 0 : shapes - 1 - i);
		}
		const double took = std::chrono::duration<double>(Clock::now() - start).count();
		state.SetIterationTime(took);
		total += took;
		benchmark::DoNotOptimize(w.server->body_get_shape_count(body));
	}
	state.counters["us_a_shape"] = total * 1e6 / (double(removed ? removed : shapes) * state.iterations());
}

/* The nodes' side: a static body in the running tree, one shared shape. */
template <class B, class SH, class X>
void node_shapes(benchmark::State &state, X (*p_at)(int)) {
	const int shapes = int(state.range(0));
	const int removed = int(state.range(1));
	const bool front = state.range(2) != 0;
	bench_scene_setup();
	SceneTree *tree = bench_running_tree();
	Ref<SH> shape = memnew(SH);
	double total = 0;
	for (auto _ : state) {
		B *body = memnew(B);
		tree->get_root()->add_child(body);
		Clock::time_point start = Clock::now();
		for (int i = 0; i < shapes; i++)
			body->add_shape(shape, p_at(i));
		if (removed) {
			start = Clock::now();
			for (int i = 0; i < removed; i++)
				body->remove_shape(front ? 0 : shapes - 1 - i);
		}
		const double took = std::chrono::duration<double>(Clock::now() - start).count();
		state.SetIterationTime(took);
		total += took;
		benchmark::DoNotOptimize(body->get_shape_count());
		memdelete(body);
	}
	state.counters["us_a_shape"] = total * 1e6 / (double(removed ? removed : shapes) * state.iterations());
}

Matrix32 at_2d(int p_i) {
	return Matrix32(0, Vector2(p_i * 3.0f, 0));
}
Transform at_3d(int p_i) {
	return Transform(Matrix3(), Vector3(p_i * 3.0f, 0, 0));
}

void BM_Shapes_Server2D(benchmark::State &state) {
	server_shapes<Physics2DServerSW>(state);
}
void BM_Shapes_Server3D(benchmark::State &state) {
	server_shapes<PhysicsServerSW>(state);
}
void BM_Shapes_StaticBody2D(benchmark::State &state) {
	node_shapes<StaticBody2D, CircleShape2D>(state, at_2d);
}
void BM_Shapes_StaticBody(benchmark::State &state) {
	node_shapes<StaticBody, SphereShape>(state, at_3d);
}

/* 16,000 added; all of them off the last; 100 off the front of 1,000 and of
 * 16,000; 8,000 off the front of 16,000. The timed phase is short beside the
 * adding that sets it up, so the iterations are fixed. */
void shape_rows(benchmark::internal::Benchmark *b) {
	b->ArgNames({ "shapes", "removed", "front" });
	b->Args({ 16000, 0, 0 });
	b->Args({ 16000, 16000, 0 });
	b->Args({ 1000, 100, 1 });
	b->Args({ 16000, 100, 1 });
	b->Args({ 16000, 8000, 1 });
	b->UseManualTime();
	b->Iterations(5);
	b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Shapes_Server2D)->Apply(shape_rows);
BENCHMARK(BM_Shapes_Server3D)->Apply(shape_rows);
BENCHMARK(BM_Shapes_StaticBody2D)->Apply(shape_rows);
BENCHMARK(BM_Shapes_StaticBody)->Apply(shape_rows);

} // namespace
