// Materials against the recording visual server: the calls of each
// constructor, setter and destructor, every index and kind refusal from a
// table (each sending nothing and storing nothing), the properties that reach
// the indexed setters, and a shader material's "shader_param/" properties
// following its shader and keeping every value set, with either freed
// first. A script creates a fixed material and sets a parameter by property
// name.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "scene/register_scene_types.h"
#include "scene/resources/material.h"
#include "tests/scene/resources/texture_calls.h"
#include "tests/support/report_capture.h"

namespace {

// Gives each test materials and shaders under short names. The helpers take() the creation calls
// away, so a test's first take() shows just what the test itself caused.
class MaterialTest : public testing::Test {
protected:
	TextureCalls calls;

	void SetUp() override {
		register_scene_types();
		scene_servers()->clear_calls();
	}
	// The visual server double outlives a single test. Uniforms and prepared answers left in it
	// would change what the next test's materials list and return.
	void TearDown() override {
		scene_servers()->visual.shader_params.clear();
		scene_servers()->visual.rec.answers.clear();
		scene_servers()->clear_calls();
	}

	Ref<FixedMaterial> fixed() {
		Ref<FixedMaterial> made = memnew(FixedMaterial);
		calls.names[made->get_rid()] = "M";
		calls.take();
		return made;
	}
	Ref<ShaderMaterial> shader_material() {
		Ref<ShaderMaterial> made = memnew(ShaderMaterial);
		calls.names[made->get_rid()] = "M";
		calls.take();
		return made;
	}
	// The default argument is evaluated at each call, so each call gets its own MaterialShader.
	// The Ref made here takes ownership of the raw pointer, so a caller must not delete what it
	// passes in.
	Ref<Shader> shader(const char *p_name, Shader *p_shader = memnew(MaterialShader)) {
		Ref<Shader> made = p_shader;
		calls.names[made->get_rid()] = p_name;
		calls.take();
		return made;
	}
};

} // namespace

TEST_F(MaterialTest, LifeCalls) {
	{
		Ref<FixedMaterial> m = memnew(FixedMaterial);
		calls.names[m->get_rid()] = "M";
		// The constructor sends flag 6, the sRGB colour array flag, because it is on by default
		// and the server has to be told. A shader material, below, sends nothing but its creation.
		EXPECT_EQ(calls.take(), (std::vector<std::string>{ "fixed_material_create", "material_set_flag: M 6 true" }));
		EXPECT_EQ(m->get_base_extension(), "mtl");
		EXPECT_EQ(m->get_save_type(), "Material");
	}
	// The Ref in the block above was the last one, so leaving the block destroys the material and
	// frees its server object.
	EXPECT_EQ(calls.take(), (std::vector<std::string>{ "free: M" }));
	{
		Ref<ShaderMaterial> m = memnew(ShaderMaterial);
		calls.names[m->get_rid()] = "M";
		EXPECT_EQ(calls.take(), (std::vector<std::string>{ "material_create" }));
	}
	EXPECT_EQ(calls.take(), (std::vector<std::string>{ "free: M" }));

	// The two other names are registered as well and must yield an object that passes as a
	// FixedMaterial.
	for (const char *name : { "FixedMaterial", "ParticleSystemMaterial", "UnshadedMaterial" }) {
		// instance() hands back a plain pointer. It is not put in a Ref here, so the loop has to
		// delete the object itself.
		Object *made = ObjectTypeDB::instance(name);
		ASSERT_NE(made, nullptr) << name;
		EXPECT_TRUE(made->is_type("FixedMaterial")) << name;
		memdelete(made);
	}
	// The base class is registered but has no way to be created by name.
	EXPECT_FALSE(ObjectTypeDB::can_instance("Material"));
}

