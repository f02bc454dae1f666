// Mesh building beside peers doing the same work, on one 99,846-vertex
// unindexed triangle soup (a 130 x 130 grid of gently rolling ground, each
// quad two triangles, each vertex with a position, a normal and a uv):
// SurfaceTool::index against meshoptimizer's meshopt_generateVertexRemap plus
// meshopt_remapVertexBuffer over the same vertices as raw 32-byte records;
// smooth generate_normals against area-weighted normals gathered through a
// std::unordered_map keyed by position; building the surface with add_vertex
// calls and committing it against filling the nine arrays and calling
// Mesh::add_surface. Both sides of the last pair store into the headless
// visual server.
//
// Derived geometry and MeshDataTool on indexed grids: Mesh::get_faces on a
// 999,698-triangle mesh (its triangle mesh kept, and built afresh) against a
// plain loop from the arrays to a Face3 array; MeshDataTool's
// create_from_surface on 100,352 faces against the same adjacency built with
// a std::map keyed by the vertex pair, and with a std::unordered_map.
#include <benchmark/benchmark.h>

#include <meshoptimizer.h>

#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

#include "bench/support/scene_setup.h"
#include "scene/resources/mesh_data_tool.h"
#include "scene/resources/surface_tool.h"

namespace {

// The grid feeds two kinds of input: a cached triangle soup for the indexing, normal and build
// benchmarks, and indexed meshes from grid_arrays for the face and adjacency benchmarks. Where a
// step consumes or changes its input, the input is restored with the timer paused; the build pair
// instead times the filling as part of the work. The counters for unique vertices, faces and edges
// are there so that peers can be seen to reach the same result, not just a comparable time. Side
// 130 gives 129 * 129 cells of six vertices, 99,846 in all.
const int GRID = 130;

// Eight floats with no padding when the vector components are floats. That matters because
// meshoptimizer compares whole records byte by byte, so stray padding could keep equal vertices
// apart.
struct SoupVertex {
	Vector3 position;
	Vector3 normal;
	Vector2 uv;
};

// Built on the first call and returned by reference afterwards, so the benchmarks share one copy
// and must not change it.
const std::vector<SoupVertex> &soup() {
	static std::vector<SoupVertex> vertices;
	if (!vertices.empty())
		return vertices;
	// Position and uv depend only on the grid coordinates, so a corner shared by several triangles
	// comes out bit for bit the same each time. That is what lets the 99,846 vertices merge into
	// 130 * 130 = 16,900.
	auto at = [](int p_x, int p_z) {
		float y = std::sin(p_x * 0.15f) * std::cos(p_z * 0.1f);
		return SoupVertex{ Vector3(p_x, y, p_z), Vector3(0, 1, 0), Vector2(p_x / float(GRID - 1), p_z / float(GRID - 1)) };
	};
	// Two triangles sharing the diagonal from (0, 0) to (1, 1). Both wind the same way, so the
	// face normals summed at a vertex reinforce each other instead of cancelling.
	const int corners[6][2] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 0 }, { 1, 1 }, { 0, 1 } };
	for (int z = 0; z + 1 < GRID; z++) {
		for (int x = 0; x + 1 < GRID; x++) {
			for (const auto &c : corners)
				vertices.push_back(at(x + c[0], z + c[1]));
		}
	}
	return vertices;
}

/* The soup as a tool's content, the way a script gives it. */
void fill(SurfaceTool &p_tool, bool p_smooth) {
	p_tool.begin(Mesh::PRIMITIVE_TRIANGLES);
	if (p_smooth)
		p_tool.add_smooth_group(true);
	for (const SoupVertex &v : soup()) {
		p_tool.add_normal(v.normal);
		p_tool.add_uv(v.uv);
		p_tool.add_vertex(v.position);
	}
}

/* ------------------------------------------------------------ index */

