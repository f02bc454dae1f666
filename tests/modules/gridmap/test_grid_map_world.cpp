// GridMap over the headless servers: a rigid body dropped on grid cells comes
// to rest on them; baking under a directional light colours the faces toward
// it lit and those under the grid's own geometry dark; the baked-light mesh
// list; and grids with areas and baked meshes saved as text and binary scenes
// load with their cells, areas and baked meshes, whichever order the area
// entries and "data" come in.
#include <gtest/gtest.h>

#include <cmath>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/message_queue.h"
#include "modules/gridmap/grid_map.h"
#include "modules/gridmap/register_types.h"
#include "scene/3d/light.h"
#include "scene/3d/physics_body.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/world.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/modules/gridmap/grid_map_fixture.h"
#include "tests/support/report_capture.h"
#include "tests/support/software_servers.h"

namespace {

class GridMapWorldTest : public testing::Test {
protected:
	SoftwareServers servers;
	MessageQueue *own_queue = nullptr;
	SceneTree *tree = nullptr;

	void SetUp() override {
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		register_scene_types();
		register_gridmap_types();
		tree = memnew(SceneTree);
		tree->init();
		tree->get_root()->set_world(Ref<World>(memnew(World)));
	}
	void TearDown() override {
		tree->finish();
		memdelete(tree);
		MessageQueue::get_singleton()->flush();
		unregister_gridmap_types();
		unregister_scene_types();
		if (own_queue)
			memdelete(own_queue);
	}
	/* One fixed frame: the queries' flush, the tree's pass, the step. */
	void frame() {
		PhysicsServer *ps = PhysicsServer::get_singleton();
		ps->flush_queries();
		tree->iteration(1.0f / 60);
		ps->step(1.0f / 60);
		MessageQueue::get_singleton()->flush();
	}
};

std::vector<int> cells_of(GridMap *p_grid) {
	DVector<int> a = Dictionary(p_grid->get("data"))["cells"];
	std::vector<int> out;
	for (int i = 0; i < a.size(); i++)
		out.push_back(a[i]);
	return out;
}

int baked_count(const GridMap *p_grid) {
	int n = 0;
	for (const Map<GridMap::OctantKey, GridMap::Octant *>::Element *E = p_grid->get_octant_map().front(); E; E = E->next())
		n += E->get()->baked.is_valid();
	return n;
}

} // namespace

TEST_F(GridMapWorldTest, ADroppedBodyComesToRestOnTheCells) {
	GridMap *g = memnew(GridMap);
	g->set_theme(box_theme(2));
	for (int x = -2; x < 2; x++) {
		for (int z = -2; z < 2; z++)
			g->set_cell_item(x, 0, z, 0); // tops at y = 2
	}
	tree->get_root()->add_child(g);
	RigidBody *body = memnew(RigidBody);
	Ref<BoxShape> box = memnew(BoxShape);
	box->set_extents(Vector3(0.5, 0.5, 0.5));
	body->add_shape(box);
	body->set_translation(Vector3(0.3, 6, -0.7));
	tree->get_root()->add_child(body);
	for (int i = 0; i < 240; i++)
		frame();
	Vector3 rest = body->get_global_transform().origin;
	EXPECT_NEAR(rest.y, 2.5, 0.05);
	EXPECT_NEAR(rest.x, 0.3, 0.05);
	EXPECT_NEAR(body->get_linear_velocity().length(), 0, 0.05);
	// With the cells erased it falls through.
	g->clear();
	for (int i = 0; i < 60; i++)
		frame();
	EXPECT_LT(body->get_global_transform().origin.y, 1);
}

