/* Scenarios and instances of the visual server: the update queue, the octree
 * element each instance gets, light pairing and the cull queries against a
 * brute-force test, freeing with dependents, and the resource operations that
 * queue the instances using a resource. */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <random>
#include <set>

#include "core/math/math_funcs.h"
#include "servers/visual/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/servers/recording_rasterizer.h"
#include "tests/support/report_capture.h"

namespace {

typedef VisualServerRaster::Instance Instance;

/* A started server over the dummy rasterizer, finished at the end. */
struct DummyServer {
	// The rasterizer is a member, so it outlives the destructor's body: finish and memdelete both
	// run while the server's pointer to it is still good.
	RasterizerDummy rasterizer;
	VisualServerRaster *vs = nullptr;

	DummyServer() {
		vs = memnew(VisualServerRaster(&rasterizer));
		vs->init();
	}
	// finish runs before the memory goes. Members are destroyed after this body, and locals of a
	// test declared after the DummyServer go before it.
	~DummyServer() {
		vs->finish();
		memdelete(vs);
	}
	// Gives the server's own record, not a copy. Tests fetch the pointer once and read it again
	// after later calls to see what changed, so it must not be read after the instance is freed.
	const Instance *record(RID p_instance) const { return vs->get_instance_record(p_instance); }

	/* An instance whose base is a multimesh of the given local box. */
	RID box(RID p_scenario, const AABB &p_box, RID *r_base = nullptr) {
		// A multimesh serves as the base because its box can be set directly, without building any
		// surface.
		RID multimesh = vs->multimesh_create();
		vs->multimesh_set_aabb(multimesh, p_box);
		RID instance = vs->instance_create();
		vs->instance_set_base(instance, multimesh);
		// An invalid scenario, RID(), leaves the instance outside of any scenario; tests use this
		// to look at the state before joining.
		if (p_scenario.is_valid())
			vs->instance_set_scenario(instance, p_scenario);
		if (r_base)
			*r_base = multimesh;
		// Bases are kept in creation order, across box and light alike, so tests can name them by
		// index: bases[0] belongs to the first instance made through these two helpers.
		bases.push_back(multimesh);
		return instance;
	}
	/* An instance of an omni or spot light of the given radius. */
	RID light(RID p_scenario, float p_radius, VisualServer::LightType p_type = VisualServer::LIGHT_OMNI) {
		RID light = vs->light_create(p_type);
		// The radius is set while no instance uses the light yet, so the instance made below
		// starts out with its final bounds.
		vs->light_set_param(light, VisualServer::LIGHT_PARAM_RADIUS, p_radius);
		RID instance = vs->instance_create();
		vs->instance_set_base(instance, light);
		if (p_scenario.is_valid())
			vs->instance_set_scenario(instance, p_scenario);
		bases.push_back(light);
		return instance;
	}
	/* The bases made for the instances; the server does not free the
	 * rasterizer's resources at finish, so the test does. */
	std::vector<RID> bases;
	// Goes through vs->free, so it has to run before the destructor calls finish. The list is
	// emptied afterwards, which makes a second call harmless. A test that frees a base by itself
	// must take it out of the list first.
	void free_bases() {
		for (RID base : bases)
			vs->free(base);
		bases.clear();
	}
};

// Cull results come in no promised order. Sorting by RID here, and the expected list in the same
// way, turns the comparison into one of sets that still notices duplicates.
std::vector<RID> sorted(Vector<RID> p_rids) {
	std::vector<RID> out;
	for (int i = 0; i < p_rids.size(); i++)
		out.push_back(p_rids[i]);
	std::sort(out.begin(), out.end());
	return out;
}

// The basis stays the identity, so a world box is the local box shifted by the origin, with its
// size unchanged.
Transform moved_to(const Vector3 &p_origin) {
	Transform t;
	t.origin = p_origin;
	return t;
}

/* The octree's own convex test: the box corner furthest along each plane's
 * inside is under every plane. */
bool inside_convex(const AABB &p_box, const Vector<Plane> &p_planes) {
	// The corner opposite to pos; together the two hold the lowest and highest coordinate of the
	// box on each axis.
	Vector3 end = p_box.pos + p_box.size;
	for (int i = 0; i < p_planes.size(); i++) {
		const Plane &p = p_planes[i];
		// Takes on each axis the coordinate that makes normal.dot(point) smallest. For the box
		// from (0,0,0) to (1,1,1) and the normal (1,0,0) this is (0,1,1), with a distance of 0: a
		// plane with d = 0.5 keeps the box, one with d = -1 has even this corner over it and
		// rejects it.
		Vector3 point(p.normal.x > 0 ? p_box.pos.x : end.x, p.normal.y > 0 ? p_box.pos.y : end.y, p.normal.z > 0 ? p_box.pos.z : end.z);
		if (p.is_point_over(point))
			return false;
	}
	// Each plane is tested alone, so a box near an edge of the volume can pass without touching
	// it. The octree accepts such boxes as well, and a tighter test here would make the sets
	// differ.
	return true;
}

// A seeded source of scenes, so a failing seed shown by the trace can be run again.
struct Random {
	std::mt19937 engine;
	explicit Random(uint32_t p_seed)
	    : engine(p_seed) {}
	float real(float p_from, float p_to) { return std::uniform_real_distribution<float>(p_from, p_to)(engine); }
	// C++ leaves the order of the three draws to the compiler, so one seed may give other points
	// in another build. The tests compare two answers about the same scene and do not rely on
	// particular coordinates.
	Vector3 point(float p_extent) { return Vector3(real(-p_extent, p_extent), real(-p_extent, p_extent), real(-p_extent, p_extent)); }
	AABB box(float p_extent, float p_max_size) {
		// Sides start at 0.1 because an instance with a zero box gets no octree element and could
		// not be found. With an extent of 0 the corner is the origin, which is how the tests make
		// local boxes.
		return AABB(point(p_extent), Vector3(real(0.1, p_max_size), real(0.1, p_max_size), real(0.1, p_max_size)));
	}
};

} // namespace

