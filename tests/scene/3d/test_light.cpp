// The three light kinds over the recording visual server: what each
// constructor sends and keeps back, every setter inside the world and outside
// the tree with the index checks, whether the instance shines as visibility,
// enabling and editor-only change, the boxes, the attenuation fit with its
// far clamp, the script-facing records and the preview mesh.
#include <cmath>
#include <functional>

#include "scene/3d/light.h"
#include "scene/resources/texture.h"
#include "tests/scene/3d/scene_3d_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Checks lights through two views at once: the calls recorded by the visual server and the values
// the node gives back. Most tests clear the record, perform one step and compare the filtered
// calls as a whole list, so an extra, missing or reordered call fails as well as a wrong argument.
// Light parameters are sent whether or not the node is in the tree, while the switch on the
// instance is sent only inside it. Rejected indices are observed through captured reports, which
// accumulate until they are cleared.
class LightTest : public Scene3DTest {};

// Leaves out calls such as instance_set_scenario, so that entering the tree can be compared by its
// effect on the light alone. The order of the calls is kept.
Calls light_calls(const SceneServers *p_s) {
	return Scene3DTest::filtered(p_s->visual.rec, { "light_", "instance_light", "instance_set_base" });
}

} // namespace

TEST_F(LightTest, EachKindSendsItsDefaultsAndFreesItsLight) {
	const struct Row {
		const char *kind;
		// A factory instead of a finished light, because construction itself is under test and has
		// to happen after the record is cleared.
		std::function<Light *()> make;
		VisualServer::LightType type;
		float z_offset;
	} rows[] = {
		{ "directional", [] { return memnew(DirectionalLight); }, VisualServer::LIGHT_DIRECTIONAL, 0.05f },
		{ "omni", [] { return memnew(OmniLight); }, VisualServer::LIGHT_OMNI, 0.001f },
		{ "spot", [] { return memnew(SpotLight); }, VisualServer::LIGHT_SPOT, 0.05f },
	};
	// Indexed by parameter number and shared by all three kinds. Slot 6, the shadow depth offset,
	// is 0.05 here for the omni light too, since its own value is sent later.
	const float defaults[Light::PARAM_MAX] = { 1.0f, 30.0f, 2.0f, 1.0f, 1.0f, 0.0f, 0.05f, 0.0f, 60.0f, 1.0f };
	for (const Row &row : rows) {
		SCOPED_TRACE(row.kind);
		s->clear_calls();
		Light *light = row.make();
		RID l = light->get_light();
		RID i = light->get_instance();
		ASSERT_TRUE(l.is_valid());
		Calls want = { { "light_create", { row.type } } };
		for (int p = 0; p < Light::PARAM_MAX; p++)
			want.push_back({ "light_set_param", { l, p, defaults[p] } });
		// Only colour slots 0 and 1 are sent. The third exists on the node as opaque black and
		// reaches the server once it is set.
		want.push_back({ "light_set_color", { l, 0, Color(1, 1, 1, 1) } });
		want.push_back({ "light_set_color", { l, 1, Color(1, 1, 1, 1) } });
		want.push_back({ "light_set_shadow", { l, false } });
		want.push_back({ "instance_set_base", { i, l } });
		// The omni light overrides the offset after the shared construction is complete, so the
		// server sees 0.05 first and 0.001 last. The getter below has to agree with the last one.
		if (row.type == VisualServer::LIGHT_OMNI)
			want.push_back({ "light_set_param", { l, Light::PARAM_SHADOW_Z_OFFSET, 0.001f } });
		EXPECT_EQ(light_calls(s), want);

		EXPECT_EQ(light->get_parameter(Light::PARAM_SHADOW_Z_OFFSET), row.z_offset);
		EXPECT_EQ(light->get_color(Light::COLOR_SPECULAR), Color(1, 1, 1, 1));
		EXPECT_EQ(light->get_color(Light::LightColor(2)), Color(0, 0, 0, 1));
		EXPECT_EQ(light->get_operator(), Light::OPERATOR_ADD);
		EXPECT_EQ(light->get_bake_mode(), Light::BAKE_MODE_DISABLED);
		EXPECT_TRUE(light->is_enabled());
		EXPECT_FALSE(light->is_editor_only());
		EXPECT_FALSE(light->has_project_shadows());

		s->clear_calls();
		memdelete(light);
		// An empty filter returns all visual calls, so this also proves that nothing else is sent.
		// The light goes first because the destructor of the derived class runs before that of the
		// base, which frees the instance.
		EXPECT_EQ(visual_calls({}), Calls({ { "free", { l } }, { "free", { i } } }));
	}

	// The directional shadow settings stay on the node until set.
	s->clear_calls();
	DirectionalLight *sun = memnew(DirectionalLight);
	// Nothing is sent for these settings at construction, so the values read below come from the
	// node alone.
	EXPECT_EQ(visual_calls({ "light_directional" }), Calls());
	EXPECT_EQ(sun->get_shadow_mode(), DirectionalLight::SHADOW_ORTHOGONAL);
	EXPECT_EQ(sun->get_shadow_param(DirectionalLight::SHADOW_PARAM_MAX_DISTANCE), 0.0f);
	EXPECT_EQ(sun->get_shadow_param(DirectionalLight::SHADOW_PARAM_PSSM_SPLIT_WEIGHT), 0.5f);
	EXPECT_EQ(sun->get_shadow_param(DirectionalLight::SHADOW_PARAM_PSSM_ZOFFSET_SCALE), 2.0f);
	memdelete(sun);
}

