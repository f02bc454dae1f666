// TileMap over the recording servers: the grid geometry in every mode, half
// offset and tile origin; cells and their flags with the refused coordinates
// and ids; quadrant membership across zero; the stored "tile_data" with a
// hostile table; and the quadrant rebuild's canvas commands, body shapes,
// navigation polygons and occluders, leaving and re-entering the tree, and a
// map that gets its tile set only while in the tree.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "scene/2d/navigation2d.h"
#include "scene/2d/tile_map.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "scene/resources/texture.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/2d/canvas_probe.h"
#include "tests/scene/letter_chain.h"
#include "tests/scene/resources/signal_tally.h"
#include "tests/servers/binding_check.h"
#include "tests/support/peer_process.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/update_refusal.h"

namespace {

// Only the size and the RID of this texture matter to the tests; no pixel is written or read here.
Ref<ImageTexture> texture(int p_w, int p_h) {
	Ref<ImageTexture> tex = memnew(ImageTexture);
	tex->create(p_w, p_h, Image::FORMAT_RGBA);
	return tex;
}

// Extents are half sizes: box(Vector2(32, 32)) is 64 x 64, as large as a cell of the default size.
Ref<RectangleShape2D> box(const Vector2 &p_extents) {
	Ref<RectangleShape2D> shape = memnew(RectangleShape2D);
	shape->set_extents(p_extents);
	return shape;
}

// One polygon over the four corners, from the tile's origin to (p_size, p_size). With 64 it fills
// a default cell, so a point such as (30, 30) lies inside and Navigation2D::get_closest_point
// gives it back unchanged. With no polygon registered the tests expect (0, 0) instead, which is
// how they tell the two apart.
Ref<NavigationPolygon> nav_square(float p_size) {
	Ref<NavigationPolygon> nav = memnew(NavigationPolygon);
	DVector<Vector2> v;
	v.push_back(Vector2(0, 0));
	v.push_back(Vector2(p_size, 0));
	v.push_back(Vector2(p_size, p_size));
	v.push_back(Vector2(0, p_size));
	nav->set_vertices(v);
	DVector<int> indices;
	// The indices name the vertices in the order they were pushed, so the outline runs round the
	// square without crossing itself.
	for (int i = 0; i < 4; i++)
		indices.push_back(i);
	nav->add_polygon(indices);
	return nav;
}

/* Tile 0: a 64 x 64 texture with one box shape. */
Ref<TileSet> one_tile_set() {
	Ref<TileSet> ts = memnew(TileSet);
	ts->create_tile(0);
	ts->tile_set_texture(0, texture(64, 64));
	ts->tile_set_shape(0, box(Vector2(32, 32)));
	return ts;
}

// Holds the map under test, which the fixture owns even while a test has it in the tree. A test
// that hangs the map below a node of its own must take it out again before deleting that node:
// deleting a parent deletes its children, and TearDown would then delete the map a second time.
class TileMapTest : public CanvasFixture {
protected:
	TileMap *map = nullptr;
	void SetUp() override {
		CanvasFixture::SetUp();
		map = memnew(TileMap);
	}
	void TearDown() override {
		// The map goes before the base fixture is taken down, the reverse of SetUp.
		if (map)
			memdelete(map);
		CanvasFixture::TearDown();
	}
	// Picks the physics calls of one name out of the recorder, in call order, each as its argument
	// list: physics_calls("body_set_state")[0][2] is the third argument of the first such call.
	// The recorder keeps adding up, so a test calls s->clear_calls() just before the step it wants
	// to count.
	std::vector<std::vector<Variant>> physics_calls(const char *p_name) const {
		std::vector<std::vector<Variant>> out;
		for (const RecordedCall &c : s->physics_2d.rec.calls) {
			if (c.name == p_name)
				out.push_back(c.args);
		}
		return out;
	}
	// Counts on the canvas side, where physics_calls looks at the physics side. Both servers have
	// a call named "free", so the two helpers give separate counts for it.
	int count_of(const char *p_name) const { return (int)calls_of(p_name).size(); }
};

} // namespace

TEST_F(TileMapTest, RegisteredWithItsPropertiesAndConstants) {
	List<PropertyInfo> props;
	map->get_property_list(&props);
	// Name and usage are gathered in list order and compared as a whole further down, so a
	// property that is added, moved or given another usage must be changed in the expected list
	// too.
	std::vector<std::pair<std::string, int>> got;
	bool in_class = false;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		const PropertyInfo &p = E->get();
		if (p.name == "script/script")
			break; // Object's own, after the classes
		// A category entry heads the properties of one class. The flag goes up at "TileMap" and
		// down again at the next category, so inherited properties are left out.
		if (p.usage & PROPERTY_USAGE_CATEGORY) {
			in_class = p.name == "TileMap";
			continue;
		}
		if (in_class)
			got.push_back({ p.name.utf8().get_data(), int(p.usage) });
	}
	const std::vector<std::pair<std::string, int>> expected = {
		{ "mode", 7 }, { "tile_set", 7 }, { "cell_size", 0 }, { "cell/size", 7 }, { "cell/quadrant_size", 7 }, { "cell/custom_transform", 7 }, { "cell/half_offset", 7 }, { "cell/tile_origin", 7 }, { "cell/y_sort", 7 }, { "collision/use_kinematic", 7 }, { "collision/friction", 7 }, { "collision/bounce", 7 }, { "collision/layers", 7 }, { "collision/mask", 7 }, { "occluder/light_mask", 7 }, { "tile_data", 5 }
	};
	EXPECT_EQ(got, expected);
	bool valid = false;
	// valid says whether the name was found at all, apart from the value that came back.
	EXPECT_EQ(int(ObjectTypeDB::get_integer_constant("TileMap", "INVALID_CELL", &valid)), -1);
	EXPECT_TRUE(valid);
	EXPECT_EQ(int(ObjectTypeDB::get_integer_constant("TileMap", "HALF_OFFSET_DISABLED")), 2);
	EXPECT_EQ(int(ObjectTypeDB::get_integer_constant("TileMap", "TILE_ORIGIN_BOTTOM_LEFT")), 2);
	// The defaults of a fresh map: 2 is the HALF_OFFSET_DISABLED checked above, and the cells are
	// 64 x 64.
	EXPECT_EQ(int(map->get("cell/half_offset")), 2);
	EXPECT_EQ(Vector2(map->get("cell/size")), Vector2(64, 64));
	// One int fills both axes, and reading the property gives a single int back. It is listed
	// above with usage 0, unlike "cell/size", which holds the real pair.
	map->set("cell_size", 20); // the older scenes' single size
	EXPECT_EQ(map->get_cell_size(), Vector2(20, 20));
	EXPECT_EQ(int(map->get("cell_size")), 20);
}