TEST(VisualServerInstances, QueueAndOctreeElement) {
	DummyServer s;
	RID scenario = s.vs->scenario_create();
	RID base;
	RID instance = s.box(RID(), AABB(Vector3(), Vector3(1, 1, 1)), &base);
	const Instance *r = s.record(instance);
	ASSERT_TRUE(r);

	// In no scenario: never queued, never in an octree.
	s.vs->instance_set_transform(instance, moved_to(Vector3(5, 0, 0)));
	s.vs->update_instances();
	// An octree_id of 0 means that the instance has no element.
	EXPECT_EQ(r->octree_id, 0u);
	EXPECT_FALSE(r->update);

	// Joining queues it with the box flag; the first query makes its element.
	s.vs->instance_set_scenario(instance, scenario);
	EXPECT_TRUE(r->update);
	EXPECT_TRUE(r->update_aabb);
	EXPECT_EQ(r->octree_id, 0u);
	// The query box covers x from 4 to 7 and the instance x from 5 to 6. No update_instances call
	// comes before it: the query works off the queue itself, as the cleared flag below shows.
	EXPECT_EQ(sorted(s.vs->instances_cull_aabb(AABB(Vector3(4, -1, -1), Vector3(3, 3, 3)), scenario)), std::vector<RID>{ instance });
	EXPECT_NE(r->octree_id, 0u);
	EXPECT_FALSE(r->update);
	EXPECT_EQ(r->transformed_aabb, AABB(Vector3(5, 0, 0), Vector3(1, 1, 1)));
	// Taken after the first update, so the later comparison counts just the updates that follow.
	uint64_t version = r->version;

	// The same transform again: only the change is counted.
	s.vs->draw();
	s.vs->instance_set_transform(instance, moved_to(Vector3(5, 0, 0)));
	EXPECT_TRUE(s.vs->has_changed());
	EXPECT_FALSE(r->update);
	// Several setters, one update.
	s.vs->instance_set_transform(instance, moved_to(Vector3(6, 0, 0)));
	s.vs->instance_set_transform(instance, moved_to(Vector3(7, 0, 0)));
	s.vs->update_instances();
	// Two real moves raise the version by one: the instance waits in the queue once and the update
	// uses the last transform.
	EXPECT_EQ(r->version, version + 1);
	EXPECT_EQ(r->transformed_aabb.pos, Vector3(7, 0, 0));

	// The extra margin waits for the next box update.
	s.vs->instance_set_extra_visibility_margin(instance, 0.5);
	EXPECT_FALSE(r->update);
	s.vs->update_instances();
	EXPECT_EQ(r->transformed_aabb, AABB(Vector3(7, 0, 0), Vector3(1, 1, 1)));
	s.vs->multimesh_set_aabb(base, AABB(Vector3(), Vector3(1, 1, 1))); // queues its instances for their box
	s.vs->update_instances();
	// The margin of 0.5 is added on both sides: pos goes from 0 to -0.5 and the size from 1 to 1 +
	// 2 * 0.5 = 2. With the origin at x = 7 the world box then starts at 6.5.
	EXPECT_EQ(r->aabb, AABB(Vector3(-0.5, -0.5, -0.5), Vector3(2, 2, 2)));
	EXPECT_EQ(s.vs->instance_get_base_aabb(instance), r->aabb);
	EXPECT_EQ(r->transformed_aabb, AABB(Vector3(6.5, -0.5, -0.5), Vector3(2, 2, 2)));

	// A mirroring basis is noted for the rasterizer.
	Transform mirrored;
	// A negative scale on one axis flips the handedness of the basis; scaling two axes by -1 would
	// be a rotation and no mirror.
	mirrored.basis.scale(Vector3(-1, 1, 1));
	s.vs->instance_set_transform(instance, mirrored);
	s.vs->update_instances();
	EXPECT_TRUE(r->data.mirror);

	// A mesh without surfaces has a zero box: no element, never found.
	RID mesh = s.vs->mesh_create();
	RID empty = s.vs->instance_create();
	s.vs->instance_set_base(empty, mesh);
	s.vs->instance_set_scenario(empty, scenario);
	// The box holds both instances, and the single hit is the first one, which is still in the
	// scenario with its multimesh base.
	EXPECT_TRUE(s.vs->instances_cull_aabb(AABB(Vector3(-100, -100, -100), Vector3(200, 200, 200)), scenario).size() == 1);
	EXPECT_EQ(s.record(empty)->octree_id, 0u);

	// Changing the base takes the element away until the next update (and
	// without a margin, the empty mesh gives it none).
	s.vs->instance_set_extra_visibility_margin(instance, 0);
	s.vs->instance_set_base(instance, mesh);
	EXPECT_EQ(r->octree_id, 0u);
	EXPECT_TRUE(s.vs->instances_cull_aabb(AABB(Vector3(-100, -100, -100), Vector3(200, 200, 200)), scenario).empty());

	s.vs->free(empty);
	s.vs->free(instance);
	s.vs->free(mesh);
	s.vs->free(scenario);
	s.free_bases();
}