TEST_F(LightTest, EachSetterForwardsInsideTheWorldAndOutsideTheTree) {
	Ref<ImageTexture> texture = memnew(ImageTexture);
	const RID t = texture->get_rid();
	const Color red(1, 0, 0, 1);
	typedef Light L;
	// Each row runs on the light left by the rows above it; the arguments
	// follow the light (or, for instance_light_set_enabled, the instance).
	const struct Row {
		const char *what;
		std::function<void(SpotLight *)> act;
		// Arguments without the leading RID, which differs for each light and is put in front when
		// the row is run. An empty list means that nothing may be sent, as for a rejected index or
		// the bake mode, which the node only stores.
		Calls inside;
		bool only_inside; // sends nothing outside the tree
	} rows[] = {
		{ "energy", [](SpotLight *l) { l->set_parameter(L::PARAM_ENERGY, 2); }, { { "light_set_param", { 3, 2.0f } } }, false },
		{ "blur passes", [](SpotLight *l) { l->set_parameter(L::PARAM_SHADOW_BLUR_PASSES, 3); }, { { "light_set_param", { 9, 3.0f } } }, false },
		{ "parameter out of range", [](SpotLight *l) { l->set_parameter(L::PARAM_MAX, 2); }, {}, false },
		{ "third colour slot", [&](SpotLight *l) { l->set_color(L::LightColor(2), red); }, { { "light_set_color", { 2, red } } }, false },
		{ "colour out of range", [&](SpotLight *l) { l->set_color(L::LightColor(3), red); }, {}, false },
		{ "shadows", [](SpotLight *l) { l->set_project_shadows(true); }, { { "light_set_shadow", { true } } }, false },
		{ "projector", [&](SpotLight *l) { l->set_projector(texture); }, { { "light_set_projector", { t } } }, false },
		{ "same projector", [&](SpotLight *l) { l->set_projector(texture); }, { { "light_set_projector", { t } } }, false },
		{ "no projector", [](SpotLight *l) { l->set_projector(Ref<Texture>()); }, { { "light_set_projector", { RID() } } }, false },
		{ "subtract", [](SpotLight *l) { l->set_operator(L::OPERATOR_SUB); }, { { "light_set_operator", { 1 } } }, false },
		{ "operator out of range", [](SpotLight *l) { l->set_operator(L::Operator(2)); }, {}, false },
		{ "bake mode", [](SpotLight *l) { l->set_bake_mode(L::BAKE_MODE_FULL); }, {}, false },
		{ "disabled", [](SpotLight *l) { l->set_enabled(false); }, { { "instance_light_set_enabled", { false } } }, true },
		{ "editor only", [](SpotLight *l) { l->set_editor_only(true); }, { { "instance_light_set_enabled", { false } } }, true },
		{ "enabled but editor only", [](SpotLight *l) { l->set_enabled(true); }, { { "instance_light_set_enabled", { false } } }, true },
		{ "shines", [](SpotLight *l) { l->set_editor_only(false); }, { { "instance_light_set_enabled", { true } } }, true },
	};
	// Both passes run the same rows on a fresh light, because the rows build on each other and the
	// second pass must start from the defaults.
	for (bool in_world : { true, false }) {
		ReportCapture reports;
		SpotLight *light = memnew(SpotLight);
		if (in_world)
			root()->add_child(light);
		// The last four rows trace the switch: disabling sends false, editor-only adds a second
		// reason and sends false again, enabling removes the first reason but still sends false,
		// and only clearing editor-only sends true. The result is sent each time, even when it has
		// not changed, just as the same projector is sent twice.
		for (const Row &row : rows) {
			SCOPED_TRACE(std::string(row.what) + (in_world ? " in the world" : " outside the tree"));
			s->clear_calls();
			row.act(light);
			Calls want;
			if (in_world || !row.only_inside) {
				for (const auto &c : row.inside) {
					// The on/off switch belongs to the instance; the other calls address the light
					// itself.
					std::vector<Variant> args = { c.first == "instance_light_set_enabled" ? light->get_instance() : light->get_light() };
					args.insert(args.end(), c.second.begin(), c.second.end());
					want.push_back({ c.first, args });
				}
			}
			EXPECT_EQ(light_calls(s), want);
		}
		// One report for each of the three out-of-range rows, in the order of the rows. The rest
		// of the rows must stay silent.
		EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Index p_param out of size (PARAM_MAX).", "Index p_color out of size (3).", "Index p_op out of size (2)." }));
		// The stored state is the same in both passes, so a setter outside the tree keeps its
		// value even where it sends nothing.
		EXPECT_EQ(light->get_parameter(L::PARAM_ENERGY), 2.0f);
		EXPECT_EQ(light->get_parameter(L::PARAM_SHADOW_BLUR_PASSES), 3.0f);
		EXPECT_EQ(light->get_color(L::LightColor(2)), red);
		EXPECT_TRUE(light->has_project_shadows());
		EXPECT_TRUE(light->get_projector().is_null());
		EXPECT_EQ(light->get_operator(), L::OPERATOR_SUB);
		EXPECT_EQ(light->get_bake_mode(), L::BAKE_MODE_FULL);
		EXPECT_TRUE(light->is_enabled());
		EXPECT_FALSE(light->is_editor_only());
		reports.clear();
		// Reading a bad index, below or above the range, gives a fixed fallback: zero for a
		// parameter, opaque black for a colour. Each such read is reported too.
		EXPECT_EQ(light->get_parameter(L::Parameter(-1)), 0.0f);
		EXPECT_EQ(light->get_color(L::LightColor(3)), Color(0, 0, 0, 1));
		EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Index p_param out of size (PARAM_MAX).", "Index p_color out of size (3)." }));
		memdelete(light);
	}

	// The directional light's own two setters and their check.
	DirectionalLight *sun = memnew(DirectionalLight);
	RID l = sun->get_light();
	ReportCapture reports;
	s->clear_calls();
	sun->set_shadow_mode(DirectionalLight::SHADOW_PARALLEL_4_SPLITS);
	sun->set_shadow_param(DirectionalLight::SHADOW_PARAM_MAX_DISTANCE, 80);
	// Valid indices are 0 to 2. The rejected write sends nothing, and the read after it returns 0,
	// which makes two reports in all.
	sun->set_shadow_param(DirectionalLight::ShadowParam(3), 1);
	EXPECT_EQ(sun->get_shadow_param(DirectionalLight::ShadowParam(3)), 0.0f);
	// This light is outside the tree, yet both accepted settings reach the server at once.
	EXPECT_EQ(visual_calls({ "light_" }), Calls({ { "light_directional_set_shadow_mode", { l, 3 } }, { "light_directional_set_shadow_param", { l, 0, 80.0f } } }));
	EXPECT_EQ(sun->get_shadow_mode(), DirectionalLight::SHADOW_PARALLEL_4_SPLITS);
	EXPECT_EQ(sun->get_shadow_param(DirectionalLight::SHADOW_PARAM_MAX_DISTANCE), 80.0f);
	EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Index p_param out of size (3).", "Index p_param out of size (3)." }));
	memdelete(sun);
}

