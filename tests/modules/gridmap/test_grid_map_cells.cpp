// GridMap cells and octants over the recording servers: octant division with
// negative coordinates, placing, replacing and erasing across octant
// boundaries, one rebuild per octant and frame, the server calls per octant,
// changes of octant size, cell size and centring keeping every cell, clipping,
// orientations, transforms, areas, the refused coordinates, items and
// sizes, and an update the queue refused asked for again.
#include <climits>
#include <cmath>

#include "scene/3d/navigation.h"
#include "tests/modules/gridmap/grid_map_fixture.h"
#include "tests/support/report_capture.h"
#include "tests/support/update_refusal.h"

namespace {

typedef std::vector<std::vector<int>> Rows;

/* The origins of the shapes added to the octant bodies, in call order. */
std::vector<Vector3> shape_origins(const std::vector<RecordedCall> &p_calls) {
	std::vector<Vector3> out;
	for (const RecordedCall &c : p_calls)
		out.push_back(Transform(c.args[2]).origin);
	return out;
}

} // namespace

TEST_F(GridMapTest, OctantsDivideTowardZeroAndOrderAsUnsignedKeys) {
	GridMap *g = add_grid();
	struct Row {
		int x, y, z;
		std::vector<int> octant;
	};
	const Row rows[] = {
		{ -3, 0, 0, { 0, 0, 0, 0 } },
		{ 0, 0, 0, { 0, 0, 0, 0 } },
		{ 3, 0, 0, { 0, 0, 0, 0 } },
		{ -4, 0, 0, { -1, 0, 0, 0 } },
		{ 4, 0, 0, { 1, 0, 0, 0 } },
		{ 0, -5, 0, { 0, -1, 0, 0 } },
		{ 0, 0, -8, { 0, 0, -2, 0 } },
	};
	for (const Row &r : rows) {
		g->clear();
		g->set_cell_item(r.x, r.y, r.z, 0);
		EXPECT_EQ(octants(g), Rows({ r.octant })) << r.x << "," << r.y << "," << r.z;
		EXPECT_EQ(g->get_cell_item(r.x, r.y, r.z), 0);
	}
	g->clear();
	for (int x : { -4, 4, 0 })
		g->set_cell_item(x, 0, 0, 0);
	// -1 sorts after 1 as an unsigned 16-bit field.
	EXPECT_EQ(octants(g), Rows({ { 0, 0, 0, 0 }, { 1, 0, 0, 0 }, { -1, 0, 0, 0 } }));
}

TEST_F(GridMapTest, PlacingReplacingAndErasingKeepCellsAndOctantsInStep) {
	GridMap *g = add_grid();
	EXPECT_EQ(g->get_cell_item(0, 0, 0), GridMap::INVALID_CELL_ITEM);
	EXPECT_EQ(g->get_cell_item_orientation(0, 0, 0), -1);
	g->set_cell_item(0, 0, 0, 0);
	g->set_cell_item(-1, 0, 0, 0, 10);
	g->set_cell_item(-4, 2, -7, 1);
	EXPECT_EQ(physics_count("body_create"), 2);
	EXPECT_EQ(g->get_cell_item_orientation(-1, 0, 0), 10);
	EXPECT_EQ(g->get_cell_item(-4, 2, -7), 1);

	// The same item again: one cell in one entry.
	g->set_cell_item(0, 0, 0, 0);
	const GridMap::Octant *o = g->get_octant_map().front()->get();
	ASSERT_EQ(o->items.size(), 1);
	EXPECT_EQ(o->items.front()->get().cells.size(), 2);

	// Another item: the cell moves to that item's entry of the same octant.
	g->set_cell_item(-1, 0, 0, 1);
	ASSERT_EQ(o->items.size(), 2);
	g->set_cell_item(0, 0, 0, 1);
	ASSERT_EQ(o->items.size(), 1); // item 0's entry emptied and went
	EXPECT_EQ(o->items.front()->key(), 1);

	// Erasing the last cell of an octant frees its body and instances.
	clear_calls();
	g->set_cell_item(-4, 2, -7, GridMap::INVALID_CELL_ITEM);
	EXPECT_EQ(g->get_cell_item(-4, 2, -7), -1);
	EXPECT_EQ(g->get_octant_map().size(), 1);
	EXPECT_EQ(physics_count("free"), 1);
	EXPECT_EQ(visual_count("free"), 2); // the item's instance and its multimesh
	// Erasing an empty cell reports nothing.
	ReportCapture reports;
	g->set_cell_item(9, 9, 9, -1);
	EXPECT_TRUE(reports.empty());
	EXPECT_EQ(g->get_cell_map().size(), 2);

	g->clear();
	EXPECT_EQ(g->get_cell_map().size(), 0);
	EXPECT_EQ(g->get_octant_map().size(), 0);
	EXPECT_EQ(g->get_cell_item(0, 0, 0), -1);
}