TEST(VisualServerInstances, SettersAndGetters) {
	DummyServer s;
	RID instance = s.vs->instance_create();
	RID mesh = s.vs->mesh_create();
	// The morph target count is set before the surface is added, since a mesh that already has a
	// surface refuses to change it.
	s.vs->mesh_set_morph_target_count(mesh, 2);
	Array arrays;
	// The array is indexed by array type, so it needs a slot for every type even though only the
	// vertex slot is filled.
	arrays.resize(VisualServer::ARRAY_MAX);
	DVector<Vector3> points;
	points.push_back(Vector3(1, 2, 3));
	arrays[VisualServer::ARRAY_VERTEX] = points;
	s.vs->mesh_add_surface(mesh, VisualServer::PRIMITIVE_POINTS, arrays);
	s.vs->instance_set_base(instance, mesh);
	const Instance *r = s.record(instance);

	// A mesh base brings one weight per morph target (at rest) and one
	// material per surface.
	ASSERT_EQ(r->data.morph_values.size(), 2);
	EXPECT_EQ(r->data.morph_values[0], 0.0f);
	EXPECT_EQ(r->data.morph_values[1], 0.0f);
	EXPECT_EQ(r->data.materials.size(), 1);
	EXPECT_EQ(s.vs->instance_get_base(instance), mesh);

	RID material = s.vs->material_create();
	s.vs->instance_set_morph_target_weight(instance, 1, 0.25);
	s.vs->instance_set_surface_material(instance, 0, material);
	s.vs->instance_set_layer_mask(instance, 6);
	s.vs->instance_attach_object_instance_ID(instance, 77);
	s.vs->instance_set_exterior(instance, true);
	s.vs->instance_geometry_set_material_override(instance, material);
	s.vs->instance_geometry_set_draw_range(instance, 1, 9);
	s.vs->instance_geometry_set_baked_light_texture_index(instance, 3);
	s.vs->instance_geometry_set_cast_shadows_setting(instance, VisualServer::SHADOW_CASTING_SETTING_DOUBLE_SIDED);
	// 0.25 is exact in binary, so the double passed in and the float read back can be compared
	// with ==.
	EXPECT_EQ(s.vs->instance_get_morph_target_weight(instance, 1), 0.25f);
	EXPECT_EQ(r->data.materials[0], material);
	EXPECT_EQ(s.vs->instance_get_layer_mask(instance), 6u);
	EXPECT_EQ(s.vs->instance_get_object_instance_ID(instance), 77u);
	EXPECT_TRUE(s.vs->instance_is_exterior(instance));
	EXPECT_EQ(s.vs->instance_geometry_get_material_override(instance), material);
	EXPECT_EQ(s.vs->instance_geometry_get_draw_range_min(instance), 1.0f);
	EXPECT_EQ(s.vs->instance_geometry_get_draw_range_max(instance), 9.0f);
	EXPECT_EQ(s.vs->instance_geometry_get_baked_light_texture_index(instance), 3);
	EXPECT_EQ(s.vs->instance_geometry_get_cast_shadows_setting(instance), VisualServer::SHADOW_CASTING_SETTING_DOUBLE_SIDED);

	// A new surface queues the instance for its materials: the list grows,
	// what was set stays.
	s.vs->mesh_add_surface(mesh, VisualServer::PRIMITIVE_POINTS, arrays);
	// The list does not grow inside mesh_add_surface; the flag only asks for it, and the next
	// update does the work.
	EXPECT_TRUE(r->update_materials);
	s.vs->update_instances();
	ASSERT_EQ(r->data.materials.size(), 2);
	EXPECT_EQ(r->data.materials[0], material);
	// The new surface gets an empty override, while slot 0 still has the material set before.
	EXPECT_EQ(r->data.materials[1], RID());

	// Flag 3 stores the setting 1 and reads any setting but off as set.
	for (int setting : { 1, 2, 3 }) {
		s.vs->instance_geometry_set_cast_shadows_setting(instance, VisualServer::ShadowCastingSetting(setting));
		EXPECT_TRUE(s.vs->instance_geometry_get_flag(instance, VisualServer::INSTANCE_FLAG_CAST_SHADOW)) << setting;
	}
	s.vs->instance_geometry_set_flag(instance, VisualServer::INSTANCE_FLAG_CAST_SHADOW, false);
	EXPECT_FALSE(s.vs->instance_geometry_get_flag(instance, VisualServer::INSTANCE_FLAG_CAST_SHADOW));
	s.vs->instance_geometry_set_flag(instance, VisualServer::INSTANCE_FLAG_CAST_SHADOW, true);
	EXPECT_EQ(s.vs->instance_geometry_get_cast_shadows_setting(instance), VisualServer::SHADOW_CASTING_SETTING_ON);
	for (VisualServer::InstanceFlags flag : { VisualServer::INSTANCE_FLAG_VISIBLE, VisualServer::INSTANCE_FLAG_BILLBOARD,
	             VisualServer::INSTANCE_FLAG_BILLBOARD_FIX_Y, VisualServer::INSTANCE_FLAG_RECEIVE_SHADOWS,
	             VisualServer::INSTANCE_FLAG_DEPH_SCALE, VisualServer::INSTANCE_FLAG_VISIBLE_IN_ALL_ROOMS }) {
		// Each flag is flipped from its current value, so the loop needs no knowledge of the
		// defaults. The check after it does: billboard, its fixed y and depth scale start off,
		// receiving shadows and being visible start on.
		bool start = s.vs->instance_geometry_get_flag(instance, flag);
		s.vs->instance_geometry_set_flag(instance, flag, !start);
		EXPECT_EQ(s.vs->instance_geometry_get_flag(instance, flag), !start) << flag;
	}
	EXPECT_TRUE(r->data.billboard && r->data.billboard_y && r->data.depth_scale && !r->data.receive_shadows && !r->visible);
	s.vs->instance_geometry_set_flag(instance, VisualServer::INSTANCE_FLAG_USE_BAKED_LIGHT, true); // ignored
	EXPECT_FALSE(s.vs->instance_geometry_get_flag(instance, VisualServer::INSTANCE_FLAG_USE_BAKED_LIGHT));

	// Reports: indexes out of range, a light call on a mesh, an unknown base.
	ReportCapture reports;
	// With two weights, index 2 is the first one past the end, and -1 below is the first one
	// before the start.
	s.vs->instance_set_morph_target_weight(instance, 2, 1);
	s.vs->instance_set_surface_material(instance, -1, material);
	EXPECT_FALSE(s.vs->instance_light_is_enabled(instance));
	s.vs->instance_light_set_enabled(instance, false);
	// Four calls give four texts in call order. The texts contain the server's own expressions and
	// parameter names, p_shape for one, so renaming those in the server breaks this line. The
	// getter's report names a returned value, the setter's does not.
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Index p_shape out of size (instance->data.morph_values.size()).", "Index p_surface out of size (instance->data.materials.size()).", "Condition ' instance->base_type!=INSTANCE_LIGHT ' is true. returned: false", "Condition ' instance->base_type!=INSTANCE_LIGHT ' is true." }));
	reports.clear();
	RID camera = s.vs->camera_create();
	// A camera is a valid identifier but no kind of base. The call does not keep the old mesh: the
	// instance ends with no base and no weights.
	s.vs->instance_set_base(instance, camera);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Method/Function Failed." }));
	EXPECT_EQ(s.vs->instance_get_base(instance), RID());
	EXPECT_EQ(r->base_type, VisualServer::INSTANCE_NONE);
	EXPECT_EQ(r->data.morph_values.size(), 0);

	// A freed instance: each getter reports and answers its default.
	s.vs->free(instance);
	reports.clear();
	EXPECT_EQ(s.vs->instance_get_base(instance), RID());
	EXPECT_EQ(s.vs->instance_get_layer_mask(instance), 0u);
	EXPECT_FALSE(s.vs->instance_geometry_get_flag(instance, VisualServer::INSTANCE_FLAG_VISIBLE));
	EXPECT_EQ(s.vs->instance_geometry_get_cast_shadows_setting(instance), VisualServer::SHADOW_CASTING_SETTING_OFF);
	// Four getters with two reports each make 8. The owner's lookup takes the even places and the
	// operation's own report the odd ones, which is why the texts are read at 1, 3 and 7.
	EXPECT_EQ(reports.count(), 8u); // the owner's lookup, then the operation's own
	EXPECT_EQ(reports.texts()[1], "Condition ' !instance ' is true. returned: RID()");
	EXPECT_EQ(reports.texts()[3], "Condition ' !instance ' is true. returned: 0");
	EXPECT_EQ(reports.texts()[7], "Condition ' !instance ' is true. returned: SHADOW_CASTING_SETTING_OFF");

	s.vs->free(camera);
	s.vs->free(material);
	s.vs->free(mesh);
}

TEST(VisualServerInstances, ScenarioRecordAndDirectionalLights) {
	DummyServer s;
	RID scenario = s.vs->scenario_create();
	RID other = s.vs->scenario_create();
	RID environment = s.vs->environment_create();
	s.vs->scenario_set_environment(scenario, environment);
	s.vs->scenario_set_fallback_environment(scenario, RID());
	s.vs->scenario_set_debug(scenario, VisualServer::SCENARIO_DEBUG_WIREFRAME);
	EXPECT_EQ(s.vs->scenario_get_environment(scenario, RID()), environment);
	EXPECT_EQ(s.vs->get_scenario_record(scenario)->debug, VisualServer::SCENARIO_DEBUG_WIREFRAME);

	// The order of these two calls matters later: bases[0] is the sun's directional light and
	// bases[1] the lamp's omni light.
	RID sun = s.light(scenario, 1, VisualServer::LIGHT_DIRECTIONAL);
	RID lamp = s.light(scenario, 1);
	// A reference into the scenario's record. It follows every change to the list, but ends with
	// the scenario, so nothing reads it after the free below.
	const List<RID> &directional = s.vs->get_scenario_record(scenario)->directional_lights;
	// The lamp is in the scenario too, but only the directional light is listed.
	ASSERT_EQ(directional.size(), 1);
	EXPECT_EQ(directional.front()->get(), sun);
	EXPECT_EQ(s.vs->instance_get_scenario(sun), scenario);

	// Another scenario: it moves over to that one's list.
	s.vs->instance_set_scenario(sun, other);
	EXPECT_EQ(directional.size(), 0);
	EXPECT_EQ(s.vs->get_scenario_record(other)->directional_lights.size(), 1);
	// Another base: it leaves the list.
	s.vs->instance_set_base(sun, s.bases[1]);
	EXPECT_EQ(s.vs->get_scenario_record(other)->directional_lights.size(), 0);
	s.vs->instance_set_base(sun, s.bases[0]);
	EXPECT_EQ(s.vs->get_scenario_record(other)->directional_lights.size(), 1);

	ReportCapture reports;
	// The lamp is still inside. Freeing the scenario lets it go without a report, and the lamp
	// itself lives on.
	s.vs->free(scenario);
	EXPECT_TRUE(reports.empty());
	EXPECT_EQ(s.vs->instance_get_scenario(lamp), RID());
	EXPECT_EQ(s.vs->scenario_get_environment(scenario, RID()), RID());
	// The owner's lookup reports first, so the operation's own text is the last one.
	EXPECT_EQ(reports.texts().back(), "Condition ' !scenario ' is true. returned: RID()");
	reports.clear();
	EXPECT_TRUE(s.vs->instances_cull_aabb(AABB(Vector3(), Vector3(1, 1, 1)), scenario).empty());
	// The word after "returned:" is the source text of the returned expression, here the name of
	// the server's result variable, which is empty at that point.
	EXPECT_EQ(reports.texts().back(), "Condition ' !scenario ' is true. returned: instances");

	for (RID rid : { sun, lamp, other, environment })
		s.vs->free(rid);
	s.free_bases();
}

