/* The 3D pass of one camera beside brute force doing the same cull: 100,000
 * boxes of which 1 % lie in an orthogonal camera's view (a cube of 215 in
 * the middle of one of 1,000), with 64 lights in
 * that view, drawn by a frame over the dummy rasterizer, against testing
 * every box and light against the frustum planes and ordering the lights. */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/globals.h"
#include "core/math/camera_matrix.h"
#include "servers/visual/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/screen_viewport.h"

namespace {

// Times the server's full draw of one camera against a plain loop that culls the same boxes and
// lights and sorts the lights. The scene object fills the server through its RID calls and also
// keeps copies of the box bounds, light centres, camera transform and projection, so both timings
// work from the same data. Its setup ends with one draw, which leaves only per-frame work for the
// timed loop. The brute-force loop reads the copies alone and does not call the server.
const int BOXES = 100000;
const int LIGHTS = 64;
const float EXTENT = 1000;
// The exact share is 0.215 cubed, about 0.0099, so some 994 of the 100,000 random boxes fall
// inside.
const float VIEW = 215; // the camera sees a 215 cube in the middle: 1 %

struct Scene {
	Globals globals;
	RasterizerDummy rasterizer;
	VisualServerRaster *vs;
	RID scenario, camera, viewport, box_base, light_base;
	std::vector<RID> instances;
	std::vector<AABB> boxes; // world boxes, for brute force
	std::vector<Vector3> lights_at;
	Transform camera_xform;
	CameraMatrix projection;

	Scene() {
		vs = memnew(VisualServerRaster(&rasterizer));
		vs->init();
		scenario = vs->scenario_create();
		box_base = vs->multimesh_create();
		vs->multimesh_set_aabb(box_base, AABB(Vector3(), Vector3(1, 1, 1)));
		light_base = vs->light_create(VisualServer::LIGHT_OMNI);
		vs->light_set_param(light_base, VisualServer::LIGHT_PARAM_RADIUS, 20);
		// The fixed seed gives the same layout on each run, which keeps timings comparable.
		std::mt19937 random(7);
		std::uniform_real_distribution<float> d(0, EXTENT);
		for (int i = 0; i < BOXES; i++) {
			Vector3 at(d(random), d(random), d(random));
			instances.push_back(add(box_base, at));
			boxes.push_back(AABB(at, Vector3(1, 1, 1)));
		}
		std::uniform_real_distribution<float> in_view(EXTENT / 2 - VIEW / 2, EXTENT / 2 + VIEW / 2);
		for (int i = 0; i < LIGHTS; i++) {
			lights_at.push_back(Vector3(in_view(random), in_view(random), in_view(random)));
			instances.push_back(add(light_base, lights_at.back()));
		}
		camera = vs->camera_create();
		vs->camera_set_orthogonal(camera, VIEW, 0.1, VIEW);
		// The camera looks down its own -z, so it stands at z = 607.5 and its far distance of 215
		// reaches z = 392.5.
		camera_xform.origin = Vector3(EXTENT / 2, EXTENT / 2, EXTENT / 2 + VIEW / 2);
		vs->camera_set_transform(camera, camera_xform);
		// Repeats the size and range given to the server's camera above; change both together or
		// the two sides cull different volumes.
		projection.set_orthogonal(VIEW, 1, 0.1, VIEW);
		viewport = make_screen_viewport(vs);
		vs->viewport_set_scenario(viewport, scenario);
		vs->viewport_attach_camera(viewport, camera);
		vs->draw(); // applies the queued instances
	}
	RID add(RID p_base, const Vector3 &p_at) {
		RID instance = vs->instance_create();
		vs->instance_set_base(instance, p_base);
		vs->instance_set_scenario(instance, scenario);
		vs->instance_set_transform(instance, Transform(Matrix3(), p_at));
		return instance;
	}
	~Scene() {
		for (RID instance : instances)
			vs->free(instance);
		vs->free(viewport);
		vs->free(camera);
		vs->free(scenario);
		vs->free(box_base);
		vs->free(light_base);
		vs->finish();
		memdelete(vs);
	}
};

Scene &scene() {
	static Scene *s = new Scene;
	return *s;
}

// Tests the corner lying furthest against the plane normal: if even that one is over the plane,
// the whole box is outside. With normal (1, 0, 0) and a box from x = 10 to 11, x = 10 is tested.
bool box_in_planes(const AABB &p_box, const Vector<Plane> &p_planes) {
	for (int i = 0; i < p_planes.size(); i++) {
		const Plane &p = p_planes[i];
		Vector3 corner(p.normal.x > 0 ? p_box.pos.x : p_box.pos.x + p_box.size.x,
		        p.normal.y > 0 ? p_box.pos.y : p_box.pos.y + p_box.size.y,
		        p.normal.z > 0 ? p_box.pos.z : p_box.pos.z + p_box.size.z);
		if (p.is_point_over(corner))
			return false;
	}
	return true;
}

void BM_ScenePass(benchmark::State &state) {
	Scene &s = scene();
	for (auto _ : state)
		s.vs->draw();
}
BENCHMARK(BM_ScenePass)->Unit(benchmark::kMicrosecond);

void BM_BruteForceFrustum(benchmark::State &state) {
	Scene &s = scene();
	std::vector<const AABB *> visible;
	std::vector<std::pair<float, int>> lights;
	// The normal points along the view, so distance grows with depth: a light at z = 500 lies
	// 107.5 away.
	Plane nearp(s.camera_xform.origin, -s.camera_xform.basis.get_axis(2));
	for (auto _ : state) {
		Vector<Plane> planes = s.projection.get_projection_planes(s.camera_xform);
		visible.clear();
		lights.clear();
		for (const AABB &box : s.boxes)
			if (box_in_planes(box, planes))
				visible.push_back(&box);
		for (int i = 0; i < LIGHTS; i++) {
			// Half the side, 20, is the radius set on the light base.
			AABB light(s.lights_at[i] - Vector3(20, 20, 20), Vector3(40, 40, 40));
			if (box_in_planes(light, planes))
				lights.push_back({ nearp.distance_to(s.lights_at[i]), i });
		}
		std::sort(lights.begin(), lights.end());
		benchmark::DoNotOptimize(visible.data());
		benchmark::DoNotOptimize(lights.data());
	}
	state.counters["visible"] = visible.size();
}
BENCHMARK(BM_BruteForceFrustum)->Unit(benchmark::kMicrosecond);

} // namespace
