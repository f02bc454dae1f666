// GridMap over the software servers. Placing 100,000 cells (100 x 10 x 100,
// items 0 and 1 in a checkerboard, octant size 4) and running the one
// deferred update, beside building the same multimeshes, instances, static
// bodies and shapes per octant through the server interfaces directly.
// Editing 1,000 random cells a frame in that grid (the frame's update
// rebuilds only the octants touched). Saving the grid's "data" and loading it
// into a fresh grid, beside packing the same ints into an int array by hand
// from a sorted list of cells and unpacking them into a std::map.
#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <vector>

#include "bench/support/scene_setup.h"
#include "core/message_queue.h"
#include "modules/gridmap/grid_map.h"
#include "modules/gridmap/register_types.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/world.h"
#include "servers/physics_server.h"
#include "servers/visual_server.h"

namespace {

// SX and SZ must stay multiples of OCTANT, because the per-octant loops divide them without
// rounding up and never clip x or z. SY may be uneven: 10 gives three layers, the top one holding
// only y 8 and 9, so the grid has 25 x 3 x 25 = 1,875 octants.
const int SX = 100, SY = 10, SZ = 100;
const int OCTANT = 4;

// Every benchmark calls this first. The static initialiser runs the registration once per process,
// however many benchmarks follow; the comma operator only supplies a value to store.
void setup() {
	bench_scene_setup();
	static bool registered = (register_gridmap_types(), true);
	(void)registered;
}

// Built on the first call and then shared, so it needs setup() to have run. Item 0 has a mesh and
// a shape, item 1 only the mesh, so just half of the cells bring collision shapes.
Ref<MeshLibrary> theme() {
	static Ref<MeshLibrary> lib;
	if (lib.is_null()) {
		lib = Ref<MeshLibrary>(memnew(MeshLibrary));
		Ref<Mesh> mesh = memnew(Mesh);
		Array arrays;
		arrays.resize(Mesh::ARRAY_MAX);
		DVector<Vector3> v;
		v.push_back(Vector3(-1, -1, -1));
		v.push_back(Vector3(1, -1, -1));
		v.push_back(Vector3(1, 1, 1));
		arrays[Mesh::ARRAY_VERTEX] = v;
		mesh->add_surface(Mesh::PRIMITIVE_TRIANGLES, arrays);
		Ref<BoxShape> shape = memnew(BoxShape);
		shape->set_extents(Vector3(1, 1, 1));
		lib->create_item(0);
		lib->create_item(1);
		lib->set_item_mesh(0, mesh);
		lib->set_item_shape(0, shape);
		lib->set_item_mesh(1, mesh);
	}
	return lib;
}

// The parity of the coordinate sum: (1, 2, 3) sums to 6 and gives item 0, and a step along one
// axis gives the other item. Both items get 50,000 cells.
int item_at(int p_x, int p_y, int p_z) {
	return (p_x + p_y + p_z) & 1;
}

// The root viewport gets a world of its own, from which the server benchmark takes its physics
// space and scenario.
SceneTree *make_tree() {
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	tree->get_root()->set_world(Ref<World>(memnew(World)));
	return tree;
}

// The queue is flushed last, so that calls queued during the teardown don't wait into the next
// benchmark.
void free_tree(SceneTree *p_tree) {
	p_tree->finish();
	memdelete(p_tree);
	MessageQueue::get_singleton()->flush();
}

// The caller owns the returned grid, and must take it out of the tree and delete it. The grid
// joins the tree before it is filled, and the flush at the end puts the deferred update inside the
// time of whoever calls this in a timed loop.
GridMap *filled_grid(SceneTree *p_tree) {
	GridMap *g = memnew(GridMap);
	g->set_theme(theme());
	p_tree->get_root()->add_child(g);
	for (int z = 0; z < SZ; z++) {
		for (int y = 0; y < SY; y++) {
			for (int x = 0; x < SX; x++)
				g->set_cell_item(x, y, z, item_at(x, y, z));
		}
	}
	MessageQueue::get_singleton()->flush();
	return g;
}

void BM_GridMapPlace100kCells_Engine(benchmark::State &state) {
	setup();
	SceneTree *tree = make_tree();
	for (auto _ : state) {
		GridMap *g = filled_grid(tree);
		benchmark::DoNotOptimize(g);
		// The tree is reused, so the grid has to go before the next round or grids would pile up
		// in it. Its removal is kept out of the measurement.
		state.PauseTiming();
		tree->get_root()->remove_child(g);
		memdelete(g);
		MessageQueue::get_singleton()->flush();
		state.ResumeTiming();
	}
	free_tree(tree);
}

/* The same server objects built per octant by hand: one instance of a
 * multimesh per item, one static body with one shape per cell of item 0. */
void BM_GridMapPlace100kCells_Server(benchmark::State &state) {
	setup();
	SceneTree *tree = make_tree();
	Ref<World> world = tree->get_root()->get_world();
	VisualServer *vs = VisualServer::get_singleton();
	PhysicsServer *ps = PhysicsServer::get_singleton();
	Ref<MeshLibrary> lib = theme();
	RID mesh = lib->get_item_mesh(0)->get_rid();
	RID shape = lib->get_item_shape(0)->get_rid();
	std::vector<RID> made;
	for (auto _ : state) {
		for (int oz = 0; oz < SZ / OCTANT; oz++) {
			// Rounds up, (10 + 3) / 4 = 3, so that the partly filled top layer is built too; the y
			// loop below stops at SY.
			for (int oy = 0; oy < (SY + OCTANT - 1) / OCTANT; oy++) {
				for (int ox = 0; ox < SX / OCTANT; ox++) {
					RID body = ps->body_create(PhysicsServer::BODY_MODE_STATIC, false);
					ps->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, Transform());
					ps->body_set_space(body, world->get_space());
					// Each octant appends five RIDs in a fixed order: the body, then instance and
					// multimesh for item 0, then the same pair for item 1. The freeing loop
					// depends on this order.
					made.push_back(body);
					for (int item = 0; item < 2; item++) {
						std::vector<Transform> xforms;
						for (int z = oz * OCTANT; z < oz * OCTANT + OCTANT; z++) {
							for (int y = oy * OCTANT; y < oy * OCTANT + OCTANT && y < SY; y++) {
								for (int x = ox * OCTANT; x < ox * OCTANT + OCTANT; x++) {
									if (item_at(x, y, z) == item)
										xforms.push_back(Transform(Matrix3(), Vector3(x * 2 + 1, y * 2 + 1, z * 2 + 1)));
								}
							}
						}
						RID mm = vs->multimesh_create();
						vs->multimesh_set_mesh(mm, mesh);
						vs->multimesh_set_instance_count(mm, xforms.size());
						AABB aabb;
						for (size_t i = 0; i < xforms.size(); i++) {
							vs->multimesh_instance_set_transform(mm, i, xforms[i]);
							vs->multimesh_instance_set_color(mm, i, Color(1, 1, 1, 1));
							// The box spans -1 to 1 around the cell's centre, which encloses the
							// mesh and equals the shape's extents. Centres are two units apart: x
							// = 3 lies at 7 and covers 6 to 8.
							aabb.merge_with(xforms[i].xform(AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2))));
							if (item == 0)
								ps->body_add_shape(body, shape, xforms[i]);
						}
						vs->multimesh_set_aabb(mm, aabb);
						RID inst = vs->instance_create();
						vs->instance_set_base(inst, mm);
						vs->instance_set_scenario(inst, world->get_scenario());
						vs->instance_set_transform(inst, Transform());
						made.push_back(inst);
						made.push_back(mm);
					}
				}
			}
		}
		benchmark::ClobberMemory();
		state.PauseTiming();
		// Steps one octant at a time: the first RID belongs to the physics server, the other four
		// to the visual server, each instance freed before the multimesh it shows.
		for (size_t i = 0; i < made.size(); i += 5) {
			ps->free(made[i]);
			vs->free(made[i + 1]);
			vs->free(made[i + 2]);
			vs->free(made[i + 3]);
			vs->free(made[i + 4]);
		}
		// Without this the next round would free the old RIDs again.
		made.clear();
		state.ResumeTiming();
	}
	free_tree(tree);
}