void Index_SurfaceTool(benchmark::State &state) {
	// Runs before the first engine object is created; the benchmarks that use neither SurfaceTool
	// nor Mesh do without it.
	bench_scene_setup();
	Ref<SurfaceTool> tool = memnew(SurfaceTool);
	int unique = 0;
	for (auto _ : state) {
		// index() rewrites the tool's content, so each iteration needs the unindexed soup again,
		// and refilling it must not count.
		state.PauseTiming();
		fill(**tool, false);
		state.ResumeTiming();
		tool->index();
		unique = tool->get_vertex_array().size();
	}
	state.counters["unique"] = unique;
	state.SetItemsProcessed(state.iterations() * soup().size());
}

void Index_Meshoptimizer(benchmark::State &state) {
	const std::vector<SoupVertex> &vertices = soup();
	// Both buffers are sized for the worst case, in which no two vertices are equal. They are
	// allocated once, outside the timed loop.
	std::vector<unsigned int> remap(vertices.size());
	std::vector<SoupVertex> merged(vertices.size());
	size_t unique = 0;
	for (auto _ : state) {
		// A null index pointer marks the input as unindexed, so the index count equals the vertex
		// count. The call fills remap with the new index of each old vertex and returns the number
		// of distinct ones, and the next call uses that table to write the merged vertices. The
		// source is only read, so nothing has to be restored between iterations.
		unique = meshopt_generateVertexRemap(remap.data(), nullptr, vertices.size(), vertices.data(), vertices.size(), sizeof(SoupVertex));
		meshopt_remapVertexBuffer(merged.data(), vertices.data(), vertices.size(), sizeof(SoupVertex), remap.data());
		benchmark::DoNotOptimize(merged.data());
	}
	state.counters["unique"] = unique;
	state.SetItemsProcessed(state.iterations() * vertices.size());
}

/* ------------------------------------------------------------ normals */

void Normals_SurfaceTool(benchmark::State &state) {
	bench_scene_setup();
	Ref<SurfaceTool> tool = memnew(SurfaceTool);
	for (auto _ : state) {
		state.PauseTiming();
		// The smooth group makes the tool blend normals across triangles that share a position,
		// which is the work the map-based peer does.
		fill(**tool, true);
		state.ResumeTiming();
		tool->generate_normals();
		benchmark::DoNotOptimize(tool->get_vertex_array().ptr());
	}
	state.SetItemsProcessed(state.iterations() * soup().size());
}

struct PositionKey {
	float x, y, z;
	bool operator==(const PositionKey &p_b) const { return x == p_b.x && y == p_b.y && z == p_b.z; }
};

// Hashes the raw bits of the three floats, so positions meant to match must be identical in their
// bits, as copies of one grid corner are.
struct PositionHash {
	size_t operator()(const PositionKey &p_k) const {
		uint32_t bits[3];
		memcpy(bits, &p_k, sizeof(bits));
		return (size_t)bits[0] * 73856093u ^ (size_t)bits[1] * 19349663u ^ (size_t)bits[2] * 83492791u;
	}
};

void Normals_UnorderedMap(benchmark::State &state) {
	const std::vector<SoupVertex> &source = soup();
	std::vector<SoupVertex> vertices;
	for (auto _ : state) {
		state.PauseTiming();
		// The pass overwrites normals, so it works on a copy and leaves the shared soup as it was.
		vertices = source;
		state.ResumeTiming();
		// Created inside the timed part on purpose: growing and freeing the map belongs to the
		// cost of this method.
		std::unordered_map<PositionKey, Vector3, PositionHash> sums;
		// The bound i + 2 skips an incomplete triangle at the end and also copes with an empty
		// list.
		for (size_t i = 0; i + 2 < vertices.size(); i += 3) {
			const Vector3 &a = vertices[i].position, &b = vertices[i + 1].position, &c = vertices[i + 2].position;
			Vector3 n = (b - a).cross(c - a); // its length is twice the area: the weight
			for (int k = 0; k < 3; k++) {
				const Vector3 &p = vertices[i + k].position;
				// A new key starts from a zero vector, so the first triangle needs no special
				// case.
				sums[PositionKey{ p.x, p.y, p.z }] += n;
			}
		}
		// Needs its own pass, since a sum is complete only after all triangles have been seen; an
		// inner grid vertex collects from six of them.
		for (SoupVertex &v : vertices)
			v.normal = sums[PositionKey{ v.position.x, v.position.y, v.position.z }].normalized();
		benchmark::DoNotOptimize(vertices.data());
	}
	state.SetItemsProcessed(state.iterations() * source.size());
}

