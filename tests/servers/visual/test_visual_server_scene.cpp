/* Cameras and the 3D pass, through a rasterizer that keeps the dummy's
 * store and logs the scene and shadow calls: what the pass culls, in what
 * order it hands lights and geometry over, and how it fits shadows when
 * the rasterizer accepts them. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/math/camera_matrix.h"
#include "core/math/math_funcs.h"
#include "servers/visual/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"
#include "servers/visual/visual_server_scene.h"
#include "tests/support/print_capture.h"
#include "tests/support/report_capture.h"
#include "tests/support/screen_viewport.h"

namespace {

// Drives the 3D part of the visual server and compares the calls that reach the rasterizer, and
// the server's own records, with results worked out by hand or by brute force. A Scene owns the
// settings, the logging rasterizer and the started server. Its frame() empties the logs and draws,
// so a test sets things up, calls frame() and then reads the log through drawn(), names() or
// sampled. BakedScene and TwoRooms extend it with baked light sampling and with rooms joined by
// portals. Drawn instances are recognised by the address of their data, lights by their
// rasterizer-side RID.
typedef VisualServerRaster::Instance Instance;

/* The dummy's store with the scene calls logged; with `accept_shadows` it
 * allocates shadows of `shadow_type`, as a rasterizer with maps would. */
struct SceneRasterizer : RasterizerDummy {
	// One record shape serves every logged call; whatever a call does not supply keeps its
	// default, so a null data marks a call that drew no geometry.
	struct Call {
		std::string name;
		RID rid;
		// Address of the data inside the server's instance record. It is compared and not read,
		// which is how drawn() finds the RID behind a draw call.
		const InstanceData *data = nullptr;
		// The pass for begin_shadow_map, the transform index for
		// light_instance_set_shadow_transform, 0 otherwise.
		int pass = 0;
		// The projection, transform and split distances are filled for
		// light_instance_set_shadow_transform alone.
		CameraMatrix projection;
		Transform transform;
		float split_near = 0, split_far = 0;
	};
	std::vector<Call> calls;
	// While false, shadow_allocate_near refuses, as the server must expect from a rasterizer
	// without shadow maps.
	bool accept_shadows = false;
	// These answers are the same for whichever light asks, so a test that accepts shadows should
	// hold one shadow light.
	ShadowType shadow_type = SHADOW_NONE;
	int shadow_passes = 1;
	int shadow_size = 1024;
	bool overlap = false;
	float max_distance = 0, split_weight = 0; // the dummy keeps no shadow parameters

	// Anything but the maximum distance is answered with the split weight, so a further
	// directional parameter read by the server would get that value too.
	float light_directional_get_shadow_param(RID, VisualServer::LightDirectionalShadowParam p_param) const override {
		return p_param == VisualServer::LIGHT_DIRECTIONAL_SHADOW_PARAM_MAX_DISTANCE ? max_distance : split_weight;
	}
	// Appends to the end of the list; light_instance_set_shadow_transform relies on that when it
	// completes the entry through calls.back().
	void log(const char *p_name, RID p_rid = RID(), const InstanceData *p_data = nullptr, int p_pass = 0) {
		Call call;
		call.name = p_name;
		call.rid = p_rid;
		call.data = p_data;
		call.pass = p_pass;
		calls.push_back(call);
	}
	void set_camera(const Transform &, const CameraMatrix &, bool) override { log("set_camera"); }
	// Logs the environment as the RID, not the first argument.
	void begin_scene(RID, RID p_env, VisualServer::ScenarioDebugMode) override { log("begin_scene", p_env); }
	void end_scene() override { log("end_scene"); }
	void add_light(RID p_light_instance) override { log("add_light", p_light_instance); }
	void add_mesh(const RID &p_mesh, const InstanceData *p_data) override { log("add_mesh", p_mesh, p_data); }
	void add_multimesh(const RID &p_multimesh, const InstanceData *p_data) override { log("add_multimesh", p_multimesh, p_data); }
	// Logged before the answer is given, so refused requests can be counted as well.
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
	/* Each sampled map the server publishes, with the size it was made at. */
	struct Sampled {
		RID rid;
		std::vector<Color> colors;
	};
	// Emptied by Scene::frame(), unlike sampled_sizes: a map is created once and may be updated in
	// many later frames, which still need its size.
	std::vector<Sampled> sampled;
	std::map<RID, int> sampled_sizes; // texels per map
	// The update call passes a bare pointer without a length, so the texel count has to be noted
	// here. A sampler of resolution 16 gets 2 * 16 * 16 = 512 texels.
	RID sampled_light_dp_create(int p_width, int p_height) override {
		RID rid = RasterizerDummy::sampled_light_dp_create(p_width, p_height);
		sampled_sizes[rid] = p_width * p_height;
		return rid;
	}
	void sampled_light_dp_update(RID p_sampled_light, const Color *p_data, float) override {
		Sampled map;
		map.rid = p_sampled_light;
		// Copies the colours, so a test can still read them after the server has reused or
		// released its buffer. A map that was not created through the override above would count
		// as 0 texels and come out empty.
		map.colors.assign(p_data, p_data + sampled_sizes[p_sampled_light]);
		sampled.push_back(map);
	}
	void light_instance_set_shadow_transform(RID p_light_instance, int p_index, const CameraMatrix &p_camera, const Transform &p_transform, float p_near, float p_far) override {
		log("light_instance_set_shadow_transform", p_light_instance, nullptr, p_index);
		// Completes the entry that log() has just appended, so no other call may be logged in
		// between.
		calls.back().projection = p_camera;
		calls.back().transform = p_transform;
		calls.back().split_near = p_near;
		calls.back().split_far = p_far;
	}
};

/* A started server with one 100 x 100 screen viewport that shows a
 * scenario through a camera at the origin looking down -z. */
struct Scene {
	// Declared before the rasterizer, and both before the server pointer: members are destroyed in
	// reverse order, and the server is deleted in the destructor body while both still exist.
	Globals globals;
	SceneRasterizer rasterizer;
	VisualServerRaster *vs = nullptr;
	RID scenario, camera, viewport;
	// Bases to free at the end. A test that frees one of them itself must take it off this list,
	// or it would be freed twice.
	std::vector<RID> bases;

	explicit Scene(bool p_light_discard = true) {
		// Set before the server is built and initialised, so that the value is in place whichever
		// of the two steps reads it.
		globals.set("render/light_discard_enabled", p_light_discard);
		vs = memnew(VisualServerRaster(&rasterizer));
		vs->init();
		scenario = vs->scenario_create();
		camera = vs->camera_create();
		// Tests repeat these numbers: the cull test rebuilds this projection, and the split test
		// expects 0.1 as the first near distance and 100 as the last far one.
		vs->camera_set_perspective(camera, 60, 0.1, 100);
		viewport = make_screen_viewport(vs);
		vs->viewport_set_scenario(viewport, scenario);
		vs->viewport_attach_camera(viewport, camera);
	}
	// Frees the viewport before the camera and scenario it refers to, then the bases, and finishes
	// the server before deleting it. Reports raised on the way are captured so that they do not
	// clutter the test output.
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
		// A multimesh can be given its bounds directly, so a box needs no vertices, surfaces or
		// materials to be culled and drawn.
		RID multimesh = vs->multimesh_create();
		// Centres the box on the instance's origin: size (1, 1, 3) placed at z -3.5 spans z -5 to
		// -2.
		vs->multimesh_set_aabb(multimesh, AABB(-p_size * 0.5, p_size));
		bases.push_back(multimesh);
		RID instance = vs->instance_create();
		vs->instance_set_base(instance, multimesh);
		vs->instance_set_scenario(instance, scenario);
		vs->instance_set_transform(instance, Transform(Matrix3(), p_pos));
		return instance;
	}
	// Creates the base and an instance of it in the scenario. The RID returned is the server's
	// instance; light_instance() turns it into the one the rasterizer sees.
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
	// The light calls in the log carry the rasterizer's light instance, not the server's, so
	// expectations have to be translated through here. The instance must have a light as its base.
	RID light_instance(RID p_instance) const { return record(p_instance)->light_info->instance; }
	// Clears both logs first, so what a test reads afterwards belongs to one frame. Pairings such
	// as a sampler with its baked light are also brought up to date by drawing.
	void frame() {
		rasterizer.calls.clear();
		rasterizer.sampled.clear();
		vs->draw();
	}
	/* The instances handed to the scene (between begin and end), in order. */
	std::vector<RID> drawn(const std::vector<RID> &p_known) const {
		std::vector<RID> out;
		// Shadow passes submit casters through the same add calls, outside begin_scene and
		// end_scene; this flag keeps them out of the result.
		bool in_scene = false;
		for (const SceneRasterizer::Call &call : rasterizer.calls) {
			if (call.name == "begin_scene")
				in_scene = true;
			if (call.name == "end_scene")
				in_scene = false;
			// Skips set_camera, add_light and the other calls that carry no instance data.
			if (!in_scene || !call.data)
				continue;
			// Matches by address. An instance outside p_known is silently dropped, and one
			// submitted twice is listed twice, which the cull test uses to detect duplicates.
			for (RID known : p_known)
				if (&record(known)->data == call.data)
					out.push_back(known);
		}
		return out;
	}
	// With the empty default prefix the comparison covers zero characters and so matches each
	// call, giving the whole log in order.
	std::vector<std::string> names(const char *p_only_prefix = "") const {
		std::vector<std::string> out;
		for (const SceneRasterizer::Call &call : rasterizer.calls)
			if (call.name.compare(0, strlen(p_only_prefix), p_only_prefix) == 0)
				out.push_back(call.name);
		return out;
	}
};

