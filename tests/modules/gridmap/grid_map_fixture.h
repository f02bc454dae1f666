/* The fixture of the grid map suites over the recording servers: the doubles
 * of every server a scene tree reaches installed for the test, the scene types
 * and GridMap registered, a tree whose root has a World, and a theme of three
 * items (0: a box mesh with a box shape and a floor navigation mesh, 1: mesh
 * only, 2: nothing). Calls are filtered by name prefix for comparing. */
#ifndef GRID_MAP_FIXTURE_H
#define GRID_MAP_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/message_queue.h"
#include "modules/gridmap/grid_map.h"
#include "modules/gridmap/register_types.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/world.h"
#include "tests/support/box_faces.h"
#include "tests/support/physics_2d_server_double.h"
#include "tests/support/physics_server_double.h"
#include "tests/support/spatial_sound_server_double.h"
#include "tests/support/visual_server_double.h"

/* A square floor of side p_size at height p_y, centred at the origin, as one
 * navigation polygon. */
inline Ref<NavigationMesh> floor_navmesh(float p_size, float p_y) {
	Ref<NavigationMesh> nm = memnew(NavigationMesh);
	float h = p_size / 2;
	DVector<Vector3> v;
	v.push_back(Vector3(-h, p_y, -h));
	v.push_back(Vector3(h, p_y, -h));
	v.push_back(Vector3(h, p_y, h));
	v.push_back(Vector3(-h, p_y, h));
	nm->set_vertices(v);
	Vector<int> poly;
	for (int i : { 0, 1, 2, 3 })
		poly.push_back(i);
	nm->add_polygon(poly);
	return nm;
}

/* A library whose item 0 is a box of edge p_edge (mesh, shape and floor
 * navigation mesh), item 1 the same mesh alone, item 2 nothing. */
inline Ref<MeshLibrary> box_theme(float p_edge) {
	Ref<MeshLibrary> lib = memnew(MeshLibrary);
	Ref<Mesh> mesh = memnew(Mesh);
	float h = p_edge / 2;
	// Each triangle turned around, so that the faces look outward.
	DVector<Vector3> tris = box_triangles(Vector3(-h, -h, -h), Vector3(h, h, h));
	DVector<Vector3> outward;
	for (int i = 0; i < tris.size(); i += 3) {
		for (int k : { 0, 2, 1 })
			outward.push_back(tris[i + k]);
	}
	mesh->add_surface(Mesh::PRIMITIVE_TRIANGLES, vertex_slot_arrays(outward));
	Ref<BoxShape> shape = memnew(BoxShape);
	shape->set_extents(Vector3(h, h, h));
	for (int i = 0; i < 3; i++)
		lib->create_item(i);
	lib->set_item_mesh(0, mesh);
	lib->set_item_shape(0, shape);
	lib->set_item_navmesh(0, floor_navmesh(p_edge, h));
	lib->set_item_mesh(1, mesh);
	return lib;
}

struct GridMapDoubles {
	VisualServerDouble visual;
	PhysicsServerDouble physics;
	Physics2DServerDouble physics_2d;
	SpatialSoundServerDouble sound;
	SpatialSound2DServerDouble sound_2d;
};

class GridMapTest : public testing::Test {
protected:
	GridMapDoubles *s = nullptr;
	MessageQueue *own_queue = nullptr;
	SceneTree *tree = nullptr;

	void SetUp() override {
		s = new GridMapDoubles;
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
		delete s;
	}
	/* A grid with the box theme of edge 2, inside the tree, its calls so far forgotten. */
	GridMap *add_grid() {
		GridMap *g = memnew(GridMap);
		g->set_theme(box_theme(2));
		tree->get_root()->add_child(g);
		flush();
		clear_calls();
		return g;
	}
	void flush() { MessageQueue::get_singleton()->flush(); }
	void clear_calls() {
		s->visual.rec.calls.clear();
		s->physics.rec.calls.clear();
	}
	/* How many recorded calls of that name each server saw. */
	int count(const CallRecord &p_rec, const char *p_name) const {
		int n = 0;
		for (const RecordedCall &c : p_rec.calls)
			n += c.name == p_name;
		return n;
	}
	int visual_count(const char *p_name) const { return count(s->visual.rec, p_name); }
	int physics_count(const char *p_name) const { return count(s->physics.rec, p_name); }
	std::vector<RecordedCall> physics_calls(const char *p_name) const {
		std::vector<RecordedCall> out;
		for (const RecordedCall &c : s->physics.rec.calls) {
			if (c.name == p_name)
				out.push_back(c);
		}
		return out;
	}
	/* The octant keys, as (x, y, z, area) rows in key order. */
	static std::vector<std::vector<int>> octants(const GridMap *p_grid) {
		std::vector<std::vector<int>> out;
		for (const Map<GridMap::OctantKey, GridMap::Octant *>::Element *E = p_grid->get_octant_map().front(); E; E = E->next())
			out.push_back({ E->key().x, E->key().y, E->key().z, E->key().area });
		return out;
	}
};

#endif // GRID_MAP_FIXTURE_H