/* ------------------------------------------------------------ build and commit */

void Build_AddVertexAndCommit(benchmark::State &state) {
	bench_scene_setup();
	Ref<SurfaceTool> tool = memnew(SurfaceTool);
	for (auto _ : state) {
		fill(**tool, false);
		Ref<Mesh> mesh = tool->commit();
		benchmark::DoNotOptimize(mesh.ptr());
	}
	state.SetItemsProcessed(state.iterations() * soup().size());
}

void Build_ArraysAndAddSurface(benchmark::State &state) {
	bench_scene_setup();
	const std::vector<SoupVertex> &vertices = soup();
	int n = vertices.size();
	for (auto _ : state) {
		DVector<Vector3> positions, normals;
		DVector<Vector2> uvs;
		positions.resize(n);
		normals.resize(n);
		uvs.resize(n);
		{
			DVector<Vector3>::Write p = positions.write(), nw = normals.write();
			DVector<Vector2>::Write u = uvs.write();
			for (int i = 0; i < n; i++) {
				p[i] = vertices[i].position;
				nw[i] = vertices[i].normal;
				u[i] = vertices[i].uv;
			}
		}
		Array arrays;
		// The Array must have a slot for each kind of attribute; the ones left null tell
		// add_surface that the mesh has no such data.
		arrays.resize(Mesh::ARRAY_MAX);
		arrays[Mesh::ARRAY_VERTEX] = positions;
		arrays[Mesh::ARRAY_NORMAL] = normals;
		arrays[Mesh::ARRAY_TEX_UV] = uvs;
		Ref<Mesh> mesh = memnew(Mesh);
		mesh->add_surface(Mesh::PRIMITIVE_TRIANGLES, arrays);
		benchmark::DoNotOptimize(mesh.ptr());
	}
	state.SetItemsProcessed(state.iterations() * n);
}

/* ------------------------------------------------------------ derived geometry */

/* An indexed grid of p_side x p_side vertices, two triangles a cell. */
Array grid_arrays(int p_side) {
	DVector<Vector3> positions;
	DVector<int> indices;
	positions.resize(p_side * p_side);
	indices.resize((p_side - 1) * (p_side - 1) * 6);
	{
		DVector<Vector3>::Write p = positions.write();
		for (int z = 0; z < p_side; z++) {
			for (int x = 0; x < p_side; x++)
				p[z * p_side + x] = Vector3(x, std::sin(x * 0.15f) * std::cos(z * 0.1f), z);
		}
		DVector<int>::Write w = indices.write();
		int k = 0;
		for (int z = 0; z + 1 < p_side; z++) {
			for (int x = 0; x + 1 < p_side; x++) {
				int a = z * p_side + x, b = a + 1, c = a + p_side + 1, d = a + p_side;
				const int corners[6] = { a, b, c, a, c, d };
				for (int corner : corners)
					w[k++] = corner;
			}
		}
	}
	Array arrays;
	arrays.resize(Mesh::ARRAY_MAX);
	arrays[Mesh::ARRAY_VERTEX] = positions;
	arrays[Mesh::ARRAY_INDEX] = indices;
	return arrays;
}

// Each side gives (side - 1) squared cells of two triangles: 707 * 707 * 2 here and 224 * 224 * 2
// below.
const int FACES_SIDE = 708; // 999,698 triangles
const int TOOL_SIDE = 225; // 100,352 triangles

Ref<Mesh> grid_mesh(int p_side) {
	Ref<Mesh> mesh = memnew(Mesh);
	mesh->add_surface(Mesh::PRIMITIVE_TRIANGLES, grid_arrays(p_side));
	return mesh;
}

void Faces_MeshKept(benchmark::State &state) {
	bench_scene_setup();
	Ref<Mesh> mesh = grid_mesh(FACES_SIDE);
	// Done ahead of the loop so that the iterations measure reading faces from the kept triangle
	// mesh, not building it.
	mesh->generate_triangle_mesh();
	int faces = 0;
	for (auto _ : state) {
		DVector<Face3> got = mesh->get_faces();
		faces = got.size();
		benchmark::DoNotOptimize(got.read().ptr());
	}
	state.counters["faces"] = faces;
	state.SetItemsProcessed(state.iterations() * faces);
}