TEST_F(GridMapTest, ManyEditsInAFrameRebuildEachOctantOnce) {
	GridMap *g = add_grid();
	for (int i = 0; i < 50; i++)
		g->set_cell_item(i % 10 - 5, 0, i / 10, i % 2);
	EXPECT_TRUE(g->is_awaiting_update());
	EXPECT_EQ(physics_count("body_clear_shapes"), 0);
	int octant_count = g->get_octant_map().size();
	EXPECT_EQ(octant_count, 6); // x octants -1, 0, 1 times z octants 0, 1
	flush();
	EXPECT_FALSE(g->is_awaiting_update());
	EXPECT_EQ(physics_count("body_clear_shapes"), octant_count);
	EXPECT_EQ(physics_count("body_add_shape"), 25); // item 0 has the shape
	// A second flush finds nothing queued; one touched octant rebuilds alone.
	clear_calls();
	flush();
	g->set_cell_item(0, 0, 0, 1);
	g->set_cell_item(1, 0, 0, 1);
	flush();
	EXPECT_EQ(physics_count("body_clear_shapes"), 1);
}

/* An update the queue refused (at the end of a runaway flush) is asked for
 * again by the next change. */
TEST_F(GridMapTest, AnUpdateTheQueueRefusedIsAskedForAgain) {
	GridMap *g = add_grid();
	flush();
	clear_calls();
	ASSERT_EQ(ask_for_an_update_the_queue_refuses([g]() { g->set_cell_item(0, 0, 0, 0); }), 1);
	EXPECT_FALSE(g->is_awaiting_update());
	EXPECT_EQ(physics_count("body_add_shape"), 0);
	g->set_cell_item(1, 0, 0, 0);
	EXPECT_TRUE(g->is_awaiting_update());
	flush();
	EXPECT_EQ(physics_count("body_add_shape"), 2); // both cells, one octant
}

TEST_F(GridMapTest, EachOctantHasOneBodyAndOneMultimeshPerItem) {
	GridMap *g = memnew(GridMap);
	g->set_theme(box_theme(2));
	g->set_translation(Vector3(10, 0, 0));
	tree->get_root()->add_child(g);
	flush();
	clear_calls();
	for (int x = 0; x < 3; x++)
		g->set_cell_item(x, 0, 0, 0);
	g->set_cell_item(0, 1, 0, 1);
	g->set_cell_item(1, 1, 0, 1);
	flush();
	EXPECT_EQ(physics_count("body_create"), 1);
	EXPECT_EQ(visual_count("instance_create"), 2);
	EXPECT_EQ(visual_count("multimesh_create"), 2);
	std::vector<RecordedCall> shapes = physics_calls("body_add_shape");
	ASSERT_EQ(shapes.size(), 3u);
	// Cell origins in the grid's space, centred: x * 2 + 1.
	EXPECT_EQ(shape_origins(shapes), std::vector<Vector3>({ Vector3(1, 1, 1), Vector3(3, 1, 1), Vector3(5, 1, 1) }));
	// The body follows the grid's transform; instance counts match the cells.
	bool placed = false;
	for (const RecordedCall &c : physics_calls("body_set_state"))
		placed = placed || Transform(c.args[2]).origin == Vector3(10, 0, 0);
	EXPECT_TRUE(placed);
	std::vector<int> counts;
	for (const RecordedCall &c : s->visual.rec.calls) {
		if (c.name == "multimesh_set_instance_count")
			counts.push_back(c.args[1]);
	}
	EXPECT_EQ(counts, std::vector<int>({ 3, 2 }));
	// An unchanged transform notification does no server work; a move does.
	clear_calls();
	g->notification(Spatial::NOTIFICATION_TRANSFORM_CHANGED);
	EXPECT_TRUE(s->visual.rec.calls.empty());
	EXPECT_TRUE(s->physics.rec.calls.empty());
	g->set_translation(Vector3(0, 5, 0));
	tree->iteration(1.0 / 60); // transform notifications are sent at the flush points
	tree->idle(1.0 / 60);
	EXPECT_EQ(physics_count("body_set_state"), 1);
	EXPECT_EQ(visual_count("instance_set_transform"), 2);
}