TEST_F(MaterialTest, InitialValues) {
	Ref<FixedMaterial> m = fixed();
	EXPECT_TRUE(m->get_flag(Material::FLAG_VISIBLE));
	EXPECT_TRUE(m->get_flag(Material::FLAG_LIGHTMAP_ON_UV2));
	EXPECT_TRUE(m->get_flag(Material::FLAG_COLOR_ARRAY_SRGB));
	EXPECT_FALSE(m->get_flag(Material::FLAG_ONTOP));
	EXPECT_EQ(m->get_blend_mode(), Material::BLEND_MODE_MIX);
	EXPECT_EQ(m->get_depth_draw_mode(), Material::DEPTH_DRAW_OPAQUE_ONLY);
	EXPECT_EQ(m->get_line_width(), 1.0f);
	EXPECT_EQ(m->get_parameter(FixedMaterial::PARAM_DIFFUSE), Variant(Color(1, 1, 1, 1)));
	EXPECT_EQ(m->get_parameter(FixedMaterial::PARAM_SPECULAR), Variant(Color(0, 0, 0, 1)));
	// The Variant type is checked apart from the value: the exponent starts as an integer and the
	// shade parameter as a real. A comparison of converted numbers alone would not notice a change
	// of type.
	EXPECT_EQ(m->get_parameter(FixedMaterial::PARAM_SPECULAR_EXP).get_type(), Variant::INT);
	EXPECT_EQ((int)m->get_parameter(FixedMaterial::PARAM_SPECULAR_EXP), 40);
	EXPECT_EQ(m->get_parameter(FixedMaterial::PARAM_SHADE_PARAM).get_type(), Variant::REAL);
	EXPECT_EQ((double)m->get_parameter(FixedMaterial::PARAM_SHADE_PARAM), 0.5);
	EXPECT_EQ(m->get_parameter(FixedMaterial::PARAM_DETAIL).get_type(), Variant::REAL);
	EXPECT_EQ((int)m->get_parameter(FixedMaterial::PARAM_NORMAL), 1);
	// Goes by number up to 4, since the last of the five flags has no enum constant.
	for (int i = 0; i < 5; i++)
		EXPECT_FALSE(m->get_fixed_flag(FixedMaterial::FixedFlag(i)));
	EXPECT_EQ(m->get_point_size(), 1.0f);
	EXPECT_EQ(m->get_uv_transform(), Transform());
	EXPECT_EQ(m->get_light_shader(), FixedMaterial::LIGHT_SHADER_LAMBERT);
	EXPECT_EQ(m->get_texcoord_mode(FixedMaterial::PARAM_GLOW), FixedMaterial::TEXCOORD_UV);
	EXPECT_TRUE(m->get_texture(FixedMaterial::PARAM_GLOW).is_null());
	EXPECT_TRUE(calls.take().empty()); // the getters never ask the server
}