void Faces_MeshBuilt(benchmark::State &state) {
	bench_scene_setup();
	Ref<Mesh> mesh = grid_mesh(FACES_SIDE);
	Array dot = grid_arrays(2);
	int faces = 0;
	for (auto _ : state) {
		state.PauseTiming();
		// The extra surface lands at index 1, behind the grid at index 0, so removing index 1
		// restores the mesh.
		mesh->add_surface(Mesh::PRIMITIVE_POINTS, dot); // a change of surfaces drops the kept triangle mesh
		mesh->surface_remove(1);
		state.ResumeTiming();
		DVector<Face3> got = mesh->get_faces();
		faces = got.size();
		benchmark::DoNotOptimize(got.read().ptr());
	}
	state.counters["faces"] = faces;
	state.SetItemsProcessed(state.iterations() * faces);
}

void Faces_PlainLoop(benchmark::State &state) {
	bench_scene_setup();
	Ref<Mesh> mesh = grid_mesh(FACES_SIDE);
	int faces = 0;
	for (auto _ : state) {
		// Fetching the arrays is timed as well, since get_faces also starts from the mesh and not
		// from arrays at hand.
		Array arrays = mesh->surface_get_arrays(0);
		DVector<Vector3> positions = arrays[Mesh::ARRAY_VERTEX];
		DVector<int> indices = arrays[Mesh::ARRAY_INDEX];
		DVector<Face3> got;
		got.resize(indices.size() / 3);
		{
			DVector<Face3>::Write w = got.write();
			DVector<Vector3>::Read p = positions.read();
			DVector<int>::Read r = indices.read();
			for (int i = 0; i < got.size(); i++) {
				for (int j = 0; j < 3; j++)
					w[i].vertex[j] = p[r[i * 3 + j]];
			}
		}
		faces = got.size();
		benchmark::DoNotOptimize(got.read().ptr());
	}
	state.counters["faces"] = faces;
	state.SetItemsProcessed(state.iterations() * faces);
}

/* ------------------------------------------------------------ mesh data tool */

void Tool_CreateFromSurface(benchmark::State &state) {
	bench_scene_setup();
	Ref<Mesh> mesh = grid_mesh(TOOL_SIDE);
	Ref<MeshDataTool> tool = memnew(MeshDataTool);
	for (auto _ : state) {
		tool->create_from_surface(mesh, 0);
		benchmark::DoNotOptimize(tool->get_edge_count());
	}
	// A grid of side n has 2n(n - 1) straight edges and (n - 1) squared diagonals, so for 225 this
	// should read 150,976, the same as in the two map-based rows.
	state.counters["edges"] = tool->get_edge_count();
	state.SetItemsProcessed(state.iterations() * tool->get_face_count());
}

/* The same lists a plain program keeps: per vertex its position, edges and
 * faces; per edge its ends and faces; per face its corners and edges. */
struct PlainAdjacency {
	struct Vertex {
		Vector3 position;
		std::vector<int> edges, faces;
	};
	struct Edge {
		int a, b;
		std::vector<int> faces;
	};
	struct Face {
		int v[3], e[3];
	};
	std::vector<Vertex> vertices;
	std::vector<Edge> edges;
	std::vector<Face> faces;