TEST_F(GridMapTest, SizeAndCentringChangesKeepEveryCell) {
	GridMap *g = add_grid();
	g->set_cell_item(-3, 1, 5, 0, 7);
	g->set_cell_item(6, -2, 0, 1, 3);
	g->set_octant_size(8);
	EXPECT_EQ(octants(g), Rows({ { 0, 0, 0, 0 } }));
	g->set_cell_size(3);
	g->set_center_x(false);
	g->set_center_y(false);
	EXPECT_EQ(g->get_cell_item(-3, 1, 5), 0);
	EXPECT_EQ(g->get_cell_item_orientation(-3, 1, 5), 7);
	EXPECT_EQ(g->get_cell_item(6, -2, 0), 1);
	EXPECT_EQ(g->get_cell_item_orientation(6, -2, 0), 3);
	clear_calls();
	flush();
	EXPECT_EQ(shape_origins(physics_calls("body_add_shape")), std::vector<Vector3>({ Vector3(-9, 3, 16.5) }));
	// The cell scale scales every basis and rebuilds every octant.
	clear_calls();
	g->set_cell_scale(0.5);
	flush();
	std::vector<RecordedCall> shapes = physics_calls("body_add_shape");
	ASSERT_EQ(shapes.size(), 1u);
	EXPECT_FLOAT_EQ(Transform(shapes[0].args[2]).basis.get_scale().x, 0.5);
}

TEST_F(GridMapTest, ClippingHidesCellsAboveOrBelowTheFloor) {
	GridMap *g = add_grid();
	for (int y = 1; y <= 3; y++)
		g->set_cell_item(0, y, 0, 0);
	flush();
	struct Row {
		bool above;
		std::vector<bool> hidden; // y = 1, 2, 3
	};
	const Row rows[] = { { true, { false, false, true } }, { false, { true, false, false } } };
	for (const Row &r : rows) {
		clear_calls();
		g->set_clip(true, r.above, 2, Vector3::AXIS_Y);
		// Rebuilt before set_clip returns.
		std::vector<RecordedCall> shapes = physics_calls("body_add_shape");
		ASSERT_EQ(shapes.size(), 3u);
		for (int i = 0; i < 3; i++) {
			Matrix3 basis = Transform(shapes[i].args[2]).basis;
			EXPECT_EQ(basis == Matrix3(0, 0, 0, 0, 0, 0, 0, 0, 0), r.hidden[i]) << "above " << r.above << " y " << i + 1;
		}
		// The same values again, and a rebuild queued before, do nothing.
		clear_calls();
		g->set_clip(true, r.above, 2, Vector3::AXIS_Y);
		flush();
		EXPECT_TRUE(s->physics.rec.calls.empty());
	}
	g->set_clip(false);
	clear_calls();
	g->set_clip(false);
	EXPECT_TRUE(s->physics.rec.calls.empty());
}