TEST_F(TileMapTest, MapToWorldInEveryModeAndHalfOffset) {
	Matrix32 custom;
	// elements[0] is the step of one cell in x, elements[1] the step of one cell in y, elements[2]
	// the origin. The six numbers differ, so a swapped axis or component changes the results
	// below.
	custom.elements[0] = Vector2(10, 2);
	custom.elements[1] = Vector2(-4, 8);
	custom.elements[2] = Vector2(3, 5);
	struct Row {
		TileMap::Mode mode;
		TileMap::HalfOffset half;
		Vector2 map;
		Vector2 world; // with the half offset
		Vector2 world_ignoring;
	};
	// A half offset moves odd rows (X) by half the x axis, or odd columns (Y) by half the y axis;
	// negative odd ones count too. Custom mode, cell (2, 1): 2 * (10, 2) + (-4, 8) + (3, 5) = (19,
	// 17), and row 1 is odd, so HALF_OFFSET_X adds (5, 1) and gives (24, 18). In isometric mode
	// the axes are (32, 32) and (-32, 32). Fractions are cut toward zero first: (-0.7, 2.9) is
	// cell (0, 2), hence (0, 128).
	const Row rows[] = {
		{ TileMap::MODE_SQUARE, TileMap::HALF_OFFSET_DISABLED, Vector2(2, 3), Vector2(128, 192), Vector2(128, 192) },
		{ TileMap::MODE_SQUARE, TileMap::HALF_OFFSET_X, Vector2(2, 3), Vector2(160, 192), Vector2(128, 192) },
		{ TileMap::MODE_SQUARE, TileMap::HALF_OFFSET_X, Vector2(-1, -1), Vector2(-32, -64), Vector2(-64, -64) },
		{ TileMap::MODE_SQUARE, TileMap::HALF_OFFSET_X, Vector2(2, 2), Vector2(128, 128), Vector2(128, 128) },
		{ TileMap::MODE_SQUARE, TileMap::HALF_OFFSET_Y, Vector2(3, 2), Vector2(192, 160), Vector2(192, 128) },
		{ TileMap::MODE_SQUARE, TileMap::HALF_OFFSET_Y, Vector2(-3, 0), Vector2(-192, 32), Vector2(-192, 0) },
		{ TileMap::MODE_SQUARE, TileMap::HALF_OFFSET_DISABLED, Vector2(-0.7, 2.9), Vector2(0, 128), Vector2(0, 128) },
		{ TileMap::MODE_ISOMETRIC, TileMap::HALF_OFFSET_DISABLED, Vector2(1, 0), Vector2(32, 32), Vector2(32, 32) },
		{ TileMap::MODE_ISOMETRIC, TileMap::HALF_OFFSET_DISABLED, Vector2(0, 1), Vector2(-32, 32), Vector2(-32, 32) },
		{ TileMap::MODE_ISOMETRIC, TileMap::HALF_OFFSET_X, Vector2(0, 1), Vector2(-16, 48), Vector2(-32, 32) },
		{ TileMap::MODE_ISOMETRIC, TileMap::HALF_OFFSET_Y, Vector2(1, 0), Vector2(16, 48), Vector2(32, 32) },
		{ TileMap::MODE_CUSTOM, TileMap::HALF_OFFSET_DISABLED, Vector2(2, 1), Vector2(19, 17), Vector2(19, 17) },
		{ TileMap::MODE_CUSTOM, TileMap::HALF_OFFSET_X, Vector2(2, 1), Vector2(24, 18), Vector2(19, 17) },
		{ TileMap::MODE_CUSTOM, TileMap::HALF_OFFSET_Y, Vector2(1, 2), Vector2(3, 27), Vector2(5, 23) },
	};
	// Both are set once for the whole table. The square and isometric rows expect results without
	// a trace of the custom transform, so it may only count in MODE_CUSTOM.
	map->set_cell_size(Vector2(64, 64));
	map->set_custom_transform(custom);
	for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); i++) {
		SCOPED_TRACE(i);
		map->set_mode(rows[i].mode);
		map->set_half_offset(rows[i].half);
		EXPECT_EQ(map->map_to_world(rows[i].map), rows[i].world);
		EXPECT_EQ(map->map_to_world(rows[i].map, true), rows[i].world_ignoring);
	}
	// The draw offset is how far a cell reaches left of its own origin. An isometric cell spreads
	// to both sides of it, so half the width of 64 goes left. Of the custom axes (10, 2) and (-4,
	// 8) just the -4 is below zero, and the transform's origin (3, 5) plays no part.
	map->set_mode(TileMap::MODE_ISOMETRIC);
	EXPECT_EQ(map->get_cell_draw_offset(), Vector2(-32, 0));
	map->set_mode(TileMap::MODE_CUSTOM);
	EXPECT_EQ(map->get_cell_draw_offset(), Vector2(-4, 0));
	map->set_mode(TileMap::MODE_SQUARE);
	EXPECT_EQ(map->get_cell_draw_offset(), Vector2());
}

TEST_F(TileMapTest, WorldToMapFindsTheCellOfEveryCentre) {
	Matrix32 custom;
	custom.elements[0] = Vector2(10, 2);
	custom.elements[1] = Vector2(-4, 8);
	custom.elements[2] = Vector2(3, 5);
	map->set_custom_transform(custom);
	// Width and height differ here, so mixing up the two sizes would put centres into the wrong
	// cell.
	map->set_cell_size(Vector2(64, 32));
	const TileMap::Mode modes[] = { TileMap::MODE_SQUARE, TileMap::MODE_ISOMETRIC, TileMap::MODE_CUSTOM };
	const TileMap::HalfOffset halves[] = { TileMap::HALF_OFFSET_X, TileMap::HALF_OFFSET_Y, TileMap::HALF_OFFSET_DISABLED };
	for (TileMap::Mode mode : modes) {
		for (TileMap::HalfOffset half : halves) {
			map->set_mode(mode);
			map->set_half_offset(half);
			// Has to be read after set_mode, since the axes depend on the mode.
			Matrix32 m = map->get_cell_transform();
			for (int y = -5; y <= 5; y++) {
				for (int x = -5; x <= 5; x++) {
					SCOPED_TRACE(testing::Message() << mode << " " << half << " " << x << "," << y);
					// Half the sum of both axes leads from a cell's corner to its middle. In
					// square mode that is (32, 16) for cell (0, 0), in isometric mode (0, 16). The
					// middle is as far from the edges as a point can be, so rounding cannot tip it
					// into a neighbour.
					Vector2 centre = map->map_to_world(Vector2(x, y)) + (m.elements[0] + m.elements[1]) * 0.5;
					EXPECT_EQ(map->world_to_map(centre), Vector2(x, y));
				}
			}
		}
	}
	map->set_mode(TileMap::MODE_SQUARE);
	map->set_cell_size(Vector2(64, 64));
	map->set_half_offset(TileMap::HALF_OFFSET_X);
	// The exact corner of a shifted cell still belongs to that cell: row 3 is odd, so cell 2
	// starts at 2 * 64 + 32 = 160.
	EXPECT_EQ(map->world_to_map(Vector2(160, 192)), Vector2(2, 3));
	EXPECT_EQ(map->world_to_map(Vector2(10, 0)), Vector2(0, 0));
	// Half a unit above row 0 is row -1, so world coordinates are floored, not cut toward zero.
	// That row is odd and shifted by 32: its cell -1 covers x from -32 to 32 and so holds 10.
	EXPECT_EQ(map->world_to_map(Vector2(10, -0.5)), Vector2(-1, -1));
}