// Cull queries against a brute-force test of every instance's world box, over
// random scenes: the same sets, in any order.
TEST(VisualServerInstances, CullsMatchBruteForce) {
	// The counts stay well below the 1024 results a query can return. A scene above that could
	// have its answer cut off, and the sets would differ for no other reason than the cap.
	const struct {
		uint32_t seed;
		int instances;
		float extent;
		float max_size;
	} scenes[] = {
		{ 1, 40, 10, 3 },
		{ 2, 300, 50, 4 },
		{ 3, 300, 5, 2 }, // crowded
		{ 4, 200, 1000, 60 }, // spread
	};
	for (const auto &scene : scenes) {
		SCOPED_TRACE(scene.seed);
		DummyServer s;
		Random random(scene.seed);
		RID scenario = s.vs->scenario_create();
		std::vector<RID> instances;
		for (int i = 0; i < scene.instances; i++) {
			// The local box sits at the origin and the transform places it, so the world box has
			// to come out of the server's update rather than straight from the base.
			RID instance = s.box(scenario, random.box(0, scene.max_size));
			s.vs->instance_set_transform(instance, moved_to(random.point(scene.extent)));
			instances.push_back(instance);
		}
		// The brute-force side reads transformed_aabb from the records, which is up to date only
		// after the queue has been worked off.
		s.vs->update_instances();
		// Tests every instance one by one, with no use of the octree. It reads the server's stored
		// world box instead of computing its own, so rounding cannot make the two sides disagree
		// on a box that just touches the query.
		auto brute = [&](const std::function<bool(const AABB &)> &p_hit) {
			std::vector<RID> out;
			for (RID instance : instances) {
				if (p_hit(s.record(instance)->transformed_aabb))
					out.push_back(instance);
			}
			std::sort(out.begin(), out.end());
			return out;
		};
		for (int q = 0; q < 30; q++) {
			SCOPED_TRACE(q);
			AABB box = random.box(scene.extent, scene.extent);
			// The inclusive test counts boxes that share only a face, edge or corner, and the
			// query is expected to do the same.
			EXPECT_EQ(sorted(s.vs->instances_cull_aabb(box, scenario)), brute([&](const AABB &b) { return b.intersects_inclusive(box); }));
			// Points are drawn from 1.2 times the extent, so some segments begin or end outside
			// the area where the instances were placed.
			Vector3 from = random.point(scene.extent * 1.2), to = random.point(scene.extent * 1.2);
			EXPECT_EQ(sorted(s.vs->instances_cull_ray(from, to, scenario)), brute([&](const AABB &b) { return b.intersects_segment(from, to); }));
			Vector<Plane> planes;
			for (int p = 0; p < 4; p++) {
				Vector3 normal = random.point(1).normalized();
				// d is the normal's dot product with a point from the inner half of the scene, so
				// the plane passes through that point and tends to split the scene rather than
				// miss it. The four planes need not enclose a volume.
				planes.push_back(Plane(normal, normal.dot(random.point(scene.extent * 0.5))));
			}
			EXPECT_EQ(sorted(s.vs->instances_cull_convex(planes, scenario)), brute([&](const AABB &b) { return inside_convex(b, planes); }));
		}
		// Move a tenth of them and ask again.
		for (size_t i = 0; i < instances.size(); i += 10)
			s.vs->instance_set_transform(instances[i], moved_to(random.point(scene.extent)));
		s.vs->update_instances(); // before the brute force reads the boxes
		AABB box = random.box(scene.extent, scene.extent);
		EXPECT_EQ(sorted(s.vs->instances_cull_aabb(box, scenario)), brute([&](const AABB &b) { return b.intersects_inclusive(box); }));
		// The scenario goes first, with its instances still in it; they leave it and are freed
		// afterwards.
		s.vs->free(scenario);
		for (RID instance : instances)
			s.vs->free(instance);
		s.free_bases();
	}
}

TEST(VisualServerInstances, CullCapAndNonFiniteQueries) {
	DummyServer s;
	RID scenario = s.vs->scenario_create();
	std::vector<RID> instances;
	for (int i = 0; i < 1100; i++) {
		instances.push_back(s.box(scenario, AABB(Vector3(), Vector3(1, 1, 1))));
		// Lays out rows of 40 unit boxes side by side: i = 85 lands at x = 85 % 40 = 5 and y = 85
		// / 40 = 2. The 1100 boxes fill 27 rows and half of another.
		s.vs->instance_set_transform(instances.back(), moved_to(Vector3(i % 40, i / 40, 0)));
	}
	AABB all(Vector3(-1, -1, -1), Vector3(50, 50, 3));
	// All 1100 boxes lie inside, so the answer is the cap itself.
	EXPECT_EQ(s.vs->instances_cull_aabb(all, scenario).size(), 1024);
	// At y = 0.5 the segment runs through row 0, whose boxes span y from 0 to 1, and misses row 1,
	// which starts at y = 1. The x range covers all 40 columns.
	EXPECT_EQ(s.vs->instances_cull_ray(Vector3(-1, 0.5, 0.5), Vector3(50, 0.5, 0.5), scenario).size(), 40); // one row

	float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
	ReportCapture reports;
	EXPECT_TRUE(s.vs->instances_cull_aabb(AABB(Vector3(nan, 0, 0), Vector3(1, 1, 1)), scenario).empty());
	// An infinite box is not taken as "everything"; like one with a NaN it finds nothing, and
	// without a report, as the check after these queries shows.
	EXPECT_TRUE(s.vs->instances_cull_aabb(AABB(Vector3(-inf, -inf, -inf), Vector3(inf, inf, inf)), scenario).empty());
	EXPECT_TRUE(s.vs->instances_cull_ray(Vector3(0, 0, nan), Vector3(1, 1, 1), scenario).empty());
	EXPECT_TRUE(s.vs->instances_cull_ray(Vector3(0, 0, 0), Vector3(inf, 1, 1), scenario).empty());
	Vector<Plane> planes;
	planes.push_back(Plane(Vector3(0, 0, 1), 10));
	// All boxes lie between z = 0 and z = 1, under the plane at z = 10, so all 1100 qualify and
	// the cap applies here too. This also shows that the empty answers below come from the second
	// plane.
	EXPECT_EQ(s.vs->instances_cull_convex(planes, scenario).size(), 1024);
	planes.push_back(Plane(Vector3(nan, 0, 1), 0));
	EXPECT_TRUE(s.vs->instances_cull_convex(planes, scenario).empty());
	// Replaces the NaN plane by one with an infinite distance. By plain arithmetic no point is
	// over it and every box would pass, yet the answer must be empty.
	planes.set(1, Plane(Vector3(0, 1, 0), inf));
	EXPECT_TRUE(s.vs->instances_cull_convex(planes, scenario).empty());
	EXPECT_TRUE(reports.empty());

	s.vs->free(scenario);
	for (RID instance : instances)
		s.vs->free(instance);
	s.free_bases();
}