TEST_F(GridMapTest, OrientationsBeyondTheBasesAreKeptAndDrawnUnrotated) {
	GridMap *g = add_grid();
	g->set_cell_item(0, 0, 0, 0, 25);
	EXPECT_EQ(g->get_cell_item_orientation(0, 0, 0), 25);
	ReportCapture reports;
	flush();
	EXPECT_FALSE(reports.empty());
	std::vector<RecordedCall> shapes = physics_calls("body_add_shape");
	ASSERT_EQ(shapes.size(), 1u);
	EXPECT_EQ(Transform(shapes[0].args[2]).basis, Matrix3());
	// A valid orientation turns the basis.
	g->set_cell_item(0, 0, 0, 0, 10);
	clear_calls();
	flush();
	Matrix3 ten;
	ten.set_orthogonal_index(10);
	EXPECT_EQ(Transform(physics_calls("body_add_shape")[0].args[2]).basis, ten);
}

TEST_F(GridMapTest, RefusedCoordinatesItemsAndSizesChangeNothing) {
	GridMap *g = add_grid();
	g->set_cell_item(1, 1, 1, 0);
	struct Row {
		int x, y, z, item;
		const char *report;
	};
	const Row rows[] = {
		{ 1048576, 99999999, 0, 0, "Index ((p_x<0)?(-(p_x)):(p_x)) out of size (1<<20)." }, // y never checked
		{ 0, -1048576, 0, 0, "Index ((p_y<0)?(-(p_y)):(p_y)) out of size (1<<20)." },
		{ 0, 0, INT_MIN, 0, "Index ((p_z<0)?(-(p_z)):(p_z)) out of size (1<<20)." },
		{ 40000, 0, 0, 0, "Index ((p_x<0)?(-(p_x)):(p_x)) out of size (1<<15)." },
		{ -40000, 0, 0, 0, "Index ((p_x<0)?(-(p_x)):(p_x)) out of size (1<<15)." },
		{ 0, 32768, 0, 0, "Index ((p_y<0)?(-(p_y)):(p_y)) out of size (1<<15)." },
		{ 0, 0, -32769, 0, "Index ((p_z<0)?(-(p_z)):(p_z)) out of size (1<<15)." },
		{ 1, 1, 1, 70000, "Condition ' p_item>65535 ' is true." },
		{ 1, 1, 1, 65536, "Condition ' p_item>65535 ' is true." },
	};
	for (const Row &r : rows) {
		ReportCapture reports;
		g->set_cell_item(r.x, r.y, r.z, r.item);
		ASSERT_EQ(reports.count(), 1u) << r.report;
		EXPECT_EQ(reports.last().error, r.report);
		EXPECT_EQ(g->get_cell_map().size(), 1);
		EXPECT_EQ(g->get_cell_item(1, 1, 1), 0);
	}
	{
		ReportCapture reports;
		EXPECT_EQ(g->get_cell_item(40000, 0, 0), -1); // fits the check, holds no cell
		EXPECT_EQ(g->get_cell_item(-1048576, 0, 0), -1);
		EXPECT_EQ(reports.count(), 1u);
	}
	// The ends of the 16-bit range and the largest item are cells like any other.
	g->set_cell_item(-32768, 32767, 0, 65535);
	EXPECT_EQ(g->get_cell_item(-32768, 32767, 0), 65535);
	g->set_cell_item(-32768, 32767, 0, -1);
	EXPECT_EQ(g->get_cell_map().size(), 1);

	struct SizeRow {
		int asked, kept;
	};
	for (SizeRow r : { SizeRow{ 0, 1 }, SizeRow{ -5, 1 }, SizeRow{ 2000, 1024 } }) {
		ReportCapture reports;
		g->set_octant_size(r.asked);
		EXPECT_EQ(reports.count(), 1u);
		EXPECT_EQ(g->get_octant_size(), r.kept);
		ReportCapture stored;
		g->set("cell/octant_size", r.asked);
		EXPECT_EQ(stored.count(), 1u);
		EXPECT_EQ(g->get_octant_size(), r.kept);
		EXPECT_EQ(g->get_cell_item(1, 1, 1), 0);
	}
	for (float bad : { 0.0f, -1.0f, NAN, INFINITY }) {
		ReportCapture reports;
		g->set_cell_size(bad);
		g->set_cell_scale(bad);
		EXPECT_EQ(reports.count(), 2u) << bad;
		EXPECT_EQ(g->get_cell_size(), 2.0f);
		EXPECT_EQ(g->get_cell_scale(), 1.0f);
	}
	flush();
}