TEST_F(TileMapTest, CellsKeepTheirIdsAndFlags) {
	struct Row {
		int x, y, id;
		bool fx, fy, t;
	};
	// The last rows sit at both ends of the signed 16 bit coordinate range, and 8388607 is the
	// greatest id that set_cell takes.
	const Row rows[] = {
		{ 0, 0, 0, false, false, false },
		{ 3, -2, 5, true, false, false },
		{ -7, 4, 12, false, true, false },
		{ 9, 9, 8388607, false, false, true },
		{ -32768, 32767, 77, true, true, true },
		{ 32767, -32768, 1, false, true, true },
	};
	// The cells are first set together and only then read, so two coordinates that fell on one key
	// would show as a wrong id.
	for (const Row &r : rows)
		map->set_cell(r.x, r.y, r.id, r.fx, r.fy, r.t);
	for (const Row &r : rows) {
		SCOPED_TRACE(r.id);
		EXPECT_EQ(map->get_cell(r.x, r.y), r.id);
		EXPECT_EQ(map->get_cellv(Vector2(r.x, r.y)), r.id);
		EXPECT_EQ(map->is_cell_x_flipped(r.x, r.y), r.fx);
		EXPECT_EQ(map->is_cell_y_flipped(r.x, r.y), r.fy);
		EXPECT_EQ(map->is_cell_transposed(r.x, r.y), r.t);
	}
	// An empty cell reads as INVALID_CELL and as not flipped.
	EXPECT_EQ(map->get_cell(1, 1), TileMap::INVALID_CELL);
	EXPECT_FALSE(map->is_cell_x_flipped(1, 1));
	// Vector coordinates are cut toward zero, as in map_to_world: -0.7 becomes 0 and 2.9 becomes
	// 2.
	map->set_cellv(Vector2(-0.7, 2.9), 4);
	EXPECT_EQ(map->get_cell(0, 2), 4);

	// Key order: row by row from the smallest y.
	map->clear();
	// Set out of order. The keys compare by signed y and then signed x, so (0, -1) comes first and
	// -5 stands before 3; compared as unsigned bits, the negative ones would come last.
	map->set_cell(3, 0, 1);
	map->set_cell(-5, 0, 1);
	map->set_cell(0, -1, 1);
	Array used = map->get_used_cells();
	ASSERT_EQ(used.size(), 3);
	EXPECT_EQ(Vector2(used[0]), Vector2(0, -1));
	EXPECT_EQ(Vector2(used[1]), Vector2(-5, 0));
	EXPECT_EQ(Vector2(used[2]), Vector2(3, 0));

	// Erasing the greatest key, then setting keys below and past it again.
	map->set_cell(3, 0, TileMap::INVALID_CELL);
	map->set_cell(1, 0, 6);
	map->set_cell(1, 0, 7);
	map->set_cell(4, 0, 8);
	map->set_cell(2, 0, 9);
	map->set_cell(4, 0, 10);
	used = map->get_used_cells();
	ASSERT_EQ(used.size(), 5);
	EXPECT_EQ(Vector2(used[2]), Vector2(1, 0));
	EXPECT_EQ(Vector2(used[4]), Vector2(4, 0));
	EXPECT_EQ(map->get_cell(1, 0), 7);
	EXPECT_EQ(map->get_cell(4, 0), 10);
	EXPECT_EQ(map->get_cell(3, 0), TileMap::INVALID_CELL);
}

TEST_F(TileMapTest, RefusesCoordinatesAndIdsThatDoNotFitACell) {
	ReportCapture reports;
	// This cell stands witness: the refused calls aimed at (1, 1), or reaching it by their low
	// bits, must leave its 3 alone.
	map->set_cell(1, 1, 3);
	struct Row {
		int x, y, id;
		const char *text;
	};
	// The coordinate check also covers erasing: 65537 is 0x10001 and its low 16 bits are 1, so
	// without the check that row would erase (1, 1). 8388608 is the first id past the greatest,
	// and -5 shows that INVALID_CELL is the one negative id allowed.
	const Row rows[] = {
		{ 40000, 0, 1, "p_x < MIN_CELL_COORD || p_x > MAX_CELL_COORD || p_y < MIN_CELL_COORD || p_y > MAX_CELL_COORD" },
		{ 0, -32769, 1, "p_x < MIN_CELL_COORD || p_x > MAX_CELL_COORD || p_y < MIN_CELL_COORD || p_y > MAX_CELL_COORD" },
		{ 65537, 1, TileMap::INVALID_CELL, "p_x < MIN_CELL_COORD || p_x > MAX_CELL_COORD || p_y < MIN_CELL_COORD || p_y > MAX_CELL_COORD" },
		{ 1, 1, 1 << 24, "p_tile != INVALID_CELL && (p_tile < 0 || p_tile > MAX_TILE_ID)" },
		{ 1, 1, 8388608, "p_tile != INVALID_CELL && (p_tile < 0 || p_tile > MAX_TILE_ID)" },
		{ 1, 1, -5, "p_tile != INVALID_CELL && (p_tile < 0 || p_tile > MAX_TILE_ID)" },
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.id);
		reports.clear();
		s->clear_calls();
		map->set_cell(r.x, r.y, r.id);
		ASSERT_EQ(reports.count(), 1u);
		// The report quotes the condition as it is written in the source, so rewording the check
		// in TileMap means changing these strings as well.
		EXPECT_EQ(reports.last().error, std::string("Condition ' ") + r.text + " ' is true.");
		// A refused call stops before any quadrant work, so not even a body is made.
		EXPECT_TRUE(s->physics_2d.rec.calls.empty());
	}
	// Nothing changed: 65537 would have named (1, 1) by its low bits.
	EXPECT_EQ(map->get_cell(1, 1), 3);
	EXPECT_EQ(map->get_cell(40000, 0), TileMap::INVALID_CELL);
	EXPECT_EQ(map->get_cell(65537, 1), TileMap::INVALID_CELL);
	EXPECT_EQ(map->get_used_cells().size(), 1);
}

TEST_F(TileMapTest, QuadrantsTruncateTowardZero) {
	// One body per quadrant: count the bodies set_cell creates.
	struct Row {
		std::vector<std::pair<int, int>> cells;
		int quadrants;
	};
	// With quadrants of 16 cells the index is x / 16 cut toward zero: -15 to 15 give 0, so
	// quadrant 0 is 31 cells wide, while -16 to -31 give -1 and -32 gives -2. The row with -31,
	// -16 and -32 therefore needs two bodies.
	const Row rows[] = {
		{ { { -15, 0 }, { 15, 0 }, { 0, -15 }, { -1, 0 }, { 1, 0 } }, 1 },
		{ { { -16, 0 }, { -15, 0 } }, 2 },
		{ { { 16, 0 }, { 31, 0 }, { 32, 0 } }, 2 },
		{ { { -31, 0 }, { -16, 0 }, { -32, 0 } }, 2 },
		{ { { 0, 16 }, { 0, -16 }, { 0, 0 } }, 3 },
	};
	for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); i++) {
		SCOPED_TRACE(i);
		// Drops the quadrants of the row before; one left over would already have its body and
		// lower the count.
		map->clear();
		s->clear_calls();
		for (const std::pair<int, int> &c : rows[i].cells)
			map->set_cell(c.first, c.second, 0);
		EXPECT_EQ(physics_calls("body_create").size(), size_t(rows[i].quadrants));
	}
	// The quadrant (0, 0) sits at map_to_world((0, 0)) plus the draw offset.
	map->clear();
	map->set_mode(TileMap::MODE_ISOMETRIC);
	s->clear_calls();
	// Cell (-1, 0) falls into quadrant (0, 0), because -1 / 16 is 0. The body therefore stands at
	// the quadrant's origin, (0, 0) plus the isometric draw offset (-32, 0), and not at the cell.
	map->set_cell(-1, 0, 0);
	std::vector<std::vector<Variant>> state = physics_calls("body_set_state");
	ASSERT_EQ(state.size(), 1u);
	EXPECT_EQ(Matrix32(state[0][2]).get_origin(), Vector2(-32, 0));

	// y-sort mode: a quadrant per cell.
	map->clear();
	map->set_y_sort_mode(true);
	s->clear_calls();
	// Both cells would share quadrant (0, 0) in the normal mode, with one body between them.
	map->set_cell(3, 4, 0);
	map->set_cell(3, 5, 0);
	EXPECT_EQ(physics_calls("body_create").size(), 2u);
}

/* An update the queue refused (at the end of a runaway flush) is asked for
 * again by the next change, and a read builds the dirty quadrants meanwhile. */
TEST_F(TileMapTest, AnUpdateTheQueueRefusedIsAskedForAgain) {
	map->set_tileset(one_tile_set());
	root()->add_child(map);
	frame();
	s->clear_calls();
	// The cell is stored and its quadrant marked, but no drawing follows, as the update that would
	// do it was turned away.
	ASSERT_EQ(ask_for_an_update_the_queue_refuses([this]() { map->set_cell(0, 0, 0); }), 1);
	EXPECT_EQ(count_of("canvas_item_create"), 0);
	// x 100 lies in quadrant 6, x 0 in quadrant 0. Two items show that the first quadrant stayed
	// marked and that this change asked for an update again; a flag still saying "update pending"
	// would leave both undrawn.
	map->set_cell(100, 0, 0);
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(count_of("canvas_item_create"), 2);

	s->clear_calls();
	ASSERT_EQ(ask_for_an_update_the_queue_refuses([this]() { map->set_cell(200, 0, 0); }), 1);
	// No flush here: asking for the rectangle must itself build what is dirty. Just the quadrant
	// of x 200 is, hence one item.
	map->get_item_rect();
	EXPECT_EQ(count_of("canvas_item_create"), 1);
}

