// Octree culls beside a linear scan: 10,000 static boxes in a 1000-unit world,
// box, segment and convex culls that select about 1 % of them, on the plain
// octree (what the visual server keeps) and the pairing one (what the 3D broad
// phase keeps). The scan reads the same boxes packed in one array, as a caller
// with no index would keep them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/math/octree.h"

namespace {

// One count sizes the boxes and their items and divides the selected_% counters, so changing it
// changes every benchmark here together.
const int ELEMENTS = 10000;
const float EXTENT = 1000;
const int QUERIES = 64;
// At 65,536 this is larger than ELEMENTS, so even a query that hits every box fits. The n <
// MAX_RESULTS tests in the scans never end a loop early.
const int MAX_RESULTS = 1 << 16;

struct Item {
	int id = 0;
};

/* The side of a cube query that meets about 1 % of the boxes of side p_box. */
float query_side(float p_box) {
	// A box meets the cube on one axis when its corner lies in a stretch of length side + p_box,
	// out of about EXTENT + p_box. Setting the cube of that ratio to 0.01 and solving for side
	// gives this line. For p_box = 1 it is 0.2154 * 1001 - 1, about 214.7; for 16 it is about
	// 202.9.
	return std::pow(0.01, 1.0 / 3.0) * (EXTENT + p_box) - p_box;
}

// boxes[i] belongs to items[i]. The octrees are given the addresses of items, so that vector must
// not be resized after construction, and each benchmark declares its Scene before its octree so
// that it is destroyed after it.
struct Scene {
	std::vector<Item> items;
	std::vector<AABB> boxes;
	std::vector<AABB> queries;