void BM_GridMapEdit1000CellsPerFrame(benchmark::State &state) {
	setup();
	SceneTree *tree = make_tree();
	GridMap *g = filled_grid(tree);
	// The fixed seed makes every run edit the same sequence of cells.
	std::mt19937 rng(1);
	int64_t octants = 0;
	for (auto _ : state) {
		std::map<uint64_t, bool> touched;
		for (int i = 0; i < 1000; i++) {
			int x = rng() % SX, y = rng() % SY, z = rng() % SZ;
			// Swaps item 0 and item 1, which relies on filled_grid() having left no cell empty. A
			// cell drawn twice in one frame swaps back.
			g->set_cell_item(x, y, z, 1 - g->get_cell_item(x, y, z));
			// Counts distinct octants, however many edits fall in each: cell (5, 9, 99) belongs to
			// octant (1, 2, 24).
			touched[(uint64_t(x / OCTANT) << 32) | (uint64_t(y / OCTANT) << 16) | uint64_t(z / OCTANT)] = true;
		}
		MessageQueue::get_singleton()->flush();
		octants += touched.size();
	}
	state.counters["octants_per_frame"] = double(octants) / state.iterations();
	tree->get_root()->remove_child(g);
	memdelete(g);
	free_tree(tree);
}

void BM_GridMapSaveData100k_Engine(benchmark::State &state) {
	setup();
	SceneTree *tree = make_tree();
	GridMap *g = filled_grid(tree);
	for (auto _ : state) {
		Variant data = g->get("data");
		benchmark::DoNotOptimize(data);
	}
	tree->get_root()->remove_child(g);
	memdelete(g);
	free_tree(tree);
}