TEST_F(TileMapTest, CellChangesMarkQuadrantsAndQueueOneUpdate) {
	map->set_tileset(one_tile_set());
	root()->add_child(map);
	frame();
	s->clear_calls();
	// x runs to 99, so x / 16 gives quadrants 0 to 6, and y stays within 0 to 6, a single row of
	// quadrants: seven in all. The cells share one tile and so one material, which leaves one
	// canvas item per quadrant with 100 rectangles among them.
	for (int i = 0; i < 100; i++)
		map->set_cell(i, i % 7, 0);
	// The bodies come at once, the drawing only with the flush.
	EXPECT_EQ(physics_calls("body_create").size(), 7u);
	EXPECT_EQ(count_of("canvas_item_create"), 0);
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(count_of("canvas_item_create"), 7);
	EXPECT_EQ(count_of("canvas_item_add_texture_rect"), 100);

	// The same id and flags again mark nothing.
	s->clear_calls();
	// The loop above already set (5, 5) to tile 0 without flags, since 5 % 7 is 5.
	map->set_cell(5, 5, 0);
	MessageQueue::get_singleton()->flush();
	EXPECT_TRUE(s->visual.rec.calls.empty());
	EXPECT_TRUE(s->physics_2d.rec.calls.empty());

	// Erasing the last cell of a quadrant frees its body at once.
	map->clear();
	map->set_cell(0, 0, 0);
	MessageQueue::get_singleton()->flush();
	// The body made by set_cell is the newest physics object at this point; the tile's shape dates
	// from one_tile_set.
	RID body = s->physics_2d.rec.created().back();
	s->clear_calls();
	map->set_cell(0, 0, TileMap::INVALID_CELL);
	// There is no flush between the erasing and this check, so body and canvas item must both go
	// within set_cell itself.
	std::vector<std::vector<Variant>> freed = physics_calls("free");
	ASSERT_EQ(freed.size(), 1u);
	EXPECT_EQ(RID(freed[0][0]), body);
	EXPECT_EQ(count_of("free"), 1); // its canvas item
	s->clear_calls();
	map->set_cell(0, 0, TileMap::INVALID_CELL); // nothing there: nothing happens
	EXPECT_TRUE(s->physics_2d.rec.calls.empty());
}

TEST_F(TileMapTest, SettingsRebuildAndSignal) {
	ReportCapture reports;
	map->set_cell(0, 0, 1);
	map->set_cell(40, 0, 1);
	// Fractions of a size are cut: 10.7 x 20.2 becomes 10 x 20.
	map->set_cell_size(Vector2(10.7, 20.2));
	EXPECT_EQ(map->get_cell_size(), Vector2(10, 20));
	s->clear_calls();
	map->set_cell_size(Vector2(0.5, 8));
	// NaN < 1 is false in C++, so a bare comparison with 1 lets NaN pass. A report is required for
	// it all the same; its wording is left open, which is why texts()[1] is not compared.
	map->set_cell_size(Vector2(NAN, 8));
	map->set_quadrant_size(0);
	ASSERT_EQ(reports.count(), 3u);
	EXPECT_EQ(reports.texts()[0], "Condition ' p_size.x<1 || p_size.y<1 ' is true.");
	EXPECT_EQ(reports.texts()[2], "Condition ' p_size<1 ' is true.");
	EXPECT_EQ(map->get_cell_size(), Vector2(10, 20));
	EXPECT_EQ(map->get_quadrant_size(), 16);
	// The refused setters must return before the rebuild, or the bodies would be made anew for
	// unchanged settings.
	EXPECT_TRUE(s->physics_2d.rec.calls.empty());

	// The pushing setters touch each body once and rebuild nothing.
	map->set_cell(80, 0, 1);
	s->clear_calls();
	map->set_collision_friction(0.25);
	map->set_collision_layer(6);
	std::vector<std::vector<Variant>> params = physics_calls("body_set_param");
	ASSERT_EQ(params.size(), 3u);
	EXPECT_EQ(float(params[0][2]), 0.25f);
	EXPECT_EQ(physics_calls("body_set_layer_mask").size(), 3u);
	EXPECT_EQ(physics_calls("body_create").size(), 0u);
	// A body gets its mode in body_create, so this setter replaces the three bodies where friction
	// and layers are pushed to the existing ones.
	map->set_collision_use_kinematic(true);
	std::vector<std::vector<Variant>> made = physics_calls("body_create");
	ASSERT_EQ(made.size(), 3u);
	EXPECT_EQ(int(made[0][0]), int(Physics2DServer::BODY_MODE_KINEMATIC));

	// An empty tile set erases every cell.
	map->set_tileset(one_tile_set());
	EXPECT_EQ(map->get_used_cells().size(), 3);
	map->set_tileset(Ref<TileSet>());
	EXPECT_EQ(map->get_used_cells().size(), 0);
	EXPECT_EQ(map->get_item_rect(), Rect2());
}

TEST_F(TileMapTest, SettingsChangedAndThePushedMasks) {
	ObjectTypeDB::register_type<SignalTally>();
	SignalTally *tally = memnew(SignalTally);
	tally->watch(map, "settings_changed");
	struct Row {
		std::function<void()> act;
		int signals;
	};
	// Settings that bear on geometry, quadrants or the tile set signal once per call, and
	// set_tileset signals even when the map had no set before and gets none. Collision and
	// occluder settings are pushed without a signal, and a refused value gives none either.
	const Row rows[] = {
		{ [&] { map->set_mode(TileMap::MODE_ISOMETRIC); }, 1 },
		{ [&] { map->set_half_offset(TileMap::HALF_OFFSET_X); }, 1 },
		{ [&] { map->set_tile_origin(TileMap::TILE_ORIGIN_CENTER); }, 1 },
		{ [&] { map->set_custom_transform(Matrix32()); }, 1 },
		{ [&] { map->set_cell_size(Vector2(8, 8)); }, 1 },
		{ [&] { map->set_quadrant_size(4); }, 1 },
		{ [&] { map->set_y_sort_mode(false); }, 1 },
		{ [&] { map->set_center_x(true); }, 1 },
		{ [&] { map->set_center_y(true); }, 1 },
		{ [&] { map->set_tileset(Ref<TileSet>()); }, 1 },
		{ [&] { map->set_collision_use_kinematic(true); }, 0 },
		{ [&] { map->set_collision_mask(3); }, 0 },
		{ [&] { map->set_collision_bounce(0.5); }, 0 },
		{ [&] { map->set_occluder_light_mask(3); }, 0 },
		{ [&] { map->set_quadrant_size(0); }, 0 },
	};
	ReportCapture reports;
	for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); i++) {
		SCOPED_TRACE(i);
		rows[i].act();
		// take() has to give the signals of this row alone, so the count starts again with each
		// row.
		EXPECT_EQ(tally->take(), rows[i].signals);
	}
	memdelete(tally);

	// The light masks reach every tile item and occluder, debug items included.
	Ref<TileSet> ts = one_tile_set();
	Ref<OccluderPolygon2D> occ = memnew(OccluderPolygon2D);
	ts->tile_set_light_occluder(0, occ);
	map->set_tileset(ts);
	// The table above left the quadrant size at 4, so x 0 and x 10 fall into quadrants 0 and 2. At
	// 16 they would share one and the counts below would halve.
	map->set_cell(0, 0, 0);
	map->set_cell(10, 0, 0);
	// The hint matters while the quadrants are built, which happens as the map enters the tree.
	// Debug items made then stay after it is switched off again.
	tree->set_debug_collisions_hint(true);
	root()->add_child(map);
	tree->set_debug_collisions_hint(false);
	s->clear_calls();
	map->set_light_mask(5);
	std::vector<std::vector<Variant>> masks = calls_of("canvas_item_set_light_mask");
	ASSERT_EQ(masks.size(), 1u + 4u); // the node's own item, then two quadrants' tile and debug items
	for (const std::vector<Variant> &m : masks)
		EXPECT_EQ(int(m[1]), 5);
	s->clear_calls();
	map->set_occluder_light_mask(9);
	masks = calls_of("canvas_light_occluder_set_light_mask");
	ASSERT_EQ(masks.size(), 2u);
	EXPECT_EQ(int(masks[1][1]), 9);
}