// Drops order and duplicates, for comparisons where neither matters. A test that cares about
// duplicates has to compare sizes separately.
std::set<RID> as_set(const std::vector<RID> &p_rids) {
	return std::set<RID>(p_rids.begin(), p_rids.end());
}

/* The same test the cull makes: the box is out as soon as its corner
 * nearest to the inside of one plane lies over it. */
bool box_in_planes(const AABB &p_box, const Vector<Plane> &p_planes) {
	// The planes face outwards, and one plane is enough to reject. A box near a frustum edge can
	// be outside without lying wholly over any single plane; it counts as inside here, as it does
	// in the cull, so an exact test would disagree with the server.
	for (int i = 0; i < p_planes.size(); i++) {
		const Plane &p = p_planes[i];
		Vector3 corner;
		// Picks the least far-out corner along the normal. For the plane x = 5 facing +x, a box
		// from x 4 to 6 gives corner 4, which is not over it, so the box stays; a box from 6 to 8
		// gives 6 and is out.
		for (int a = 0; a < 3; a++)
			corner[a] = p.normal[a] > 0 ? p_box.pos[a] : p_box.pos[a] + p_box.size[a];
		if (p.is_point_over(corner))
			return false;
	}
	return true;
}

} // namespace

// Reads the camera record through a pointer taken once, so the setters must change that same
// record in place.
TEST(VisualServerScene, CameraOperations) {
	Scene s;
	const VisualServerRaster::Camera *camera = s.vs->get_camera_record(s.camera);
	ASSERT_NE(camera, nullptr);
	// A new camera sees all 32 layers.
	EXPECT_EQ(camera->visible_layers, 0xFFFFFFFFu);
	s.vs->camera_set_orthogonal(s.camera, 8, 1, 50);
	EXPECT_EQ(camera->type, VisualServerRaster::Camera::ORTHOGONAL);
	EXPECT_FLOAT_EQ(camera->size, 8);
	EXPECT_FLOAT_EQ(camera->znear, 1);
	EXPECT_FLOAT_EQ(camera->zfar, 50);
	// The basis is scaled by 2 on purpose: an axis of length 1 afterwards shows that the camera
	// drops the scale and keeps the rotation and the origin.
	s.vs->camera_set_transform(s.camera, Transform(Matrix3(Vector3(0, 1, 0), 0.5).scaled(Vector3(2, 2, 2)), Vector3(1, 2, 3)));
	EXPECT_NEAR(camera->transform.basis.get_axis(0).length(), 1, 1e-5);
	EXPECT_EQ(camera->transform.origin, Vector3(1, 2, 3));
	s.vs->camera_set_visible_layers(s.camera, 6);
	EXPECT_EQ(s.vs->camera_get_visible_layers(s.camera), 6u);
	s.vs->camera_set_use_vertical_aspect(s.camera, true);
	EXPECT_TRUE(s.vs->camera_is_using_vertical_aspect(s.camera, false));

	ReportCapture reports;
	// A scenario's RID serves as a valid handle of the wrong kind. The getter falls back to 0
	// layers, and the setter reports without changing anything in this test's camera.
	RID missing = s.vs->scenario_create();
	EXPECT_EQ(s.vs->camera_get_visible_layers(missing), 0u);
	s.vs->camera_set_perspective(missing, 10, 1, 2);
	EXPECT_EQ(reports.texts().back(), "Condition ' !camera ' is true.");
	// Not in the scene's list of bases, so it is freed by hand.
	s.vs->free(missing);
}

// A table of random scenes: what each camera submits is what testing every
// box against its frustum finds, no more and no less.
TEST(VisualServerScene, FrustumCullMatchesBruteForce) {
	// Seeds the random boxes, so a failing row can be run again with the same scene.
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
		// Seeded after the scene is set up, right before the boxes are drawn from the generator,
		// so nothing in the set-up can shift the sequence.
		Math::seed(row.seed);
		std::vector<RID> boxes;
		// 300 boxes over a cube 120 units wide are enough to leave some inside and some outside
		// each of these frustums, which the last two checks of the loop confirm.
		for (int i = 0; i < 300; i++) {
			Vector3 pos(Math::random(-60, 60), Math::random(-60, 60), Math::random(-60, 60));
			// Sizes start at 0.1, so no box is flat along an axis.
			Vector3 size(Math::random(0.1, 6), Math::random(0.1, 6), Math::random(0.1, 6));
			boxes.push_back(s.box(pos, size));
		}
		Transform xform(Matrix3(Vector3(0, 1, 0), row.yaw), row.origin);
		s.vs->camera_set_transform(s.camera, xform);
		// A perspective row keeps the projection set by the Scene constructor.
		if (row.ortho)
			s.vs->camera_set_orthogonal(s.camera, 40, 0.5, 80);
		s.frame();

		// Rebuilt with the same numbers as the camera and an aspect of 1, because the viewport is
		// 100 x 100. A change to the camera's numbers must be made here too.
		CameraMatrix projection;
		if (row.ortho)
			projection.set_orthogonal(40, 1, 0.5, 80);
		else
			projection.set_perspective(60, 1, 0.1, 100);
		Vector<Plane> planes = projection.get_projection_planes(xform);
		std::vector<RID> expected;
		// Tests the world bounds that the server itself keeps, so a mismatch points at the cull
		// and not at how the bounds were transformed.
		for (RID box : boxes)
			if (box_in_planes(s.record(box)->transformed_aabb, planes))
				expected.push_back(box);
		std::vector<RID> drawn = s.drawn(boxes);
		// The set comparison below would hide an instance submitted twice; equal sizes rule that
		// out.
		EXPECT_EQ(drawn.size(), as_set(drawn).size());
		EXPECT_EQ(as_set(drawn), as_set(expected));
		// Guards against a row that proves nothing: with no box or all boxes in view, a cull that
		// rejects or accepts everything would pass.
		EXPECT_GT(expected.size(), 0u);
		EXPECT_LT(expected.size(), boxes.size());
	}
}

