/* Cameras and the 3D pass, through a rasterizer that keeps the dummy's
 * store and logs the scene and shadow calls: what the pass culls, in what
 * order it hands lights and geometry over, and how it fits shadows when
 * the rasterizer accepts them. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/math/camera_matrix.h"
#include "core/math/math_funcs.h"
#include "servers/visual/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"
#include "servers/visual/visual_server_scene.h"
#include "tests/support/report_capture.h"

namespace {

typedef VisualServerRaster::Instance Instance;

/* The dummy's store with the scene calls logged; with `accept_shadows` it
 * allocates shadows of `shadow_type`, as a rasterizer with maps would. */
struct SceneRasterizer : RasterizerDummy {
	struct Call {
		std::string name;
		RID rid;
		const InstanceData *data = nullptr;
		int pass = 0;
		CameraMatrix projection;
		Transform transform;
		float split_near = 0, split_far = 0;
	};
	std::vector<Call> calls;
	bool accept_shadows = false;
	ShadowType shadow_type = SHADOW_NONE;
	int shadow_passes = 1;
	int shadow_size = 1024;
	bool overlap = false;
	float max_distance = 0, split_weight = 0; // the dummy keeps no shadow parameters

	float light_directional_get_shadow_param(RID, VisualServer::LightDirectionalShadowParam p_param) const override {
		return p_param == VisualServer::LIGHT_DIRECTIONAL_SHADOW_PARAM_MAX_DISTANCE ? max_distance : split_weight;
	}
	void log(const char *p_name, RID p_rid = RID(), const InstanceData *p_data = nullptr, int p_pass = 0) {
		Call call;
		call.name = p_name;
		call.rid = p_rid;
		call.data = p_data;
		call.pass = p_pass;
		calls.push_back(call);
	}
	void set_camera(const Transform &, const CameraMatrix &, bool) override { log("set_camera"); }
	void begin_scene(RID, RID p_env, VisualServer::ScenarioDebugMode) override { log("begin_scene", p_env); }
	void end_scene() override { log("end_scene"); }
	void add_light(RID p_light_instance) override { log("add_light", p_light_instance); }
	void add_mesh(const RID &p_mesh, const InstanceData *p_data) override { log("add_mesh", p_mesh, p_data); }
	void add_multimesh(const RID &p_multimesh, const InstanceData *p_data) override { log("add_multimesh", p_multimesh, p_data); }
	bool shadow_allocate_near(RID p_light_instance) override {
		log("shadow_allocate_near", p_light_instance);
		return accept_shadows;
	}
	ShadowType light_instance_get_shadow_type(RID, bool) const override { return shadow_type; }
	int light_instance_get_shadow_passes(RID) const override { return shadow_passes; }
	int light_instance_get_shadow_size(RID, int) const override { return shadow_size; }
	bool light_instance_get_pssm_shadow_overlap(RID) const override { return overlap; }
	void begin_shadow_map(RID p_light_instance, int p_pass) override { log("begin_shadow_map", p_light_instance, nullptr, p_pass); }
	void end_shadow_map() override { log("end_shadow_map"); }
	void light_instance_set_shadow_transform(RID p_light_instance, int p_index, const CameraMatrix &p_camera, const Transform &p_transform, float p_near, float p_far) override {
		log("light_instance_set_shadow_transform", p_light_instance, nullptr, p_index);
		calls.back().projection = p_camera;
		calls.back().transform = p_transform;
		calls.back().split_near = p_near;
		calls.back().split_far = p_far;
	}
};

/* A started server with one 100 x 100 screen viewport that shows a
 * scenario through a camera at the origin looking down -z. */
struct Scene {
	Globals globals;
	SceneRasterizer rasterizer;
	VisualServerRaster *vs = nullptr;
	RID scenario, camera, viewport;
	std::vector<RID> bases;