TEST_F(LightTest, ShinesWhileVisibleEnabledAndNotEditorOnly) {
	Spatial *parent = memnew(Spatial);
	OmniLight *light = memnew(OmniLight);
	parent->add_child(light);
	RID i = light->get_instance();
	const Calls off = { { "instance_light_set_enabled", { i, false } } };
	const Calls on = { { "instance_light_set_enabled", { i, true } } };

	// Outside the tree the switch waits for the entry.
	s->clear_calls();
	light->set_enabled(false);
	EXPECT_EQ(light_calls(s), Calls());
	root()->add_child(parent);
	// Entering the tree sends the stored state once. Without this the server would not learn of a
	// switch made beforehand.
	EXPECT_EQ(light_calls(s), off);
	EXPECT_EQ(visual_calls({ "instance_set_scenario" }), Calls({ { "instance_set_scenario", { i, world()->get_scenario() } } }));
	s->clear_calls();
	light->set_enabled(true);
	EXPECT_EQ(light_calls(s), on);

	s->clear_calls();
	// The light's own flag is untouched; what changes is its visibility through the parent, and
	// the light has to follow that as well.
	parent->hide();
	EXPECT_EQ(light_calls(s), off);
	s->clear_calls();
	parent->show();
	EXPECT_EQ(light_calls(s), on);
	s->clear_calls();
	light->hide();
	light->show();
	// Each change is sent as it happens, so hiding and showing again gives two calls and not just
	// the final state.
	EXPECT_EQ(light_calls(s), Calls({ off[0], on[0] }));

	// A light is not geometry: it is placed by the room walk and cleared on
	// leaving like any visual instance.
	s->clear_calls();
	root()->remove_child(parent);
	// Both links are reset with a null RID, the scenario first.
	EXPECT_EQ(visual_calls({ "instance_set_scenario", "instance_geometry_set_baked_light_sampler" }), Calls({ { "instance_set_scenario", { i, RID() } }, { "instance_geometry_set_baked_light_sampler", { i, RID() } } }));
	// After the removal the test owns the parent again; deleting it takes the light with it.
	memdelete(parent);
}