// Lights and the geometry their boxes touch list each other, as a brute-force
// overlap of the world boxes says, through moves, enabling and freeing.
TEST(VisualServerInstances, LightPairingMatchesBruteForce) {
	for (uint32_t seed : { 11u, 12u, 13u }) {
		SCOPED_TRACE(seed);
		DummyServer s;
		Random random(seed);
		RID scenario = s.vs->scenario_create();
		std::vector<RID> geometry, lights;
		for (int i = 0; i < 150; i++) {
			geometry.push_back(s.box(scenario, random.box(0, 2)));
			s.vs->instance_set_transform(geometry.back(), moved_to(random.point(20)));
		}
		for (int i = 0; i < 12; i++) {
			lights.push_back(s.light(scenario, random.real(1, 5)));
			s.vs->instance_set_transform(lights.back(), moved_to(random.point(20)));
		}
		// Checks the pairing in both directions, the light's affected set and the geometry's
		// lights set. The vectors are captured by reference, so after a light or a geometry is
		// erased from them the same lambda checks what remains. It updates first, because moves
		// and new radii only queue their instances.
		auto check = [&](const char *p_when) {
			SCOPED_TRACE(p_when);
			s.vs->update_instances();
			for (RID g : geometry) {
				const Instance *gr = s.record(g);
				std::set<const Instance *> expected, got;
				for (RID l : lights) {
					const Instance *lr = s.record(l);
					// A disabled light is expected to affect nothing, even where the boxes still
					// overlap.
					if (lr->light_info->enabled && lr->transformed_aabb.intersects_inclusive(gr->transformed_aabb)) {
						expected.insert(lr);
						// The sets hold non-const pointers, so the lookup needs the cast; nothing
						// is written through it.
						EXPECT_TRUE(lr->light_info->affected.has(const_cast<Instance *>(gr)));
					} else {
						EXPECT_FALSE(lr->light_info->affected.has(const_cast<Instance *>(gr)));
					}
				}
				for (const Set<Instance *>::Element *E = gr->lights.front(); E; E = E->next())
					got.insert(E->get());
				// Compared as whole sets of pointers, so a pair left over from an earlier position
				// or from a freed light fails as surely as a missing one. The pointers are not
				// followed, so a stale one shows up as a difference here.
				EXPECT_EQ(got, expected);
			}
		};
		check("placed");
		for (size_t i = 0; i < geometry.size(); i += 3)
			s.vs->instance_set_transform(geometry[i], moved_to(random.point(20)));
		for (size_t i = 0; i < lights.size(); i += 2)
			s.vs->instance_set_transform(lights[i], moved_to(random.point(20)));
		check("moved");
		// The 150 geometry bases were made first, so index 150 + 1 is the light of lights[1]. This
		// holds only while no geometry has been removed from the vector. Its radius was at most 5,
		// so 9 is a growth for any seed.
		s.vs->light_set_param(s.bases[geometry.size() + 1], VisualServer::LIGHT_PARAM_RADIUS, 9); // a bigger light
		check("grown");

		// Disabling unpairs (and marks the geometry's light cache), enabling pairs again.
		const Instance *first = s.record(lights[1]);
		// A copy of the affected geometry, taken now because disabling the light empties the set.
		std::vector<const Instance *> lit;
		for (const Set<Instance *>::Element *E = first->light_info->affected.front(); E; E = E->next())
			lit.push_back(E->get());
		for (const Instance *g : lit)
			const_cast<Instance *>(g)->light_cache_dirty = false;
		s.vs->instance_light_set_enabled(lights[1], false);
		EXPECT_FALSE(s.vs->instance_light_is_enabled(lights[1]));
		// No update_instances call stands between: the pairs are dissolved inside
		// instance_light_set_enabled itself.
		EXPECT_TRUE(first->light_info->affected.empty());
		for (const Instance *g : lit) {
			EXPECT_FALSE(g->lights.has(const_cast<Instance *>(first)));
			EXPECT_TRUE(g->light_cache_dirty);
		}
		check("disabled");
		s.vs->instance_light_set_enabled(lights[1], true);
		check("enabled");

		// Freeing a light and some geometry takes them out of every set.
		s.vs->free(lights[0]);
		// Removed from the vector as well, since check would otherwise ask for the record of a
		// freed light. What was lights[1] is now at index 0.
		lights.erase(lights.begin());
		for (int i = 0; i < 20; i++) {
			s.vs->free(geometry.back());
			geometry.pop_back();
		}
		check("freed");
		s.vs->free(scenario);
		for (RID g : geometry) {
			// The instances outlive the scenario, but leaving it has dissolved their pairs, on the
			// geometry's side here and on the light's side in the next loop.
			EXPECT_TRUE(s.record(g)->lights.empty());
			s.vs->free(g);
		}
		for (RID l : lights) {
			EXPECT_TRUE(s.record(l)->light_info->affected.empty());
			s.vs->free(l);
		}
		s.free_bases();
	}
}

TEST(VisualServerInstances, DirectionalLightKeepsItsPairing) {
	// This rasterizer answers each method with the value stored under its name and records the
	// calls, so the test decides what an identifier is taken for.
	RecordingRasterizer rasterizer;
	VisualServerRaster *vs = memnew(VisualServerRaster(&rasterizer));
	vs->init();
	RID scenario = vs->scenario_create();
	// Both bases are made by mesh_create; the second one becomes a light only through the answers
	// given while it is being set.
	RID geometry_base = rasterizer.mesh_create(), light_base = rasterizer.mesh_create();
	rasterizer.rec.answers["mesh_get_aabb"] = AABB(Vector3(), Vector3(1, 1, 1));
	rasterizer.rec.answers["light_get_aabb"] = AABB(Vector3(), Vector3(2, 2, 2));
	rasterizer.rec.answers["mesh_get_morph_target_count"] = 0;
	rasterizer.rec.answers["mesh_get_surface_count"] = 0;
	RID geometry = vs->instance_create(), light = vs->instance_create();
	rasterizer.rec.answers["is_mesh"] = true;
	vs->instance_set_base(geometry, geometry_base);
	// The answer is taken back before the light's base is set, or that one would be seen as a mesh
	// too.
	rasterizer.rec.answers.erase("is_mesh");
	rasterizer.rec.answers["is_light"] = true;
	rasterizer.rec.answers["light_get_type"] = VisualServer::LIGHT_DIRECTIONAL;
	vs->instance_set_base(light, light_base);
	rasterizer.rec.answers.erase("is_light");
	vs->instance_set_scenario(geometry, scenario);
	vs->instance_set_scenario(light, scenario);
	vs->update_instances();
	const Instance *g = vs->get_instance_record(geometry);
	// The boxes, 0 to 1 for the geometry and 0 to 2 for the light, overlap at the origin, so the
	// directional light is paired like any other.
	ASSERT_EQ(g->lights.size(), 1);
	vs->instance_light_set_enabled(light, false);
	EXPECT_EQ(g->lights.size(), 1); // a directional light's pairing stays
	EXPECT_FALSE(vs->instance_light_is_enabled(light));

	// Drops the calls of the setup, so the search below sees just what freeing the light causes.
	rasterizer.rec.calls.clear();
	vs->free(light); // its light instance goes in the rasterizer too
	EXPECT_TRUE(g->lights.empty());
	bool light_instance_freed = false;
	// The name is compared before args[0] is read, so calls without arguments are not indexed. The
	// 3 is a position among the identifiers the rasterizer has created; another creation earlier
	// in the test would shift it.
	for (const RecordedCall &call : rasterizer.rec.calls)
		light_instance_freed |= call.name == "free" && call.args[0] == rasterizer.rec.created()[3];
	EXPECT_TRUE(light_instance_freed);
	vs->free(geometry);
	vs->free(scenario);
	// The bases go too, so that finish finds no instance list left.
	for (const char *kind : { "is_mesh", "is_light" }) {
		rasterizer.rec.answers[kind] = true;
		// The character at index 3 tells the two names apart: 'm' in "is_mesh", 'l' in "is_light".
		// The matching answer must be in place during the free, so that the server treats the
		// identifier as that kind of base.
		vs->free(kind[3] == 'm' ? geometry_base : light_base);
		rasterizer.rec.answers.erase(kind);
	}
	{
		// Swallows whatever finish reports; the inner scope ends the capture before the server is
		// deleted.
		ReportCapture quiet;
		vs->finish();
	}
	memdelete(vs);
}