TEST_F(GridMapWorldTest, BakingLightsFacesTowardTheLightAndDarkensShadowedOnes) {
	GridMap *g = memnew(GridMap);
	g->set_theme(box_theme(2));
	g->set_cell_item(0, 0, 0, 1); // a floor cell, y 0..2
	for (int x = -1; x <= 1; x++) {
		for (int z = -1; z <= 1; z++)
			g->set_cell_item(x, 3, z, 1); // a roof over it, y 6..8
	}
	tree->get_root()->add_child(g);
	DirectionalLight *light = memnew(DirectionalLight);
	light->set_parameter(Light::PARAM_SHADOW_DARKENING, 0.3);
	light->set_transform(Transform(Matrix3(Vector3(1, 0, 0), Math_PI / 2), Vector3())); // +Z turned up
	g->add_child(light);
	ASSERT_LT(light->get_global_transform().basis.get_axis(2).distance_to(Vector3(0, 1, 0)), 1e-6);
	ReportCapture reports;
	g->bake_geometry();
	MessageQueue::get_singleton()->flush();
	ASSERT_EQ(g->get_octant_map().size(), 1);
	Ref<Mesh> baked = g->get_octant_map().front()->get()->baked;
	ASSERT_TRUE(baked.is_valid());
	ASSERT_EQ(baked->get_surface_count(), 1);
	Array arrays = baked->surface_get_arrays(0);
	DVector<Vector3> v = arrays[Mesh::ARRAY_VERTEX];
	DVector<Color> c = arrays[Mesh::ARRAY_COLOR];
	ASSERT_EQ(c.size(), v.size());
	int lit = 0, dark = 0;
	for (int i = 0; i < v.size(); i++) {
		if (v[i].y > 7.9) {
			EXPECT_FLOAT_EQ(c[i].r, 1) << String(v[i]).utf8().get_data();
			lit++;
		} else if (v[i].y < 2.1) {
			EXPECT_FLOAT_EQ(c[i].r, 0.3f) << String(v[i]).utf8().get_data();
			dark++;
		}
	}
	EXPECT_GE(lit, 9 * 6); // at least the two triangles of the top face of each roof cell
	EXPECT_EQ(dark, 36);
	EXPECT_EQ(baked_count(g), 1);

	// Two meshed cells of the baked-light list give four elements.
	GridMap *pair = memnew(GridMap);
	EXPECT_EQ(Array(pair->call("_get_baked_light_meshes")).size(), 0);
	pair->set_theme(box_theme(2));
	pair->set_cell_item(0, 0, 0, 1, 10);
	pair->set_cell_item(2, 0, 0, 2); // no mesh
	pair->set_cell_item(3, 0, 0, 0);
	Array meshes = pair->call("_get_baked_light_meshes");
	ASSERT_EQ(meshes.size(), 4);
	EXPECT_EQ(meshes[0].get_type(), Variant::TRANSFORM);
	EXPECT_EQ(Transform(meshes[2]).origin, Vector3(7, 1, 1));
	EXPECT_TRUE(Ref<Mesh>(meshes[3]).is_valid());
	memdelete(pair);

	// Turning baking off drops the baked mesh.
	g->set_bake(true);
	g->set_bake(false);
	EXPECT_EQ(baked_count(g), 0);
}

TEST_F(GridMapWorldTest, SavedGridsLoadWithAreasAndBakedMeshes) {
	TempFolder folder("gridmap-scenes");
	TestGlobals globals(folder.str());
	Spatial *root = memnew(Spatial);
	GridMap *g = memnew(GridMap);
	g->set_name("Grid");
	g->set_theme(box_theme(2));
	g->set_octant_size(2);
	for (int x = -3; x < 3; x++)
		g->set_cell_item(x, 0, 1, x & 1, x + 3);
	ASSERT_EQ(g->create_area(4, AABB(Vector3(0, 0, 0), Vector3(2, 2, 2))), OK);
	g->area_set_exterior_portal(4, true);
	g->area_set_portal_disable_color(4, Color(1, 0, 0, 1));
	root->add_child(g);
	g->set_owner(root);
	tree->get_root()->add_child(root);
	{
		ReportCapture quiet;
		g->bake_geometry();
	}
	MessageQueue::get_singleton()->flush();
	const int baked = baked_count(g);
	ASSERT_EQ(baked, int(g->get_octant_map().size()));
	const std::vector<int> cells = cells_of(g);
	Ref<PackedScene> scene = memnew(PackedScene);
	ASSERT_EQ(scene->pack(root), OK);

	for (const char *path : { "res://grid.tscn", "res://grid.scn" }) {
		SCOPED_TRACE(path);
		ASSERT_EQ(ResourceSaver::save(path, scene), OK);
		ReportCapture reports;
		Ref<PackedScene> loaded = ResourceLoader::load(path, "", true);
		ASSERT_TRUE(loaded.is_valid());
		Node *copy = loaded->instance();
		ASSERT_NE(copy, nullptr);
		GridMap *h = copy->get_node(NodePath("Grid"))->cast_to<GridMap>();
		ASSERT_NE(h, nullptr);
		EXPECT_EQ(cells_of(h), cells);
		EXPECT_EQ(h->get_octant_size(), 2);
		EXPECT_TRUE(h->area_is_exterior_portal(4));
		EXPECT_EQ(h->area_get_portal_disable_color(4), Color(1, 0, 0, 1));
		EXPECT_EQ(h->area_get_bounds(4), AABB(Vector3(0, 0, 0), Vector3(2, 2, 2)));
		EXPECT_EQ(baked_count(h), baked);
		tree->get_root()->add_child(copy);
		EXPECT_EQ(baked_count(h), baked);
		EXPECT_TRUE(reports.empty()) << reports.last().error;
		tree->get_root()->remove_child(copy);
		memdelete(copy);
	}

	// The area entries before "data" give the same grid.
	GridMap *reordered = memnew(GridMap);
	reordered->set("cell/octant_size", 2);
	reordered->set("theme/theme", g->get_theme());
	for (const char *field : { "bounds", "name", "disable_distance", "disable_color", "exterior_portal" }) {
		String name = String("areas/4/") + field;
		reordered->set(name, g->get(name));
	}
	reordered->set("data", g->get("data"));
	EXPECT_EQ(cells_of(reordered), cells);
	EXPECT_EQ(baked_count(reordered), baked);
	memdelete(reordered);
}