TEST_F(LightTest, BoxesAndTheAttenuationFit) {
	DirectionalLight *sun = memnew(DirectionalLight);
	OmniLight *omni = memnew(OmniLight);
	SpotLight *spot = memnew(SpotLight);
	// A directional light has no radius to derive a box from, so it answers a fixed cube of side
	// 2.
	EXPECT_EQ(sun->get_aabb(), AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)));
	omni->set_parameter(Light::PARAM_RADIUS, 3);
	EXPECT_EQ(omni->get_aabb(), AABB(Vector3(-3, -3, -3), Vector3(6, 6, 6)));
	// The half width is 2 * tan 30 = 1.1547 and the whole width 2.3094. The box runs from z = -2
	// to 0, as the cone opens along the negative z axis with its tip at the origin.
	AABB cone = spot->get_aabb(); // radius 2, 30 degrees
	EXPECT_NEAR(cone.pos.x, -1.1547, 1e-4);
	EXPECT_NEAR(cone.pos.y, -1.1547, 1e-4);
	EXPECT_EQ(cone.pos.z, -2.0f);
	EXPECT_NEAR(cone.size.x, 2.3094, 1e-4);
	EXPECT_NEAR(cone.size.y, 2.3094, 1e-4);
	EXPECT_EQ(cone.size.z, 2.0f);
	EXPECT_EQ(spot->get_faces(VisualInstance::FACE_USAGE_GEOMETRY | VisualInstance::FACE_USAGE_ROOM_BOUNDS).size(), 0);

	// The radius where 1 / (c + l d + q d^2) falls to the level; where none
	// is found (a slope of zero, a negative discriminant) the reach is 100.
	const struct Fit {
		// Worked rows: 1 / (1 + d) = 0.5 gives d = 1, and 1 / (1 + d^2) = 0.25 gives d = sqrt(3).
		// The equation 4 + d^2 = 2 has no real root, and 1 + 0.0001 d = 2 gives 10000, which is
		// cut to 100.
		float constant, linear, quadratic, level, radius;
	} fits[] = {
		{ 1, 0, 0, 0.5f, 100 }, // no slope: the far clamp becomes 100
		{ 0, 0, 0, 0.5f, 100 },
		{ 1, 1, 0, 0.5f, 1 },
		{ 1, 0, 1, 0.25f, std::sqrt(3.0f) },
		{ 4, 0, 1, 0.5f, 100 }, // never falls that low: no real root
		{ 1, 0.0001f, 0, 0.5f, 100 }, // beyond the far limit
	};
	for (const Fit &f : fits) {
		SCOPED_TRACE(testing::Message() << f.constant << " " << f.linear << " " << f.quadratic << " " << f.level);
		s->clear_calls();
		// Set to something other than 1 first, so that the check below proves the fit resets the
		// energy and does not just find the default.
		omni->set_parameter(Light::PARAM_ENERGY, 7);
		omni->approximate_opengl_attenuation(f.constant, f.linear, f.quadratic, f.level);
		EXPECT_NEAR(omni->get_parameter(Light::PARAM_RADIUS), f.radius, 1e-4);
		EXPECT_EQ(omni->get_parameter(Light::PARAM_ENERGY), 1.0f);
	}
	memdelete(sun);
	memdelete(omni);
	memdelete(spot);
}