// Layers, draw ranges and shadows-only take an instance out of the scene.
TEST(VisualServerScene, InstanceFiltersTable) {
	struct Row {
		const char *name;
		uint32_t layers;
		// The range is half-open: at 10 to 20, a box at distance 10 is drawn and one at 20 is not.
		// An end of 0 turns the whole range off, so a begin of 10 does not hide a box at distance
		// 5.
		float range_begin, range_end;
		// Measured to the box's origin. Its near face is half a unit closer, so measuring to the
		// face would hide the box at range begin and show the one at range end.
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
		// 7 sets the lowest three layers. A mask of 1 shares one of them, while 8 is the fourth
		// layer: 7 & 8 is 0.
		s.vs->camera_set_visible_layers(s.camera, 7);
		RID box = s.box(Vector3(0, 0, -row.distance));
		s.vs->instance_set_layer_mask(box, row.layers);
		s.vs->instance_geometry_set_draw_range(box, row.range_begin, row.range_end);
		s.vs->instance_geometry_set_cast_shadows_setting(box, row.shadows);
		s.frame();
		EXPECT_EQ(s.drawn({ box }).size(), row.drawn ? 1u : 0u);
		// A drawn instance is stamped with the current pass. The scene is new for each row, so a
		// filtered box must still have the initial 0.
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
		// Created before the nearer light, so an order that merely followed creation would fail.
		RID far = s.light(VisualServer::LIGHT_OMNI, Transform(Matrix3(), Vector3(0, 0, -5)), 2);
		RID near = s.light(VisualServer::LIGHT_OMNI, Transform(Matrix3(), Vector3(0, 0, -2)), 2);
		// Inside the view, since the frustum is about 34.6 units wide to each side at depth 60,
		// but with a radius of 2 it reaches no box. So discarding is what removes it, not culling.
		RID lonely = s.light(VisualServer::LIGHT_OMNI, Transform(Matrix3(), Vector3(30, 0, -60)), 2);
		// Spans z -5 to -2, so both the near and the far light sit on its ends and touch it.
		RID box = s.box(Vector3(0, 0, -3.5), Vector3(1, 1, 3));
		s.frame();
		std::vector<RID> added;
		for (const SceneRasterizer::Call &call : s.rasterizer.calls)
			if (call.name == "add_light")
				added.push_back(call.rid);
		// Creation order is sun, far, near, lonely; the expected order moves near ahead of far.
		std::vector<RID> expected = { s.light_instance(sun), s.light_instance(near), s.light_instance(far) };
		if (!discard)
			expected.push_back(s.light_instance(lonely));
		EXPECT_EQ(added, expected);
		// The drawn box carries the two lights that touch it.
		ASSERT_EQ(s.drawn({ box }).size(), 1u);
		// The sun is not counted: directional lights are not kept in an instance's own list.
		EXPECT_EQ(s.record(box)->data.light_instances.size(), 2);
		// The sort key is the depth at which the light's reach begins: 2 - 2 = 0 for the near
		// light and 5 - 2 = 3 for the far one.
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
		// Changed after the server has started, so the setting has to be read when the frame is
		// drawn for the omni light to be skipped.
		s.globals.set("render/shadows_enabled", shadows);
		RID sun = s.light(VisualServer::LIGHT_DIRECTIONAL, Transform(), 1, true);
		RID omni = s.light(VisualServer::LIGHT_OMNI, Transform(Matrix3(), Vector3(0, 0, -3)), 2, true);
		// Stands at the omni light, which would otherwise be discarded for touching nothing drawn
		// and would not ask for a shadow.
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
		// The prefix takes in begin_shadow_map: after a refusal, no map may be started.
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
		// What the rasterizer answers for the number of passes. The server must cope with a count
		// that does not fit the type: type 3 with 1 pass expects no map at all.
		int passes;
		// How many times begin_shadow_map is expected, which can differ from the passes, as in the
		// cube row.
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
		// Goes straight to the rasterizer's light through base_rid, bypassing the server. It is
		// set for every row, so rows differ in type and passes alone.
		s.rasterizer.light_set_var(s.record(light)->base_rid, VisualServer::LIGHT_PARAM_SPOT_ANGLE, 45);
		RID caster = s.box(Vector3(0, 0, -4));
		RID shadow_only = s.box(Vector3(0.5, 0, -4.5));
		s.vs->instance_geometry_set_cast_shadows_setting(shadow_only, VisualServer::SHADOW_CASTING_SETTING_SHADOWS_ONLY);
		RID no_shadow = s.box(Vector3(-0.5, 0, -3.5));
		s.vs->instance_geometry_set_cast_shadows_setting(no_shadow, VisualServer::SHADOW_CASTING_SETTING_OFF);
		s.frame();

		int maps = 0;
		// Scene and shadow draws log the same add calls, so the begin and end of a map decide
		// which ones are casters.
		bool in_map = false;
		std::vector<RID> drawn_in_maps;
		for (const SceneRasterizer::Call &call : s.rasterizer.calls) {
			if (call.name == "begin_shadow_map") {
				EXPECT_EQ(call.rid, s.light_instance(light));
				// The running count doubles as the expected pass number, so passes must come as 0,
				// 1, 2 and so on, without gaps or repeats.
				EXPECT_EQ(call.pass, maps);
				maps++;
				in_map = true;
			} else if (call.name == "end_shadow_map") {
				in_map = false;
			} else if (in_map && call.data) {
				// The box that casts no shadow is searched for as well; leaving it out would let
				// it slip through unnoticed.
				for (RID known : { caster, shadow_only, no_shadow })
					if (&s.record(known)->data == call.data)
						drawn_in_maps.push_back(known);
			}
		}
		EXPECT_EQ(maps, row.maps);
		// Each caster lands in the map (or split) that holds it; the one that
		// casts no shadow in none.
		EXPECT_GE(drawn_in_maps.size(), maps > 0 ? 2u : 0u);
		// Two casters, each drawn at most once per map: with 4 splits the limit is 8 draws.
		EXPECT_LE(drawn_in_maps.size(), size_t(maps) * 2);
		// Where no map is expected, the set must be empty. Otherwise each of the two casters must
		// appear in at least one map.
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
		// 0 means no limit. 50 shortens the range to 50, and 150 lies beyond the camera's far
		// distance of 100, so 100 stays.
		float max_distance;
		// Overlapping maps must leave the published distances as they are: this row expects the
		// same splits as the first.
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
		// Tilted by one radian about x, so the light does not run along the view.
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
			// A division by zero while fitting a split would show up here as an infinity or a NaN.
			for (int c = 0; c < 4; c++)
				for (int r = 0; r < 4; r++)
					EXPECT_TRUE(std::isfinite(call.projection.matrix[c][r]));
		}
		// Fatal, because the checks below index all four splits.
		ASSERT_EQ(nears.size(), 4u);
		EXPECT_FLOAT_EQ(nears[0], 0.1);
		EXPECT_FLOAT_EQ(fars[3], row.far);
		for (int i = 1; i < 4; i++) {
			// For i = 1 and far 100, the uniform distance is 99.9 * 0.25 + 0.1 = 25.075 and the
			// logarithmic one 0.1 * 1000^0.25, about 0.562. Their mean, about 12.82, is where the
			// second split starts.
			float f = i * 0.25f;
			float uniform = (row.far - 0.1f) * f + 0.1f;
			float logarithmic = 0.1f * std::pow(row.far / 0.1f, f);
			// The tolerance grows with the range: 0.01 for a far distance of 100.
			EXPECT_NEAR(nears[i], (uniform + logarithmic) * 0.5, 1e-4 * row.far);
			// Neighbouring splits meet exactly, so no depth in between is left without a shadow
			// map.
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
		// Whether the plain fit is expected in place of the perspective one. The last row is the
		// counterpart that must use the perspective.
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
			// Counted so that the checks in this loop cannot pass by never running.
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

// The second argument is a direction, not a target point, and need not be of unit length.
TEST(VisualServerScene, LookAtMatrix) {
	CameraMatrix m = VisualServerRaster::_lispm_look(Vector3(1, 2, 3), Vector3(0, 0, -2), Vector3(0, 1, 0));
	// Looking down -z from (1, 2, 3): the eye goes to the origin, a point
	// ahead to negative z.
	Vector3 eye = m.xform(Vector3(1, 2, 3));
	EXPECT_NEAR(eye.length(), 0, 1e-6);
	// This point is 3 units ahead of the eye, and -3 comes out although the direction has length
	// 2, so the direction is normalised and adds no scale.
	Vector3 ahead = m.xform(Vector3(1, 2, 0));
	EXPECT_NEAR(ahead.z, -3, 1e-6);
	// Looking along the up vector leaves no sideways axis. The result must hold zeros there, in
	// the translation too, and not NaN from normalising a zero vector.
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
	// An empty RID detaches the camera set by the Scene constructor.
	s.vs->viewport_attach_camera(s.viewport, RID());
	// In view of the usual camera, so its absence from the exact call list below shows that
	// geometry is skipped.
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
	// A new room has empty bounds.
	EXPECT_TRUE(s.vs->room_get_bounds(room).get_planes().empty());
	DVector<Face3> faces;
	// Corners of a cube from 0 to 2, four at z 0 and four at z 2.
	const Vector3 c[8] = { Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(2, 2, 0), Vector3(0, 2, 0), Vector3(0, 0, 2), Vector3(2, 0, 2), Vector3(2, 2, 2), Vector3(0, 2, 2) };
	const int quads[6][4] = { { 0, 3, 2, 1 }, { 4, 5, 6, 7 }, { 0, 1, 5, 4 }, { 2, 3, 7, 6 }, { 1, 2, 6, 5 }, { 0, 4, 7, 3 } };
	// Cuts each side into two triangles along the diagonal from its first to its third corner, 12
	// faces in total.
	for (const auto &q : quads) {
		faces.push_back(Face3(c[q[0]], c[q[1]], c[q[2]]));
		faces.push_back(Face3(c[q[0]], c[q[2]], c[q[3]]));
	}
	BSP_Tree box(faces);
	s.vs->room_set_bounds(room, box);
	BSP_Tree back = s.vs->room_get_bounds(room);
	// Compares the copy with its source and not with fixed answers, so the check holds whichever
	// side of these faces the tree takes as inside.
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
	// The room and portal RIDs are swapped here, each a valid handle of the wrong kind. The getter
	// returns -1, a distance that cannot be mistaken for the 0 set above.
	EXPECT_FLOAT_EQ(s.vs->portal_get_disable_distance(room), -1);
	EXPECT_EQ(reports.texts().back(), "Condition ' !portal ' is true. returned: -1");
	s.vs->room_set_bounds(portal, box);
	EXPECT_EQ(reports.texts().back(), "Condition ' !room ' is true.");
	// Cleared so that the later check for no reports covers the two frees alone.
	reports.clear();
	s.vs->free(room);
	s.vs->free(portal);
	// Freeing a base does not free its instances. They stay valid with no base and are freed
	// separately below.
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
	// The same record is read after each later change of resolution, so the cache has to be
	// refilled inside it.
	const VisualServerRaster::BakedLightSampler *record = s.vs->get_baked_light_sampler_record(sampler);
	ASSERT_NE(record, nullptr);
	// Indexed by the parameter's number, so the order must follow the enum.
	const float defaults[4] = { 1.0, 1.0, 1.0, 0.1 };
	for (int i = 0; i < 4; i++)
		EXPECT_FLOAT_EQ(s.vs->baked_light_sampler_get_param(sampler, VisualServer::BakedLightSamplerParam(i)), defaults[i]);
	EXPECT_EQ(s.vs->baked_light_sampler_get_resolution(sampler), 16);
	// Two halves of 16 x 16 directions: the first looks towards +z, the second towards -z.
	ASSERT_EQ(record->dp_cache.size(), 512);
	// Row 8, column 8 is the texel that looks exactly along the axis; the second half starts 256
	// entries later.
	EXPECT_EQ(record->dp_cache[8 * 16 + 8], Vector3(0, 0, 1));
	EXPECT_EQ(record->dp_cache[256 + 8 * 16 + 8], Vector3(0, 0, -1));
	// -0.0 compares equal to 0, so the comparison above cannot see the sign of y; signbit checks
	// it.
	EXPECT_TRUE(std::signbit(record->dp_cache[256 + 8 * 16 + 8].y));
	// Every direction is of unit length or lies on the rim.
	for (int i = 0; i < record->dp_cache.size(); i++)
		EXPECT_NEAR(record->dp_cache[i].length(), 1, 1e-5) << i;

	ReportCapture reports;
	// The nearest values outside the accepted range on either side; the accepted ends, 4 and 64,
	// are tried further down.
	for (int bad : { 3, 65 }) {
		s.vs->baked_light_sampler_set_resolution(sampler, bad);
		EXPECT_EQ(reports.texts().back(), "Condition ' p_resolution<4 || p_resolution>64 ' is true.");
	}
	// A refused resolution leaves the former one in place.
	EXPECT_EQ(s.vs->baked_light_sampler_get_resolution(sampler), 16);
	s.vs->baked_light_sampler_set_resolution(sampler, 4);
	// 2 * 4 * 4 = 32, and with the largest resolution 2 * 64 * 64 = 8192.
	EXPECT_EQ(record->dp_cache.size(), 32);
	s.vs->baked_light_sampler_set_resolution(sampler, 64);
	EXPECT_EQ(record->dp_cache.size(), 8192);
	// One past the last of the four parameters: setting it is refused and reading it gives 0.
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

namespace {

// Writes the lowest byte first, whatever the machine's own byte order: 4096 becomes 00 10 00 00.
// The caller must leave room for four bytes from p_at.
void put_u32(std::vector<uint8_t> &r_bytes, int p_at, uint32_t p_value) {
	for (int i = 0; i < 4; i++)
		r_bytes[p_at + i] = uint8_t(p_value >> (8 * i));
}
uint32_t float_bits(float p_value) {
	uint32_t bits;
	memcpy(&bits, &p_value, 4);
	return bits;
}
// Lets test data be built with std::vector and handed to the server, which takes a DVector.
template <class T>
DVector<T> to_dvector(const std::vector<T> &p_items) {
	DVector<T> out;
	out.resize(p_items.size());
	for (size_t i = 0; i < p_items.size(); i++)
		out.set(i, p_items[i]);
	return out;
}

/* An octree byte array: its header, then zero cells, width x height x 4
 * bytes long unless p_bytes says otherwise. */
DVector<uint8_t> octree_bytes(uint32_t p_width, uint32_t p_height, uint16_t p_light_w, uint16_t p_light_h, const AABB &p_box, int p_bytes = -1) {
	// p_bytes lets the length disagree with the sizes in the header. By default 4 x 4 gives 64
	// bytes, just enough for the header to fit.
	std::vector<uint8_t> bytes(p_bytes >= 0 ? size_t(p_bytes) : size_t(p_width) * p_height * 4, 0);
	// The header ends at byte 56, after six box floats starting at 32. A shorter array is left as
	// zeros, since writing the fields would run past its end.
	if (bytes.size() >= 56) {
		put_u32(bytes, 0, p_width);
		put_u32(bytes, 4, p_height);
		// Lattice size 2.5, then 3 levels and a texture multiplier of 7: distinct values, so a
		// field read from the wrong place is noticed.
		put_u32(bytes, 12, float_bits(2.5));
		put_u32(bytes, 16, 3);
		put_u32(bytes, 20, 7);
		// The light texture's width takes the low half and its height the high half: 2 x 2 becomes
		// 0x00020002. Zero for both announces no light texture.
		put_u32(bytes, 24, uint32_t(p_light_w) | uint32_t(p_light_h) << 16);
		const float box[6] = { p_box.pos.x, p_box.pos.y, p_box.pos.z, p_box.size.x, p_box.size.y, p_box.size.z };
		for (int i = 0; i < 6; i++)
			put_u32(bytes, 32 + i * 4, float_bits(box[i]));
	}
	return to_dvector(bytes);
}

/* A sampler octree built cell by cell: colours in 1/256 units, children by
 * the cells they point at. */
struct SamplerOctree {
	std::vector<int> words;
	explicit SamplerOctree(int p_depth, const AABB &p_box = AABB(Vector3(), Vector3(10, 10, 10)), bool p_linear = false) {
		// The header is 10 words: a 0, the index of the root cell, the depth, the linear flag, and
		// then the box as six floats stored by their bits. The root index is 10 because the first
		// cell appended follows directly.
		words = { 0, 10, p_depth, p_linear ? 1 : 0 };
		const float box[6] = { p_box.pos.x, p_box.pos.y, p_box.pos.z, p_box.size.x, p_box.size.y, p_box.size.z };
		for (float f : box)
			words.push_back(int(float_bits(f)));
	}
	/* Appends a cell with its child slots unfilled; returns its index. */
	int cell(int p_r, int p_g, int p_b, std::initializer_list<int> p_children = {}) {
		int at = int(words.size());
		// One bit per child octant: { 0, 7 } gives 0x81.
		int mask = 0;
		for (int k : p_children)
			mask |= 1 << k;
		// Red sits in the low half with the child mask above it; the next word holds green above
		// blue. A channel of 256 stands for 1.0, so 128 is 0.5.
		words.push_back((p_r & 0xFFFF) | mask << 16);
		words.push_back(int(uint32_t(uint16_t(p_g)) << 16 | uint32_t(p_b & 0xFFFF)));
		// A cell takes two words plus one per child. A root with two children fills words 10 to
		// 13, and the next cell starts at 14.
		for (size_t i = 0; i < p_children.size(); i++)
			words.push_back(0);
		return at;
	}
	// p_slot is the position in the child list, not the octant: with children { 0, 7 }, slot 1
	// leads to child 7. A slot left unlinked holds index 0, which lies in the header.
	void link(int p_parent, int p_slot, int p_child) { words[p_parent + 2 + p_slot] = p_child; }
	DVector<int> get() const { return to_dvector(words); }
};

/* A baked light over (0, 0, 0)-(10, 10, 10) and a sampler placed in the
 * scene, and a visible box in front of the camera that uses the sampler. */
struct BakedScene : Scene {
	RID baked_light, sampler;
	// This member hides Scene::light_instance(), so the method cannot be called by its plain name
	// on a BakedScene.
	RID light_instance, sampler_instance, geometry;

	BakedScene() {
		baked_light = vs->baked_light_create();
		sampler = vs->baked_light_sampler_create();
		bases.push_back(baked_light);
		bases.push_back(sampler);
		{
			// Setting an octree prints its sizes; the capture keeps them out of the test output.
			PrintCapture quiet;
			// The octree is there for its box, which gives the baked light its bounds. The colours
			// that samplers read come from the separate sampler octree that each test sets.
			vs->baked_light_set_octree(baked_light, octree_bytes(4, 4, 0, 0, AABB(Vector3(), Vector3(10, 10, 10))));
		}
		light_instance = placed(baked_light, Vector3());
		// Inside the box, 3 units along +z from its centre, so light from the box's middle arrives
		// looking exactly along -z.
		sampler_instance = placed(sampler, Vector3(5, 5, 8));
		geometry = box(Vector3(0, 0, -5));
		// Has to follow placed(): the link is refused unless the instance already has a sampler as
		// its base.
		vs->instance_geometry_set_baked_light_sampler(geometry, sampler_instance);
	}
	RID placed(RID p_base, const Vector3 &p_at) {
		RID instance = vs->instance_create();
		vs->instance_set_base(instance, p_base);
		vs->instance_set_scenario(instance, scenario);
		vs->instance_set_transform(instance, Transform(Matrix3(), p_at));
		return instance;
	}
	/* The one map published by the last frame (the test fails without it). */
	const std::vector<Color> &map() const {
		// Static, so the reference returned on failure stays valid. The expectation above does not
		// stop the function, and back() on an empty list would be undefined. Callers that index
		// the map check its size first.
		static const std::vector<Color> none;
		EXPECT_EQ(rasterizer.sampled.size(), 1u);
		return rasterizer.sampled.empty() ? none : rasterizer.sampled.back().colors;
	}
};

// Must equal the resolution a new sampler starts with; the two centre indices depend on it.
const int RES = 16;
// 256 + 8 * 16 + 8 = 392, the middle texel of the second half.
const int BACK_CENTRE = RES * RES + 8 * RES + 8; // looks along -z
const int FRONT_CENTRE = 8 * RES + 8; // looks along +z

} // namespace

TEST(VisualServerBakedLight, OperationsDefaultsAndReports) {
	Scene s;
	RID light = s.vs->baked_light_create();
	s.bases.push_back(light);
	EXPECT_EQ(s.vs->baked_light_get_mode(light), VisualServer::BAKED_LIGHT_OCTREE);
	EXPECT_FLOAT_EQ(s.vs->baked_light_get_lightmap_multiplier(light), 1.0);
	EXPECT_FALSE(s.vs->baked_light_get_realtime_color_enabled(light));
	EXPECT_EQ(s.vs->baked_light_get_realtime_color(light), Color(1, 1, 1, 1));
	EXPECT_FLOAT_EQ(s.vs->baked_light_get_realtime_energy(light), 1.0);

	// Sets each property to something other than its default, so a setter that does nothing is
	// noticed.
	s.vs->baked_light_set_mode(light, VisualServer::BAKED_LIGHT_LIGHTMAPS);
	s.vs->baked_light_set_lightmap_multiplier(light, 2);
	s.vs->baked_light_set_realtime_color_enabled(light, true);
	s.vs->baked_light_set_realtime_color(light, Color(0.5, 0.25, 1));
	s.vs->baked_light_set_realtime_energy(light, 3);
	EXPECT_EQ(s.vs->baked_light_get_mode(light), VisualServer::BAKED_LIGHT_LIGHTMAPS);
	EXPECT_FLOAT_EQ(s.vs->baked_light_get_lightmap_multiplier(light), 2);
	EXPECT_TRUE(s.vs->baked_light_get_realtime_color_enabled(light));
	EXPECT_EQ(s.vs->baked_light_get_realtime_color(light), Color(0.5, 0.25, 1));
	EXPECT_FLOAT_EQ(s.vs->baked_light_get_realtime_energy(light), 3);

	RID first = s.vs->texture_create(), second = s.vs->texture_create();
	s.bases.push_back(first);
	s.bases.push_back(second);
	s.vs->baked_light_add_lightmap(light, first, 4);
	// The same id again: the second texture replaces the first and does not add an entry.
	s.vs->baked_light_add_lightmap(light, second, 4);
	const VisualServerRaster::BakedLight *record = s.vs->get_baked_light_record(light);
	ASSERT_NE(record, nullptr);
	ASSERT_EQ(record->data.lightmaps.size(), 1);
	EXPECT_EQ(record->data.lightmaps[4], second);
	s.vs->baked_light_clear_lightmaps(light);
	EXPECT_EQ(record->data.lightmaps.size(), 0);

	// A texture's RID is a valid handle, but not of a baked light.
	RID unknown = s.vs->texture_create();
	s.bases.push_back(unknown);
	struct Row {
		const char *name;
		std::function<void()> call;
		const char *last;
	};
	const Row rows[] = {
		{ "set_mode", [&] { s.vs->baked_light_set_mode(unknown, VisualServer::BAKED_LIGHT_OCTREE); }, "Condition ' !baked_light ' is true." },
		{ "get_mode", [&] { EXPECT_EQ(s.vs->baked_light_get_mode(unknown), VisualServer::BAKED_LIGHT_OCTREE); }, "Condition ' !baked_light ' is true. returned: BAKED_LIGHT_OCTREE" },
		{ "get_realtime_color", [&] { EXPECT_EQ(s.vs->baked_light_get_realtime_color(unknown), Color(1, 1, 1, 1)); }, "Condition ' !baked_light ' is true. returned: Color(1.0, 1.0, 1.0)" },
		{ "get_realtime_energy", [&] { EXPECT_EQ(s.vs->baked_light_get_realtime_energy(unknown), 1.0f); }, "Condition ' !baked_light ' is true. returned: 1.0f" },
		{ "get_octree", [&] { EXPECT_EQ(s.vs->baked_light_get_octree(unknown).size(), 0); }, "Condition ' !baked_light ' is true. returned: DVector<uint8_t>()" },
		{ "get_sampler_octree", [&] { EXPECT_EQ(s.vs->baked_light_get_sampler_octree(unknown).size(), 0); }, "Condition ' !baked_light ' is true. returned: DVector<int>()" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		ReportCapture reports;
		row.call();
		// Fatal, because back() on an empty list would be undefined.
		ASSERT_FALSE(reports.empty());
		EXPECT_EQ(reports.texts().back(), row.last);
	}
}

TEST(VisualServerBakedLight, OctreeTexturesFollowTheHeader) {
	Scene s;
	RID light = s.vs->baked_light_create();
	s.bases.push_back(light);
	const VisualServerRaster::BakedLight *record = s.vs->get_baked_light_record(light);
	ASSERT_NE(record, nullptr);
	const AABB box(Vector3(1, 2, 3), Vector3(4, 5, 6));
	{
		PrintCapture printed;
		// 256 * 256 * 4 = 262144 bytes, the length that the printed line must show.
		s.vs->baked_light_set_octree(light, octree_bytes(256, 256, 0, 0, box));
		EXPECT_EQ(printed.lines, (std::vector<std::string>{ "TEX W: 256 TEX H:256 LEN: 262144", "LATTICE SIZE: 2.5", "LATTICE DIVIDE: 64", "ltexw 0", "ltexh 0" }));
	}
	RID texture = record->data.octree_texture;
	ASSERT_TRUE(s.rasterizer.is_texture(texture));
	EXPECT_EQ(s.rasterizer.texture_get_width(texture), 256);
	EXPECT_EQ(s.rasterizer.texture_get_format(texture), Image::FORMAT_RGBA);
	EXPECT_EQ(s.rasterizer.texture_get_flags(texture), uint32_t(VisualServer::TEXTURE_FLAG_FILTER));
	EXPECT_FALSE(record->data.light_texture.is_valid());
	// Without a light texture, the light's pixel size is taken from the octree texture: 1 / 256.
	// Once a 2 x 2 light texture is announced, it becomes 1 / 2.
	EXPECT_EQ(record->data.light_pixel_size, Vector2(1.0 / 256, 1.0 / 256));
	EXPECT_EQ(record->data.octree_pixel_size, record->data.light_pixel_size);
	EXPECT_FLOAT_EQ(record->data.lattice_divide, 64);
	EXPECT_FLOAT_EQ(record->data.lattice_size, 2.5);
	EXPECT_EQ(record->data.octree_levels, 3);
	EXPECT_FLOAT_EQ(record->data.texture_multiplier, 7);
	EXPECT_EQ(record->octree_box, box);
	EXPECT_EQ(s.vs->baked_light_get_octree(light).size(), 262144);

	{
		// The same sizes keep the texture; a light texture is made once announced.
		PrintCapture quiet;
		s.vs->baked_light_set_octree(light, octree_bytes(256, 256, 2, 2, box));
	}
	EXPECT_EQ(record->data.octree_texture, texture);
	ASSERT_TRUE(s.rasterizer.is_texture(record->data.light_texture));
	EXPECT_EQ(record->data.light_pixel_size, Vector2(0.5, 0.5));
	{
		ReportCapture reports;
		PrintCapture printed;
		// 2 * 2 * 4 = 16 bytes, exactly what the octree's header announced for the light.
		s.vs->baked_light_set_light(light, to_dvector(std::vector<uint8_t>(16, 9)));
		EXPECT_TRUE(reports.empty());
		EXPECT_EQ(printed.lines, (std::vector<std::string>{ "w: 2 h: 2 lightsize: 16" }));
	}
	EXPECT_EQ(s.vs->baked_light_get_light(light).size(), 16);

	// Refused, each leaving the baked light as it was.
	struct Row {
		const char *name;
		std::function<void()> call;
		const char *report;
	};
	// The sizes are chosen to miss by a clear rule: 40 bytes is below the 56 of the header, 4096 *
	// 4096 * 4 is far more than 64, a zero width gives 0 and not 64, and 15 is one byte short of
	// 16.
	const Row rows[] = {
		{ "header cut short", [&] { s.vs->baked_light_set_octree(light, octree_bytes(4, 4, 0, 0, box, 40)); }, "Condition ' p_octree.size()<56 ' is true." },
		{ "size past the bytes", [&] { s.vs->baked_light_set_octree(light, octree_bytes(4096, 4096, 0, 0, box, 64)); }, "Condition ' tex_w*tex_h*4!=p_octree.size() ' is true." },
		{ "zero width", [&] { s.vs->baked_light_set_octree(light, octree_bytes(0, 16, 0, 0, box, 64)); }, "Condition ' tex_w*tex_h*4!=p_octree.size() ' is true." },
		{ "light cut short", [&] { s.vs->baked_light_set_light(light, to_dvector(std::vector<uint8_t>(15, 9))); }, "Condition ' tex_w*tex_h*4!=p_light.size() ' is true." },
		{ "empty light", [&] { s.vs->baked_light_set_light(light, DVector<uint8_t>()); }, "Condition ' p_light.size()==0 ' is true." },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		ReportCapture reports;
		row.call();
		// Compares the whole list, so a refusal must report once and not go on to fail again
		// further down.
		EXPECT_EQ(reports.texts(), std::vector<std::string>({ row.report }));
		EXPECT_EQ(record->data.octree_texture, texture);
		EXPECT_EQ(record->octree_box, box);
		EXPECT_EQ(s.vs->baked_light_get_octree(light).size(), 262144);
		EXPECT_EQ(s.vs->baked_light_get_light(light).size(), 16);
	}

	// An empty octree frees the octree texture only.
	s.vs->baked_light_set_octree(light, DVector<uint8_t>());
	// The record holds the texture's only use here, so the rasterizer must no longer know it.
	EXPECT_FALSE(s.rasterizer.is_texture(texture));
	EXPECT_EQ(record->octree_box, AABB());
	EXPECT_EQ(s.vs->baked_light_get_octree(light).size(), 0);
	EXPECT_TRUE(s.rasterizer.is_texture(record->data.light_texture));

	RID fresh = s.vs->baked_light_create();
	s.bases.push_back(fresh);
	ReportCapture reports;
	// No octree has been set, so no light size was announced and the data cannot be matched to a
	// texture.
	s.vs->baked_light_set_light(fresh, to_dvector(std::vector<uint8_t>(16, 9)));
	EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Condition ' tex_w==0 && tex_h==0 ' is true." }));
}

TEST(VisualServerBakedLight, InstancesLinkPairAndLetGo) {
	BakedScene s;
	const Instance *geometry = s.record(s.geometry);
	const Instance *sampler = s.record(s.sampler_instance);
	EXPECT_EQ(s.vs->instance_geometry_get_baked_light_sampler(s.geometry), s.sampler_instance);
	// The constructor has already linked the geometry to the sampler.
	EXPECT_EQ(sampler->sampler_info->users.size(), 1);

	s.vs->instance_geometry_set_baked_light(s.geometry, s.light_instance);
	EXPECT_EQ(s.vs->instance_geometry_get_baked_light(s.geometry), s.light_instance);
	const VisualServerRaster::BakedLight *record = s.vs->get_baked_light_record(s.baked_light);
	// The geometry points into the baked light's record and its instance's inverse transform,
	// without copying either. That is why freeing the base has to clear both pointers, as checked
	// at the end.
	EXPECT_EQ(geometry->data.baked_light, &record->data);
	EXPECT_EQ(geometry->data.baked_light_octree_xform, &s.record(s.light_instance)->baked_light_info->affine_inverse);

	// The sampler's cube and the octree's box overlap once both are placed.
	s.frame();
	EXPECT_EQ(sampler->sampler_info->baked_lights.size(), 1);
	// The default radius of 1 gives a cube from -1 to 1 in the sampler's own space.
	EXPECT_EQ(sampler->aabb, AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)));
	// The octree's unit cube: world (10, 10, 10) is its far corner.
	EXPECT_EQ(s.record(s.light_instance)->baked_light_info->affine_inverse.xform(Vector3(10, 10, 10)), Vector3(1, 1, 1));
	// At x 50 with radius 1, the sampler is far from the box, which ends at x 10, so the pair must
	// be dissolved.
	s.vs->instance_set_transform(s.sampler_instance, Transform(Matrix3(), Vector3(50, 5, 5)));
	s.frame();
	EXPECT_EQ(sampler->sampler_info->baked_lights.size(), 0);

	ReportCapture reports;
	// An instance of the wrong kind is refused, but the former link is dropped as well: the getter
	// returns an empty RID and the sampler has no users left.
	s.vs->instance_geometry_set_baked_light_sampler(s.geometry, s.light_instance);
	EXPECT_EQ(reports.texts().back(), "Condition ' sampler_instance->base_type!=INSTANCE_BAKED_LIGHT_SAMPLER ' is true.");
	EXPECT_EQ(s.vs->instance_geometry_get_baked_light_sampler(s.geometry), RID());
	EXPECT_EQ(sampler->sampler_info->users.size(), 0);
	s.vs->instance_geometry_set_baked_light(s.geometry, s.sampler_instance);
	EXPECT_EQ(reports.texts().back(), "Condition ' bl_instance->base_type!=INSTANCE_BAKED_LIGHT ' is true.");
	// The baked light link behaves the same way: a refused instance still clears the former one.
	EXPECT_EQ(geometry->data.baked_light, nullptr);

	// Freeing the bases leaves the geometry unlit and without a sampler.
	s.vs->instance_geometry_set_baked_light(s.geometry, s.light_instance);
	s.vs->instance_geometry_set_baked_light_sampler(s.geometry, s.sampler_instance);
	s.vs->free(s.baked_light);
	s.vs->free(s.sampler);
	// The two bases are gone already, so the list is emptied to keep the destructor from freeing
	// them again.
	s.bases.clear();
	EXPECT_EQ(s.vs->instance_geometry_get_baked_light(s.geometry), RID());
	EXPECT_EQ(geometry->data.baked_light, nullptr);
	EXPECT_EQ(geometry->data.baked_light_octree_xform, nullptr);
	EXPECT_EQ(s.vs->instance_geometry_get_baked_light_sampler(s.geometry), RID());
	// The instance itself outlives its base.
	EXPECT_EQ(s.record(s.light_instance)->base_type, VisualServer::INSTANCE_NONE);
}

TEST(VisualServerBakedLight, ASingleLeafIsSampledByDistanceAndDirection) {
	struct Row {
		const char *name;
		Vector3 probe;
		// Attenuation is the exponent on the falloff and strength a plain factor. At z 10.5 the
		// probe is 0.5 outside the box with radius 1, so the weight is 0.5, and 0.5^2 = 0.25 with
		// an attenuation of 2.
		float attenuation, strength;
		bool srgb, stored_linear;
		// Decoding from sRGB happens when the environment asks for it and the octree is not marked
		// as linear already, so the last row keeps 0.5 and 0.25.
		float m; // the cell's weight
		float red, green; // after the colour conversion
	};
	const Row rows[] = {
		{ "inside the cell", Vector3(5, 5, 8), 1, 1, false, false, 1, 0.5, 0.25 },
		{ "strength", Vector3(5, 5, 8), 1, 0.5, false, false, 0.5, 0.5, 0.25 },
		{ "half a radius out", Vector3(5, 5, 10.5), 1, 1, false, false, 0.5, 0.5, 0.25 },
		{ "half a radius out, squared", Vector3(5, 5, 10.5), 2, 1, false, false, 0.25, 0.5, 0.25 },
		{ "sRGB decoded", Vector3(5, 5, 8), 1, 1, true, false, 1, 0.21404114, 0.05087609 },
		{ "stored linear", Vector3(5, 5, 8), 1, 1, true, true, 1, 0.5, 0.25 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		BakedScene s;
		SamplerOctree tree(4, AABB(Vector3(), Vector3(10, 10, 10)), row.stored_linear);
		// A lone root without children covers the whole box as one leaf: red 0.5, green 0.25, blue
		// 1.
		tree.cell(128, 64, 256);
		s.vs->baked_light_set_sampler_octree(s.baked_light, tree.get());
		s.vs->baked_light_sampler_set_param(s.sampler, VisualServer::BAKED_LIGHT_SAMPLER_ATTENUATION, row.attenuation);
		s.vs->baked_light_sampler_set_param(s.sampler, VisualServer::BAKED_LIGHT_SAMPLER_STRENGTH, row.strength);
		// Each probe shares x and y with the box's centre at (5, 5, 5), so the light's direction
		// is exactly -z and falls on the middle texel.
		s.vs->instance_set_transform(s.sampler_instance, Transform(Matrix3(), row.probe));
		// The conversion is switched on through the camera's environment, which is added to the
		// bases and so freed after the camera.
		if (row.srgb) {
			RID env = s.vs->environment_create();
			s.bases.push_back(env);
			s.vs->environment_set_enable_fx(env, VisualServer::ENV_FX_SRGB, true);
			s.vs->camera_set_environment(s.camera, env);
		}
		s.frame();
		const std::vector<Color> &map = s.map();
		ASSERT_EQ(map.size(), size_t(2 * RES * RES));
		// The cell lies straight behind the probe: the texel looking along -z
		// takes all of it, the one looking along +z nothing.
		EXPECT_NEAR(map[BACK_CENTRE].r, row.red * row.m, 1e-6);
		EXPECT_NEAR(map[BACK_CENTRE].g, row.green * row.m, 1e-6);
		// Blue is 1.0, which sRGB decoding leaves unchanged, so the channel shows the bare weight.
		EXPECT_NEAR(map[BACK_CENTRE].b, row.m, 1e-6);
		EXPECT_EQ(map[BACK_CENTRE].a, 0);
		EXPECT_EQ(map[FRONT_CENTRE], Color(0, 0, 0, 0));
		// The rims of both halves carry the mean, with alpha 1; nothing else does.
		int rims = 0;
		for (const Color &c : map)
			rims += c.a == 1;
		// Each half has 4 * 16 - 4 = 60 rim texels, 120 in total.
		EXPECT_EQ(rims, 4 * 2 * RES - 8); // the corners are shared by two rim rows
		// The first texel of the first half and the first of the last row of the second half
		// (index 496) are both on a rim, so they must hold the same mean.
		EXPECT_EQ(map[0], map[2 * RES * RES - RES]);
		EXPECT_EQ(map[0].a, 1);
		// The geometry is handed the RID of the map just published.
		EXPECT_EQ(s.record(s.geometry)->data.sampled_light, s.rasterizer.sampled.back().rid);
	}
}

TEST(VisualServerBakedLight, TheWalkDescendsOnlyWhereTheProbeReaches) {
	struct Row {
		const char *name;
		Vector3 probe;
		// Compares cell size with distance of interest: at 0.1 the walk goes down to the children,
		// at 10 the root is fine enough and its own colour is used.
		float detail;
		bool red, green, blue; // child 0 red, child 7 blue, the root green
	};
	const Row rows[] = {
		{ "inside child 0: its sibling is skipped", Vector3(2, 2, 2), 0.1, true, false, false },
		{ "straddling both", Vector3(5, 5, 5), 0.1, true, false, true },
		{ "coarser than the root: the root is the leaf", Vector3(2, 2, 2), 10, false, true, false },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		BakedScene s;
		SamplerOctree tree(4);
		// Each cell has a colour of its own, so the channels of the map tell which cells were
		// read. The box spans 0 to 10, so child 0 covers 0 to 5 and child 7 covers 5 to 10 on each
		// axis.
		int root = tree.cell(0, 256, 0, { 0, 7 });
		tree.link(root, 0, tree.cell(256, 0, 0));
		// Slot 1 is the second entry of { 0, 7 }, so this is child 7.
		tree.link(root, 1, tree.cell(0, 0, 256));
		ReportCapture reports;
		s.vs->baked_light_set_sampler_octree(s.baked_light, tree.get());
		EXPECT_TRUE(reports.empty());
		s.vs->baked_light_sampler_set_param(s.sampler, VisualServer::BAKED_LIGHT_SAMPLER_DETAIL_RATIO, row.detail);
		// With radius 1, a probe at (2, 2, 2) reaches from 1 to 3 and stays within child 0, while
		// one at (5, 5, 5) touches both children.
		s.vs->instance_set_transform(s.sampler_instance, Transform(Matrix3(), row.probe));
		s.frame();
		// The largest value of each channel over the whole map, because the test asks which cells
		// contributed and not from which direction.
		float most[3] = { 0, 0, 0 };
		for (const Color &c : s.map()) {
			most[0] = MAX(most[0], c.r);
			most[1] = MAX(most[1], c.g);
			most[2] = MAX(most[2], c.b);
		}
		EXPECT_EQ(most[0] > 0, row.red);
		EXPECT_EQ(most[1] > 0, row.green);
		EXPECT_EQ(most[2] > 0, row.blue);
	}
}

TEST(VisualServerBakedLight, HostileSamplerOctreesAreNeverWalked) {
	// The callback gets the tree with its header in place and may overwrite or cut words after
	// adding cells, so each row differs from a well-formed tree in one point.
	auto tree_of = [](std::function<void(SamplerOctree &)> p_build, int p_depth = 4) {
		SamplerOctree tree(p_depth);
		p_build(tree);
		return tree.get();
	};
	struct Row {
		const char *name;
		DVector<int> octree;
		const char *report;
	};
	// One word less than the 10 of the header.
	std::vector<int> short_header = { 0, 10, 4, 0, 0, 0, 0, 0, 0 };
	// Words 4 and 7 are the box's x position and x size. 3e38 is finite in each, but their sum of
	// 6e38 exceeds the largest float, about 3.4e38. In the last row the root fills words 10 to 13,
	// so the shared leaf is cell 14.
	const Row rows[] = {
		{ "nine words", to_dvector(short_header), "Sampler octree with a header shorter than 10 words: the baked light is not sampled." },
		{ "depth 1,000,000", tree_of([](SamplerOctree &t) { t.cell(1, 1, 1); }, 1000000), "Sampler octree with a depth of 1000000 (at most 32): the baked light is not sampled." },
		{ "root past the end", tree_of([](SamplerOctree &t) { t.words[1] = 500; t.cell(1, 1, 1); }), "Sampler octree with a cell index 500 outside the array: the baked light is not sampled." },
		{ "child past the end", tree_of([](SamplerOctree &t) { int root = t.cell(1, 1, 1, { 3 }); t.link(root, 0, 1 << 30); }), "Sampler octree with a cell index 1073741824 outside the array: the baked light is not sampled." },
		{ "negative child", tree_of([](SamplerOctree &t) { int root = t.cell(1, 1, 1, { 3 }); t.link(root, 0, -7); }), "Sampler octree with a cell index -7 outside the array: the baked light is not sampled." },
		{ "child slots cut off", tree_of([](SamplerOctree &t) { t.cell(1, 1, 1, { 0, 1, 2 }); t.words.resize(t.words.size() - 2); }), "Sampler octree with cell 10 with children past the end: the baked light is not sampled." },
		{ "an infinite box", tree_of([](SamplerOctree &t) { t.words[7] = int(float_bits(INFINITY)); t.cell(1, 1, 1); }), "Sampler octree with a box that is not finite: the baked light is not sampled." },
		{ "a box whose end overflows", tree_of([](SamplerOctree &t) { t.words[4] = t.words[7] = int(float_bits(3e38f)); t.cell(1, 1, 1); }), "Sampler octree with a box that is not finite: the baked light is not sampled." },
		{ "a cell its own child", tree_of([](SamplerOctree &t) { int root = t.cell(1, 1, 1, { 0 }); t.link(root, 0, root); }), "Sampler octree with cell 10 reached twice: the baked light is not sampled." },
		{ "two parents of one cell", tree_of([](SamplerOctree &t) { int root = t.cell(1, 1, 1, { 0, 1 }); int leaf = t.cell(2, 2, 2); t.link(root, 0, leaf); t.link(root, 1, leaf); }), "Sampler octree with cell 14 reached twice: the baked light is not sampled." },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		BakedScene s;
		ReportCapture reports;
		// The check runs when the octree is set, so the report arrives before any frame is drawn.
		s.vs->baked_light_set_sampler_octree(s.baked_light, row.octree);
		EXPECT_EQ(reports.texts(), std::vector<std::string>({ row.report }));
		// Kept as given, but never sampled: the users are left without a map.
		EXPECT_EQ(s.vs->baked_light_get_sampler_octree(s.baked_light).size(), row.octree.size());
		s.frame();
		EXPECT_TRUE(s.rasterizer.sampled.empty());
		// The geometry is in view and the sampler inside the baked light, so the refused octree is
		// what leaves it without a map.
		EXPECT_EQ(s.record(s.geometry)->data.sampled_light, RID());
	}
}

TEST(VisualServerBakedLight, ATreeDeeperThanItsHeaderPublishesNothing) {
	BakedScene s;
	SamplerOctree good(4);
	good.cell(256, 0, 0);
	s.vs->baked_light_set_sampler_octree(s.baked_light, good.get());
	// Inside the first child at both lower levels: from 0 to 5, then from 0 to 2.5, which a probe
	// reaching from 1 to 3 still touches. So the deep tree further down is followed to its end.
	s.vs->instance_set_transform(s.sampler_instance, Transform(Matrix3(), Vector3(2, 2, 2)));
	s.frame();
	ASSERT_EQ(s.rasterizer.sampled.size(), 1u);
	// Kept to show that the later frame leaves the geometry on this very map.
	RID published = s.rasterizer.sampled.back().rid;
	EXPECT_EQ(s.record(s.geometry)->data.sampled_light, published);

	// Three levels under a header that allows two: the walk stops where its
	// stack ends and the users keep last frame's map.
	SamplerOctree deep(1);
	int root = deep.cell(0, 0, 0, { 0 });
	int middle = deep.cell(0, 0, 0, { 0 });
	deep.link(root, 0, middle);
	deep.link(middle, 0, deep.cell(256, 0, 0));
	s.vs->baked_light_set_sampler_octree(s.baked_light, deep.get());
	ReportCapture reports;
	s.frame();
	// Reported while drawing, since this limit is met by the walk itself.
	EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Condition ' stack_pos>=depth ' is true." }));
	EXPECT_TRUE(s.rasterizer.sampled.empty());
	// A walk cut short must not replace or clear the map, in contrast to a probe with no baked
	// light around it, whose users lose theirs.
	EXPECT_EQ(s.record(s.geometry)->data.sampled_light, published);
}

TEST(VisualServerBakedLight, SamplersAreSampledOncePerPassForVisibleUsers) {
	BakedScene s;
	SamplerOctree tree(4);
	tree.cell(256, 0, 0);
	s.vs->baked_light_set_sampler_octree(s.baked_light, tree.get());
	RID second = s.box(Vector3(1, 0, -5));
	// Both boxes share one sampler, so they also share its map.
	s.vs->instance_geometry_set_baked_light_sampler(second, s.sampler_instance);
	s.frame();
	EXPECT_EQ(s.rasterizer.sampled.size(), 1u); // two users, one sampling
	s.frame();
	EXPECT_EQ(s.rasterizer.sampled.size(), 1u); // again the next pass

	// Users out of sight: nothing sampled, the last map kept.
	s.vs->instance_set_transform(s.geometry, Transform(Matrix3(), Vector3(0, 0, 50)));
	s.vs->instance_set_transform(second, Transform(Matrix3(), Vector3(0, 0, 50)));
	s.frame();
	EXPECT_TRUE(s.rasterizer.sampled.empty());
	EXPECT_TRUE(s.record(s.geometry)->data.sampled_light.is_valid());

	// No baked light around the probe: the users lose their map.
	s.vs->instance_set_transform(s.geometry, Transform(Matrix3(), Vector3(0, 0, -5)));
	s.vs->instance_set_transform(s.sampler_instance, Transform(Matrix3(), Vector3(50, 50, 50)));
	s.frame();
	EXPECT_TRUE(s.rasterizer.sampled.empty());
	EXPECT_EQ(s.record(s.geometry)->data.sampled_light, RID());
	// This box is still out of sight and loses the map as well: clearing reaches the sampler's
	// users whether or not they are visible.
	EXPECT_EQ(s.record(second)->data.sampled_light, RID());
}

namespace {

BSP_Tree box_bounds(const AABB &p_box) {
	DVector<Face3> faces;
	Vector3 c[8];
	// Bit 0 of the index selects the far x, bit 1 the far y and bit 2 the far z: corner 5 lies at
	// far x, near y and far z.
	for (int i = 0; i < 8; i++)
		c[i] = p_box.pos + Vector3(i & 1 ? p_box.size.x : 0, i & 2 ? p_box.size.y : 0, i & 4 ? p_box.size.z : 0);
	// Each side wound so that the tree finds the inside within the box.
	const int quads[6][4] = { { 0, 2, 3, 1 }, { 4, 5, 7, 6 }, { 0, 1, 5, 4 }, { 3, 2, 6, 7 }, { 1, 3, 7, 5 }, { 0, 4, 6, 2 } };
	for (const auto &q : quads) {
		// The corners are taken backwards, from the third to the first, which turns the face over.
		// Changing this order would swap inside and outside.
		faces.push_back(Face3(c[q[2]], c[q[1]], c[q[0]]));
		faces.push_back(Face3(c[q[3]], c[q[2]], c[q[0]]));
	}
	return BSP_Tree(faces);
}

/* Room A around the camera (z from 1 down to -10), room B beyond it (-10 to
 * -30), and a 4 x 4 portal pair in the wall between them: A's portal faces
 * into B (-z), B's faces back (+z). One box stands in each room. */
struct TwoRooms : Scene {
	RID room_base_a, room_base_b, portal_base;
	RID room_a, room_b, portal_a, portal_b, in_a, in_b;

	TwoRooms() {
		room_base_a = vs->room_create();
		room_base_b = vs->room_create();
		// z runs from -10 to -10 + 11 = 1, so the camera at the origin stands inside, and the room
		// ends at the wall where the other one begins.
		vs->room_set_bounds(room_base_a, box_bounds(AABB(Vector3(-5, -5, -10), Vector3(10, 10, 11))));
		vs->room_set_bounds(room_base_b, box_bounds(AABB(Vector3(-5, -5, -30), Vector3(10, 10, 20))));
		// Both portal instances share this base, so a setting such as the disable distance applies
		// to both sides of the door.
		portal_base = vs->portal_create();
		Vector<Vector2> square;
		for (Vector2 p : { Vector2(-2, -2), Vector2(2, -2), Vector2(2, 2), Vector2(-2, 2) })
			square.push_back(p);
		vs->portal_set_shape(portal_base, square);
		for (RID base : { room_base_a, room_base_b, portal_base })
			bases.push_back(base);
		room_a = place(room_base_a, Transform());
		room_b = place(room_base_b, Transform());
		// Unrotated, a portal faces +z; half a turn about y makes this one face -z. The two must
		// face each other at the same place to connect.
		portal_a = place(portal_base, Transform(Matrix3(Vector3(0, 1, 0), Math_PI), Vector3(0, 0, -10)));
		portal_b = place(portal_base, Transform(Matrix3(), Vector3(0, 0, -10)));
		// Rooms are placed first, because membership is refused unless the target instance has a
		// room as its base.
		vs->instance_set_room(portal_a, room_a);
		vs->instance_set_room(portal_b, room_b);
		in_a = box(Vector3(0, 0, -5));
		in_b = box(Vector3(0, 0, -20));
		vs->instance_set_room(in_a, room_a);
		vs->instance_set_room(in_b, room_b);
	}
	RID place(RID p_base, const Transform &p_xform) {
		RID instance = vs->instance_create();
		vs->instance_set_base(instance, p_base);
		vs->instance_set_scenario(instance, scenario);
		vs->instance_set_transform(instance, p_xform);
		return instance;
	}
	// The instance must have a portal as its base.
	const VisualServerRaster::PortalInfo *portal(RID p_instance) const { return record(p_instance)->portal_info; }
};

} // namespace

TEST(VisualServerRooms, TheWalkGoesThroughAnOpenPortalOnce) {
	TwoRooms s;
	// Portals are connected while drawing, so nothing can be said about the link before the first
	// frame.
	s.frame();
	ASSERT_NE(s.portal(s.portal_a), nullptr);
	EXPECT_EQ(s.portal(s.portal_a)->connected, s.record(s.portal_b));
	EXPECT_EQ(s.portal(s.portal_b)->connected, s.record(s.portal_a));
	EXPECT_EQ(s.vs->instance_get_room(s.in_b), s.room_b);
	EXPECT_EQ(as_set(s.drawn({ s.in_a, s.in_b })), as_set({ s.in_a, s.in_b }));
	uint64_t pass = s.vs->get_render_pass();
	// A portal or room is stamped with the pass in which the walk reached it, so the current
	// number means it was visited in this frame.
	EXPECT_EQ(s.portal(s.portal_a)->last_visited_pass, pass);
	EXPECT_EQ(s.record(s.room_b)->room_info->last_visited_pass, pass);

	// The rooms agree with their bounds: the camera stands in A only.
	EXPECT_TRUE(s.vs->room_get_bounds(s.room_base_a).point_is_inside(Vector3()));
	EXPECT_FALSE(s.vs->room_get_bounds(s.room_base_b).point_is_inside(Vector3()));

	// Turned away, B's portal no longer faces A's: the door is shut.
	s.vs->instance_set_transform(s.portal_b, Transform(Matrix3(Vector3(1, 0, 0), Math_PI / 2), Vector3(0, 0, -10)));
	s.frame();
	EXPECT_EQ(s.portal(s.portal_a)->connected, nullptr);
	EXPECT_EQ(s.drawn({ s.in_a, s.in_b }), std::vector<RID>({ s.in_a }));

	// Beyond the disable distance the portal is not passed either.
	s.vs->instance_set_transform(s.portal_b, Transform(Matrix3(), Vector3(0, 0, -10)));
	// The portals are 10 units from the camera, beyond the new limit of 5.
	s.vs->portal_set_disable_distance(s.portal_base, 5);
	s.frame();
	// The distance stops the walk but does not undo the connection.
	EXPECT_EQ(s.portal(s.portal_a)->connected, s.record(s.portal_b));
	EXPECT_EQ(s.drawn({ s.in_a, s.in_b }), std::vector<RID>({ s.in_a }));
	s.vs->portal_set_disable_distance(s.portal_base, 0); // never disabled
	s.frame();
	EXPECT_EQ(as_set(s.drawn({ s.in_a, s.in_b })), as_set({ s.in_a, s.in_b }));
}

TEST(VisualServerRooms, RoomMembershipAndItsReports) {
	TwoRooms s;
	struct Row {
		const char *name;
		std::function<void()> call;
		const char *report;
	};
	// The rows run in order on one scene and build on each other: the second puts room A into room
	// B, then tries the reverse, which would close a circle. The checks after the loop and the
	// portal test below rely on A staying in B.
	const Row rows[] = {
		{ "a room in itself", [&] { s.vs->instance_set_room(s.room_a, s.room_a); }, "Condition ' parent == room ' is true." },
		{ "a room in its own room", [&] { s.vs->instance_set_room(s.room_a, s.room_b); s.vs->instance_set_room(s.room_b, s.room_a); }, "Condition ' parent == room ' is true." },
		{ "into something not a room", [&] { s.vs->instance_set_room(s.in_a, s.in_b); }, "Condition ' room->base_type!=INSTANCE_ROOM ' is true." },
		{ "a portal made exterior", [&] { s.vs->instance_set_exterior(s.portal_a, true); }, "Condition ' instance->base_type == INSTANCE_PORTAL ' is true." },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		ReportCapture reports;
		row.call();
		ASSERT_FALSE(reports.empty());
		EXPECT_EQ(reports.texts().back(), row.report);
	}
	EXPECT_EQ(s.vs->instance_get_room(s.room_a), s.room_b);
	// The refused call leaves room B without a parent.
	EXPECT_EQ(s.vs->instance_get_room(s.room_b), RID());
	EXPECT_FALSE(s.vs->instance_is_exterior(s.portal_a));

	// A child room's portals are kept by its parent while they are not
	// connected, and given back when it leaves the parent.
	s.frame();
	// The frame before this connected the portals; turning B's away breaks the link, and the next
	// frame notices it.
	s.vs->instance_set_transform(s.portal_b, Transform(Matrix3(Vector3(1, 0, 0), Math_PI / 2), Vector3(0, 0, -10)));
	s.frame();
	// The set holds non-const pointers, so the lookup needs the cast; nothing is modified through
	// it.
	EXPECT_TRUE(s.record(s.room_b)->room_info->disconnected_child_portals.has(const_cast<Instance *>(s.record(s.portal_a))));
	s.vs->instance_set_room(s.room_a, RID());
	EXPECT_TRUE(s.record(s.room_b)->room_info->disconnected_child_portals.empty());

	// Freeing a room base leaves its members in no room.
	s.vs->free(s.room_base_b);
	// Freed by hand above, so it is taken off the list that the destructor goes through.
	s.bases.erase(std::find(s.bases.begin(), s.bases.end(), s.room_base_b));
	// The box and the portal were both assigned to room B and must both be released.
	EXPECT_EQ(s.vs->instance_get_room(s.in_b), RID());
	EXPECT_EQ(s.vs->instance_get_room(s.portal_b), RID());
}

TEST(VisualServerRooms, RoomlessGeometryIsFoundInTheRoomsThatHoldIt) {
	TwoRooms s;
	RID loose = s.box(Vector3(0, 0, -20)); // in B, but assigned to no room
	s.frame();
	const Instance *record = s.record(loose);
	// The box spans z -20.5 to -19.5, well inside B (-10 to -30) and clear of A, so one room is
	// found.
	EXPECT_EQ(record->auto_rooms.size(), 1);
	EXPECT_TRUE(record->valid_auto_rooms.has(const_cast<Instance *>(s.record(s.room_b))));
	std::vector<RID> drawn = s.drawn({ loose });
	// Compared as a list, so the box must be drawn exactly once.
	EXPECT_EQ(drawn, std::vector<RID>({ loose }));

	// Door shut: B is not entered, and what stands in it is not drawn.
	s.vs->instance_set_transform(s.portal_b, Transform(Matrix3(Vector3(1, 0, 0), Math_PI / 2), Vector3(0, 0, -10)));
	s.frame();
	// The box still lies in the camera's frustum, so it is the unreachable room that hides it.
	EXPECT_TRUE(s.drawn({ loose }).empty());
}
