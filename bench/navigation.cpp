// 3D navigation: linking a 10,000-polygon grid mesh, moving one 100-polygon
// instance beside it (unlink and relink of its own edges only), and
// get_simple_path with the funnel corner to corner on 100- and 10,000-polygon
// grids, beside Detour (Debian's librecast-dev 1.5.1) on the same quads:
// findNearestPoly for both ends (the engine scans every face to place them),
// findPath and findStraightPath. The "LINK"/"UNLINK" lines are off, as a
// server run with -quiet has them.
#include <benchmark/benchmark.h>

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <vector>

#include "bench/support/scene_setup.h"
#include "core/print_string.h"
#include "scene/3d/navigation.h"

namespace {

int grid_side(int p_polygons) {
	return p_polygons == 100 ? 10 : 100;
}

// A side x side grid of unit quads on y = 0, counter-clockwise from above.
Ref<NavigationMesh> grid_mesh(int p_side) {
	Ref<NavigationMesh> mesh = memnew(NavigationMesh);
	DVector<Vector3> vertices;
	for (int z = 0; z <= p_side; z++) {
		for (int x = 0; x <= p_side; x++)
			vertices.push_back(Vector3(x, 0, z));
	}
	mesh->set_vertices(vertices);
	for (int z = 0; z < p_side; z++) {
		for (int x = 0; x < p_side; x++) {
			int a = z * (p_side + 1) + x;
			Vector<int> quad;
			quad.push_back(a);
			quad.push_back(a + p_side + 1);
			quad.push_back(a + p_side + 2);
			quad.push_back(a + 1);
			mesh->add_polygon(quad);
		}
	}
	return mesh;
}

struct QuietLinks {
	bool saved = _print_line_enabled;
	QuietLinks() { _print_line_enabled = false; }
	~QuietLinks() { _print_line_enabled = saved; }
};

void BM_Link_Engine(benchmark::State &state) {
	bench_scene_setup();
	QuietLinks quiet;
	Ref<NavigationMesh> mesh = grid_mesh(100);
	Navigation *nav = memnew(Navigation);
	for (auto _ : state) {
		int id = nav->navmesh_create(mesh, Transform());
		state.PauseTiming();
		nav->navmesh_remove(id);
		state.ResumeTiming();
	}
	memdelete(nav);
}

// The 10x10 instance sits beside the big grid, joined along one side, and
// moves by one cell-free step and back: each move unlinks and relinks it.
void BM_MoveInstance_Engine(benchmark::State &state) {
	bench_scene_setup();
	QuietLinks quiet;
	Navigation *nav = memnew(Navigation);
	nav->navmesh_create(grid_mesh(100), Transform());
	Transform beside(Matrix3(), Vector3(100, 0, 0));
	Transform away(Matrix3(), Vector3(100.5, 0, 0));
	int id = nav->navmesh_create(grid_mesh(10), beside);
	bool out = false;
	for (auto _ : state) {
		nav->navmesh_set_transform(id, out ? beside : away);
		out = !out;
	}
	memdelete(nav);
}

void BM_SimplePath_Engine(benchmark::State &state) {
	bench_scene_setup();
	QuietLinks quiet;
	int side = grid_side(state.range(0));
	Navigation *nav = memnew(Navigation);
	nav->navmesh_create(grid_mesh(side), Transform());
	Vector3 from(0.5, 0, 0.5), to(side - 0.5, 0, side - 0.5);
	size_t points = 0;
	for (auto _ : state) {
		Vector<Vector3> path = nav->get_simple_path(from, to, true);
		points += path.size();
		benchmark::DoNotOptimize(path);
	}
	state.counters["points"] = double(points) / state.iterations();
	memdelete(nav);
}

// The face walk alone, which each path query also makes for its two ends.
void BM_ClosestPoint_Engine(benchmark::State &state) {
	bench_scene_setup();
	QuietLinks quiet;
	int side = grid_side(state.range(0));
	Navigation *nav = memnew(Navigation);
	nav->navmesh_create(grid_mesh(side), Transform());
	Vector3 to(side - 0.5, 0, side - 0.5);
	for (auto _ : state)
		benchmark::DoNotOptimize(nav->get_closest_point(to));
	memdelete(nav);
}

void BM_SimplePath_Detour(benchmark::State &state) {
	int side = grid_side(state.range(0));
	std::vector<unsigned short> verts;
	for (int z = 0; z <= side; z++) {
		for (int x = 0; x <= side; x++) {
			verts.push_back(x);
			verts.push_back(0);
			verts.push_back(z);
		}
	}
	const int nvp = 4;
	const unsigned short none = 0xffff;
	std::vector<unsigned short> polys;
	for (int z = 0; z < side; z++) {
		for (int x = 0; x < side; x++) {
			int a = z * (side + 1) + x;
			// Around the quad, each edge followed later by the polygon across it.
			unsigned short v[4] = { (unsigned short)a, (unsigned short)(a + side + 1), (unsigned short)(a + side + 2), (unsigned short)(a + 1) };
			unsigned short n[4] = {
				(unsigned short)(x > 0 ? z * side + x - 1 : none),
				(unsigned short)(z < side - 1 ? (z + 1) * side + x : none),
				(unsigned short)(x < side - 1 ? z * side + x + 1 : none),
				(unsigned short)(z > 0 ? (z - 1) * side + x : none),
			};
			polys.insert(polys.end(), v, v + nvp);
			polys.insert(polys.end(), n, n + nvp);
		}
	}
	const int count = side * side;
	std::vector<unsigned short> flags(count, 1);
	std::vector<unsigned char> areas(count, 0);
	dtNavMeshCreateParams params = {};
	params.verts = verts.data();
	params.vertCount = verts.size() / 3;
	params.polys = polys.data();
	params.polyFlags = flags.data();
	params.polyAreas = areas.data();
	params.polyCount = count;
	params.nvp = nvp;
	params.bmax[0] = side;
	params.bmax[1] = 1;
	params.bmax[2] = side;
	params.walkableHeight = 2;
	params.walkableRadius = 0;
	params.walkableClimb = 1;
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
	mesh->init(data, size, DT_TILE_FREE_DATA);
	dtNavMeshQuery *query = dtAllocNavMeshQuery();
	query->init(mesh, 65535);
	dtQueryFilter filter;
	const float ext[3] = { 0.5f, 1, 0.5f };
	const float from[3] = { 0.5f, 0, 0.5f };
	const float to[3] = { side - 0.5f, 0, side - 0.5f };
	std::vector<dtPolyRef> path(count);
	std::vector<float> straight(3 * count);
	std::vector<unsigned char> straight_flags(count);
	std::vector<dtPolyRef> straight_refs(count);
	size_t points = 0;
	for (auto _ : state) {
		dtPolyRef start_ref, end_ref;
		float start[3], end[3];
		query->findNearestPoly(from, ext, &filter, &start_ref, start);
		query->findNearestPoly(to, ext, &filter, &end_ref, end);
		int path_count = 0;
		query->findPath(start_ref, end_ref, start, end, &filter, path.data(), &path_count, path.size());
		int straight_count = 0;
		query->findStraightPath(start, end, path.data(), path_count, straight.data(), straight_flags.data(), straight_refs.data(), &straight_count, path.size());
		points += straight_count;
		benchmark::DoNotOptimize(straight.data());
	}
	state.counters["points"] = double(points) / state.iterations();
	dtFreeNavMeshQuery(query);
	dtFreeNavMesh(mesh);
}

} // namespace

BENCHMARK(BM_Link_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoveInstance_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SimplePath_Engine)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClosestPoint_Engine)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SimplePath_Detour)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);
