// Tile maps over the software servers:
// - set_cell of 100,000 cells (a 400 x 250 block, row by row) into an empty
//   map outside the tree, which also creates the quadrants and their bodies,
//   beside inserting the same keys into a std::map<uint32_t, uint32_t>;
// - the one message queue flush that builds all quadrants of that map in the
//   tree with a collision tile (drawing every cell and giving each its
//   rectangle in its quadrant's body), beside Box2D (libbox2d-dev) creating
//   one static b2Body per quadrant with the same rectangle fixtures;
// - one cell changed per frame in the built map and the frame's flush, whose
//   cost is that of one quadrant.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>
#include <map>

#include "bench/support/scene_setup.h"
#include "core/message_queue.h"
#include "scene/2d/tile_map.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "scene/resources/texture.h"

namespace {

const int WIDTH = 400;
const int HEIGHT = 250; // 100,000 cells
const int CELL = 64;
const int QUADRANT = 16;

uint32_t packed_key(int p_x, int p_y) {
	// Row by row, as the tile map orders its keys.
	return (uint32_t(p_y + 32768) << 16) | uint32_t(p_x + 32768);
}

void fill(TileMap *p_map) {
	for (int y = 0; y < HEIGHT; y++) {
		for (int x = 0; x < WIDTH; x++)
			p_map->set_cell(x, y, 0);
	}
}

Ref<TileSet> collision_tiles() {
	Ref<TileSet> ts = memnew(TileSet);
	ts->create_tile(0);
	Ref<ImageTexture> tex = memnew(ImageTexture);
	tex->create(CELL, CELL, Image::FORMAT_RGBA);
	ts->tile_set_texture(0, tex);
	Ref<RectangleShape2D> box = memnew(RectangleShape2D);
	box->set_extents(Vector2(CELL / 2, CELL / 2));
	ts->tile_set_shape(0, box);
	ts->tile_set_shape_offset(0, Vector2(CELL / 2, CELL / 2));
	return ts;
}

/* A tree over the software servers holding one filled map. */
struct MapStage {
	SceneTree *tree = nullptr;
	TileMap *map = nullptr;

	MapStage() {
		bench_scene_setup();
		tree = memnew(SceneTree);
		tree->init();
		map = memnew(TileMap);
		map->set_tileset(collision_tiles());
		tree->get_root()->add_child(map);
		fill(map);
		MessageQueue::get_singleton()->flush();
	}
	~MapStage() {
		tree->get_root()->remove_child(map);
		memdelete(map);
		tree->finish();
		memdelete(tree);
		MessageQueue::get_singleton()->flush();
	}
};

void BM_SetCell_Engine(benchmark::State &state) {
	bench_scene_setup();
	for (auto _ : state) {
		TileMap *map = memnew(TileMap);
		fill(map);
		benchmark::DoNotOptimize(map);
		state.PauseTiming();
		memdelete(map);
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * WIDTH * HEIGHT);
}

void BM_SetCell_StdMap(benchmark::State &state) {
	for (auto _ : state) {
		std::map<uint32_t, uint32_t> *cells = new std::map<uint32_t, uint32_t>;
		for (int y = 0; y < HEIGHT; y++) {
			for (int x = 0; x < WIDTH; x++)
				(*cells)[packed_key(x, y)] = 0;
		}
		benchmark::DoNotOptimize(cells);
		state.PauseTiming();
		delete cells;
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * WIDTH * HEIGHT);
}

void BM_RebuildAllQuadrants_Engine(benchmark::State &state) {
	MapStage stage;
	for (auto _ : state) {
		state.PauseTiming();
		stage.map->clear();
		fill(stage.map); // fresh quadrants with bodies and nothing else, all dirty
		state.ResumeTiming();
		MessageQueue::get_singleton()->flush();
	}
	state.SetItemsProcessed(state.iterations() * WIDTH * HEIGHT);
}

void BM_RebuildAllQuadrants_Box2D(benchmark::State &state) {
	b2PolygonShape box;
	for (auto _ : state) {
		state.PauseTiming();
		b2World *world = new b2World(b2Vec2(0, 0));
		state.ResumeTiming();
		for (int qy = 0; qy * QUADRANT < HEIGHT; qy++) {
			for (int qx = 0; qx * QUADRANT < WIDTH; qx++) {
				b2BodyDef def;
				def.type = b2_staticBody;
				def.position.Set(qx * QUADRANT * CELL, qy * QUADRANT * CELL);
				b2Body *body = world->CreateBody(&def);
				for (int y = 0; y < QUADRANT && qy * QUADRANT + y < HEIGHT; y++) {
					for (int x = 0; x < QUADRANT && qx * QUADRANT + x < WIDTH; x++) {
						box.SetAsBox(CELL / 2, CELL / 2, b2Vec2(x * CELL + CELL / 2, y * CELL + CELL / 2), 0);
						body->CreateFixture(&box, 0);
					}
				}
			}
		}
		benchmark::DoNotOptimize(world);
		state.PauseTiming();
		delete world;
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * WIDTH * HEIGHT);
}

void BM_ChangeOneCellPerFrame_Engine(benchmark::State &state) {
	MapStage stage;
	int frame = 0;
	for (auto _ : state) {
		int x = (frame * 37) % WIDTH, y = (frame * 11) % HEIGHT;
		stage.map->set_cell(x, y, 0, frame & 1);
		MessageQueue::get_singleton()->flush();
		frame++;
	}
}

} // namespace

BENCHMARK(BM_SetCell_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetCell_StdMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildAllQuadrants_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildAllQuadrants_Box2D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeOneCellPerFrame_Engine)->Unit(benchmark::kMicrosecond);