TEST_F(TileMapTest, TileDataRoundTripAndKeyPacking) {
	map->set_cell(3, -2, 5, true);
	map->set_cell(-32768, 32767, 8388607, true, true, true);
	map->set_cell(0, 0, 0, false, true, false);
	// Two ints per cell. The first holds x in its low 16 bits and y in its high 16. The second
	// holds the id, with x flip at bit 29, y flip at bit 30 and transposed at bit 31. Cell (3, -2)
	// gives 0xFFFE0003 and then 5 + (1 << 29).
	DVector<int> data = map->get("tile_data");
	ASSERT_EQ(data.size(), 6);
	// Key order: (3, -2), then (0, 0), then (-32768, 32767).
	EXPECT_EQ(uint32_t(data[0]), 3u | (uint32_t(uint16_t(-2)) << 16));
	EXPECT_EQ(data[1], 5 + (1 << 29));
	EXPECT_EQ(data[2], 0);
	EXPECT_EQ(data[3], 1 << 30);
	// Compared as unsigned: with transposed set, bit 31 is on and the stored int is negative.
	EXPECT_EQ(uint32_t(data[4]), 0x8000u | (0x7FFFu << 16));
	EXPECT_EQ(uint32_t(data[5]), 8388607u | (7u << 29));

	TileMap *copy = memnew(TileMap);
	copy->set_cell(9, 9, 2); // kept: the reader only adds and overwrites
	copy->set("tile_data", data);
	EXPECT_EQ(copy->get_used_cells().size(), 4);
	EXPECT_EQ(copy->get_cell(9, 9), 2);
	EXPECT_EQ(copy->get_cell(-32768, 32767), 8388607);
	EXPECT_TRUE(copy->is_cell_transposed(-32768, 32767));
	EXPECT_TRUE(copy->is_cell_x_flipped(3, -2));
	EXPECT_FALSE(copy->is_cell_y_flipped(3, -2));
	// With its own cell gone the copy holds just the three loaded ones, so writing it out must
	// give the same ints in the same order.
	copy->set_cell(9, 9, TileMap::INVALID_CELL);
	DVector<int> again = copy->get("tile_data");
	ASSERT_EQ(again.size(), data.size());
	for (int i = 0; i < data.size(); i++)
		EXPECT_EQ(again[i], data[i]) << i;
	memdelete(copy);
}

namespace {

// Has a separate Python encoder turn the cell list in p_input into tile data and returns what it
// printed. Without the environment variable the script is looked for below the current directory,
// so the test must then be run from the source root.
std::string run_encoder(const std::string &p_input) {
	const char *root = getenv("TARVO_SOURCE_DIR");
	return ::run_peer_merged({ "/usr/bin/python3", std::string(root ? root : ".") + "/tests/scene/2d/tile_map_encoder.py", p_input }).out;
}

} // namespace

TEST_F(TileMapTest, TileDataMatchesTheEncoderAndSurvivesSceneFiles) {
	TempFolder tmp("tarvo-tile-map");
	tmp.make_dir("project");
	TestGlobals globals(tmp.str("project"));

	// Generated cells, some set twice (the later wins), ids up to 24 bits.
	std::mt19937 rng(101);
	std::uniform_int_distribution<int> coord(-40, 40), wide(-32768, 32767), id(0, 8388607), bit(0, 1);
	std::string lines;
	TileMap *made = memnew(TileMap);
	made->set_name("Map");
	for (int i = 0; i < 600; i++) {
		// Each seventh x and each fifth y comes from the full 16 bit range; the rest stay within
		// -40 to 40, where repeats are likely.
		int x = i % 7 == 0 ? wide(rng) : coord(rng), y = i % 5 == 0 ? wide(rng) : coord(rng);
		int t = i % 3 == 0 ? id(rng) : id(rng) % 40;
		int fx = bit(rng), fy = bit(rng), tr = bit(rng);
		made->set_cell(x, y, t, fx, fy, tr);
		// One line per set_cell call, repeats included, in the order x, y, id, x flip, y flip,
		// transposed. The encoder must read the same order and let later lines win.
		lines += std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(t) + " " + std::to_string(fx) + " " + std::to_string(fy) + " " + std::to_string(tr) + "\n";
	}
	tmp.write("cells.txt", lines);
	DVector<int> data = made->get("tile_data");
	std::string ours;
	for (int i = 0; i < data.size(); i++)
		ours += std::to_string(data[i]) + "\n";
	EXPECT_EQ(run_encoder(tmp.at("cells.txt")), ours);

	Ref<PackedScene> packed = memnew(PackedScene);
	ASSERT_EQ(packed->pack(made), OK);
	// The packed scene stands on its own from here on, so the node can go before anything is
	// saved.
	memdelete(made);
	for (const char *path : { "res://map.tscn", "res://map.scn" }) {
		SCOPED_TRACE(path);
		ASSERT_EQ(ResourceSaver::save(path, packed), OK);
		Ref<PackedScene> loaded = ResourceLoader::load(path, "", true);
		ASSERT_TRUE(loaded.is_valid());
		Node *node = loaded->instance(false);
		ASSERT_TRUE(node && node->cast_to<TileMap>());
		DVector<int> again = node->get("tile_data");
		ASSERT_EQ(again.size(), data.size());
		// ASSERT rather than EXPECT: the first difference ends the test, where a shifted array
		// would otherwise report hundreds of lines.
		for (int i = 0; i < data.size(); i++)
			ASSERT_EQ(again[i], data[i]) << i;
		memdelete(node);
	}
	EXPECT_NE(tmp.read("project/map.tscn").find("tile_data = IntArray( "), std::string::npos);
}

TEST_F(TileMapTest, HostileTileDataMakesAtMostOneCellPerPair) {
	ReportCapture reports;
	DVector<int> data;
	data.push_back(40000); // x 40000 keeps its 16 bits: the cell (-25536, 0)
	data.push_back(1);
	data.push_back(1);
	data.push_back(1 << 24); // an id past 24 bits
	data.push_back(2);
	data.push_back(-5); // id bits all set, with every flag
	data.push_back(7); // unpaired
	// Pairs are read from the front. 40000 is 0x9C40, as a signed 16 bit number 40000 - 65536 =
	// -25536. The next two pairs have ids that set_cell refuses, so each adds the same report, and
	// the lone 7 is reported before them.
	map->set("tile_data", data);
	std::vector<std::string> texts = reports.texts();
	ASSERT_EQ(texts.size(), 3u);
	EXPECT_EQ(texts[0], "The tile data ends in an unpaired int; it is ignored.");
	EXPECT_EQ(texts[1], "Condition ' p_tile != INVALID_CELL && (p_tile < 0 || p_tile > MAX_TILE_ID) ' is true.");
	EXPECT_EQ(texts[2], texts[1]);
	Array used = map->get_used_cells();
	// A bad pair is skipped by itself; the good one in front of it is kept.
	ASSERT_EQ(used.size(), 1);
	EXPECT_EQ(Vector2(used[0]), Vector2(-25536, 0));
	EXPECT_EQ(map->get_cell(-25536, 0), 1);

	// A million pairs of one cell: one cell, one quadrant.
	reports.clear();
	map->clear();
	s->clear_calls();
	DVector<int> many;
	many.resize(2000000);
	{
		DVector<int>::Write w = many.write();
		for (int i = 0; i < 2000000; i += 2) {
			// Key 5 | (6 << 16) is cell (5, 6); the id is 3 and no flag is set.
			w[i] = 5 | (6 << 16);
			w[i + 1] = 3;
		}
	}
	map->set("tile_data", many);
	EXPECT_TRUE(reports.empty());
	EXPECT_EQ(map->get_used_cells().size(), 1);
	EXPECT_EQ(physics_calls("body_create").size(), 1u);
}

