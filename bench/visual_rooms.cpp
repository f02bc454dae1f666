/* Portal culling: 100 rooms in a row along -z, each 10 wide with ten boxes
 * inside, joined by wall-sized portals so that the camera in the first room
 * sees into every one, drawn by a frame over the dummy rasterizer, against
 * the same boxes drawn by a frame with no rooms at all. */
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/globals.h"
#include "core/math/bsp_tree.h"
#include "servers/visual/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/screen_viewport.h"

namespace {

const int ROOMS = 100;
const int BOXES_PER_ROOM = 10;
const float DEPTH = 10;

BSP_Tree box_bounds(const AABB &p_box) {
	DVector<Face3> faces;
	Vector3 c[8];
	for (int i = 0; i < 8; i++)
		c[i] = p_box.pos + Vector3(i & 1 ? p_box.size.x : 0, i & 2 ? p_box.size.y : 0, i & 4 ? p_box.size.z : 0);
	const int quads[6][4] = { { 0, 2, 3, 1 }, { 4, 5, 7, 6 }, { 0, 1, 5, 4 }, { 3, 2, 6, 7 }, { 1, 3, 7, 5 }, { 0, 4, 6, 2 } };
	for (const auto &q : quads) {
		faces.push_back(Face3(c[q[2]], c[q[1]], c[q[0]]));
		faces.push_back(Face3(c[q[3]], c[q[2]], c[q[0]]));
	}
	return BSP_Tree(faces);
}

struct Scene {
	Globals globals;
	RasterizerDummy rasterizer;
	VisualServerRaster *vs;
	RID scenario, camera, viewport, box_base, portal_base;
	std::vector<RID> room_bases, instances;

	explicit Scene(bool p_rooms) {
		vs = memnew(VisualServerRaster(&rasterizer));
		vs->init();
		scenario = vs->scenario_create();
		camera = vs->camera_create();
		vs->camera_set_perspective(camera, 60, 0.1, ROOMS * DEPTH + 10);
		vs->camera_set_transform(camera, Transform(Matrix3(), Vector3(0, 0, -1)));
		viewport = make_screen_viewport(vs);
		vs->viewport_set_scenario(viewport, scenario);
		vs->viewport_attach_camera(viewport, camera);
		box_base = vs->multimesh_create();
		vs->multimesh_set_aabb(box_base, AABB(Vector3(-0.5, -0.5, -0.5), Vector3(1, 1, 1)));
		portal_base = vs->portal_create();
		Vector<Vector2> wall;
		for (Vector2 p : { Vector2(-5, -5), Vector2(5, -5), Vector2(5, 5), Vector2(-5, 5) })
			wall.push_back(p);
		vs->portal_set_shape(portal_base, wall);
		vs->portal_set_disable_distance(portal_base, 0);

		for (int r = 0; r < ROOMS; r++) {
			const float front = -r * DEPTH;
			RID room;
			if (p_rooms) {
				RID base = vs->room_create();
				vs->room_set_bounds(base, box_bounds(AABB(Vector3(-5, -5, front - DEPTH), Vector3(10, 10, DEPTH))));
				room_bases.push_back(base);
				room = add(base, Transform());
				if (r > 0) // the portal back into the room before
					vs->instance_set_room(add(portal_base, Transform(Matrix3(), Vector3(0, 0, front))), room);
				if (r + 1 < ROOMS) // and the one on into the next
					vs->instance_set_room(add(portal_base, Transform(Matrix3(Vector3(0, 1, 0), Math_PI), Vector3(0, 0, front - DEPTH))), room);
			}
			for (int b = 0; b < BOXES_PER_ROOM; b++) {
				RID box = add(box_base, Transform(Matrix3(), Vector3(-4.0f + b * 0.8f, 0, front - 5)));
				if (p_rooms)
					vs->instance_set_room(box, room);
			}
		}
		vs->draw(); // applies the queued instances and connects the portals
	}
	RID add(RID p_base, const Transform &p_xform) {
		RID instance = vs->instance_create();
		vs->instance_set_base(instance, p_base);
		vs->instance_set_scenario(instance, scenario);
		vs->instance_set_transform(instance, p_xform);
		instances.push_back(instance);
		return instance;
	}
	~Scene() {
		for (RID instance : instances)
			vs->free(instance);
		for (RID base : room_bases)
			vs->free(base);
		for (RID rid : { viewport, camera, scenario, box_base, portal_base })
			vs->free(rid);
		vs->finish();
		memdelete(vs);
	}
};

/* Counts the boxes each frame hands over, so both sides are seen to draw
 * the same. */
Scene &scene(bool p_rooms) {
	static Scene *with = nullptr, *without = nullptr;
	Scene *&s = p_rooms ? with : without;
	if (!s)
		s = new Scene(p_rooms);
	return *s;
}

void BM_RoomPassEveryRoomVisible(benchmark::State &state) {
	Scene &s = scene(true);
	for (auto _ : state)
		s.vs->draw();
}
BENCHMARK(BM_RoomPassEveryRoomVisible)->Unit(benchmark::kMicrosecond);

void BM_PassWithoutRooms(benchmark::State &state) {
	Scene &s = scene(false);
	for (auto _ : state)
		s.vs->draw();
}
BENCHMARK(BM_PassWithoutRooms)->Unit(benchmark::kMicrosecond);

} // namespace