// Each row runs one setter and checks three things: the exact calls sent, the value stored, and
// that nothing was reported. The rows share one material and run in order, so a row can depend on
// those before it.
TEST_F(MaterialTest, SettersStoreThenSend) {
	Ref<FixedMaterial> m = fixed();
	Ref<ImageTexture> tex = memnew(ImageTexture);
	calls.names[tex->get_rid()] = "T";
	// Drops the calls from the texture's creation; otherwise they would show up in the first row's
	// result.
	calls.take();
	Transform xform;
	xform.origin = Vector3(1, 2, 3);
	struct Row {
		const char *what;
		std::function<void()> call;
		// An empty list means that the setter must send nothing, as when the texcoord mode is
		// already the one asked for. That row has to come before the one that changes the mode.
		std::vector<std::string> sent;
		std::function<bool()> stored;
	} rows[] = {
		{ "flag", [&] { m->set_flag(Material::FLAG_ONTOP, true); }, { "material_set_flag: M 4 true" }, [&] { return m->get_flag(Material::FLAG_ONTOP); } },
		{ "blend mode", [&] { m->set_blend_mode(Material::BLEND_MODE_MUL); }, { "material_set_blend_mode: M 3" }, [&] { return m->get("params/blend_mode") == Variant(3); } },
		{ "line width past its hint", [&] { m->set_line_width(100); }, { "material_set_line_width: M 100" }, [&] { return m->get_line_width() == 100; } },
		{ "negative line width", [&] { m->set_line_width(-1); }, { "material_set_line_width: M -1" }, [&] { return m->get_line_width() == -1; } },
		{ "depth draw past the enum", [&] { m->set_depth_draw_mode(Material::DepthDrawMode(9)); }, { "material_set_depth_draw_mode: M 9" }, [&] { return m->get_depth_draw_mode() == 9; } },
		{ "integer parameter stays an integer", [&] { m->set_parameter(FixedMaterial::PARAM_NORMAL, 2); }, { "fixed_material_set_param: M 6 2" }, [&] { return m->get_parameter(FixedMaterial::PARAM_NORMAL).get_type() == Variant::INT; } },
		{ "colour parameter", [&] { m->set_parameter(FixedMaterial::PARAM_EMISSION, Color(1, 0, 0)); }, { "fixed_material_set_param: M 3 #1,0,0,1" }, [&] { return m->get_parameter(FixedMaterial::PARAM_EMISSION) == Variant(Color(1, 0, 0)); } },
		{ "texture", [&] { m->set_texture(FixedMaterial::PARAM_DIFFUSE, tex); }, { "fixed_material_set_texture: M 0 T" }, [&] { return m->get_texture(FixedMaterial::PARAM_DIFFUSE) == Ref<Texture>(tex); } },
		{ "no texture", [&] { m->set_texture(FixedMaterial::PARAM_NORMAL, Ref<Texture>()); }, { "fixed_material_set_texture: M 6 none" }, [&] { return m->get_texture(FixedMaterial::PARAM_NORMAL).is_null(); } },
		{ "texcoord unchanged", [&] { m->set_texcoord_mode(FixedMaterial::PARAM_DIFFUSE, FixedMaterial::TEXCOORD_UV); }, {}, [&] { return true; } },
		{ "texcoord", [&] { m->set_texcoord_mode(FixedMaterial::PARAM_DIFFUSE, FixedMaterial::TEXCOORD_SPHERE); }, { "fixed_material_set_texcoord_mode: M 0 3" }, [&] { return m->get_texcoord_mode(FixedMaterial::PARAM_DIFFUSE) == FixedMaterial::TEXCOORD_SPHERE; } },
		{ "fixed flag without a constant", [&] { m->set_fixed_flag(FixedMaterial::FixedFlag(4), true); }, { "fixed_material_set_flag: M 4 true" }, [&] { return m->get("fixed_flags/use_xy_normalmap") == Variant(true); } },
		{ "uv transform", [&] { m->set_uv_transform(xform); }, { "fixed_material_set_uv_transform: M " + std::string(String(Variant(xform)).utf8().get_data()) }, [&] { return m->get_uv_transform() == xform; } },
		{ "light shader past the enum", [&] { m->set_light_shader(FixedMaterial::LightShader(7)); }, { "fixed_material_set_light_shader: M 7" }, [&] { return m->get_light_shader() == 7; } },
		{ "point size 0", [&] { m->set_point_size(0); }, { "fixed_material_set_point_size: M 0" }, [&] { return m->get_point_size() == 0; } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		ReportCapture reports;
		row.call();
		EXPECT_EQ(calls.take(), row.sent);
		EXPECT_TRUE(row.stored());
		// Some values lie outside an enum or a property hint, such as a line width of 100 or a
		// light shader of 7. These setters pass them on without a report, unlike the ones in the
		// next test.
		EXPECT_TRUE(reports.empty());
	}
}

// The rows sit on both edges of each range: with PARAM_MAX at 8, both 8 and -1 are refused.
// Parameters are also checked by kind: diffuse wants a colour, so 1.0 is refused, and glow wants a
// number, so a colour or the string "1" is refused.
TEST_F(MaterialTest, RefusalsSendAndStoreNothing) {
	Ref<FixedMaterial> m = fixed();
	struct Row {
		const char *what;
		// Rows for getters carry their own check of the returned value, because a refused getter
		// must still answer with something: false, nil, a null texture or the UV mode.
		std::function<void()> call;
		const char *report;
	} rows[] = {
		{ "flag 7", [&] { m->set_flag(Material::Flag(7), true); }, "Index p_flag out of size (FLAG_MAX)." },
		{ "flag -1", [&] { m->set_flag(Material::Flag(-1), true); }, "Index p_flag out of size (FLAG_MAX)." },
		{ "get flag -1", [&] { EXPECT_FALSE(m->get_flag(Material::Flag(-1))); }, "Index p_flag out of size (FLAG_MAX)." },
		{ "premultiplied blend", [&] { m->set_blend_mode(Material::BLEND_MODE_PREMULT_ALPHA); }, "Index p_blend_mode out of size (4)." },
		{ "negative blend", [&] { m->set_blend_mode(Material::BlendMode(-1)); }, "Index p_blend_mode out of size (4)." },
		{ "parameter 8", [&] { m->set_parameter(FixedMaterial::PARAM_MAX, 1.0); }, "Index p_parameter out of size (PARAM_MAX)." },
		{ "parameter -1", [&] { m->set_parameter(FixedMaterial::Parameter(-1), 1.0); }, "Index p_parameter out of size (PARAM_MAX)." },
		{ "get parameter 8", [&] { EXPECT_EQ(m->get_parameter(FixedMaterial::PARAM_MAX).get_type(), Variant::NIL); }, "Index p_parameter out of size (PARAM_MAX)." },
		{ "diffuse from a number", [&] { m->set_parameter(FixedMaterial::PARAM_DIFFUSE, 1.0); }, "Method/Function Failed." },
		{ "glow from a colour", [&] { m->set_parameter(FixedMaterial::PARAM_GLOW, Color(1, 0, 0)); }, "Method/Function Failed." },
		{ "glow from a string", [&] { m->set_parameter(FixedMaterial::PARAM_GLOW, "1"); }, "Method/Function Failed." },
		{ "texture 8", [&] { m->set_texture(FixedMaterial::PARAM_MAX, Ref<Texture>()); }, "Index p_parameter out of size (PARAM_MAX)." },
		{ "get texture -1", [&] { EXPECT_TRUE(m->get_texture(FixedMaterial::Parameter(-1)).is_null()); }, "Index p_parameter out of size (PARAM_MAX)." },
		{ "texcoord of parameter 8", [&] { m->set_texcoord_mode(FixedMaterial::PARAM_MAX, FixedMaterial::TEXCOORD_UV2); }, "Index p_parameter out of size (PARAM_MAX)." },
		{ "texcoord mode 4", [&] { m->set_texcoord_mode(FixedMaterial::PARAM_DIFFUSE, FixedMaterial::TexCoordMode(4)); }, "Index p_mode out of size (4)." },
		{ "texcoord mode -1", [&] { m->set_texcoord_mode(FixedMaterial::PARAM_DIFFUSE, FixedMaterial::TexCoordMode(-1)); }, "Index p_mode out of size (4)." },
		{ "get texcoord -1", [&] { EXPECT_EQ(m->get_texcoord_mode(FixedMaterial::Parameter(-1)), FixedMaterial::TEXCOORD_UV); }, "Index p_parameter out of size (PARAM_MAX)." },
		{ "fixed flag 5", [&] { m->set_fixed_flag(FixedMaterial::FixedFlag(5), true); }, "Index p_flag out of size (5)." },
		{ "fixed flag -1", [&] { m->set_fixed_flag(FixedMaterial::FixedFlag(-1), true); }, "Index p_flag out of size (5)." },
		{ "get fixed flag 5", [&] { EXPECT_FALSE(m->get_fixed_flag(FixedMaterial::FixedFlag(5))); }, "Index p_flag out of size (5)." },
		{ "negative point size", [&] { m->set_point_size(-0.5); }, "Condition ' p_size<0 ' is true." },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		ReportCapture reports;
		row.call();
		// Comparing the whole list demands exactly one report for each row, so a refusal reported
		// twice fails too.
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{ row.report }));
		EXPECT_TRUE(calls.take().empty());
	}
	// Nothing was stored either.
	EXPECT_EQ(m->get_blend_mode(), Material::BLEND_MODE_MIX);
	// The rows above tried to change these same values, so each must still be what a new material
	// starts with.
	EXPECT_EQ(m->get_parameter(FixedMaterial::PARAM_DIFFUSE), Variant(Color(1, 1, 1, 1)));
	EXPECT_EQ((int)m->get_parameter(FixedMaterial::PARAM_GLOW), 0);
	EXPECT_EQ(m->get_texcoord_mode(FixedMaterial::PARAM_DIFFUSE), FixedMaterial::TEXCOORD_UV);
	EXPECT_EQ(m->get_point_size(), 1.0f);
}