namespace {

// One tile set-up with the drawing rectangle and the shape transform it must lead to. The cell is
// (0, 0) and 64 x 64 in every case, so the expected numbers come from the tile alone.
struct RebuildCase {
	const char *name;
	Size2 texture; // (0, 0): the tile has none
	Rect2 region;
	TileMap::TileOrigin origin;
	Vector2 tile_offset;
	bool fx, fy, t;
	Rect2 rect; // where the texture is drawn
	Matrix32 shape_xform; // shape offset (10, 0)
};

// Takes the x axis, the y axis and then the origin: m32(-1, 0, 0, 1, 54, 0) is mirrored in x and
// stands at (54, 0).
Matrix32 m32(float p_xx, float p_xy, float p_yx, float p_yy, float p_ox, float p_oy) {
	Matrix32 m;
	m.elements[0] = Vector2(p_xx, p_xy);
	m.elements[1] = Vector2(p_yx, p_yy);
	m.elements[2] = Vector2(p_ox, p_oy);
	return m;
}

} // namespace

TEST_F(TileMapTest, RebuildPlacesTilesByOriginAndFlags) {
	// A flip shows as a negative size, and the shape is mirrored with its offset: 10 becomes 64 -
	// 10 = 54, or 32 - 10 = 22 for a 32 x 32 region. Transposing swaps the axes, so (10, 0) turns
	// into (0, 10) while the rectangle stays. In "centre" the 32 x 32 tile moves by (-16, -16) and
	// its shape to (10 - 16, -16). The texture offset (0, 5) of "bottom left" moves the picture
	// and not the shape.
	const RebuildCase rows[] = {
		{ "plain", Size2(64, 64), Rect2(), TileMap::TILE_ORIGIN_TOP_LEFT, Vector2(), false, false, false, Rect2(0, 0, 64, 64), m32(1, 0, 0, 1, 10, 0) },
		{ "x flipped", Size2(64, 64), Rect2(), TileMap::TILE_ORIGIN_TOP_LEFT, Vector2(), true, false, false, Rect2(0, 0, -64, 64), m32(-1, 0, 0, 1, 54, 0) },
		{ "wide x flipped", Size2(64, 32), Rect2(), TileMap::TILE_ORIGIN_TOP_LEFT, Vector2(), true, false, false, Rect2(-32, 0, -64, 32), m32(-1, 0, 0, 1, 22, 0) },
		{ "y flipped", Size2(64, 64), Rect2(), TileMap::TILE_ORIGIN_TOP_LEFT, Vector2(), false, true, false, Rect2(0, 0, 64, -64), m32(1, 0, 0, -1, 10, 64) },
		{ "transposed", Size2(64, 64), Rect2(), TileMap::TILE_ORIGIN_TOP_LEFT, Vector2(), false, false, true, Rect2(0, 0, 64, 64), m32(0, 1, 1, 0, 0, 10) },
		{ "bottom left", Size2(64, 64), Rect2(), TileMap::TILE_ORIGIN_BOTTOM_LEFT, Vector2(0, 5), false, false, false, Rect2(0, 5, 64, 64), m32(1, 0, 0, 1, 10, 0) },
		{ "bottom left y flipped", Size2(64, 64), Rect2(), TileMap::TILE_ORIGIN_BOTTOM_LEFT, Vector2(), false, true, false, Rect2(0, -128, 64, -64), m32(1, 0, 0, -1, 10, -64) },
		{ "centre", Size2(32, 32), Rect2(), TileMap::TILE_ORIGIN_CENTER, Vector2(), false, false, false, Rect2(-16, -16, 32, 32), m32(1, 0, 0, 1, -6, -16) },
		{ "centre x flipped", Size2(32, 32), Rect2(), TileMap::TILE_ORIGIN_CENTER, Vector2(4, 0), true, false, false, Rect2(-12, -16, -32, 32), m32(-1, 0, 0, 1, -6, -16) },
		{ "region", Size2(128, 128), Rect2(32, 0, 32, 32), TileMap::TILE_ORIGIN_TOP_LEFT, Vector2(), false, false, false, Rect2(0, 0, 32, 32), m32(1, 0, 0, 1, 10, 0) },
		// Without a texture nothing is drawn; the shapes stay, placed as if
		// the tile covered its region, or else its cell.
		{ "no texture", Size2(), Rect2(), TileMap::TILE_ORIGIN_TOP_LEFT, Vector2(), false, false, false, Rect2(), m32(1, 0, 0, 1, 10, 0) },
		{ "no texture, x flipped", Size2(), Rect2(), TileMap::TILE_ORIGIN_TOP_LEFT, Vector2(), true, false, false, Rect2(), m32(-1, 0, 0, 1, 54, 0) },
		{ "no texture, a region, x flipped", Size2(), Rect2(32, 0, 32, 32), TileMap::TILE_ORIGIN_TOP_LEFT, Vector2(), true, false, false, Rect2(), m32(-1, 0, 0, 1, 22, 0) },
		{ "no texture, centre: as a 64 x 64 tile", Size2(), Rect2(), TileMap::TILE_ORIGIN_CENTER, Vector2(), false, false, false, Rect2(), m32(1, 0, 0, 1, -22, -32) },
	};
	// The map is in the tree from the start, so the changes in the loop wait for the flush.
	root()->add_child(map);
	for (const RebuildCase &r : rows) {
		SCOPED_TRACE(r.name);
		Ref<TileSet> ts = memnew(TileSet);
		ts->create_tile(0);
		const bool textured = r.texture != Size2();
		Ref<ImageTexture> tex = textured ? texture(r.texture.x, r.texture.y) : Ref<ImageTexture>();
		ts->tile_set_texture(0, tex);
		ts->tile_set_region(0, r.region);
		ts->tile_set_texture_offset(0, r.tile_offset);
		ts->tile_set_shape(0, box(Vector2(4, 4)));
		ts->tile_set_shape_offset(0, Vector2(10, 0));
		map->set_tileset(ts);
		map->set_tile_origin(r.origin);
		map->clear();
		map->set_cell(0, 0, 0, r.fx, r.fy, r.t);
		// Cleared after the last change, so the flush records one rebuild with the final settings,
		// however many setters ran before it.
		s->clear_calls();
		MessageQueue::get_singleton()->flush();

		std::vector<std::vector<Variant>> shapes = physics_calls("body_add_shape");
		ASSERT_EQ(shapes.size(), 1u);
		EXPECT_EQ(Matrix32(shapes[0][2]), r.shape_xform);
		if (!textured) {
			EXPECT_EQ(count_of("canvas_item_add_texture_rect") + count_of("canvas_item_add_texture_rect_region"), 0);
			continue;
		}
		const bool whole = r.region == Rect2();
		// A tile with a region is drawn by another call than one with its whole texture. In both,
		// argument 1 is the rectangle, 2 the texture and 5 the transposed flag; only argument 3
		// differs, and for a region it is the source rectangle.
		std::vector<std::vector<Variant>> draws = calls_of(whole ? "canvas_item_add_texture_rect" : "canvas_item_add_texture_rect_region");
		ASSERT_EQ(draws.size(), 1u);
		// The drawing rectangle, before the visual server mirrors it.
		EXPECT_EQ(Rect2(draws[0][1]), r.rect);
		EXPECT_EQ(RID(draws[0][2]), tex->get_rid());
		EXPECT_EQ(bool(draws[0][5]), r.t);
		if (!whole) {
			Rect2 src = draws[0][3];
			// The source is the region drawn in by 1e-05 on every side: it starts at 32 + 1e-05
			// and is 32 - 2e-05 wide, so sampling stays within the region.
			EXPECT_EQ(src.pos, Vector2(32 + 1e-05f, 1e-05f));
			EXPECT_EQ(src.size, Vector2(float(32 - 2e-05), float(32 - 2e-05)));
		}
	}
}