	explicit Scene(bool p_light_discard = true) {
		globals.set("render/light_discard_enabled", p_light_discard);
		vs = memnew(VisualServerRaster(&rasterizer));
		vs->init();
		scenario = vs->scenario_create();
		camera = vs->camera_create();
		vs->camera_set_perspective(camera, 60, 0.1, 100);
		viewport = vs->viewport_create();
		VisualServer::ViewportRect rect;
		rect.width = 100;
		rect.height = 100;
		vs->viewport_set_rect(viewport, rect);
		vs->viewport_attach_to_screen(viewport, 0);
		vs->viewport_set_scenario(viewport, scenario);
		vs->viewport_attach_camera(viewport, camera);
	}
	~Scene() {
		ReportCapture quiet;
		vs->free(viewport);
		vs->free(camera);
		vs->free(scenario);
		for (RID base : bases)
			vs->free(base);
		vs->finish();
		memdelete(vs);
	}
	const Instance *record(RID p_instance) const { return vs->get_instance_record(p_instance); }
	/* A multimesh instance of a unit box placed at p_pos. */
	RID box(const Vector3 &p_pos, const Vector3 &p_size = Vector3(1, 1, 1)) {
		RID multimesh = vs->multimesh_create();
		vs->multimesh_set_aabb(multimesh, AABB(-p_size * 0.5, p_size));
		bases.push_back(multimesh);
		RID instance = vs->instance_create();
		vs->instance_set_base(instance, multimesh);
		vs->instance_set_scenario(instance, scenario);
		vs->instance_set_transform(instance, Transform(Matrix3(), p_pos));
		return instance;
	}
	RID light(VisualServer::LightType p_type, const Transform &p_xform, float p_radius = 2, bool p_shadow = false) {
		RID light = vs->light_create(p_type);
		vs->light_set_param(light, VisualServer::LIGHT_PARAM_RADIUS, p_radius);
		vs->light_set_shadow(light, p_shadow);
		bases.push_back(light);
		RID instance = vs->instance_create();
		vs->instance_set_base(instance, light);
		vs->instance_set_scenario(instance, scenario);
		vs->instance_set_transform(instance, p_xform);
		return instance;
	}
	RID light_instance(RID p_instance) const { return record(p_instance)->light_info->instance; }
	void frame() {
		rasterizer.calls.clear();
		vs->draw();
	}
	/* The instances handed to the scene (between begin and end), in order. */
	std::vector<RID> drawn(const std::vector<RID> &p_known) const {
		std::vector<RID> out;
		bool in_scene = false;
		for (const SceneRasterizer::Call &call : rasterizer.calls) {
			if (call.name == "begin_scene")
				in_scene = true;
			if (call.name == "end_scene")
				in_scene = false;
			if (!in_scene || !call.data)
				continue;
			for (RID known : p_known)
				if (&record(known)->data == call.data)
					out.push_back(known);
		}
		return out;
	}
	std::vector<std::string> names(const char *p_only_prefix = "") const {
		std::vector<std::string> out;
		for (const SceneRasterizer::Call &call : rasterizer.calls)
			if (call.name.compare(0, strlen(p_only_prefix), p_only_prefix) == 0)
				out.push_back(call.name);
		return out;
	}
};

std::set<RID> as_set(const std::vector<RID> &p_rids) {
	return std::set<RID>(p_rids.begin(), p_rids.end());
}

/* The same test the cull makes: the box is out as soon as its corner
 * nearest to the inside of one plane lies over it. */
bool box_in_planes(const AABB &p_box, const Vector<Plane> &p_planes) {
	for (int i = 0; i < p_planes.size(); i++) {
		const Plane &p = p_planes[i];
		Vector3 corner;
		for (int a = 0; a < 3; a++)
			corner[a] = p.normal[a] > 0 ? p_box.pos[a] : p_box.pos[a] + p_box.size[a];
		if (p.is_point_over(corner))
			return false;
	}
	return true;
}

} // namespace

