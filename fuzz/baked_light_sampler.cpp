// A baked light's data as a stored resource may carry it: the bytes are the
// octree texture's byte array, and the same bytes read as 32-bit words are
// the sampler octree, which a probe in front of the camera then samples in a
// rendered frame. A crash, a sanitizer report or a hang is a finding; a map
// the server publishes must hold finite colours.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "servers/visual/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/screen_viewport.h"

namespace {

#define CHECK(m_cond)         \
	do {                      \
		if (!(m_cond))        \
			__builtin_trap(); \
	} while (0)

/* Checks each map the server publishes. */
struct CheckingRasterizer : RasterizerDummy {
	int texels = 0;
	RID sampled_light_dp_create(int p_width, int p_height) override {
		texels = p_width * p_height;
		return RasterizerDummy::sampled_light_dp_create(p_width, p_height);
	}
	void sampled_light_dp_update(RID, const Color *p_data, float) override {
		for (int i = 0; i < texels; i++)
			CHECK(std::isfinite(p_data[i].r) && std::isfinite(p_data[i].g) && std::isfinite(p_data[i].b));
	}
};

/* One server for the whole run: a camera at the origin looking down -z, a
 * baked light over (0, 0, 0)-(10, 10, 10), a probe inside it with the finest
 * detail, and a visible box that uses the probe. */
struct Scene {
	CheckingRasterizer rasterizer;
	VisualServerRaster *vs;
	RID baked_light, multimesh;

	Scene() {
		vs = memnew(VisualServerRaster(&rasterizer));
		vs->init();
		RID scenario = vs->scenario_create();
		RID camera = vs->camera_create();
		vs->camera_set_perspective(camera, 60, 0.1, 100);
		RID viewport = make_screen_viewport(vs, 64, 64);
		vs->viewport_set_scenario(viewport, scenario);
		vs->viewport_attach_camera(viewport, camera);

		baked_light = vs->baked_light_create();
		DVector<uint8_t> octree;
		octree.resize(64);
		{
			DVector<uint8_t>::Write w = octree.write();
			memset(w.ptr(), 0, 64);
			const uint32_t header[14] = { 4, 4, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0x41200000, 0x41200000, 0x41200000 };
			memcpy(w.ptr(), header, sizeof(header)); // box (0, 0, 0)-(10, 10, 10)
		}
		vs->baked_light_set_octree(baked_light, octree);
		RID sampler = vs->baked_light_sampler_create();
		vs->baked_light_sampler_set_param(sampler, VisualServer::BAKED_LIGHT_SAMPLER_DETAIL_RATIO, 0);
		vs->baked_light_sampler_set_param(sampler, VisualServer::BAKED_LIGHT_SAMPLER_RADIUS, 3);
		RID light_instance = place(scenario, baked_light, Vector3());
		RID probe = place(scenario, sampler, Vector3(4, 5, 6));
		multimesh = vs->multimesh_create();
		vs->multimesh_set_aabb(multimesh, AABB(Vector3(-0.5, -0.5, -0.5), Vector3(1, 1, 1)));
		RID geometry = place(scenario, multimesh, Vector3(0, 0, -5));
		vs->instance_geometry_set_baked_light(geometry, light_instance);
		vs->instance_geometry_set_baked_light_sampler(geometry, probe);
	}
	~Scene() {
		vs->free(baked_light);
		vs->free(multimesh);
		vs->finish(); // the rest: instances, the probe, the viewport
		memdelete(vs);
	}
	RID place(RID p_scenario, RID p_base, const Vector3 &p_at) {
		RID instance = vs->instance_create();
		vs->instance_set_base(instance, p_base);
		vs->instance_set_scenario(instance, p_scenario);
		vs->instance_set_transform(instance, Transform(Matrix3(), p_at));
		return instance;
	}
};

Scene *scene = nullptr;

// Registered after the core's own exit handler, so it runs first.
void scene_down() {
	delete scene;
	scene = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_up();
	_print_line_enabled = false; // the octree header's diagnostic lines
	if (!scene) {
		scene = new Scene;
		atexit(scene_down);
	}

	DVector<uint8_t> bytes;
	bytes.resize(p_size);
	if (p_size)
		memcpy(bytes.write().ptr(), p_data, p_size);
	RID other = scene->vs->baked_light_create();
	scene->vs->baked_light_set_octree(other, bytes);
	scene->vs->baked_light_get_octree(other);
	scene->vs->baked_light_set_light(other, bytes);
	scene->vs->free(other);

	DVector<int> words;
	words.resize(p_size / 4);
	if (words.size())
		memcpy(words.write().ptr(), p_data, words.size() * 4);
	scene->vs->baked_light_set_sampler_octree(scene->baked_light, words);
	scene->vs->draw();
	scene->vs->baked_light_set_sampler_octree(scene->baked_light, DVector<int>());
	return 0;
}