TEST_F(TileMapTest, RebuildSharesItemsByMaterialAndCountsShapes) {
	Ref<TileSet> ts = memnew(TileSet);
	Ref<CanvasItemMaterial> a = memnew(CanvasItemMaterial), b = memnew(CanvasItemMaterial);
	Ref<ImageTexture> tex = texture(16, 16);
	for (int id = 0; id < 4; id++) {
		ts->create_tile(id);
		ts->tile_set_texture(id, tex);
	}
	// Tiles 0 and 3 share material a, tile 1 has b, and tile 2 is left without one.
	ts->tile_set_material(0, a);
	ts->tile_set_material(1, b);
	ts->tile_set_material(3, a);
	Vector<Ref<Shape2D>> shapes;
	shapes.push_back(box(Vector2(1, 1)));
	shapes.push_back(Ref<Shape2D>()); // skipped without taking an index
	shapes.push_back(box(Vector2(2, 2)));
	ts->tile_set_shapes(0, shapes);
	ts->tile_set_shapes(1, shapes);
	ts->create_tile(9); // shapes but no texture: not drawn, shapes kept
	ts->tile_set_shapes(9, shapes);
	map->set_tileset(ts);
	map->set_cell_size(Vector2(16, 16));
	// In key order: a at (3, -2) and (0, 0), b, a, the textureless tile and
	// a tile without a material, sharing one: four items, only consecutive
	// cells share one.
	map->set_cell(3, -2, 0);
	map->set_cell(0, 0, 0);
	map->set_cell(1, 0, 1);
	map->set_cell(2, 0, 3);
	map->set_cell(4, 0, 9);
	map->set_cell(5, 0, 2);
	s->clear_calls();
	root()->add_child(map);
	EXPECT_EQ(count_of("canvas_item_create"), 4);
	std::vector<std::vector<Variant>> mats = calls_of("canvas_item_set_material");
	ASSERT_EQ(mats.size(), 3u);
	EXPECT_EQ(RID(mats[0][1]), a->get_rid());
	EXPECT_EQ(RID(mats[1][1]), b->get_rid());
	EXPECT_EQ(RID(mats[2][1]), a->get_rid());
	std::vector<std::vector<Variant>> meta = physics_calls("body_set_shape_metadata");
	// Four cells have shapes (tile 0 twice, tiles 1 and 9), with two real shapes each: eight in
	// one body.
	ASSERT_EQ(meta.size(), 8u);
	const Vector2 keys[] = { Vector2(3, -2), Vector2(3, -2), Vector2(0, 0), Vector2(0, 0), Vector2(1, 0), Vector2(1, 0), Vector2(4, 0), Vector2(4, 0) };
	for (int i = 0; i < 8; i++) {
		// The index runs on from cell to cell within the body. If the empty shape took a number,
		// the metadata after it would name the wrong shape, and a collision would be traced to the
		// wrong cell.
		EXPECT_EQ(int(meta[i][1]), i);
		EXPECT_EQ(Vector2(meta[i][2]), keys[i]);
	}
	EXPECT_EQ(physics_calls("body_add_shape").size(), 8u);
	EXPECT_EQ(count_of("canvas_item_add_texture_rect"), 5); // every cell but the textureless one

	// Quadrants raised after the update, then the CanvasItem children.
	Node2D *child = memnew(Node2D);
	map->add_child(child);
	// Changes the tile at (0, 0) from 0 to 1, so the quadrant is dirty and built again. Its new
	// items would then lie over the child, unless the child is raised last.
	map->set_cell(0, 0, 1);
	s->clear_calls();
	MessageQueue::get_singleton()->flush();
	std::vector<std::vector<Variant>> raised = calls_of("canvas_item_raise");
	ASSERT_FALSE(raised.empty());
	EXPECT_EQ(RID(raised.back()[0]), child->get_canvas_item());
}

TEST_F(TileMapTest, DebugItemsSitAboveEveryTile) {
	tree->set_debug_collisions_hint(true);
	map->set_tileset(one_tile_set());
	map->set_cell(0, 0, 0);
	map->set_cell(1, 0, 0);
	s->clear_calls();
	root()->add_child(map);
	tree->set_debug_collisions_hint(false);
	EXPECT_EQ(count_of("canvas_item_create"), 2); // one tile item, one debug item
	std::vector<std::vector<Variant>> z = calls_of("canvas_item_set_z");
	// One call only: the tile item keeps its default z. The debug item's 4095 is absolute, not
	// added to the parent's z.
	ASSERT_EQ(z.size(), 1u);
	EXPECT_EQ(int(z[0][1]), 4095);
	std::vector<std::vector<Variant>> rel = calls_of("canvas_item_set_z_as_relative_to_parent");
	ASSERT_EQ(rel.size(), 1u);
	EXPECT_FALSE(bool(rel[0][1]));
	EXPECT_EQ(count_of("canvas_item_add_rect"), 2); // both boxes drawn into the shared debug item
}

TEST_F(TileMapTest, TexturelessTilesKeepShapesNavigationAndOccluders) {
	Ref<TileSet> ts = memnew(TileSet);
	ts->create_tile(0);
	ts->tile_set_shape(0, box(Vector2(32, 32)));
	ts->tile_set_navigation_polygon(0, nav_square(64));
	ts->tile_set_light_occluder(0, Ref<OccluderPolygon2D>(memnew(OccluderPolygon2D)));
	Navigation2D *nav = memnew(Navigation2D);
	root()->add_child(nav);
	tree->set_debug_collisions_hint(true);
	map->set_tileset(ts);
	map->set_cell(0, 0, 0);
	map->set_cell(1, 0, 0);
	s->clear_calls();
	nav->add_child(map);
	tree->set_debug_collisions_hint(false);
	EXPECT_EQ(physics_calls("body_add_shape").size(), 2u);
	EXPECT_EQ(count_of("canvas_light_occluder_create"), 2);
	// (100, 30) lies in the square of the second cell, x 64 to 128, and comes back unchanged only
	// if that cell has its polygon too.
	EXPECT_EQ(nav->get_closest_point(Vector2(100, 30)), Vector2(100, 30));
	EXPECT_EQ(count_of("canvas_item_add_texture_rect") + count_of("canvas_item_add_texture_rect_region"), 0);
	// With visible collision shapes they are drawn as everywhere else.
	EXPECT_EQ(count_of("canvas_item_add_rect"), 2);
	// The map leaves nav first, because deleting nav would take the map with it and TearDown
	// deletes the map.
	nav->remove_child(map);
	memdelete(nav);
}