// Group names in the properties map to different setters: "params/shader" goes to the light
// shader, while "params/shader_param" is parameter 7. Each row must cause exactly one server call,
// with the index filled in from the name.
TEST_F(MaterialTest, PropertiesReachTheIndexedSetters) {
	Ref<FixedMaterial> m = fixed();
	struct Row {
		const char *property;
		Variant value;
		const char *sent;
	} rows[] = {
		{ "flags/on_top", true, "material_set_flag: M 4 true" },
		{ "flags/colarray_is_srgb", false, "material_set_flag: M 6 false" },
		{ "params/depth_draw", 2, "material_set_depth_draw_mode: M 2" },
		{ "params/line_width", 2.5, "material_set_line_width: M 2.5" },
		{ "fixed_flags/discard_alpha", true, "fixed_material_set_flag: M 3 true" },
		{ "params/diffuse", Color(0, 1, 0), "fixed_material_set_param: M 0 #0,1,0,1" },
		{ "params/detail_mix", 0.25, "fixed_material_set_param: M 1 0.25" },
		{ "params/normal_depth", 3, "fixed_material_set_param: M 6 3" },
		{ "params/shader_param", 0.75, "fixed_material_set_param: M 7 0.75" },
		{ "params/shader", 3, "fixed_material_set_light_shader: M 3" },
		{ "params/point_size", 4.0, "fixed_material_set_point_size: M 4" },
		{ "textures/specular_exp_tc", 3, "fixed_material_set_texcoord_mode: M 4 3" },
		{ "textures/glow", Variant(), "fixed_material_set_texture: M 5 none" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.property);
		// Starts as false, so a true afterwards must have been written by set().
		bool valid = false;
		m->set(row.property, row.value, &valid);
		EXPECT_TRUE(valid);
		EXPECT_EQ(calls.take(), (std::vector<std::string>{ row.sent }));
		// The row that clears a texture passes nil and is not compared with what get() returns.
		if (row.value.get_type() != Variant::NIL) {
			EXPECT_EQ(m->get(row.property), row.value);
		}
	}

	List<PropertyInfo> list;
	m->get_property_list(&list);
	std::vector<std::string> names;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		if (E->get().name == "textures/diffuse_tc") {
			EXPECT_EQ(E->get().hint, PROPERTY_HINT_ENUM);
			// The position in this list is the stored mode: "Sphere" is fourth and so has the
			// value 3, which the "textures/specular_exp_tc" row sends.
			EXPECT_EQ(E->get().hint_string, "UV,UV Xform,UV2,Sphere");
		}
		// Takes all of "params/" but just the specular entries of "textures/", enough to show that
		// each texture is followed by its "_tc" mode without listing all eight parameters.
		if (String(E->get().name).begins_with("params/") || String(E->get().name).begins_with("textures/spec"))
			names.push_back(String(E->get().name).utf8().get_data());
	}
	EXPECT_EQ(names, (std::vector<std::string>{ "params/blend_mode", "params/depth_draw", "params/line_width", "params/diffuse", "params/specular", "params/emission", "params/specular_exp", "params/detail_mix", "params/normal_depth", "params/shader", "params/shader_param", "params/glow", "params/point_size", "textures/specular", "textures/specular_tc", "textures/specular_exp", "textures/specular_exp_tc" }));
}

