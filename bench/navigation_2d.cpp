// 2D navigation: get_simple_path across a grid of 1,000 and of 10,000 convex
// polygons (unit squares in one registration), corner to corner, beside
// Detour (Debian's librecast-dev 1.5.1) on the same polygons lifted to y = 0:
// findNearestPoly for both ends (the engine scans every polygon to place
// them), findPath and findStraightPath.
#include <benchmark/benchmark.h>

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <vector>

#include "bench/support/scene_setup.h"
#include "scene/2d/navigation2d.h"

namespace {

// Width is 40 for 1,000 polygons and 100 for any other count, and height is the integer quotient:
// 1000 gives 40 x 25, 10000 gives 100 x 100. A count that is not a multiple of the width would
// lose its remainder.
void grid_size(int p_polygons, int *r_w, int *r_h) {
	*r_w = p_polygons == 1000 ? 40 : 100;
	*r_h = p_polygons / *r_w;
}

// Mesh building and registration stay outside the timed loop, so an iteration covers one path
// query and the release of its result.
void BM_SimplePath_Engine(benchmark::State &state) {
	bench_scene_setup();
	int w, h;
	grid_size(state.range(0), &w, &h);
	Ref<NavigationPolygon> poly = memnew(NavigationPolygon);
	DVector<Vector2> vertices;
	for (int y = 0; y <= h; y++) {
		for (int x = 0; x <= w; x++)
			vertices.push_back(Vector2(x, y));
	}
	poly->set_vertices(vertices);
	for (int y = 0; y < h; y++) {
		for (int x = 0; x < w; x++) {
			// Vertices lie in rows of w + 1, so neighbouring squares name the same indices along
			// their common edge. With w = 40, square (3, 2) has a = 85 and the corners 85, 86,
			// 127, 126.
			int a = y * (w + 1) + x;
			DVector<int> quad;
			quad.push_back(a);
			quad.push_back(a + 1);
			quad.push_back(a + w + 2);
			quad.push_back(a + w + 1);
			poly->add_polygon(quad);
		}
	}
	Navigation2D *nav = memnew(Navigation2D);
	nav->navpoly_create(poly, Matrix32());
	Vector2 from(0.5, 0.5), to(w - 0.5, h - 0.5);
	size_t points = 0;
	for (auto _ : state) {
		Vector<Vector2> path = nav->get_simple_path(from, to, true);
		points += path.size();
		benchmark::DoNotOptimize(path);
	}
	// Mean path points per query, comparable with the same counter of the Detour run.
	state.counters["points"] = double(points) / state.iterations();
	memdelete(nav);
}

void BM_SimplePath_Detour(benchmark::State &state) {
	int w, h;
	grid_size(state.range(0), &w, &h);
	std::vector<unsigned short> verts;
	for (int z = 0; z <= h; z++) {
		for (int x = 0; x <= w; x++) {
			verts.push_back(x);
			verts.push_back(0);
			verts.push_back(z);
		}
	}
	const int nvp = 4;
	// Marks an edge with no polygon across it. Real indices stay far below: at most 9999 for
	// polygons and 10200 for vertices.
	const unsigned short none = 0xffff;
	std::vector<unsigned short> polys;
	for (int z = 0; z < h; z++) {
		for (int x = 0; x < w; x++) {
			int a = z * (w + 1) + x;
			// Around the quad, each edge followed later by the polygon across it.
			unsigned short v[4] = { (unsigned short)a, (unsigned short)(a + w + 1), (unsigned short)(a + w + 2), (unsigned short)(a + 1) };
			// Entry i is the polygon across the edge from v[i] to v[i + 1], so the order must
			// follow v: x - 1, z + 1, x + 1, z - 1.
			unsigned short n[4] = {
				(unsigned short)(x > 0 ? z * w + x - 1 : none),
				(unsigned short)(z < h - 1 ? (z + 1) * w + x : none),
				(unsigned short)(x < w - 1 ? z * w + x + 1 : none),
				(unsigned short)(z > 0 ? (z - 1) * w + x : none),
			};
			polys.insert(polys.end(), v, v + nvp);
			polys.insert(polys.end(), n, n + nvp);
		}
	}
	// The default filter passes only polygons with some flag bit set; zero here would leave no
	// polygon to find.
	std::vector<unsigned short> flags(w * h, 1);
	std::vector<unsigned char> areas(w * h, 0);
	dtNavMeshCreateParams params = {};
	params.verts = verts.data();
	params.vertCount = verts.size() / 3;
	params.polys = polys.data();
	params.polyFlags = flags.data();
	params.polyAreas = areas.data();
	params.polyCount = w * h;
	params.nvp = nvp;
	params.bmin[0] = 0;
	params.bmin[1] = 0;
	params.bmin[2] = 0;
	params.bmax[0] = w;
	params.bmax[1] = 1;
	params.bmax[2] = h;
	params.walkableHeight = 2;
	params.walkableRadius = 0;
	params.walkableClimb = 1;
	// With cells of size 1 and the origin at 0, the integer vertices are world coordinates as they
	// stand.
	params.cs = 1;
	params.ch = 1;
	params.buildBvTree = true;
	unsigned char *data = nullptr;
	int size = 0;
	if (!dtCreateNavMeshData(&params, &data, &size)) {
		state.SkipWithError("dtCreateNavMeshData failed");
		return;
	}
	dtNavMesh *mesh = dtAllocNavMesh();
	// The mesh now owns data, and dtFreeNavMesh releases it.
	mesh->init(data, size, DT_TILE_FREE_DATA);
	dtNavMeshQuery *query = dtAllocNavMeshQuery();
	// The search node limit exceeds the largest grid's 10,000 polygons.
	query->init(mesh, 65535);
	dtQueryFilter filter;
	const float ext[3] = { 0.5f, 1, 0.5f };
	const float from[3] = { 0.5f, 0, 0.5f };
	const float to[3] = { w - 0.5f, 0, h - 0.5f };
	// Room for every polygon of the grid, allocated once and reused by each query.
	std::vector<dtPolyRef> path(w * h);
	std::vector<float> straight(3 * w * h);
	std::vector<unsigned char> straight_flags(w * h);
	std::vector<dtPolyRef> straight_refs(w * h);
	size_t points = 0;
	for (auto _ : state) {
		dtPolyRef start_ref, end_ref;
		float start[3], end[3];
		query->findNearestPoly(from, ext, &filter, &start_ref, start);
		query->findNearestPoly(to, ext, &filter, &end_ref, end);
		int count = 0;
		query->findPath(start_ref, end_ref, start, end, &filter, path.data(), &count, path.size());
		int straight_count = 0;
		// Needs the snapped ends and the polygon corridor from the calls above; the last argument
		// caps the points, at three floats each in straight.
		query->findStraightPath(start, end, path.data(), count, straight.data(), straight_flags.data(), straight_refs.data(), &straight_count, path.size());
		points += straight_count;
		benchmark::DoNotOptimize(straight.data());
	}
	state.counters["points"] = double(points) / state.iterations();
	dtFreeNavMeshQuery(query);
	dtFreeNavMesh(mesh);
}

} // namespace

BENCHMARK(BM_SimplePath_Engine)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SimplePath_Detour)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
