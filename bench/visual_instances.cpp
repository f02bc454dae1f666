/* The visual server's scenarios beside brute force doing the same work:
 * the update queue with octree light pairing for moving instances against a
 * box test of every instance with every light, instances_cull_aabb against a
 * linear scan, and an empty frame (sync + draw) against a plain call chain.
 * The server runs over the dummy rasterizer, as in the headless build. */
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/math/math_funcs.h"
#include "servers/visual/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"

namespace {

/* A started server over the dummy rasterizer with one scenario. */
struct Scene {
	RasterizerDummy rasterizer;
	VisualServerRaster *vs;
	RID scenario;
	RID box_base; // a multimesh with a unit box, shared by the geometry
	RID light_base;
	std::vector<RID> geometry;
	std::vector<RID> lights;
	std::vector<Vector3> geometry_at;
	std::vector<Vector3> lights_at;
	std::mt19937 random{ 7 };

	Vector3 point(float p_extent) {
		std::uniform_real_distribution<float> d(0, p_extent);
		return Vector3(d(random), d(random), d(random));
	}
	static Transform at(const Vector3 &p_origin) {
		Transform t;
		t.origin = p_origin;
		return t;
	}

	Scene(int p_geometry, int p_lights, float p_extent, float p_light_radius, float p_box_size = 1) {
		vs = memnew(VisualServerRaster(&rasterizer));
		vs->init();
		scenario = vs->scenario_create();
		box_base = vs->multimesh_create();
		vs->multimesh_set_aabb(box_base, AABB(Vector3(), Vector3(1, 1, 1) * p_box_size));
		light_base = vs->light_create(VisualServer::LIGHT_OMNI);
		vs->light_set_param(light_base, VisualServer::LIGHT_PARAM_RADIUS, p_light_radius);
		for (int i = 0; i < p_geometry; i++) {
			RID instance = vs->instance_create();
			vs->instance_set_base(instance, box_base);
			vs->instance_set_scenario(instance, scenario);
			geometry_at.push_back(point(p_extent));
			vs->instance_set_transform(instance, at(geometry_at.back()));
			geometry.push_back(instance);
		}
		for (int i = 0; i < p_lights; i++) {
			RID instance = vs->instance_create();
			vs->instance_set_base(instance, light_base);
			vs->instance_set_scenario(instance, scenario);
			lights_at.push_back(point(p_extent));
			vs->instance_set_transform(instance, at(lights_at.back()));
			lights.push_back(instance);
		}
		vs->update_instances();
	}
	~Scene() {
		vs->free(scenario);
		for (RID rid : geometry)
			vs->free(rid);
		for (RID rid : lights)
			vs->free(rid);
		vs->free(box_base);
		vs->free(light_base);
		vs->finish();
		memdelete(vs);
	}
};

/* 64 lights of radius 8 among instances spread over a cube of side 200
 * (10,000 instances: about 2 lights per instance on average). */
const int LIGHTS = 64;
const float EXTENT = 200;
const float RADIUS = 8;

/* Per frame: a share of the instances moves a little, then the queue pass
 * recomputes their boxes, moves them in the octree and re-pairs them. */
void BM_Pairing_Octree(benchmark::State &state) {
	int count = state.range(0);
	int moving = std::max(1, int(count * state.range(1) / 100));
	Scene scene(count, LIGHTS, EXTENT, RADIUS);
	std::uniform_real_distribution<float> step(-0.5, 0.5);
	int next = 0;
	for (auto _ : state) {
		for (int i = 0; i < moving; i++) {
			int k = next++ % count;
			Vector3 &p = scene.geometry_at[k];
			p += Vector3(step(scene.random), step(scene.random), step(scene.random));
			scene.vs->instance_set_transform(scene.geometry[k], Scene::at(p));
		}
		scene.vs->update_instances();
	}
	state.counters["moving"] = moving;
}

/* The same pairs found by testing every instance's box against every
 * light's, each frame, into a per-instance list of light indices. */
void BM_Pairing_BruteForce(benchmark::State &state) {
	int count = state.range(0);
	std::mt19937 random(7);
	std::uniform_real_distribution<float> d(0, EXTENT);
	std::vector<AABB> boxes(count), light_boxes(LIGHTS);
	for (AABB &b : boxes)
		b = AABB(Vector3(d(random), d(random), d(random)), Vector3(1, 1, 1));
	for (AABB &b : light_boxes)
		b = AABB(Vector3(d(random), d(random), d(random)) - Vector3(RADIUS, RADIUS, RADIUS), Vector3(2, 2, 2) * RADIUS);
	std::vector<std::vector<int>> lit(count);
	for (auto _ : state) {
		size_t pairs = 0;
		for (int i = 0; i < count; i++) {
			lit[i].clear();
			for (int l = 0; l < LIGHTS; l++) {
				if (boxes[i].intersects_inclusive(light_boxes[l]))
					lit[i].push_back(l);
			}
			pairs += lit[i].size();
		}
		benchmark::DoNotOptimize(pairs);
	}
}

/* 100,000 static boxes (side given by the argument) in a cube of side
 * 1000; the query box's side is about a fifth of that, so that about 1 % of
 * them are found. */
const int CULL_INSTANCES = 100000;
const float CULL_EXTENT = 1000;
/* The side of the query box that finds 1 % of boxes of the given side. */
float cull_query_side(float p_box) {
	return Math::pow(0.01, 1.0 / 3.0) * (CULL_EXTENT + p_box) - p_box;
}

void BM_CullAABB_Octree(benchmark::State &state) {
	float box = state.range(0), side = cull_query_side(box);
	Scene scene(CULL_INSTANCES, 0, CULL_EXTENT, 1, box);
	std::vector<AABB> queries;
	for (int i = 0; i < 64; i++)
		queries.push_back(AABB(scene.point(CULL_EXTENT - side), Vector3(side, side, side)));
	size_t found = 0, asked = 0;
	for (auto _ : state) {
		Vector<RID> result = scene.vs->instances_cull_aabb(queries[asked++ % queries.size()], scene.scenario);
		found += result.size();
		benchmark::DoNotOptimize(result);
	}
	state.counters["hit_rate_%"] = 100.0 * found / (double(asked) * CULL_INSTANCES);
	state.counters["octants"] = scene.vs->get_scenario_record(scene.scenario)->octree.get_octant_count();
}

void BM_CullAABB_LinearScan(benchmark::State &state) {
	float box = state.range(0), side = cull_query_side(box);
	std::mt19937 random(7);
	std::uniform_real_distribution<float> d(0, CULL_EXTENT);
	std::uniform_real_distribution<float> q(0, CULL_EXTENT - side);
	std::vector<AABB> boxes(CULL_INSTANCES);
	std::vector<RID> ids(CULL_INSTANCES);
	for (AABB &b : boxes)
		b = AABB(Vector3(d(random), d(random), d(random)), Vector3(box, box, box));
	std::vector<AABB> queries;
	for (int i = 0; i < 64; i++)
		queries.push_back(AABB(Vector3(q(random), q(random), q(random)), Vector3(side, side, side)));
	size_t asked = 0;
	for (auto _ : state) {
		const AABB &query = queries[asked++ % queries.size()];
		Vector<RID> result;
		RID found[VisualServerRaster::MAX_INSTANCE_CULL];
		int count = 0;
		for (int i = 0; i < CULL_INSTANCES && count < VisualServerRaster::MAX_INSTANCE_CULL; i++) {
			if (boxes[i].intersects_inclusive(query))
				found[count++] = ids[i];
		}
		result.resize(count);
		for (int i = 0; i < count; i++)
			result.set(i, found[i]);
		benchmark::DoNotOptimize(result);
	}
}

void BM_Frame_SyncDraw(benchmark::State &state) {
	RasterizerDummy rasterizer;
	VisualServerRaster *vs = memnew(VisualServerRaster(&rasterizer));
	vs->init();
	for (auto _ : state) {
		vs->sync();
		vs->draw();
		benchmark::DoNotOptimize(vs->has_changed());
	}
	vs->finish();
	memdelete(vs);
}

/* The plain chain: the same four calls through virtual functions that do
 * nothing, with the three settings as plain members. */
struct PlainBackEnd {
	virtual void begin_frame() {}
	virtual void end_frame() {}
	virtual bool needs_to_draw_next_frame() const { return false; }
	virtual ~PlainBackEnd() {}
};
struct PlainServer {
	PlainBackEnd *back_end;
	int changes = 0;
	bool settings[3] = { true, true, true };
	bool enabled[3] = {};
	bool needs_frame = false;
	virtual void sync() {}
	virtual void draw() {
		changes = 0;
		for (int i = 0; i < 3; i++)
			enabled[i] = settings[i];
		back_end->begin_frame();
		back_end->end_frame();
		needs_frame = back_end->needs_to_draw_next_frame();
	}
	virtual bool has_changed() const { return changes > 0 || needs_frame; }
	virtual ~PlainServer() {}
};

void BM_Frame_PlainCalls(benchmark::State &state) {
	PlainBackEnd back_end;
	PlainServer plain;
	plain.back_end = &back_end;
	PlainServer *server = &plain;
	benchmark::DoNotOptimize(server);
	for (auto _ : state) {
		server->sync();
		server->draw();
		benchmark::DoNotOptimize(server->has_changed());
	}
}

} // namespace

BENCHMARK(BM_Pairing_Octree)->Args({ 10000, 1 })->Args({ 10000, 10 })->Args({ 10000, 100 })->Args({ 1000, 1 })->Args({ 3000, 1 })->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pairing_BruteForce)->Arg(10000)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CullAABB_Octree)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CullAABB_LinearScan)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame_SyncDraw);
BENCHMARK(BM_Frame_PlainCalls);