TEST_F(GridMapTest, AGridFreedWithItsUpdateQueuedLeavesNothingBehind) {
	GridMap *g = add_grid();
	for (int i = 0; i < 10; i++)
		g->set_cell_item(i * 3, 0, 0, 0);
	EXPECT_TRUE(g->is_awaiting_update());
	Ref<MeshLibrary> kept = g->get_theme(); // its shape outlives the grid
	tree->get_root()->remove_child(g);
	memdelete(g);
	flush(); // the queued call finds no object
	EXPECT_EQ(physics_count("free"), physics_count("body_create"));
}

TEST_F(GridMapTest, AreasDivideTheGrid) {
	GridMap *g = add_grid();
	ReportCapture reports;
	EXPECT_EQ(g->get_unused_area_id(), 1);
	EXPECT_EQ(g->create_area(0, AABB(Vector3(), Vector3(1, 1, 1))), ERR_INVALID_PARAMETER);
	EXPECT_EQ(reports.last().error, "Condition ' p_id==0 ' is true. returned: ERR_INVALID_PARAMETER");
	EXPECT_EQ(g->create_area(1, AABB(Vector3(), Vector3(1, 1, 0))), ERR_INVALID_PARAMETER);
	EXPECT_EQ(reports.last().error, "Condition ' p_bounds.has_no_area() ' is true. returned: ERR_INVALID_PARAMETER");
	EXPECT_EQ(g->create_area(40000, AABB(Vector3(), Vector3(1, 1, 1))), ERR_INVALID_PARAMETER);
	EXPECT_EQ(reports.last().error, "Condition ' p_id<-32768 || p_id>32767 ' is true. returned: ERR_INVALID_PARAMETER");
	EXPECT_EQ(g->create_area(1, AABB(Vector3(40000, 0, 0), Vector3(1, 1, 1))), ERR_INVALID_PARAMETER);
	EXPECT_EQ(g->create_area(1, AABB(Vector3(0, 0, 0), Vector3(NAN, 1, 1))), ERR_INVALID_PARAMETER);
	reports.clear();

	g->set_cell_item(1, 1, 1, 0);
	g->set_cell_item(3, 1, 1, 0);
	g->set_cell_item(-2, 0, 0, 0);
	EXPECT_EQ(g->create_area(5, AABB(Vector3(0, 0, 0), Vector3(2, 2, 2))), OK);
	EXPECT_EQ(octants(g), Rows({ { 0, 0, 0, 0 }, { 0, 0, 0, 5 } }));
	EXPECT_EQ(g->create_area(5, AABB(Vector3(9, 9, 9), Vector3(1, 1, 1))), ERR_ALREADY_EXISTS);
	EXPECT_EQ(reports.last().error, "Condition ' area_map.has(p_id) ' is true. returned: ERR_ALREADY_EXISTS");
	reports.clear();
	EXPECT_EQ(g->create_area(7, AABB(Vector3(1, 0, 0), Vector3(2, 2, 2))), ERR_INVALID_PARAMETER); // overlaps, silently
	EXPECT_EQ(g->create_area(7, AABB(Vector3(2, 0, 0), Vector3(2, 2, 2))), OK); // touches
	EXPECT_EQ(g->create_area(-3, AABB(Vector3(-2.5, 0, 0), Vector3(2, 1, 1))), OK);
	EXPECT_TRUE(reports.empty());
	EXPECT_EQ(g->area_get_bounds(-3), AABB(Vector3(-2, 0, 0), Vector3(2, 1, 1)));
	EXPECT_EQ(g->get_unused_area_id(), 8);
	EXPECT_EQ(g->area_get_name(7), "Area 7");
	EXPECT_EQ(octants(g), Rows({ { 0, 0, 0, 5 }, { 0, 0, 0, 7 }, { 0, 0, 0, -3 } }));

	// The exterior flag rebuilds only when it changes; the other settings never.
	clear_calls();
	g->area_set_exterior_portal(5, false);
	g->area_set_portal_disable_distance(5, 12);
	g->area_set_portal_disable_color(5, Color(1, 0, 0, 1));
	EXPECT_EQ(physics_count("body_create"), 0);
	g->area_set_exterior_portal(5, true);
	EXPECT_EQ(physics_count("body_create"), 3);
	EXPECT_TRUE(g->area_is_exterior_portal(5));

	g->erase_area(7);
	EXPECT_EQ(octants(g), Rows({ { 0, 0, 0, 0 }, { 0, 0, 0, 5 }, { 0, 0, 0, -3 } }));
	g->erase_area(9);
	EXPECT_EQ(reports.last().error, "Condition ' !area_map.has(p_area) ' is true.");
	g->clear();
	EXPECT_EQ(g->get_unused_area_id(), 1);
	EXPECT_EQ(g->area_get_name(5), "");
	EXPECT_EQ(reports.last().error, "Condition ' !area_map.has(p_area) ' is true. returned: \"\"");
}