// One material is taken through its whole life: no shader, a shader with two uniforms, new code
// with another uniform, a refused shader, and no shader again. Values set in one stage are counted
// on in later ones, so the order of the steps matters.
TEST_F(MaterialTest, ShaderMaterialFollowsItsShader) {
	Ref<ShaderMaterial> m = shader_material();
	// Collects the names that begin with "shader", in list order, and checks the hints of two
	// entries on the way. With a shader set, listing may ask the server for its uniforms, which is
	// why a take() follows it below.
	auto property_names = [&] {
		List<PropertyInfo> list;
		m->get_property_list(&list);
		std::vector<std::string> names;
		for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
			if (E->get().name == "shader/shader") {
				EXPECT_EQ(E->get().hint, PROPERTY_HINT_RESOURCE_TYPE);
				EXPECT_EQ(E->get().hint_string, "MaterialShader,MaterialShaderGraph");
			}
			if (E->get().name == "shader_param/t") {
				EXPECT_EQ(E->get().type, Variant::OBJECT); // a texture uniform
			}
			if (String(E->get().name).begins_with("shader"))
				names.push_back(String(E->get().name).utf8().get_data());
		}
		return names;
	};
	EXPECT_EQ(property_names(), (std::vector<std::string>{ "shader/shader" }));
	bool valid = false;
	m->set("shader_param/u", 1, &valid); // no shader: kept all the same
	EXPECT_TRUE(valid);
	m->set_shader_param("any", 2); // the bare name reaches the server regardless
	EXPECT_EQ(calls.take(), (std::vector<std::string>{ "material_set_param: M u 1", "material_set_param: M any 2" }));
	// Without a shader the list consists of the values kept so far, in the order they were set.
	EXPECT_EQ(property_names(), (std::vector<std::string>{ "shader/shader", "shader_param/u", "shader_param/any" }));
	EXPECT_EQ(m->get("shader_param/any"), Variant(2));

	// The uniforms the server double reports for a shader. They are in place before the material
	// gets its shader, so that its first look-up finds them.
	scene_servers()->visual.shader_params = { PropertyInfo(Variant::REAL, "u"), PropertyInfo(Variant::_RID, "t") };
	Ref<Shader> s = shader("S");
	m->set_shader(s);
	m->set_shader(s); // again: one connection stays
	// Setting the same shader twice does send twice; it is the signal connection that must not be
	// doubled.
	EXPECT_EQ(calls.take(), (std::vector<std::string>{ "material_set_shader: M S", "material_set_shader: M S" }));
	List<Object::Connection> connections;
	s->get_signal_connection_list("changed", &connections);
	EXPECT_EQ(connections.size(), 1);

	// The shader's uniforms first, then the kept values it does not list.
	EXPECT_EQ(property_names(), (std::vector<std::string>{ "shader/shader", "shader_param/u", "shader_param/t", "shader_param/any" }));
	calls.take();

	// A fixed answer that differs from the 5 set in each row, so a get shows its source: 7 came
	// from the server and 5 from the value kept in the material.
	scene_servers()->visual.rec.answers["material_get_param"] = 7;
	// Set and get do not accept the same names: "param/v" can be set but not read, and the bare
	// "u" can be neither, though set_shader_param() takes bare names.
	struct Row {
		const char *what, *property;
		bool set_handled;
		std::vector<std::string> set_calls;
		bool get_handled;
		int got; // what a handled get answers
	} rows[] = {
		{ "a listed uniform", "shader_param/u", true, { "material_set_param: M u 5" }, true, 7 }, // the server's
		{ "an unlisted uniform", "shader_param/v", true, { "material_set_param: M v 5" }, true, 5 }, // the kept value
		{ "the bare name", "u", false, {}, false, 0 },
		{ "the param/ form", "param/v", true, { "material_set_param: M v 5" }, false, 0 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		// Starts as the opposite of what is expected, so a call that leaves `valid` untouched
		// fails the row.
		valid = !row.set_handled;
		m->set(row.property, 5, &valid);
		EXPECT_EQ(valid, row.set_handled);
		EXPECT_EQ(calls.take(), row.set_calls);
		valid = !row.get_handled;
		Variant got = m->get(row.property, &valid);
		EXPECT_EQ(valid, row.get_handled);
		if (row.get_handled) {
			EXPECT_EQ(got, Variant(row.got));
		}
		calls.take();
	}

	// New code changes the uniforms; the next look-up asks the server again.
	scene_servers()->visual.shader_params = { PropertyInfo(Variant::COLOR, "tint") };
	// The shader's "changed" signal makes the material forget the uniforms it has looked up.
	// Without that, "tint" would be missing from the suggestions below.
	s->set_code("", "", "");
	calls.take();
	m->set("shader_param/tint", Color(1, 0, 0), &valid);
	EXPECT_TRUE(valid);
	m->set("shader_param/u", 1, &valid); // no longer listed: kept
	EXPECT_TRUE(valid);
	// The list is fetched once: setting "tint" asks the server, and setting "u" right after uses
	// the list just fetched.
	EXPECT_EQ(calls.take(), (std::vector<std::string>{ "shader_get_param_list: S", "material_set_param: M tint #1,0,0,1", "material_set_param: M u 1" }));

	List<String> options;
	m->get_argument_options("set_shader_param", 0, &options);
	ASSERT_EQ(options.size(), 1);
	// Suggestions come quoted and from the shader's uniforms alone; the kept "u", "any" and "v"
	// are not offered.
	EXPECT_EQ(options.front()->get(), "\"tint\"");
	options.clear();
	m->get_argument_options("set_shader_param", 1, &options);
	m->get_argument_options("set_shader", 0, &options);
	EXPECT_EQ(options.size(), 0);

	// A canvas-item shader is refused, through the property too, and the old one stays.
	Ref<Shader> canvas = shader("C", memnew(CanvasItemShader));
	{
		ReportCapture reports;
		m->set("shader/shader", canvas, &valid);
		// `valid` tells that the property name was handled, not that the value was accepted. The
		// refusal shows just in the report and in the unchanged shader.
		EXPECT_TRUE(valid);
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' p_shader.is_valid() && p_shader->get_mode()!=Shader::MODE_MATERIAL ' is true." }));
	}
	EXPECT_EQ(m->get_shader(), s);
	EXPECT_TRUE(calls.take().empty());

	m->set("shader/shader", Variant(), &valid);
	EXPECT_EQ(calls.take(), (std::vector<std::string>{ "material_set_shader: M none" }));
	// The list still holds the connection found earlier, so it is emptied before it is filled and
	// counted again.
	connections.clear();
	s->get_signal_connection_list("changed", &connections);
	EXPECT_EQ(connections.size(), 0);
	m->set("shader_param/tint", 1, &valid);
	EXPECT_TRUE(valid);
	// Every value kept, in the order first set; a nil value is dropped.
	EXPECT_EQ(property_names(), (std::vector<std::string>{ "shader/shader", "shader_param/u", "shader_param/any", "shader_param/v", "shader_param/tint" }));
	m->set_shader_param("any", Variant());
	EXPECT_EQ(property_names(), (std::vector<std::string>{ "shader/shader", "shader_param/u", "shader_param/v", "shader_param/tint" }));
	// The server double would still answer 7, but with no shader no uniform is listed, so the get
	// returns the kept value, the 1 that replaced the colour.
	EXPECT_EQ(m->get("shader_param/tint"), Variant(1));
}

// Either may go first: the shader never calls back into a freed material.
TEST_F(MaterialTest, MaterialOrShaderFreedFirst) {
	{
		// First case: the material goes at the end of the inner block while the shader lives on.
		// Its connection must go with it, or the set_code() below would signal an object that no
		// longer exists.
		Ref<Shader> s = shader("S");
		{
			Ref<ShaderMaterial> m = shader_material();
			m->set_shader(s);
		}
		List<Object::Connection> connections;
		s->get_signal_connection_list("changed", &connections);
		EXPECT_EQ(connections.size(), 0);
		s->set_code("", "", ""); // no listener left
	}
	{
		// Second case: the test's own Ref to the shader goes first. The material's Ref keeps the
		// shader alive, so new code still reaches a listening material.
		Ref<ShaderMaterial> m = shader_material();
		{
			Ref<Shader> s = shader("S");
			m->set_shader(s);
		}
		ASSERT_TRUE(m->get_shader().is_valid()); // the material holds it
		m->get_shader()->set_code("", "", "");
		// Drops the Ref the material holds, so the shader goes while the material that listened to
		// it is still alive.
		m->set_shader(Ref<Shader>());
	}
	calls.take();
}
