/* The 3D navigation tests' fixture: a scene tree over the recording servers,
 * and navigation meshes built from vertex and index lists (indices are not
 * checked by the resource, so a test can hand over bad ones). */
#ifndef NAVIGATION_FIXTURE_H
#define NAVIGATION_FIXTURE_H

#include <gtest/gtest.h>

#include <vector>

#include "core/message_queue.h"
#include "scene/3d/navigation.h"
#include "scene/3d/navigation_mesh.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/world.h"
#include "tests/scene/scene_servers.h"

inline Ref<NavigationMesh> nav_mesh(const std::vector<Vector3> &p_vertices, const std::vector<std::vector<int>> &p_polygons) {
	Ref<NavigationMesh> mesh = memnew(NavigationMesh);
	DVector<Vector3> v;
	for (const Vector3 &p : p_vertices)
		v.push_back(p);
	mesh->set_vertices(v);
	for (const std::vector<int> &indices : p_polygons) {
		Vector<int> polygon;
		for (int i : indices)
			polygon.push_back(i);
		mesh->add_polygon(polygon);
	}
	return mesh;
}

/* A flat quad at height p_y over x0..x1, z0..z1, counter-clockwise seen from
 * above. */
inline Ref<NavigationMesh> nav_quad(float p_x0, float p_z0, float p_x1, float p_z1, float p_y = 0) {
	return nav_mesh({ Vector3(p_x0, p_y, p_z0), Vector3(p_x0, p_y, p_z1), Vector3(p_x1, p_y, p_z1), Vector3(p_x1, p_y, p_z0) }, { { 0, 1, 2, 3 } });
}

inline Transform nav_moved(float p_x, float p_y, float p_z) {
	return Transform(Matrix3(), Vector3(p_x, p_y, p_z));
}

class NavigationFixture : public testing::Test {
protected:
	SceneTree *tree = nullptr;
	MessageQueue *own_queue = nullptr;

	void SetUp() override {
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		register_scene_types();
		scene_servers();
		tree = memnew(SceneTree);
		tree->init();
		root()->set_world(Ref<World>(memnew(World)));
	}
	void TearDown() override {
		tree->finish();
		memdelete(tree);
		MessageQueue::get_singleton()->flush();
		if (own_queue)
			memdelete(own_queue);
	}
	Viewport *root() { return tree->get_root(); }
};

#endif // NAVIGATION_FIXTURE_H