TEST(VisualServerScene, CameraOperations) {
	Scene s;
	const VisualServerRaster::Camera *camera = s.vs->get_camera_record(s.camera);
	ASSERT_NE(camera, nullptr);
	EXPECT_EQ(camera->visible_layers, 0xFFFFFFFFu);
	s.vs->camera_set_orthogonal(s.camera, 8, 1, 50);
	EXPECT_EQ(camera->type, VisualServerRaster::Camera::ORTHOGONAL);
	EXPECT_FLOAT_EQ(camera->size, 8);
	EXPECT_FLOAT_EQ(camera->znear, 1);
	EXPECT_FLOAT_EQ(camera->zfar, 50);
	s.vs->camera_set_transform(s.camera, Transform(Matrix3(Vector3(0, 1, 0), 0.5).scaled(Vector3(2, 2, 2)), Vector3(1, 2, 3)));
	EXPECT_NEAR(camera->transform.basis.get_axis(0).length(), 1, 1e-5);
	EXPECT_EQ(camera->transform.origin, Vector3(1, 2, 3));
	s.vs->camera_set_visible_layers(s.camera, 6);
	EXPECT_EQ(s.vs->camera_get_visible_layers(s.camera), 6u);
	s.vs->camera_set_use_vertical_aspect(s.camera, true);
	EXPECT_TRUE(s.vs->camera_is_using_vertical_aspect(s.camera, false));

	ReportCapture reports;
	RID missing = s.vs->scenario_create();
	EXPECT_EQ(s.vs->camera_get_visible_layers(missing), 0u);
	s.vs->camera_set_perspective(missing, 10, 1, 2);
	EXPECT_EQ(reports.texts().back(), "Condition ' !camera ' is true.");
	s.vs->free(missing);
}

// A table of random scenes: what each camera submits is what testing every
// box against its frustum finds, no more and no less.
TEST(VisualServerScene, FrustumCullMatchesBruteForce) {
	struct Row {
		uint32_t seed;
		bool ortho;
		Vector3 origin;
		float yaw;
	};
	const Row rows[] = {
		{ 1, false, Vector3(), 0 },
		{ 2, false, Vector3(5, 0, 3), 1.2 },
		{ 3, true, Vector3(0, 2, 0), -0.7 },
		{ 4, true, Vector3(-10, 0, 10), 3.0 },
		{ 5, false, Vector3(0, 30, 0), 2.2 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.seed);
		Scene s;
		Math::seed(row.seed);
		std::vector<RID> boxes;
		for (int i = 0; i < 300; i++) {
			Vector3 pos(Math::random(-60, 60), Math::random(-60, 60), Math::random(-60, 60));
			Vector3 size(Math::random(0.1, 6), Math::random(0.1, 6), Math::random(0.1, 6));
			boxes.push_back(s.box(pos, size));
		}
		Transform xform(Matrix3(Vector3(0, 1, 0), row.yaw), row.origin);
		s.vs->camera_set_transform(s.camera, xform);
		if (row.ortho)
			s.vs->camera_set_orthogonal(s.camera, 40, 0.5, 80);
		s.frame();

		CameraMatrix projection;
		if (row.ortho)
			projection.set_orthogonal(40, 1, 0.5, 80);
		else
			projection.set_perspective(60, 1, 0.1, 100);
		Vector<Plane> planes = projection.get_projection_planes(xform);
		std::vector<RID> expected;
		for (RID box : boxes)
			if (box_in_planes(s.record(box)->transformed_aabb, planes))
				expected.push_back(box);
		std::vector<RID> drawn = s.drawn(boxes);
		EXPECT_EQ(drawn.size(), as_set(drawn).size());
		EXPECT_EQ(as_set(drawn), as_set(expected));
		EXPECT_GT(expected.size(), 0u);
		EXPECT_LT(expected.size(), boxes.size());
	}
}