TEST_F(LightTest, ScriptRecordsAndALightWithoutAType) {
	// Creation by name is refused for the base type, although C++ code can still construct it, as
	// the end of this test does.
	EXPECT_FALSE(ObjectTypeDB::can_instance("Light"));
	for (const char *kind : { "DirectionalLight", "OmniLight", "SpotLight" }) {
		SCOPED_TRACE(kind);
		Object *o = ObjectTypeDB::instance(kind);
		ASSERT_NE(o, nullptr);
		EXPECT_TRUE(o->is_type("Light"));
		// The values go in by property path, as a script would set them, and come back through the
		// typed getters. That checks the path, the slot behind it and the conversion, such as the
		// integer 2 read back as 2.0.
		o->set("params/energy", 4.0);
		o->set("colors/diffuse", Color(0, 1, 0, 1));
		o->set("shadow/blur_passes", 2);
		o->set("operator", 1);
		Light *l = o->cast_to<Light>();
		EXPECT_EQ(l->get_parameter(Light::PARAM_ENERGY), 4.0f);
		EXPECT_EQ(l->get_color(Light::COLOR_DIFFUSE), Color(0, 1, 0, 1));
		EXPECT_EQ(l->get_parameter(Light::PARAM_SHADOW_BLUR_PASSES), 2.0f);
		EXPECT_EQ(l->get_operator(), Light::OPERATOR_SUB);
		// Filled in by get() to tell whether the property exists. The directional light does not
		// offer a radius, while the other two kinds do.
		bool has_radius = false;
		o->get("params/radius", &has_radius);
		EXPECT_EQ(has_radius, std::string(kind) != "DirectionalLight");
		Ref<Mesh> preview = l->_get_gizmo_geometry();
		ASSERT_TRUE(preview.is_valid());
		EXPECT_EQ(preview->get_surface_count(), 2);
		EXPECT_FALSE(l->_can_gizmo_scale());
		memdelete(o);
	}
	SpotLight *spot = memnew(SpotLight);
	spot->set("params/spot_angle", 45.0);
	EXPECT_EQ(spot->get_parameter(Light::PARAM_SPOT_ANGLE), 45.0f);
	memdelete(spot);
	// Scripts see these constants as plain numbers, so reordering the enumerators would change
	// what an existing script means by them.
	EXPECT_EQ(int(ObjectTypeDB::get_integer_constant("Light", "PARAM_SHADOW_Z_OFFSET")), 6);
	EXPECT_EQ(int(ObjectTypeDB::get_integer_constant("DirectionalLight", "SHADOW_PARAM_PSSM_ZOFFSET_SCALE")), 2);

	// Built without a type: reported, and no light is made or freed.
	ReportCapture reports;
	s->clear_calls();
	// The constructor reports and returns early: the light's RID stays invalid, and neither a
	// light call nor a base for the instance is recorded.
	Light *bare = memnew(Light);
	EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Light shouldn't be instanced dircetly, use the subtypes." }));
	EXPECT_FALSE(bare->get_light().is_valid());
	EXPECT_EQ(light_calls(s), Calls());
	RID i = bare->get_instance();
	s->clear_calls();
	memdelete(bare);
	// Only the instance from the base class is freed; the destructor has to skip the light, whose
	// RID was not assigned.
	EXPECT_EQ(visual_calls({}), Calls({ { "free", { i } } }));
}