	// EdgeMap and KeyOf go together: p_key_of must return the map's key type and give different
	// vertex pairs different keys. Clearing first lets one object be rebuilt on each iteration;
	// the outer vectors keep their capacity, while the small lists inside them are allocated anew.
	template <class EdgeMap, class KeyOf>
	void build(const Ref<Mesh> &p_mesh, KeyOf p_key_of) {
		Array arrays = p_mesh->surface_get_arrays(0);
		DVector<Vector3> positions = arrays[Mesh::ARRAY_VERTEX];
		DVector<int> indices = arrays[Mesh::ARRAY_INDEX];
		vertices.clear();
		edges.clear();
		faces.clear();
		vertices.resize(positions.size());
		DVector<Vector3>::Read p = positions.read();
		for (size_t i = 0; i < vertices.size(); i++)
			vertices[i].position = p[i];
		DVector<int>::Read r = indices.read();
		faces.resize(indices.size() / 3);
		EdgeMap edge_map;
		for (size_t f = 0; f < faces.size(); f++) {
			for (int j = 0; j < 3; j++) {
				// The modulo closes the triangle, so corner 2 is joined back to corner 0.
				int from = r[f * 3 + j], to = r[f * 3 + (j + 1) % 3];
				faces[f].v[j] = from;
				// Sorting the ends makes 0 to 3 and 3 to 0 the same edge. emplace looks up and
				// inserts in one step: for a new key it stores edges.size(), the index the
				// push_back below is about to fill, and for a known key it keeps the earlier
				// index. Triangles 0, 1, 3 and 0, 3, 2 get edges 0, 1, 2 and then 2, 3, 4, five in
				// all, with edge 2 shared.
				auto found = edge_map.emplace(p_key_of(std::min(from, to), std::max(from, to)), (int)edges.size());
				if (found.second)
					edges.push_back({ std::min(from, to), std::max(from, to), {} });
				int e = found.first->second;
				faces[f].e[j] = e;
				edges[e].faces.push_back(f);
				vertices[from].faces.push_back(f);
				// The edge is listed at the corner it leaves. Neighbouring triangles of the grid
				// run along a shared edge in opposite directions, so an inner edge reaches the
				// lists of both its ends.
				vertices[from].edges.push_back(e);
			}
		}
	}
};

void Tool_StdMap(benchmark::State &state) {
	bench_scene_setup();
	Ref<Mesh> mesh = grid_mesh(TOOL_SIDE);
	PlainAdjacency plain;
	for (auto _ : state) {
		plain.build<std::map<std::pair<int, int>, int>>(mesh, [](int a, int b) { return std::make_pair(a, b); });
		benchmark::DoNotOptimize(plain.edges.data());
	}
	state.counters["edges"] = plain.edges.size();
	state.SetItemsProcessed(state.iterations() * plain.faces.size());
}

void Tool_StdUnorderedMap(benchmark::State &state) {
	bench_scene_setup();
	Ref<Mesh> mesh = grid_mesh(TOOL_SIDE);
	PlainAdjacency plain;
	for (auto _ : state) {
		// Packs the smaller index into the high 32 bits and the larger into the low ones, so the
		// pair 1, 3 becomes 4294967299. Casting b to uint32_t first prevents sign extension from
		// spilling into the high half.
		plain.build<std::unordered_map<uint64_t, int>>(mesh, [](int a, int b) { return ((uint64_t)(uint32_t)a << 32) | (uint32_t)b; });
		benchmark::DoNotOptimize(plain.edges.data());
	}
	state.counters["edges"] = plain.edges.size();
	state.SetItemsProcessed(state.iterations() * plain.faces.size());
}

} // namespace

// Milliseconds suit these rows because one iteration covers from about a hundred thousand to a
// million elements; the per-item rate comes from SetItemsProcessed.
BENCHMARK(Index_SurfaceTool)->Unit(benchmark::kMillisecond);
BENCHMARK(Index_Meshoptimizer)->Unit(benchmark::kMillisecond);
BENCHMARK(Normals_SurfaceTool)->Unit(benchmark::kMillisecond);
BENCHMARK(Normals_UnorderedMap)->Unit(benchmark::kMillisecond);
BENCHMARK(Build_AddVertexAndCommit)->Unit(benchmark::kMillisecond);
BENCHMARK(Build_ArraysAndAddSurface)->Unit(benchmark::kMillisecond);
BENCHMARK(Faces_MeshKept)->Unit(benchmark::kMillisecond);
BENCHMARK(Faces_MeshBuilt)->Unit(benchmark::kMillisecond);
BENCHMARK(Faces_PlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(Tool_CreateFromSurface)->Unit(benchmark::kMillisecond);
BENCHMARK(Tool_StdMap)->Unit(benchmark::kMillisecond);
BENCHMARK(Tool_StdUnorderedMap)->Unit(benchmark::kMillisecond);