// Layers, draw ranges and shadows-only take an instance out of the scene.
TEST(VisualServerScene, InstanceFiltersTable) {
	struct Row {
		const char *name;
		uint32_t layers;
		float range_begin, range_end;
		float distance;
		VisualServer::ShadowCastingSetting shadows;
		bool drawn;
	};
	const Row rows[] = {
		{ "shared layer", 1, 0, 0, 10, VisualServer::SHADOW_CASTING_SETTING_ON, true },
		{ "no shared layer", 8, 0, 0, 10, VisualServer::SHADOW_CASTING_SETTING_ON, false },
		{ "at range begin", 1, 10, 20, 10, VisualServer::SHADOW_CASTING_SETTING_ON, true },
		{ "at range end", 1, 10, 20, 20, VisualServer::SHADOW_CASTING_SETTING_ON, false },
		{ "before range", 1, 10, 20, 5, VisualServer::SHADOW_CASTING_SETTING_ON, false },
		{ "range end 0 ignored", 1, 10, 0, 5, VisualServer::SHADOW_CASTING_SETTING_ON, true },
		{ "shadows only", 1, 0, 0, 10, VisualServer::SHADOW_CASTING_SETTING_SHADOWS_ONLY, false },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		Scene s;
		s.vs->camera_set_visible_layers(s.camera, 7);
		RID box = s.box(Vector3(0, 0, -row.distance));
		s.vs->instance_set_layer_mask(box, row.layers);
		s.vs->instance_geometry_set_draw_range(box, row.range_begin, row.range_end);
		s.vs->instance_geometry_set_cast_shadows_setting(box, row.shadows);
		s.frame();
		EXPECT_EQ(s.drawn({ box }).size(), row.drawn ? 1u : 0u);
		EXPECT_EQ(s.record(box)->last_render_pass, row.drawn ? s.vs->get_render_pass() : 0u);
	}
}

// Directional lights first in list order, then the gathered lights nearest
// first; with discard on, a light that touches nothing drawn is left out.
TEST(VisualServerScene, LightsGatheredAndSorted) {
	for (bool discard : { true, false }) {
		SCOPED_TRACE(discard);
		Scene s(discard);
		RID sun = s.light(VisualServer::LIGHT_DIRECTIONAL, Transform());
		RID far = s.light(VisualServer::LIGHT_OMNI, Transform(Matrix3(), Vector3(0, 0, -5)), 2);
		RID near = s.light(VisualServer::LIGHT_OMNI, Transform(Matrix3(), Vector3(0, 0, -2)), 2);
		RID lonely = s.light(VisualServer::LIGHT_OMNI, Transform(Matrix3(), Vector3(30, 0, -60)), 2);
		RID box = s.box(Vector3(0, 0, -3.5), Vector3(1, 1, 3));
		s.frame();
		std::vector<RID> added;
		for (const SceneRasterizer::Call &call : s.rasterizer.calls)
			if (call.name == "add_light")
				added.push_back(call.rid);
		std::vector<RID> expected = { s.light_instance(sun), s.light_instance(near), s.light_instance(far) };
		if (!discard)
			expected.push_back(s.light_instance(lonely));
		EXPECT_EQ(added, expected);
		// The drawn box carries the two lights that touch it.
		ASSERT_EQ(s.drawn({ box }).size(), 1u);
		EXPECT_EQ(s.record(box)->data.light_instances.size(), 2);
		EXPECT_FLOAT_EQ(s.record(near)->light_info->dtc, 0);
		EXPECT_FLOAT_EQ(s.record(far)->light_info->dtc, 3);
	}
}

// The dummy refuses every shadow: the set-up stops at the allocation, for a
// directional light even with shadows off, for an omni light only with
// them on.
TEST(VisualServerScene, DummyRefusesShadows) {
	for (bool shadows : { true, false }) {
		SCOPED_TRACE(shadows);
		Scene s;
		s.globals.set("render/shadows_enabled", shadows);
		RID sun = s.light(VisualServer::LIGHT_DIRECTIONAL, Transform(), 1, true);
		RID omni = s.light(VisualServer::LIGHT_OMNI, Transform(Matrix3(), Vector3(0, 0, -3)), 2, true);
		s.box(Vector3(0, 0, -3));
		s.frame();
		std::vector<RID> asked;
		for (const SceneRasterizer::Call &call : s.rasterizer.calls)
			if (call.name == "shadow_allocate_near")
				asked.push_back(call.rid);
		std::vector<RID> expected = { s.light_instance(sun) };
		if (shadows)
			expected.push_back(s.light_instance(omni));
		EXPECT_EQ(asked, expected);
		EXPECT_TRUE(s.names("begin_shadow").empty());
	}
}