TEST_F(TileMapTest, NavigationAndOccludersFollowTheTreeAndComeBack) {
	Ref<TileSet> ts = one_tile_set();
	ts->tile_set_navigation_polygon(0, nav_square(64));
	Ref<OccluderPolygon2D> occ = memnew(OccluderPolygon2D);
	ts->tile_set_light_occluder(0, occ);
	Navigation2D *nav = memnew(Navigation2D);
	nav->set_pos(Vector2(1000, 0));
	root()->add_child(nav);
	map->set_pos(Vector2(100, 0));
	map->set_tileset(ts);
	map->set_cell(0, 0, 0);
	// x 20 lies in quadrant 1 and x 0 in quadrant 0, so the counts below are for two quadrants.
	map->set_cell(20, 0, 0);
	s->clear_calls();
	nav->add_child(map);
	EXPECT_EQ(count_of("canvas_light_occluder_create"), 2);
	std::vector<std::vector<Variant>> attach = calls_of("canvas_light_occluder_attach_to_canvas");
	ASSERT_EQ(attach.size(), 2u);
	EXPECT_EQ(RID(attach[0][1]), map->get_canvas());
	std::vector<std::vector<Variant>> occ_xf = calls_of("canvas_light_occluder_set_transform");
	ASSERT_FALSE(occ_xf.empty());
	// Occluders are placed in canvas space, with both parents counted: 1000 + 100 + 20 * 64 =
	// 2380. In the navigation node's space nav's own 1000 drops out, so the polygon of the first
	// cell covers x 100 to 164 and holds (130, 30).
	EXPECT_EQ(Matrix32(occ_xf.back()[1]).get_origin(), Vector2(1100 + 20 * 64, 0));
	// The polygons are in the navigation node's space.
	EXPECT_EQ(nav->get_closest_point(Vector2(130, 30)), Vector2(130, 30));
	EXPECT_EQ(nav->get_closest_point(Vector2(20 * 64 + 130, 30)), Vector2(20 * 64 + 130, 30));
	// Each rebuilt body takes its shapes out of the space, then every body
	// goes into the world's space.
	const RID space = map->get_world_2d()->get_space();
	std::vector<std::string> order;
	for (const RecordedCall &c : s->physics_2d.rec.calls) {
		if (c.name == "body_set_space")
			order.push_back(RID(c.args[1]) == space ? "in" : "out");
		else if (c.name == "body_add_shape")
			order.push_back("shape");
	}
	// Per quadrant "out", "shape", "in", and at the end one more "in" for each of the two bodies:
	// six body_set_space calls, the number checked again when the map comes back.
	EXPECT_EQ(order, (std::vector<std::string>{ "out", "shape", "in", "out", "shape", "in", "in", "in" }));

	// Leaving drops occluders, polygons and spaces; the items stay.
	s->clear_calls();
	nav->remove_child(map);
	// Two frees are the two occluders; freeing the canvas items as well would raise the count.
	EXPECT_EQ(count_of("free"), 2);
	std::vector<std::vector<Variant>> spaces = physics_calls("body_set_space");
	ASSERT_EQ(spaces.size(), 2u);
	// An empty RID means no space: the bodies live on outside the world.
	EXPECT_EQ(RID(spaces[0][1]), RID());
	EXPECT_EQ(nav->get_closest_point(Vector2(130, 30)), Vector2());

	// Coming back rebuilds every quadrant, though none was marked dirty.
	s->clear_calls();
	nav->add_child(map);
	EXPECT_EQ(count_of("canvas_light_occluder_create"), 2);
	EXPECT_EQ(nav->get_closest_point(Vector2(130, 30)), Vector2(130, 30));
	spaces = physics_calls("body_set_space");
	ASSERT_EQ(spaces.size(), 6u);
	EXPECT_EQ(RID(spaces.back()[1]), space);

	// Moving the map moves the bodies, the polygons and the occluders.
	s->clear_calls();
	map->set_pos(Vector2(200, 0));
	// The move reaches the servers with the frame, not in set_pos itself. There is one
	// body_set_state per body, now at 1000 + 200 = 1200.
	frame();
	std::vector<std::vector<Variant>> state = physics_calls("body_set_state");
	ASSERT_EQ(state.size(), 2u);
	EXPECT_EQ(Matrix32(state[0][2]).get_origin(), Vector2(1200, 0));
	EXPECT_EQ(nav->get_closest_point(Vector2(230, 30)), Vector2(230, 30));
	occ_xf = calls_of("canvas_light_occluder_set_transform");
	ASSERT_EQ(occ_xf.size(), 2u);
	EXPECT_EQ(Matrix32(occ_xf[0][1]).get_origin(), Vector2(1200, 0));

	nav->remove_child(map);
	memdelete(nav);
}

TEST_F(TileMapTest, NoNavigationBehindAPlainNode) {
	Ref<TileSet> ts = one_tile_set();
	ts->tile_set_navigation_polygon(0, nav_square(64));
	Navigation2D *nav = memnew(Navigation2D);
	Node *plain = memnew(Node);
	nav->add_child(plain);
	root()->add_child(nav);
	map->set_tileset(ts);
	map->set_cell(0, 0, 0);
	plain->add_child(map);
	// The map stands at the origin, so (30, 30) would come back unchanged had it registered. A
	// node that is no CanvasItem between the two cuts the map off from nav.
	EXPECT_EQ(nav->get_closest_point(Vector2(30, 30)), Vector2());
	plain->remove_child(map);
	memdelete(nav);
}

/* Past another TileMap above it the map finds the navigation node of its
 * own chain: from below the root, N a Navigation2D, T a TileMap, D a Node2D,
 * P a plain node, then the map; it registers with the Navigation2D of the
 * given place among them, the highest first, or with none (-1). */
TEST_F(TileMapTest, BelowAnotherTileMapTheNearestNavigationOfItsOwnChain) {
	const struct {
		const char *chain;
		int registers_with;
	} cases[] = {
		{ "NT", 0 },
		{ "NTN", 1 },
		{ "NTD", 0 },
		{ "T", -1 },
		{ "NTP", -1 },
		{ "NPT", -1 },
		{ "NNTT", 1 },
	};
	Ref<TileSet> ts = one_tile_set();
	ts->tile_set_navigation_polygon(0, nav_square(64));
	map->set_tileset(ts);
	map->set_cell(0, 0, 0);
	for (const auto &c : cases) {
		SCOPED_TRACE(c.chain);
		std::vector<Navigation2D *> navs;
		const std::vector<Node *> chain = letter_chain(c.chain, [&](char p_letter) -> Node * {
			switch (p_letter) {
				case 'N': {
					// Filled in the order the chain is made, from the top down, so an index in
					// navs is the place given in the table.
					navs.push_back(memnew(Navigation2D));
					return navs.back();
				}
				case 'T': return memnew(TileMap);
				case 'D': return memnew(Node2D);
				default: return memnew(Node);
			}
		});
		root()->add_child(chain.front());
		chain.back()->add_child(map);
		// The other TileMaps in the chain have no tile set, so polygons can only come from the map
		// under test, and just the Navigation2D it registered with gives (30, 30) back.
		EXPECT_EQ(the_one_that(navs, [](Navigation2D *p_nav) { return p_nav->get_closest_point(Vector2(30, 30)) == Vector2(30, 30); }), c.registers_with);
		// The same map, with its tile set and cell, goes through all the cases, so it must be out
		// before the chain is deleted from its top node.
		chain.back()->remove_child(map);
		memdelete(chain.front());
	}
}

TEST_F(TileMapTest, ATileSetArrivingInTheTreeIsBuilt) {
	map->set_cell(0, 0, 0);
	s->clear_calls();
	root()->add_child(map);
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(count_of("canvas_item_create"), 0); // nothing to draw with
	// A change made while in the tree draws nothing either, but the cell is kept.
	map->set_cell(1, 0, 0);
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(count_of("canvas_item_create"), 0);

	s->clear_calls();
	Ref<TileSet> ts = one_tile_set();
	map->set_tileset(ts);
	MessageQueue::get_singleton()->flush();
	// Both cells set earlier, the one from outside the tree and the one from inside, are now
	// drawn: one quadrant with one shared item and two rectangles.
	EXPECT_EQ(count_of("canvas_item_create"), 1);
	EXPECT_EQ(count_of("canvas_item_add_texture_rect"), 2);

	// The tile set's "changed" rebuilds every quadrant at once.
	s->clear_calls();
	ts->tile_set_texture_offset(0, Vector2(1, 1));
	// The new body is there before the flush; only the drawing waits for it. The texture offset
	// (1, 1) then shows as the position of cell (0, 0).
	EXPECT_EQ(physics_calls("body_create").size(), 1u);
	MessageQueue::get_singleton()->flush();
	std::vector<std::vector<Variant>> draws = calls_of("canvas_item_add_texture_rect");
	ASSERT_EQ(draws.size(), 2u);
	EXPECT_EQ(Rect2(draws[0][1]).pos, Vector2(1, 1));
}