// free with dependents: a base used by two instances, a scenario with
// instances, a skeleton, a texture that a material names.
TEST(VisualServerInstances, FreeWithDependents) {
	DummyServer s;
	RID scenario = s.vs->scenario_create();
	RID base;
	RID a = s.box(scenario, AABB(Vector3(), Vector3(1, 1, 1)), &base);
	RID b = s.vs->instance_create();
	s.vs->instance_set_base(b, base);
	s.vs->instance_set_scenario(b, scenario);
	s.vs->update_instances();
	ASSERT_NE(s.record(a)->octree_id, 0u);

	// The base: both lose it (and their octree elements), then it goes.
	ReportCapture reports;
	s.vs->free(base);
	// The test has just freed the single base in the list, so free_bases must not meet it again.
	s.bases.clear();
	EXPECT_TRUE(reports.empty());
	for (RID instance : { a, b }) {
		EXPECT_EQ(s.vs->instance_get_base(instance), RID());
		EXPECT_EQ(s.record(instance)->octree_id, 0u);
		// Losing the base costs an instance its octree element, but not its place in the scenario.
		EXPECT_EQ(s.vs->instance_get_scenario(instance), scenario);
	}
	EXPECT_FALSE(s.rasterizer.is_multimesh(base));

	// The scenario: the instances leave it and stay alive.
	RID c = s.box(scenario, AABB(Vector3(), Vector3(1, 1, 1)));
	s.vs->update_instances();
	s.vs->free(scenario);
	EXPECT_TRUE(reports.empty());
	for (RID instance : { a, b, c }) {
		EXPECT_EQ(s.vs->instance_get_scenario(instance), RID());
		EXPECT_EQ(s.record(instance)->octree_id, 0u);
	}
	// Freeing the scenario leaves the base alone.
	EXPECT_NE(s.vs->instance_get_base(c), RID());

	// The skeleton: its instances let it go.
	RID skeleton = s.vs->skeleton_create();
	s.vs->instance_attach_skeleton(a, skeleton);
	s.vs->instance_attach_skeleton(c, skeleton);
	EXPECT_EQ(s.vs->instance_get_skeleton(c), skeleton);
	s.vs->free(skeleton);
	EXPECT_EQ(s.vs->instance_get_skeleton(a), RID());
	EXPECT_EQ(s.vs->instance_get_skeleton(c), RID());
	s.vs->skeleton_bone_set_transform(skeleton, 0, Transform()); // the rasterizer's report only
	// The stale skeleton no longer leads to any instance, so the bone call queues nobody.
	EXPECT_FALSE(s.record(c)->update);
	// Drops the report of the stale skeleton, so the check at the end covers the texture and the
	// last frees.
	reports.clear();

	// A texture: the material that names it keeps the stale identifier.
	RID texture = s.vs->texture_create();
	RID material = s.vs->material_create();
	s.vs->material_set_param(material, "albedo", texture);
	s.vs->free(texture);
	// Freeing a texture does not search the materials, unlike bases, scenarios and skeletons,
	// whose users are told.
	EXPECT_EQ(s.vs->material_get_param(material, "albedo"), Variant(texture));

	for (RID rid : { a, b, c, material })
		s.vs->free(rid);
	EXPECT_TRUE(reports.empty());
	s.free_bases();
}

// Instances freed in every state leave no pointer behind (ASan checks the
// later uses): queued, paired with lights, lights themselves, with a skeleton,
// in no scenario, with a base that another instance shares.
TEST(VisualServerInstances, FreeInAnyState) {
	DummyServer s;
	RID scenario = s.vs->scenario_create();
	RID lamp = s.light(scenario, 3);
	RID shared;
	RID paired = s.box(scenario, AABB(Vector3(), Vector3(1, 1, 1)), &shared);
	RID sibling = s.vs->instance_create();
	// The sibling uses the same multimesh as the paired instance, so freeing one must leave the
	// other on the base's list of users.
	s.vs->instance_set_base(sibling, shared);
	s.vs->instance_set_scenario(sibling, scenario);
	s.vs->update_instances();
	ASSERT_EQ(s.record(paired)->lights.size(), 1);

	// Queued: moved and then freed before any update.
	RID queued = s.box(scenario, AABB(Vector3(), Vector3(1, 1, 1)));
	s.vs->instance_set_transform(queued, moved_to(Vector3(1, 0, 0)));
	RID also_queued = s.box(scenario, AABB(Vector3(), Vector3(1, 1, 1)));
	ASSERT_TRUE(s.record(queued)->update);
	// Freed while it waits in the queue, with another instance queued behind it. The next update
	// must find also_queued and not the freed record.
	s.vs->free(queued);
	s.vs->instance_set_transform(also_queued, moved_to(Vector3(0, 1, 0)));
	s.vs->update_instances();

	// Paired with the light, with a skeleton.
	RID skeleton = s.vs->skeleton_create();
	// Gives the skeleton one bone, so that setting bone 0 below is in range.
	s.vs->skeleton_resize(skeleton, 1);
	s.vs->instance_attach_skeleton(paired, skeleton);
	s.vs->free(paired);
	s.vs->skeleton_bone_set_transform(skeleton, 0, moved_to(Vector3(1, 1, 1))); // finds nobody
	// Moving the light makes the octree work out its pairs again, which would touch the freed
	// geometry if its element or pair were still there.
	s.vs->instance_set_transform(lamp, moved_to(Vector3(0.5, 0, 0)));
	s.vs->update_instances();
	// The sibling sits at the origin and also_queued one unit up in y, both within the light's
	// radius of 3.
	EXPECT_EQ(s.record(lamp)->light_info->affected.size(), 2); // the sibling and also_queued

	// The light itself, paired with two.
	s.vs->free(lamp);
	// Both former partners are moved after the light is gone, so the update goes through their
	// pairs again without it.
	s.vs->instance_set_transform(sibling, moved_to(Vector3(2, 0, 0)));
	s.vs->instance_set_transform(also_queued, moved_to(Vector3(2, 2, 0)));
	s.vs->update_instances();
	EXPECT_TRUE(s.record(sibling)->lights.empty());

	// In no scenario; then the shared base still reaches its other user.
	RID loose = s.vs->instance_create();
	s.vs->instance_set_base(loose, shared);
	// Taken off the base's list without ever having been in a scenario or an octree.
	s.vs->free(loose);
	s.vs->multimesh_set_aabb(shared, AABB(Vector3(), Vector3(2, 2, 2)));
	s.vs->update_instances();
	// The sibling is only translated, so its world size equals the new local size. also_queued has
	// a base of its own and is not affected.
	EXPECT_EQ(s.record(sibling)->transformed_aabb.size, Vector3(2, 2, 2));

	ReportCapture reports;
	// Two are left in the octree, the sibling and also_queued; an element left behind by a freed
	// instance would raise the count.
	EXPECT_EQ(s.vs->instances_cull_aabb(AABB(Vector3(-10, -10, -10), Vector3(20, 20, 20)), scenario).size(), 2);
	s.vs->free(scenario);
	s.vs->free(sibling);
	s.vs->free(also_queued);
	s.vs->free(skeleton);
	EXPECT_TRUE(reports.empty());
	s.free_bases();
}