// Accepted shadows: each light type draws its casters into its passes, a
// shadows-only caster included; a caster that casts no shadow stays out.
TEST(VisualServerScene, ShadowCastersPerLightType) {
	struct Row {
		const char *name;
		VisualServer::LightType type;
		Rasterizer::ShadowType shadow;
		int passes;
		int maps;
	};
	const Row rows[] = {
		{ "spot", VisualServer::LIGHT_SPOT, Rasterizer::ShadowType(1), 1, 1 },
		{ "omni dual paraboloid", VisualServer::LIGHT_OMNI, Rasterizer::ShadowType(3), 2, 2 },
		{ "omni with other passes", VisualServer::LIGHT_OMNI, Rasterizer::ShadowType(3), 1, 0 },
		{ "cube", VisualServer::LIGHT_OMNI, Rasterizer::ShadowType(4), 2, 0 },
		{ "parallel splits", VisualServer::LIGHT_DIRECTIONAL, Rasterizer::ShadowType(2), 4, 4 },
		{ "light-space perspective", VisualServer::LIGHT_DIRECTIONAL, Rasterizer::ShadowType(6), 1, 1 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		Scene s;
		s.rasterizer.accept_shadows = true;
		s.rasterizer.shadow_type = row.shadow;
		s.rasterizer.shadow_passes = row.passes;
		// The light sits above the boxes and looks down at them.
		Transform down(Matrix3(Vector3(1, 0, 0), Math_PI / 2), Vector3(0, 5, -4));
		RID light = s.light(row.type, down, 20, true);
		s.rasterizer.light_set_var(s.record(light)->base_rid, VisualServer::LIGHT_PARAM_SPOT_ANGLE, 45);
		RID caster = s.box(Vector3(0, 0, -4));
		RID shadow_only = s.box(Vector3(0.5, 0, -4.5));
		s.vs->instance_geometry_set_cast_shadows_setting(shadow_only, VisualServer::SHADOW_CASTING_SETTING_SHADOWS_ONLY);
		RID no_shadow = s.box(Vector3(-0.5, 0, -3.5));
		s.vs->instance_geometry_set_cast_shadows_setting(no_shadow, VisualServer::SHADOW_CASTING_SETTING_OFF);
		s.frame();

		int maps = 0;
		bool in_map = false;
		std::vector<RID> drawn_in_maps;
		for (const SceneRasterizer::Call &call : s.rasterizer.calls) {
			if (call.name == "begin_shadow_map") {
				EXPECT_EQ(call.rid, s.light_instance(light));
				EXPECT_EQ(call.pass, maps);
				maps++;
				in_map = true;
			} else if (call.name == "end_shadow_map") {
				in_map = false;
			} else if (in_map && call.data) {
				for (RID known : { caster, shadow_only, no_shadow })
					if (&s.record(known)->data == call.data)
						drawn_in_maps.push_back(known);
			}
		}
		EXPECT_EQ(maps, row.maps);
		// Each caster lands in the map (or split) that holds it; the one that
		// casts no shadow in none.
		EXPECT_GE(drawn_in_maps.size(), maps > 0 ? 2u : 0u);
		EXPECT_LE(drawn_in_maps.size(), size_t(maps) * 2);
		EXPECT_EQ(as_set(drawn_in_maps), maps > 0 ? as_set({ caster, shadow_only }) : std::set<RID>());
		// Shadows only never reaches the scene.
		EXPECT_EQ(as_set(s.drawn({ caster, shadow_only, no_shadow })), as_set({ caster, no_shadow }));
	}
}

// Four splits from 0.1 to 100 at weight 0.5: the ends are the camera's, the
// inner splits the mean of the uniform and the logarithmic distance; a
// maximum distance within the camera's far limits them.
TEST(VisualServerScene, ParallelSplitDistances) {
	struct Row {
		float max_distance;
		bool overlap;
		float far;
	};
	const Row rows[] = { { 0, false, 100 }, { 50, false, 50 }, { 150, false, 100 }, { 0, true, 100 } };
	for (const Row &row : rows) {
		SCOPED_TRACE(row.max_distance);
		Scene s;
		s.rasterizer.accept_shadows = true;
		s.rasterizer.shadow_type = Rasterizer::ShadowType(2);
		s.rasterizer.shadow_passes = 4;
		s.rasterizer.overlap = row.overlap;
		RID light = s.light(VisualServer::LIGHT_DIRECTIONAL, Transform(Matrix3(Vector3(1, 0, 0), -1.0), Vector3()), 1, true);
		RID base = s.record(light)->base_rid;
		(void)base;
		s.rasterizer.split_weight = 0.5;
		s.rasterizer.max_distance = row.max_distance;
		s.box(Vector3(0, 0, -5));
		s.frame();
		std::vector<float> nears, fars;
		for (const SceneRasterizer::Call &call : s.rasterizer.calls) {
			if (call.name != "light_instance_set_shadow_transform")
				continue;
			nears.push_back(call.split_near);
			fars.push_back(call.split_far);
			for (int c = 0; c < 4; c++)
				for (int r = 0; r < 4; r++)
					EXPECT_TRUE(std::isfinite(call.projection.matrix[c][r]));
		}
		ASSERT_EQ(nears.size(), 4u);
		EXPECT_FLOAT_EQ(nears[0], 0.1);
		EXPECT_FLOAT_EQ(fars[3], row.far);
		for (int i = 1; i < 4; i++) {
			float f = i * 0.25f;
			float uniform = (row.far - 0.1f) * f + 0.1f;
			float logarithmic = 0.1f * std::pow(row.far / 0.1f, f);
			EXPECT_NEAR(nears[i], (uniform + logarithmic) * 0.5, 1e-4 * row.far);
			EXPECT_FLOAT_EQ(fars[i - 1], nears[i]);
		}
	}
}

// The light-space perspective map with the light along the view, or with no
// caster at all, falls back to a plain fit: finite, with a shadow pass.
TEST(VisualServerScene, LightSpacePerspectiveFallbacks) {
	struct Row {
		const char *name;
		Matrix3 light_basis;
		bool caster;
		bool fallback;
	};
	const Row rows[] = {
		{ "light along the view", Matrix3(), true, true },
		{ "no caster", Matrix3(Vector3(1, 0, 0), -1.0), false, true },
		{ "oblique light with a caster", Matrix3(Vector3(1, 0, 0), -1.0), true, false },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		Scene s;
		s.rasterizer.accept_shadows = true;
		s.rasterizer.shadow_type = Rasterizer::ShadowType(6);
		s.light(VisualServer::LIGHT_DIRECTIONAL, Transform(row.light_basis, Vector3()), 1, true);
		if (row.caster)
			s.box(Vector3(0, 0, -5));
		else
			s.box(Vector3(0, 500, -5)); // drawn by no pass: far outside
		s.frame();
		int transforms = 0;
		for (const SceneRasterizer::Call &call : s.rasterizer.calls) {
			if (call.name != "light_instance_set_shadow_transform")
				continue;
			transforms++;
			for (int c = 0; c < 4; c++)
				for (int r = 0; r < 4; r++)
					EXPECT_TRUE(std::isfinite(call.projection.matrix[c][r])) << c << "," << r;
			EXPECT_TRUE(std::isfinite(call.transform.origin.x) && std::isfinite(call.transform.origin.y) && std::isfinite(call.transform.origin.z));
			// The perspective along y shows as a w row that reads y.
			EXPECT_EQ(call.projection.matrix[1][3] != 0, !row.fallback);
		}
		EXPECT_EQ(transforms, 1);
		EXPECT_EQ(s.names("begin_shadow_map").size(), 1u);
	}
}

TEST(VisualServerScene, LookAtMatrix) {
	CameraMatrix m = VisualServerRaster::_lispm_look(Vector3(1, 2, 3), Vector3(0, 0, -2), Vector3(0, 1, 0));
	// Looking down -z from (1, 2, 3): the eye goes to the origin, a point
	// ahead to negative z.
	Vector3 eye = m.xform(Vector3(1, 2, 3));
	EXPECT_NEAR(eye.length(), 0, 1e-6);
	Vector3 ahead = m.xform(Vector3(1, 2, 0));
	EXPECT_NEAR(ahead.z, -3, 1e-6);
	CameraMatrix zero = VisualServerRaster::_lispm_look(Vector3(1, 2, 3), Vector3(0, 1, 0), Vector3(0, 1, 0));
	EXPECT_EQ(zero.matrix[0][0], 0); // left is the zero cross product
	EXPECT_EQ(zero.matrix[3][0], 0);
}

// A viewport with a canvas background and no camera renders the
// environment alone.
TEST(VisualServerScene, NoCameraRendersTheEnvironment) {
	Scene s;
	RID env = s.vs->environment_create();
	s.vs->environment_set_background(env, VisualServer::ENV_BG_CANVAS);
	s.vs->scenario_set_environment(s.scenario, env);
	s.vs->viewport_attach_camera(s.viewport, RID());
	s.box(Vector3(0, 0, -5));
	s.frame();
	EXPECT_EQ(s.names(), (std::vector<std::string>{ "set_camera", "begin_scene", "end_scene" }));
	s.vs->free(env);
}

// Room bounds are copied in and out; a portal keeps its settings with their
// defaults and encloses its outline; a missing record reports its name.
TEST(VisualServerScene, RoomAndPortalRecords) {
	Scene s;
	RID room = s.vs->room_create();
	EXPECT_TRUE(s.vs->room_get_bounds(room).get_planes().empty());
	DVector<Face3> faces;
	const Vector3 c[8] = { Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(2, 2, 0), Vector3(0, 2, 0), Vector3(0, 0, 2), Vector3(2, 0, 2), Vector3(2, 2, 2), Vector3(0, 2, 2) };
	const int quads[6][4] = { { 0, 3, 2, 1 }, { 4, 5, 6, 7 }, { 0, 1, 5, 4 }, { 2, 3, 7, 6 }, { 1, 2, 6, 5 }, { 0, 4, 7, 3 } };
	for (const auto &q : quads) {
		faces.push_back(Face3(c[q[0]], c[q[1]], c[q[2]]));
		faces.push_back(Face3(c[q[0]], c[q[2]], c[q[3]]));
	}
	BSP_Tree box(faces);
	s.vs->room_set_bounds(room, box);
	BSP_Tree back = s.vs->room_get_bounds(room);
	EXPECT_EQ(back.point_is_inside(Vector3(1, 1, 1)), box.point_is_inside(Vector3(1, 1, 1)));
	EXPECT_EQ(back.point_is_inside(Vector3(3, 1, 1)), box.point_is_inside(Vector3(3, 1, 1)));
	EXPECT_EQ(back.get_planes().size(), box.get_planes().size());

	RID portal = s.vs->portal_create();
	EXPECT_TRUE(s.vs->portal_is_enabled(portal));
	EXPECT_FLOAT_EQ(s.vs->portal_get_disable_distance(portal), 50);
	EXPECT_EQ(s.vs->portal_get_disabled_color(portal), Color(0, 0, 0, 1));
	EXPECT_FLOAT_EQ(s.vs->portal_get_connect_range(portal), 0.8);
	Vector<Vector2> shape;
	shape.push_back(Vector2(1, 1));
	shape.push_back(Vector2(-1, 2));
	shape.push_back(Vector2(3, -2));
	s.vs->portal_set_shape(portal, shape);
	EXPECT_EQ(s.vs->portal_get_shape(portal).size(), 3);
	s.vs->portal_set_enabled(portal, false);
	s.vs->portal_set_disable_distance(portal, 0);
	s.vs->portal_set_disabled_color(portal, Color(1, 0, 0));
	s.vs->portal_set_connect_range(portal, 2);
	EXPECT_FALSE(s.vs->portal_is_enabled(portal));
	EXPECT_FLOAT_EQ(s.vs->portal_get_disable_distance(portal), 0);
	EXPECT_EQ(s.vs->portal_get_disabled_color(portal), Color(1, 0, 0));
	EXPECT_FLOAT_EQ(s.vs->portal_get_connect_range(portal), 2);

	// Both take part in a scenario as instance bases, and leave with free.
	RID room_instance = s.vs->instance_create();
	s.vs->instance_set_base(room_instance, room);
	EXPECT_EQ(s.record(room_instance)->base_type, VisualServer::INSTANCE_ROOM);
	RID portal_instance = s.vs->instance_create();
	s.vs->instance_set_base(portal_instance, portal);
	EXPECT_EQ(s.record(portal_instance)->base_type, VisualServer::INSTANCE_PORTAL);

	ReportCapture reports;
	EXPECT_FLOAT_EQ(s.vs->portal_get_disable_distance(room), -1);
	EXPECT_EQ(reports.texts().back(), "Condition ' !portal ' is true. returned: -1");
	s.vs->room_set_bounds(portal, box);
	EXPECT_EQ(reports.texts().back(), "Condition ' !room ' is true.");
	reports.clear();
	s.vs->free(room);
	s.vs->free(portal);
	EXPECT_EQ(s.record(room_instance)->base_type, VisualServer::INSTANCE_NONE);
	EXPECT_EQ(s.record(portal_instance)->base_type, VisualServer::INSTANCE_NONE);
	EXPECT_TRUE(reports.empty());
	s.vs->free(room_instance);
	s.vs->free(portal_instance);
}

// A fresh sampler's parameters, resolution and direction cache; the range
// and index checks.
TEST(VisualServerScene, LightSamplerRecord) {
	Scene s;
	RID sampler = s.vs->baked_light_sampler_create();
	const VisualServerRaster::BakedLightSampler *record = s.vs->get_baked_light_sampler_record(sampler);
	ASSERT_NE(record, nullptr);
	const float defaults[4] = { 1.0, 1.0, 1.0, 0.1 };
	for (int i = 0; i < 4; i++)
		EXPECT_FLOAT_EQ(s.vs->baked_light_sampler_get_param(sampler, VisualServer::BakedLightSamplerParam(i)), defaults[i]);
	EXPECT_EQ(s.vs->baked_light_sampler_get_resolution(sampler), 16);
	ASSERT_EQ(record->dp_cache.size(), 512);
	EXPECT_EQ(record->dp_cache[8 * 16 + 8], Vector3(0, 0, 1));
	EXPECT_EQ(record->dp_cache[256 + 8 * 16 + 8], Vector3(0, 0, -1));
	EXPECT_TRUE(std::signbit(record->dp_cache[256 + 8 * 16 + 8].y));
	// Every direction is of unit length or lies on the rim.
	for (int i = 0; i < record->dp_cache.size(); i++)
		EXPECT_NEAR(record->dp_cache[i].length(), 1, 1e-5) << i;

	ReportCapture reports;
	for (int bad : { 3, 65 }) {
		s.vs->baked_light_sampler_set_resolution(sampler, bad);
		EXPECT_EQ(reports.texts().back(), "Condition ' p_resolution<4 || p_resolution>64 ' is true.");
	}
	EXPECT_EQ(s.vs->baked_light_sampler_get_resolution(sampler), 16);
	s.vs->baked_light_sampler_set_resolution(sampler, 4);
	EXPECT_EQ(record->dp_cache.size(), 32);
	s.vs->baked_light_sampler_set_resolution(sampler, 64);
	EXPECT_EQ(record->dp_cache.size(), 8192);
	s.vs->baked_light_sampler_set_param(sampler, VisualServer::BakedLightSamplerParam(4), 2);
	EXPECT_EQ(reports.texts().back(), "Index p_param out of size (BAKED_LIGHT_SAMPLER_MAX).");
	EXPECT_EQ(s.vs->baked_light_sampler_get_param(sampler, VisualServer::BakedLightSamplerParam(4)), 0);
	s.vs->baked_light_sampler_set_param(sampler, VisualServer::BAKED_LIGHT_SAMPLER_RADIUS, 3);
	EXPECT_EQ(s.vs->baked_light_sampler_get_param(sampler, VisualServer::BAKED_LIGHT_SAMPLER_RADIUS), 3);

	RID instance = s.vs->instance_create();
	s.vs->instance_set_base(instance, sampler);
	EXPECT_EQ(s.record(instance)->base_type, VisualServer::INSTANCE_BAKED_LIGHT_SAMPLER);
	s.vs->free(sampler);
	EXPECT_EQ(s.record(instance)->base_type, VisualServer::INSTANCE_NONE);
	s.vs->free(instance);
}
