/* A stored "tile_data" array from the input, the way a scene file hands it
 * over: the first byte picks the grid mode, tile origin, y-sort and quadrant
 * size, the rest is read as little-endian ints (an odd tail included). The
 * map sits under a Navigation2D in a scene tree with a tile set whose tiles
 * have textures, regions, shapes, navigation polygons and occluders, and the
 * message queue flush rebuilds its quadrants. Every cell the data made is
 * inside the key range, at most one per pair, and the map's own stored form
 * reads back to the same cells. */
#include <cstdint>
#include <cstdlib>

#include "core/message_queue.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_scene.h"
#include "scene/2d/navigation2d.h"
#include "scene/2d/tile_map.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/circle_shape_2d.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "scene/resources/texture.h"

namespace {

Ref<TileSet> *tile_set = nullptr;

// Registered after the scene level's own exit handler, so it runs first.
void tear_down() {
	delete tile_set;
	tile_set = nullptr;
}

Ref<NavigationPolygon> nav_square() {
	Ref<NavigationPolygon> nav = memnew(NavigationPolygon);
	DVector<Vector2> v;
	v.push_back(Vector2(0, 0));
	v.push_back(Vector2(32, 0));
	v.push_back(Vector2(32, 32));
	v.push_back(Vector2(0, 32));
	nav->set_vertices(v);
	DVector<int> indices;
	for (int i = 0; i < 4; i++)
		indices.push_back(i);
	nav->add_polygon(indices);
	return nav;
}

void set_up() {
	fuzz_scene_up();
	if (!MessageQueue::get_singleton())
		memnew(MessageQueue);
	Ref<TileSet> ts = memnew(TileSet);
	Ref<ImageTexture> square = memnew(ImageTexture), wide = memnew(ImageTexture);
	square->create(32, 32, Image::FORMAT_RGBA);
	wide->create(64, 32, Image::FORMAT_RGBA);
	Ref<RectangleShape2D> box = memnew(RectangleShape2D);
	Ref<CircleShape2D> circle = memnew(CircleShape2D);
	Ref<OccluderPolygon2D> occluder = memnew(OccluderPolygon2D);
	for (int id = 0; id < 4; id++)
		ts->create_tile(id);
	ts->tile_set_texture(0, square);
	ts->tile_set_shape(0, box);
	ts->tile_set_navigation_polygon(0, nav_square());
	ts->tile_set_texture(1, wide);
	ts->tile_set_region(1, Rect2(8, 0, 48, 24));
	Vector<Ref<Shape2D>> shapes;
	shapes.push_back(circle);
	shapes.push_back(Ref<Shape2D>());
	shapes.push_back(box);
	ts->tile_set_shapes(1, shapes);
	ts->tile_set_light_occluder(1, occluder);
	ts->tile_set_shapes(2, shapes); // no texture
	ts->tile_set_texture(3, wide);
	ts->tile_set_material(3, memnew(CanvasItemMaterial));
	tile_set = new Ref<TileSet>(ts);
	atexit(tear_down);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = (set_up(), _print_line_enabled = false, true);
	(void)ready;
	if (p_size < 1 || p_size > 40000)
		return 0;

	const uint8_t pick = p_data[0];
	DVector<int> data;
	const size_t count = (p_size - 1) / 4;
	data.resize(int(count));
	{
		DVector<int>::Write w = data.write();
		for (size_t i = 0; i < count; i++) {
			const uint8_t *b = p_data + 1 + i * 4;
			w[int(i)] = int(uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24));
		}
	}

	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Navigation2D *nav = memnew(Navigation2D);
	tree->get_root()->add_child(nav);
	TileMap *map = memnew(TileMap);
	map->set_mode(TileMap::Mode(pick % 3));
	map->set_tile_origin(TileMap::TileOrigin((pick / 3) % 3));
	map->set_y_sort_mode(pick & 0x10);
	map->set_quadrant_size(1 + ((pick >> 5) & 7) * 4);
	map->set_tileset(*tile_set);
	nav->add_child(map);

	map->set("tile_data", data);
	Array used = map->get_used_cells();
	fuzz_check(used.size() <= int(count / 2));
	for (int i = 0; i < used.size(); i++) {
		Vector2 c = used[i];
		fuzz_check(c.x >= -32768 && c.x <= 32767 && c.y >= -32768 && c.y <= 32767);
		fuzz_check(map->get_cell(int(c.x), int(c.y)) != TileMap::INVALID_CELL);
	}
	MessageQueue::get_singleton()->flush();
	map->get_item_rect();

	// The stored form reads back to the same cells.
	DVector<int> stored = map->get("tile_data");
	fuzz_check(stored.size() == used.size() * 2);
	TileMap *copy = memnew(TileMap);
	copy->set("tile_data", stored);
	DVector<int> again = copy->get("tile_data");
	fuzz_check(again.size() == stored.size());
	for (int i = 0; i < stored.size(); i++)
		fuzz_check(again[i] == stored[i]);
	memdelete(copy);

	nav->remove_child(map);
	nav->add_child(map);
	map->clear();
	tree->get_root()->remove_child(nav);
	memdelete(nav); // and the map with it
	tree->finish();
	memdelete(tree);
	return 0;
}