// The resource operations that move a resource's bounds or materials queue
// every instance using it, with the flags of the table; the rest queue none.
TEST(VisualServerInstances, ResourceOperationsQueueTheirInstances) {
	using Op = std::function<void(VisualServerRaster *, RID)>;
	// One row per operation: the call to make, the first call the rasterizer must receive, and the
	// two flags expected on the instances. The forwarded name can differ from the operation:
	// mesh_clear first asks is_mesh, and light_set_param arrives as light_set_var.
	const struct {
		const char *name;
		Op run;
		const char *forwarded;
		bool aabb;
		bool materials;
	} rows[] = {
		{ "mesh_add_surface", [](VisualServerRaster *vs, RID r) { vs->mesh_add_surface(r, VisualServer::PRIMITIVE_POINTS, Array()); }, "mesh_add_surface", true, true },
		{ "mesh_remove_surface", [](VisualServerRaster *vs, RID r) { vs->mesh_remove_surface(r, 0); }, "mesh_remove_surface", true, true },
		{ "mesh_clear", [](VisualServerRaster *vs, RID r) { vs->mesh_clear(r); }, "is_mesh", true, true },
		{ "mesh_set_custom_aabb", [](VisualServerRaster *vs, RID r) { vs->mesh_set_custom_aabb(r, AABB()); }, "mesh_set_custom_aabb", true, false },
		{ "multimesh_set_aabb", [](VisualServerRaster *vs, RID r) { vs->multimesh_set_aabb(r, AABB()); }, "multimesh_set_aabb", true, false },
		{ "immediate_end", [](VisualServerRaster *vs, RID r) { vs->immediate_end(r); }, "immediate_end", true, false },
		{ "immediate_clear", [](VisualServerRaster *vs, RID r) { vs->immediate_clear(r); }, "immediate_clear", true, false },
		{ "light_set_param", [](VisualServerRaster *vs, RID r) { vs->light_set_param(r, VisualServer::LIGHT_PARAM_RADIUS, 2); }, "light_set_var", true, false },
		{ "skeleton_bone_set_transform", [](VisualServerRaster *vs, RID r) { vs->skeleton_bone_set_transform(r, 0, Transform()); }, "skeleton_bone_set_transform", true, false },
		{ "mesh_surface_set_material", [](VisualServerRaster *vs, RID r) { vs->mesh_surface_set_material(r, 0, RID()); }, "mesh_surface_set_material", false, false },
		{ "mesh_set_morph_target_count", [](VisualServerRaster *vs, RID r) { vs->mesh_set_morph_target_count(r, 1); }, "mesh_set_morph_target_count", false, false },
		{ "multimesh_set_instance_count", [](VisualServerRaster *vs, RID r) { vs->multimesh_set_instance_count(r, 1); }, "multimesh_set_instance_count", false, false },
		{ "immediate_vertex", [](VisualServerRaster *vs, RID r) { vs->immediate_vertex(r, Vector3()); }, "immediate_vertex", false, false },
		{ "light_set_color", [](VisualServerRaster *vs, RID r) { vs->light_set_color(r, VisualServer::LIGHT_COLOR_DIFFUSE, Color()); }, "light_set_color", false, false },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		// Each row gets a new rasterizer and server, so no queue entry or recorded call carries
		// over from the row before.
		RecordingRasterizer rasterizer;
		VisualServerRaster *vs = memnew(VisualServerRaster(&rasterizer));
		vs->init();
		// One resource that is the instances' base and their skeleton, so
		// that every row's dependents are the same two instances.
		RID resource = rasterizer.mesh_create();
		RID scenario = vs->scenario_create();
		rasterizer.rec.answers["is_mesh"] = true;
		// The box is not empty, so the instance in the scenario can get an octree element.
		rasterizer.rec.answers["mesh_get_aabb"] = AABB(Vector3(), Vector3(1, 1, 1));
		// The unused instance has neither base nor skeleton; it shows that an operation does not
		// queue instances that do not use the resource.
		RID used[2], unused = vs->instance_create();
		for (RID &instance : used) {
			instance = vs->instance_create();
			vs->instance_set_base(instance, resource);
			vs->instance_attach_skeleton(instance, resource);
		}
		vs->instance_set_scenario(used[0], scenario); // in a scenario or not, both queue
		// Works off what the setup has queued, so flags found after the operation were set by it.
		vs->update_instances();
		rasterizer.rec.calls.clear();
		row.run(vs, resource);
		// Stops the test before calls[0] would be read from an empty list.
		ASSERT_FALSE(rasterizer.rec.calls.empty());
		EXPECT_EQ(rasterizer.rec.calls[0].name, row.forwarded);
		for (RID instance : used) {
			const Instance *r = vs->get_instance_record(instance);
			// An instance is queued exactly when at least one of the two flags is set.
			EXPECT_EQ(r->update, row.aabb || row.materials);
			EXPECT_EQ(r->update_aabb, row.aabb);
			EXPECT_EQ(r->update_materials, row.materials);
		}
		EXPECT_FALSE(vs->get_instance_record(unused)->update);
		vs->update_instances();
		EXPECT_FALSE(vs->get_instance_record(used[0])->update);
		vs->free(resource); // still answered as a mesh
		EXPECT_EQ(vs->instance_get_base(used[1]), RID());
		rasterizer.rec.answers.erase("is_mesh");
		{
			ReportCapture quiet;
			vs->finish();
		}
		memdelete(vs);
	}
}