// The key holds x in bits 0 to 15, y in 16 to 31 and z in 32 to 47; the word is the item. Cell (5,
// 2, 3) has the low half 5 + 2 * 65536 = 131077 and the high half 3.
struct HandCell {
	uint64_t key;
	uint32_t word;
};

// Looping z outermost and x innermost follows the key's significance, so the list comes out in
// ascending key order without a sort.
std::vector<HandCell> hand_cells() {
	std::vector<HandCell> cells;
	for (int z = 0; z < SZ; z++) {
		for (int y = 0; y < SY; y++) {
			for (int x = 0; x < SX; x++)
				cells.push_back({ uint64_t(uint16_t(x)) | (uint64_t(uint16_t(y)) << 16) | (uint64_t(uint16_t(z)) << 32), uint32_t(item_at(x, y, z)) });
		}
	}
	return cells;
}

void BM_GridMapSaveData100k_ByHand(benchmark::State &state) {
	setup();
	std::vector<HandCell> cells = hand_cells();
	for (auto _ : state) {
		DVector<int> out;
		// Three ints per cell, 300,000 in all: the key's low half, its high half, then the item.
		// The array is made anew each round, so its allocation is timed.
		out.resize(cells.size() * 3);
		DVector<int>::Write w = out.write();
		for (size_t i = 0; i < cells.size(); i++) {
			w[i * 3] = int(uint32_t(cells[i].key));
			w[i * 3 + 1] = int(uint32_t(cells[i].key >> 32));
			w[i * 3 + 2] = int(cells[i].word);
		}
		benchmark::DoNotOptimize(out);
	}
}

/* Loading into a grid outside the tree: the cells are filed into octants with
 * their server objects, the rebuild waits for the tree. */
void BM_GridMapLoadData100k_Engine(benchmark::State &state) {
	setup();
	SceneTree *tree = make_tree();
	// This grid only supplies the saved data; the timed loop works on the fresh ones.
	GridMap *g = filled_grid(tree);
	Variant data = g->get("data");
	for (auto _ : state) {
		GridMap *fresh = memnew(GridMap);
		fresh->set("data", data);
		benchmark::DoNotOptimize(fresh);
		state.PauseTiming();
		// The fresh grid never joined a tree, so it can be deleted directly.
		memdelete(fresh);
		state.ResumeTiming();
	}
	tree->get_root()->remove_child(g);
	memdelete(g);
	free_tree(tree);
}

void BM_GridMapLoadData100k_ByHand(benchmark::State &state) {
	setup();
	std::vector<HandCell> cells = hand_cells();
	DVector<int> data;
	for (const HandCell &c : cells) {
		data.push_back(int(uint32_t(c.key)));
		data.push_back(int(uint32_t(c.key >> 32)));
		data.push_back(int(c.word));
	}
	for (auto _ : state) {
		std::map<uint64_t, uint32_t> out;
		DVector<int>::Read r = data.read();
		// Takes one cell per three ints. The halves go back through uint32_t before they are
		// joined, since a negative low int would otherwise sign-extend over the z bits.
		for (int i = 0; i < data.size(); i += 3)
			out[uint64_t(uint32_t(r[i])) | (uint64_t(uint32_t(r[i + 1])) << 32)] = uint32_t(r[i + 2]);
		benchmark::DoNotOptimize(out);
	}
}

} // namespace

// Registration order is also running order, which puts each engine result next to its hand-written
// counterpart.
BENCHMARK(BM_GridMapPlace100kCells_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridMapPlace100kCells_Server)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridMapEdit1000CellsPerFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridMapSaveData100k_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridMapSaveData100k_ByHand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridMapLoadData100k_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridMapLoadData100k_ByHand)->Unit(benchmark::kMillisecond);