	explicit Scene(float p_box) {
		// The fixed seed gives an octree benchmark and its scan the same boxes and queries for the
		// same p_box.
		std::mt19937 random(7);
		std::uniform_real_distribution<float> d(0, EXTENT);
		items.resize(ELEMENTS);
		for (int i = 0; i < ELEMENTS; i++) {
			items[i].id = i;
			boxes.push_back(AABB(Vector3(d(random), d(random), d(random)), Vector3(p_box, p_box, p_box)));
		}
		float side = query_side(p_box);
		// Stopping at EXTENT - side keeps each query cube inside the world, so no query loses hits
		// by hanging over the edge.
		std::uniform_real_distribution<float> q(0, EXTENT - side);
		for (int i = 0; i < QUERIES; i++)
			queries.push_back(AABB(Vector3(q(random), q(random), q(random)), Vector3(side, side, side)));
	}
};

template <bool PAIRS>
void BM_OctreeCullAABB(benchmark::State &state) {
	Scene scene(state.range(0));
	Octree<Item, PAIRS> octree;
	// The tree is filled before the timed loop, so only the culls are measured.
	for (int i = 0; i < ELEMENTS; i++)
		octree.create(&scene.items[i], scene.boxes[i], 0, false, 1, 0);
	std::vector<Item *> result(MAX_RESULTS);
	size_t found = 0, asked = 0;
	for (auto _ : state) {
		// asked picks the query, going round the 64 in turn, and also counts the culls for the
		// average below.
		int n = octree.cull_AABB(scene.queries[asked++ % QUERIES], result.data(), MAX_RESULTS);
		found += n;
		benchmark::DoNotOptimize(result.data());
	}
	// For example, 64 culls that find 6,400 items give 100 * 6400 / (64 * 10000) = 1 %.
	state.counters["selected_%"] = 100.0 * found / (double(asked) * ELEMENTS);
	state.counters["octants"] = octree.get_octant_count();
}

void BM_LinearScanAABB(benchmark::State &state) {
	Scene scene(state.range(0));
	std::vector<Item *> result(MAX_RESULTS);
	size_t found = 0, asked = 0;
	for (auto _ : state) {
		const AABB &query = scene.queries[asked++ % QUERIES];
		int n = 0;
		Vector3 query_end = query.pos + query.size;
		for (int i = 0; i < ELEMENTS && n < MAX_RESULTS; i++) {
			const AABB &b = scene.boxes[i];
			// Touching faces count as a hit, since the comparisons below include equality.
			Vector3 end = b.pos + b.size;
			// The six comparisons without a branch between them, as a tuned
			// scan would write them (intersects_inclusive stops at the first).
			bool hit = (b.pos.x <= query_end.x) & (end.x >= query.pos.x) & (b.pos.y <= query_end.y) & (end.y >= query.pos.y) & (b.pos.z <= query_end.z) & (end.z >= query.pos.z);
			if (hit)
				result[n++] = &scene.items[i];
		}
		found += n;
		benchmark::DoNotOptimize(result.data());
	}
	state.counters["selected_%"] = 100.0 * found / (double(asked) * ELEMENTS);
}

/* The six planes of the query cube, facing out. */
Vector<Plane> cube_planes(const AABB &p_box) {
	Vector<Plane> planes;
	Vector3 end = p_box.pos + p_box.size;
	// A point is outside when normal · point exceeds the plane's distance. For a low face at x =
	// 200 the distance is -200: x = 150 gives -150, which is over, and x = 250 gives -250, which
	// is not.
	planes.push_back(Plane(Vector3(-1, 0, 0), -p_box.pos.x));
	planes.push_back(Plane(Vector3(0, -1, 0), -p_box.pos.y));
	planes.push_back(Plane(Vector3(0, 0, -1), -p_box.pos.z));
	planes.push_back(Plane(Vector3(1, 0, 0), end.x));
	planes.push_back(Plane(Vector3(0, 1, 0), end.y));
	planes.push_back(Plane(Vector3(0, 0, 1), end.z));
	return planes;
}

void BM_OctreeCullConvex(benchmark::State &state) {
	Scene scene(state.range(0));
	Octree<Item, false> octree;
	for (int i = 0; i < ELEMENTS; i++)
		octree.create(&scene.items[i], scene.boxes[i]);
	// Planes are prepared ahead for each query, so building them is not timed.
	std::vector<Vector<Plane>> planes;
	for (const AABB &q : scene.queries)
		planes.push_back(cube_planes(q));
	std::vector<Item *> result(MAX_RESULTS);
	size_t found = 0, asked = 0;
	for (auto _ : state) {
		int n = octree.cull_convex(planes[asked++ % QUERIES], result.data(), MAX_RESULTS);
		found += n;
		benchmark::DoNotOptimize(result.data());
	}
	state.counters["selected_%"] = 100.0 * found / (double(asked) * ELEMENTS);
}

void BM_LinearScanConvex(benchmark::State &state) {
	Scene scene(state.range(0));
	std::vector<Vector<Plane>> planes;
	for (const AABB &q : scene.queries)
		planes.push_back(cube_planes(q));
	std::vector<Item *> result(MAX_RESULTS);
	size_t found = 0, asked = 0;
	for (auto _ : state) {
		const Plane *p = planes[asked++ % QUERIES].ptr();
		// asked has already moved on in the line above, so asked - 1 names the same query as p.
		const int plane_count = planes[(asked - 1) % QUERIES].size();
		int n = 0;
		for (int i = 0; i < ELEMENTS && n < MAX_RESULTS; i++) {
			const AABB &b = scene.boxes[i];
			Vector3 end = b.pos + b.size;
			bool inside = true;
			for (int k = 0; k < plane_count; k++) {
				const Plane &pl = p[k];
				// This is the box corner furthest back against the normal; if even it is over the
				// plane, the whole box is outside. With normal +x at 400, a box from 390 to 406 is
				// tested at 390 and stays. A zero component adds nothing, so either end serves
				// there.
				Vector3 corner(pl.normal.x > 0 ? b.pos.x : end.x, pl.normal.y > 0 ? b.pos.y : end.y, pl.normal.z > 0 ? b.pos.z : end.z);
				inside &= !pl.is_point_over(corner);
			}
			if (inside)
				result[n++] = &scene.items[i];
		}
		found += n;
		benchmark::DoNotOptimize(result.data());
	}
	state.counters["selected_%"] = 100.0 * found / (double(asked) * ELEMENTS);
}

/* Segments across the world: each meets a few boxes, so they stand for rays. */
std::vector<std::pair<Vector3, Vector3>> segments() {
	std::mt19937 random(11);
	std::uniform_real_distribution<float> d(0, EXTENT);
	std::vector<std::pair<Vector3, Vector3>> out;
	// Each segment runs from the z = 0 face to the z = EXTENT face, so it crosses the full depth
	// of the world.
	for (int i = 0; i < QUERIES; i++)
		out.push_back({ Vector3(d(random), d(random), 0), Vector3(d(random), d(random), EXTENT) });
	return out;
}

void BM_OctreeCullSegment(benchmark::State &state) {
	Scene scene(state.range(0));
	Octree<Item, true> octree;
	for (int i = 0; i < ELEMENTS; i++)
		octree.create(&scene.items[i], scene.boxes[i], 0, false, 1, 0);
	std::vector<std::pair<Vector3, Vector3>> rays = segments();
	std::vector<Item *> result(MAX_RESULTS);
	size_t asked = 0, found = 0;
	for (auto _ : state) {
		const auto &r = rays[asked++ % QUERIES];
		found += octree.cull_segment(r.first, r.second, result.data(), MAX_RESULTS);
		benchmark::DoNotOptimize(result.data());
	}
	// This is a mean count per segment, not a percentage. A segment straight along z would meet
	// about 10000 * 16 * 16 / 1000² = 2.6 boxes of side 16; slanted ones meet somewhat more.
	state.counters["found"] = double(found) / asked;
}

void BM_LinearScanSegment(benchmark::State &state) {
	Scene scene(state.range(0));
	std::vector<std::pair<Vector3, Vector3>> rays = segments();
	std::vector<Item *> result(MAX_RESULTS);
	size_t asked = 0, found = 0;
	for (auto _ : state) {
		const auto &r = rays[asked++ % QUERIES];
		int n = 0;
		for (int i = 0; i < ELEMENTS && n < MAX_RESULTS; i++) {
			if (scene.boxes[i].intersects_segment(r.first, r.second))
				result[n++] = &scene.items[i];
		}
		found += n;
		benchmark::DoNotOptimize(result.data());
	}
	state.counters["found"] = double(found) / asked;
}

} // namespace

// The argument is the box side. query_side adjusts the cube to it, so the selected share stays
// near 1 % while the boxes grow. Keep the arguments equal to the scan's, or the two no longer time
// the same scene.
BENCHMARK_TEMPLATE(BM_OctreeCullAABB, false)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_OctreeCullAABB, true)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinearScanAABB)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OctreeCullConvex)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinearScanConvex)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);
// Segments are not adjusted to the box side, so here the number found grows with the argument.
BENCHMARK(BM_OctreeCullSegment)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinearScanSegment)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);