// Morph weights follow the mesh's count read back from the rasterizer; the
// new ones start at 0, the old ones keep their values.
TEST(VisualServerInstances, MorphTargetCountResizesWeights) {
	DummyServer s;
	RID mesh = s.vs->mesh_create();
	RID instances[] = { s.vs->instance_create(), s.vs->instance_create() };
	for (RID instance : instances)
		s.vs->instance_set_base(instance, mesh);
	// Both instances took the mesh while it had no targets, so the size checked later comes from
	// this call and the next, not from setting the base.
	s.vs->mesh_set_morph_target_count(mesh, 2);
	s.vs->instance_set_morph_target_weight(instances[0], 1, 0.75);
	s.vs->draw();
	s.vs->mesh_set_morph_target_count(mesh, 5);
	// Unlike a change of weight, a change of count does not mark the frame as changed, and it does
	// not queue the instances either.
	EXPECT_FALSE(s.vs->has_changed());
	// A reference to the record's own list. It follows the later resize, which is why the size of
	// 1 can be read through it at the end.
	const Vector<float> &weights = s.record(instances[0])->data.morph_values;
	ASSERT_EQ(weights.size(), 5);
	EXPECT_EQ(weights[1], 0.75f);
	for (int i : { 0, 2, 3, 4 })
		EXPECT_EQ(weights[i], 0.0f) << i;
	EXPECT_EQ(s.record(instances[1])->data.morph_values.size(), 5);
	EXPECT_FALSE(s.record(instances[0])->update);
	// Shrinking drops the weights from index 1 on, the 0.75 among them.
	s.vs->mesh_set_morph_target_count(mesh, 1);
	EXPECT_EQ(weights.size(), 1);

	// Refused once the mesh has a surface: the instances keep the stored count.
	RID shaped = s.vs->get_test_cube();
	RID cube_instance = s.vs->instance_create();
	s.vs->instance_set_base(cube_instance, shaped);
	ReportCapture reports;
	s.vs->mesh_set_morph_target_count(shaped, 3);
	EXPECT_EQ(reports.count(), 1u); // the rasterizer's refusal
	// The size comes from the count the rasterizer holds, still 0, and not from the 3 that was
	// asked for.
	EXPECT_EQ(s.record(cube_instance)->data.morph_values.size(), 0);

	for (RID instance : { instances[0], instances[1], cube_instance })
		s.vs->free(instance);
	s.vs->free(mesh);
}

// Which instance and scenario operations count a change.
TEST(VisualServerInstances, ChangeCounter) {
	DummyServer s;
	RID scenario = s.vs->scenario_create();
	// Both instances start outside of any scenario; bases[0] is the multimesh and bases[1] the
	// light. The rows share this state and run in order, so from the second row on the instance is
	// in the scenario.
	RID instance = s.box(RID(), AABB(Vector3(), Vector3(1, 1, 1)));
	RID light = s.light(RID(), 1);
	typedef std::function<void(VisualServerRaster *)> Op;
	const struct {
		const char *name;
		Op run;
		// Whether the operation must mark a change. A setter counts even when it fails on an
		// invalid instance; the geometry flag, the shadow setting, the create calls and the two
		// queries do not.
		bool counts;
	} rows[] = {
		{ "instance_set_base", [&](VisualServerRaster *vs) { vs->instance_set_base(instance, s.bases[0]); }, true },
		{ "instance_set_scenario", [&](VisualServerRaster *vs) { vs->instance_set_scenario(instance, scenario); }, true },
		{ "instance_set_layer_mask", [&](VisualServerRaster *vs) { vs->instance_set_layer_mask(instance, 3); }, true },
		{ "instance_set_transform", [&](VisualServerRaster *vs) { vs->instance_set_transform(instance, Transform()); }, true },
		{ "instance_attach_object_instance_ID", [&](VisualServerRaster *vs) { vs->instance_attach_object_instance_ID(instance, 1); }, true },
		{ "instance_set_morph_target_weight", [&](VisualServerRaster *vs) { vs->instance_set_morph_target_weight(instance, 0, 1); }, true },
		{ "instance_set_surface_material", [&](VisualServerRaster *vs) { vs->instance_set_surface_material(instance, 0, RID()); }, true },
		{ "instance_attach_skeleton", [&](VisualServerRaster *vs) { vs->instance_attach_skeleton(instance, RID()); }, true },
		{ "instance_set_exterior", [&](VisualServerRaster *vs) { vs->instance_set_exterior(instance, true); }, true },
		{ "instance_set_room", [&](VisualServerRaster *vs) { vs->instance_set_room(instance, RID()); }, true },
		{ "instance_set_extra_visibility_margin", [&](VisualServerRaster *vs) { vs->instance_set_extra_visibility_margin(instance, 1); }, true },
		{ "instance_geometry_set_material_override", [&](VisualServerRaster *vs) { vs->instance_geometry_set_material_override(instance, RID()); }, true },
		{ "instance_geometry_set_draw_range", [&](VisualServerRaster *vs) { vs->instance_geometry_set_draw_range(instance, 0, 1); }, true },
		{ "instance_geometry_set_baked_light", [&](VisualServerRaster *vs) { vs->instance_geometry_set_baked_light(instance, RID()); }, true },
		{ "instance_geometry_set_baked_light_sampler", [&](VisualServerRaster *vs) { vs->instance_geometry_set_baked_light_sampler(instance, RID()); }, true },
		{ "instance_geometry_set_baked_light_texture_index", [&](VisualServerRaster *vs) { vs->instance_geometry_set_baked_light_texture_index(instance, 1); }, true },
		{ "instance_light_set_enabled", [&](VisualServerRaster *vs) { vs->instance_light_set_enabled(light, false); }, true },
		{ "scenario_set_debug", [&](VisualServerRaster *vs) { vs->scenario_set_debug(scenario, VisualServer::SCENARIO_DEBUG_OVERDRAW); }, true },
		{ "scenario_set_environment", [&](VisualServerRaster *vs) { vs->scenario_set_environment(scenario, RID()); }, true },
		{ "scenario_set_fallback_environment", [&](VisualServerRaster *vs) { vs->scenario_set_fallback_environment(scenario, RID()); }, true },
		{ "a failing instance setter", [&](VisualServerRaster *vs) { vs->instance_set_layer_mask(RID(), 3); }, true },
		{ "instance_geometry_set_flag", [&](VisualServerRaster *vs) { vs->instance_geometry_set_flag(instance, VisualServer::INSTANCE_FLAG_VISIBLE, false); }, false },
		{ "instance_geometry_set_cast_shadows_setting", [&](VisualServerRaster *vs) { vs->instance_geometry_set_cast_shadows_setting(instance, VisualServer::SHADOW_CASTING_SETTING_OFF); }, false },
		{ "instance_create", [&](VisualServerRaster *vs) { s.bases.push_back(vs->instance_create()); }, false },
		{ "scenario_create", [&](VisualServerRaster *vs) { s.bases.push_back(vs->scenario_create()); }, false },
		{ "instances_cull_aabb", [&](VisualServerRaster *vs) { vs->instances_cull_aabb(AABB(), scenario); }, false },
		{ "instance_get_transform", [&](VisualServerRaster *vs) { vs->instance_get_transform(instance); }, false },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		// Some rows make the server report an error on purpose; the capture keeps that out of the
		// output, and the reports are not checked here.
		ReportCapture quiet;
		// Resets the change state, so each row is judged by its own call alone.
		s.vs->draw();
		row.run(s.vs);
		EXPECT_EQ(s.vs->has_changed(), row.counts);
	}
	s.vs->free(instance);
	s.vs->free(light);
	s.vs->free(scenario);
	// The list now also holds the instance and the scenario that two of the rows created; vs->free
	// takes these as well as the bases.
	s.free_bases();
}