TEST_F(GridMapTest, NavigationMeshesFollowTheCells) {
	Navigation *nav = memnew(Navigation);
	GridMap *g = memnew(GridMap);
	g->set_theme(box_theme(2));
	g->set_cell_item(0, 0, 0, 0);
	g->set_cell_item(1, 0, 0, 0);
	g->set_cell_item(5, 0, 0, 1); // no navigation mesh
	nav->add_child(g);
	tree->get_root()->add_child(nav);
	flush();
	Vector<Vector3> path = nav->get_simple_path(Vector3(0.5, 2, 1), Vector3(3.5, 2, 1));
	ASSERT_GE(path.size(), 2);
	EXPECT_LT(path[path.size() - 1].distance_to(Vector3(3.5, 2, 1)), 1e-4);
	g->set_cell_item(1, 0, 0, -1);
	flush();
	path = nav->get_simple_path(Vector3(0.5, 2, 1), Vector3(3.5, 2, 1));
	EXPECT_GT(path[path.size() - 1].distance_to(Vector3(3.5, 2, 1)), 1); // only the first cell is left
	tree->get_root()->remove_child(nav);
	EXPECT_EQ(g->get_octant_map().front()->get()->navmesh_ids.size(), 0);
	memdelete(nav);
}

/* Below another GridMap the map finds the navigation node of its own chain:
 * the outer Navigation, or one between the two maps. */
TEST_F(GridMapTest, BelowAnotherGridMapTheNearestNavigationOfItsOwnChain) {
	for (bool between : { false, true }) {
		SCOPED_TRACE(between ? "a Navigation between the maps" : "the Navigation above both");
		Navigation *outer = memnew(Navigation);
		GridMap *above = memnew(GridMap);
		outer->add_child(above);
		Navigation *inner = between ? memnew(Navigation) : nullptr;
		if (inner)
			above->add_child(inner);
		GridMap *g = memnew(GridMap);
		g->set_theme(box_theme(2));
		g->set_cell_item(0, 0, 0, 0);
		g->set_cell_item(1, 0, 0, 0);
		(inner ? static_cast<Node *>(inner) : above)->add_child(g);
		tree->get_root()->add_child(outer);
		flush();
		auto reaches = [](Navigation *p_nav) {
			Vector<Vector3> path = p_nav->get_simple_path(Vector3(0.5, 2, 1), Vector3(3.5, 2, 1));
			return path.size() >= 2 && path[path.size() - 1].distance_to(Vector3(3.5, 2, 1)) < 1e-4;
		};
		EXPECT_EQ(reaches(outer), !between);
		if (inner) {
			EXPECT_TRUE(reaches(inner));
		}
		memdelete(outer);
	}
}
