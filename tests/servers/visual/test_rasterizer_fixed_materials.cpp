/* Fixed materials as the rasterizer's base emulates them: the records and
 * their uniforms, the shader key, the generated shader text, sharing a
 * shader by key and freeing it with its last user, and the refused values;
 * through a recording rasterizer that reaches the base's protected state,
 * and over the headless build's dummy rasterizer. */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/globals.h"
#include "servers/visual/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/servers/recording_rasterizer.h"
#include "tests/support/print_capture.h"
#include "tests/support/report_capture.h"

namespace {

// Shortens the enum names used throughout. Casts such as VS::FixedMaterialFlags(5) build values
// outside the named range on purpose, to test how the base answers them.
typedef VisualServer VS;

// Gives the part of a uniform name that follows "fmp_", so index 4 yields "fmp_specular_exp". The
// array is in the order of the parameter enum, and a parameter added or moved there has to be
// added or moved here too. The index is not checked: pass 0 up to FIXED_MATERIAL_PARAM_MAX - 1.
const char *fixed_material_param_name(int p_param) {
	static const char *names[VS::FIXED_MATERIAL_PARAM_MAX] = { "diffuse", "detail", "specular", "emission", "specular_exp", "glow", "normal", "shade_param" };
	return names[p_param];
}

// Opens the base's protected members to the tests and adds small queries over its material map and
// shader cache. Back-end calls land in the inherited record rec, so a test can compare what the
// base keeps with what it sent. The queries that read a single material dereference its map entry,
// so ask known() first when the material may be gone.
struct FixedRasterizer : RecordingRasterizer {
	using Rasterizer::_create_shader;
	using Rasterizer::_free_fixed_material;
	using Rasterizer::_free_shader;
	using Rasterizer::_update_fixed_materials;
	using Rasterizer::create_overdraw_debug_material;
	using Rasterizer::FixedMaterialShaderKey;

	// Computed afresh from the material's present settings, so it follows a setter at once, before
	// an update has run.
	uint32_t key(RID p_material) const { return fixed_material_map.get(p_material)->get_key().key; }
	// The key of the shader the material was last given. It lags behind key() until
	// _update_fixed_materials runs, and is 0 while the material has no shader.
	uint32_t shader_key(RID p_material) const { return fixed_material_map.get(p_material)->shader_key.key; }
	// A material is dirty exactly while its node hangs in the base's list of materials waiting for
	// an update; there is no separate flag to keep in step.
	bool dirty(RID p_material) const { return fixed_material_map.get(p_material)->dirty_node.in_list(); }
	bool known(RID p_material) const { return fixed_material_map.has(p_material); }
	int shaders() const { return fixed_shader_cache.size(); }
	// Answers how many materials share the cached shader of this key. A key with no cached shader
	// also gives 0, so use shaders() to tell whether an entry exists.
	int users(uint32_t p_key) const {
		FixedMaterialShaderKey k;
		k.key = p_key;
		const Map<FixedMaterialShaderKey, FixedMaterialShader>::Element *E = fixed_shader_cache.find(k);
		return E ? E->get().users : 0;
	}
	/* The calls named p_name since the record was last cleared. */
	std::vector<const RecordedCall *> calls(const std::string &p_name) const {
		// The result holds pointers into the record, not copies. Read them, or copy out what you
		// need, before clearing rec.calls.
		std::vector<const RecordedCall *> out;
		for (const RecordedCall &c : rec.calls)
			if (c.name == p_name)
				out.push_back(&c);
		return out;
	}
};

// Bit 31 marks a key as made from a real material. Since it is set even when no option is, a
// usable key is never 0, which leaves 0 free to mean "no shader yet".
const uint32_t VALID = 1u << 31;

// The whole fragment text of a material without textures or flags, compared character by
// character. Detail and normal have no lines here because their code is generated only when they
// have a texture. The other six parameters declare their uniform in any case.
const char *const default_fragment =
        "uniform color fmp_diffuse;\n"
        "color diffuse=fmp_diffuse;\n"
        "DIFFUSE=diffuse.rgb;\n"
        "uniform color fmp_specular;\n"
        "color specular=fmp_specular;\n"
        "SPECULAR=specular.rgb;\n"
        "uniform float fmp_specular_exp;\n"
        "float specular_exp=fmp_specular_exp;\n"
        "SPEC_EXP=specular_exp;\n"
        "uniform color fmp_emission;\n"
        "color emission=fmp_emission;\n"
        "EMISSION=emission.rgb;\n"
        "uniform float fmp_glow;\n"
        "float glow=fmp_glow;\n"
        "GLOW=glow;\n"
        "uniform float fmp_shade_param;\n"
        "SHADE_PARAM=fmp_shade_param;\n";

/* Whether the pieces appear in p_text in this order. */
bool in_order(const std::string &p_text, const std::vector<std::string> &p_pieces) {
	// The search resumes behind each match, so pieces may have other text between them but cannot
	// overlap, and a piece listed twice must occur twice. In "abcab" the pieces "ab", "ab" are
	// found at 0 and 3, while "ca", "bc" fails because "bc" lies before the end of "ca". An empty
	// list is accepted.
	size_t at = 0;
	for (const std::string &piece : p_pieces) {
		at = p_text.find(piece, at);
		if (at == std::string::npos)
			return false;
		at += piece.size();
	}
	return true;
}

// Goes through String and UTF-8 to a std::string, which gtest can compare and print. The text is
// copied within the return statement, while the temporary buffer behind get_data() still exists.
std::string str(const Variant &p_value) {
	return String(p_value).utf8().get_data();
}

} // namespace

// A new fixed material: the defaults, the sRGB colour-array flag and every
// parameter sent to its material, dirty and without a shader yet.
TEST(RasterizerFixedMaterials, CreateWithDefaults) {
	FixedRasterizer r;
	RID m = r.fixed_material_create();
	ASSERT_TRUE(r.known(m));
	const std::vector<std::string> names = r.rec.names();
	// Ten calls: the creation, one flag and the eight parameters. The loop below depends on this,
	// reading parameter i from call 2 + i.
	ASSERT_EQ(names.size(), 10u);
	EXPECT_EQ(names[0], "material_create");
	EXPECT_EQ(r.rec.calls[1].name, "material_set_flag");
	EXPECT_EQ(r.rec.calls[1].args, (std::vector<Variant>{ m, 6, true }));
	const char *uniforms[] = { "fmp_diffuse", "fmp_detail", "fmp_specular", "fmp_emission", "fmp_specular_exp", "fmp_glow", "fmp_normal", "fmp_shade_param" };
	// The literal types matter as much as the numbers: detail is the real 1.0, while the specular
	// exponent, glow, normal and shade parameter are integers.
	const Variant values[] = { Color(1, 1, 1, 1), 1.0, Color(0, 0, 0, 1), Color(0, 0, 0, 1), 40, 0, 1, 0 };
	for (int i = 0; i < 8; i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(r.rec.calls[2 + i].name, "material_set_param");
		EXPECT_EQ(str(r.rec.calls[2 + i].args[1]), uniforms[i]);
		EXPECT_EQ(r.rec.calls[2 + i].args[2], values[i]);
		// The type is compared on its own, so that an integer 1 sent as the real 1.0 is noticed
		// even where the two compare equal.
		EXPECT_EQ(r.rec.calls[2 + i].args[2].get_type(), values[i].get_type());
		EXPECT_EQ(r.fixed_material_get_parameter(m, VS::FixedMaterialParam(i)), values[i]);
		EXPECT_FALSE(r.fixed_material_get_texture(m, VS::FixedMaterialParam(i)).is_valid());
		EXPECT_EQ(r.fixed_material_get_texcoord_mode(m, VS::FixedMaterialParam(i)), VS::FIXED_MATERIAL_TEXCOORD_UV);
	}
	for (int f = 0; f < 5; f++)
		EXPECT_FALSE(r.fixed_material_get_flag(m, VS::FixedMaterialFlags(f))) << f;
	EXPECT_EQ(r.fixed_material_get_point_size(m), 1.0f);
	EXPECT_EQ(r.fixed_material_get_uv_transform(m), Transform());
	EXPECT_EQ(r.fixed_material_get_light_shader(m), VS::FIXED_MATERIAL_LIGHT_SHADER_LAMBERT);
	EXPECT_TRUE(r.dirty(m));
	// No update has run, so no shader has been requested although the material already has a valid
	// key.
	EXPECT_EQ(r.shader_key(m), 0u);
	// Freed while still dirty and without a shader, so this also covers the path where there is no
	// cached shader to give back.
	r._free_fixed_material(m);
	EXPECT_FALSE(r.known(m));
}

// The setters store and send what they are given; the flags, textures,
// modes and light shader make the material dirty, the values do not.
TEST(RasterizerFixedMaterials, SettersAndUniforms) {
	FixedRasterizer r;
	RID m = r.fixed_material_create();
	// Creation leaves the material dirty. Without this update the rows that expect a clean
	// material would fail from the first one on.
	r._update_fixed_materials();
	RID texture = r.texture_create();
	struct Row {
		const char *name;
		std::function<void()> set;
		// The name expected in the single material_set_param call. An empty name means that the
		// setter must send nothing.
		std::string uniform; // sent, or empty
		bool dirty;
		std::function<bool()> stored;
	};
	// All rows work on the same material, in order, so earlier settings stay in force. The lambdas
	// capture r, m and texture by reference and must not outlive this test. The glow row checks
	// the type: an integer given for a numeric parameter is kept as an integer, not turned into a
	// real.
	const Row rows[] = {
		{ "diffuse", [&] { r.fixed_material_set_parameter(m, VS::FIXED_MATERIAL_PARAM_DIFFUSE, Color(1, 0, 0)); }, "fmp_diffuse", false, [&] { return r.fixed_material_get_parameter(m, VS::FIXED_MATERIAL_PARAM_DIFFUSE) == Variant(Color(1, 0, 0)); } },
		{ "glow as an integer", [&] { r.fixed_material_set_parameter(m, VS::FIXED_MATERIAL_PARAM_GLOW, 3); }, "fmp_glow", false, [&] { return r.fixed_material_get_parameter(m, VS::FIXED_MATERIAL_PARAM_GLOW).get_type() == Variant::INT; } },
		{ "detail as a real", [&] { r.fixed_material_set_parameter(m, VS::FIXED_MATERIAL_PARAM_DETAIL, 0.5); }, "fmp_detail", false, [&] { return r.fixed_material_get_parameter(m, VS::FIXED_MATERIAL_PARAM_DETAIL) == Variant(0.5); } },
		{ "texture", [&] { r.fixed_material_set_texture(m, VS::FIXED_MATERIAL_PARAM_NORMAL, texture); }, "fmp_normal_tex", true, [&] { return r.fixed_material_get_texture(m, VS::FIXED_MATERIAL_PARAM_NORMAL) == texture; } },
		{ "texcoord mode", [&] { r.fixed_material_set_texcoord_mode(m, VS::FIXED_MATERIAL_PARAM_NORMAL, VS::FIXED_MATERIAL_TEXCOORD_UV2); }, "", true, [&] { return r.fixed_material_get_texcoord_mode(m, VS::FIXED_MATERIAL_PARAM_NORMAL) == VS::FIXED_MATERIAL_TEXCOORD_UV2; } },
		{ "flag", [&] { r.fixed_material_set_flag(m, VS::FIXED_MATERIAL_FLAG_DISCARD_ALPHA, true); }, "", true, [&] { return r.fixed_material_get_flag(m, VS::FIXED_MATERIAL_FLAG_DISCARD_ALPHA); } },
		{ "flag past the five", [&] { r.fixed_material_set_flag(m, VS::FixedMaterialFlags(5), true); }, "", true, [&] { return !r.fixed_material_get_flag(m, VS::FixedMaterialFlags(5)); } },
		{ "light shader", [&] { r.fixed_material_set_light_shader(m, VS::FIXED_MATERIAL_LIGHT_SHADER_TOON); }, "", true, [&] { return r.fixed_material_get_light_shader(m) == VS::FIXED_MATERIAL_LIGHT_SHADER_TOON; } },
		{ "uv transform", [&] { r.fixed_material_set_uv_transform(m, Transform(Matrix3(), Vector3(1, 2, 3))); }, "fmp_uv_xform", false, [&] { return r.fixed_material_get_uv_transform(m) == Transform(Matrix3(), Vector3(1, 2, 3)); } },
		{ "point size", [&] { r.fixed_material_set_point_size(m, 4); }, "fmp_point_size", false, [&] { return r.fixed_material_get_point_size(m) == 4.0f; } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		r.rec.calls.clear();
		// Made anew for each row, so a report is charged to the setter that caused it.
		ReportCapture reports;
		row.set();
		EXPECT_TRUE(reports.empty());
		EXPECT_TRUE(row.stored());
		std::vector<const RecordedCall *> sent = r.calls("material_set_param");
		// Exactly one call or none: sending a uniform twice, or sending one for an option that
		// only affects the key, fails here.
		ASSERT_EQ(sent.size(), row.uniform.empty() ? 0u : 1u);
		if (!row.uniform.empty()) {
			EXPECT_EQ(str(sent[0]->args[1]), row.uniform);
		}
		EXPECT_EQ(r.dirty(m), row.dirty);
		// Takes the material off the dirty list again. Otherwise a dirty row would make the next
		// row look dirty as well.
		r._update_fixed_materials();
	}
}

// The key of each combination of options, and the shader text it makes.
TEST(RasterizerFixedMaterials, KeyAndShaderTable) {
	struct Row {
		const char *name;
		// Takes the rasterizer as an argument rather than capturing it, because each row runs on a
		// rasterizer of its own that does not exist yet when the table is built.
		std::function<void(FixedRasterizer &, RID, RID)> set; // rasterizer, material, texture
		uint32_t key;
		std::vector<std::string> fragment; // in this order; empty: the default text
		std::vector<std::string> vertex;
		// Only the beginning of the light code. Left empty, it matches any text, so those rows say
		// nothing about the light shader.
		std::string light_start;
	};
	// The expected keys spell out the layout. Bits 0 to 15 hold two bits of texcoord mode per
	// parameter, bits 16 to 23 one texture bit per parameter, bits 24 and 25 the light shader, 26
	// alpha, 27 colour array, 28 point size, 29 discard, 30 xy normal map and 31 valid. Normal is
	// parameter 6, so a texture in sphere mode gives 1 << 22 and 3 << 12. A mode counts only when
	// its parameter has a texture; otherwise materials with equal shaders would get different
	// keys.
	const Row rows[] = {
		{ "nothing set", [](FixedRasterizer &, RID, RID) {}, VALID, {}, {}, "" },
		{ "texcoord modes without textures", [](FixedRasterizer &r, RID m, RID) { for (int i = 0; i < 8; i++) r.fixed_material_set_texcoord_mode(m, VS::FixedMaterialParam(i), VS::FIXED_MATERIAL_TEXCOORD_SPHERE); }, VALID, {}, {}, "" },
		{ "discard without alpha", [](FixedRasterizer &r, RID m, RID) { r.fixed_material_set_flag(m, VS::FIXED_MATERIAL_FLAG_DISCARD_ALPHA, true); }, VALID | 1u << 29, {}, {}, "" },
		{ "alpha and discard", [](FixedRasterizer &r, RID m, RID) { r.fixed_material_set_flag(m, VS::FIXED_MATERIAL_FLAG_USE_ALPHA, true); r.fixed_material_set_flag(m, VS::FIXED_MATERIAL_FLAG_DISCARD_ALPHA, true); }, VALID | 1u << 26 | 1u << 29,
		        { "color diffuse=fmp_diffuse;\n", "DIFFUSE_ALPHA=diffuse;\nDISCARD=diffuse.a<0.5;\nuniform color fmp_specular;\n" }, {}, "" },
		{ "colour array", [](FixedRasterizer &r, RID m, RID) { r.fixed_material_set_flag(m, VS::FIXED_MATERIAL_FLAG_USE_COLOR_ARRAY, true); }, VALID | 1u << 27, { "color diffuse=fmp_diffuse;\ndiffuse*=COLOR;\nDIFFUSE=diffuse.rgb;\n" }, {}, "" },
		{ "point size", [](FixedRasterizer &r, RID m, RID) { r.fixed_material_set_flag(m, VS::FIXED_MATERIAL_FLAG_USE_POINT_SIZE, true); }, VALID | 1u << 28, { "UV=POINT_COORD;\nuniform color fmp_diffuse;\n" },
		        { "uniform float fmp_specular_exp;\nSPEC_EXP=fmp_specular_exp;\nuniform float fmp_point_size;\nPOINT_SIZE=fmp_point_size;\n" }, "" },
		{ "diffuse texture through the uv transform", [](FixedRasterizer &r, RID m, RID t) { r.fixed_material_set_texture(m, VS::FIXED_MATERIAL_PARAM_DIFFUSE, t); r.fixed_material_set_texcoord_mode(m, VS::FIXED_MATERIAL_PARAM_DIFFUSE, VS::FIXED_MATERIAL_TEXCOORD_UV_TRANSFORM); }, VALID | 1u << 16 | 1u,
		        { "uniform mat4 fmp_uv_xform;\nvec2 uv_xform = (fmp_uv_xform * vec4(UV,0,1)).xy;\nuniform color fmp_diffuse;\n", "uniform texture fmp_diffuse_tex;\ndiffuse*=tex( fmp_diffuse_tex,uv_xform);\nDIFFUSE=diffuse.rgb;\n" }, {}, "" },
		{ "detail texture on UV2", [](FixedRasterizer &r, RID m, RID t) { r.fixed_material_set_texture(m, VS::FIXED_MATERIAL_PARAM_DETAIL, t); r.fixed_material_set_texcoord_mode(m, VS::FIXED_MATERIAL_PARAM_DETAIL, VS::FIXED_MATERIAL_TEXCOORD_UV2); }, VALID | 1u << 17 | 2u << 2,
		        { "uniform texture fmp_detail_tex;\nuniform float fmp_detail;\ncolor detail=tex( fmp_detail_tex,UV2);\ndiffuse=vec4(mix(diffuse.rgb,detail.rgb,detail.a*fmp_detail),diffuse.a);\nDIFFUSE=diffuse.rgb;\n" }, {}, "" },
		{ "normal texture in sphere mode", [](FixedRasterizer &r, RID m, RID t) { r.fixed_material_set_texture(m, VS::FIXED_MATERIAL_PARAM_NORMAL, t); r.fixed_material_set_texcoord_mode(m, VS::FIXED_MATERIAL_PARAM_NORMAL, VS::FIXED_MATERIAL_TEXCOORD_SPHERE); }, VALID | 1u << 22 | 3u << 12,
		        { "uniform float fmp_normal;\nuniform texture fmp_normal_tex;\nNORMALMAP=tex( fmp_normal_tex,uv).xyz * vec3(2.0,2.0,1.0) - vec3(1.0,1.0,0.0);\nNORMALMAP_DEPTH=fmp_normal;\n", "vec3 eye_normal = normalize(VERTEX);\nvec3 ref = (eye_normal - 2.0*dot(NORMAL, eye_normal)*NORMAL);\nref.z+=1.0;\nvec2 uv_sphere = ref.xy*vec2(0.5,0.0-0.5)+vec2(0.5,0.0-0.5);\nuniform color fmp_diffuse;\n" }, {}, "" },
		{ "xy normal map", [](FixedRasterizer &r, RID m, RID t) { r.fixed_material_set_texture(m, VS::FIXED_MATERIAL_PARAM_NORMAL, t); r.fixed_material_set_flag(m, VS::FIXED_MATERIAL_FLAG_USE_XY_NORMALMAP, true); }, VALID | 1u << 22 | 1u << 30,
		        { "vec2 ywnormal=tex( fmp_normal_tex,UV).wy * vec2(2.0,2.0) - vec2(1.0,1.0);\nNORMALMAP=vec3(ywnormal,sqrt(1 - (ywnormal.x * ywnormal.x) - (ywnormal.y * ywnormal.y) ));\nNORMALMAP_DEPTH=fmp_normal;\n" }, {}, "" },
		{ "specular, exponent, emission and glow textures", [](FixedRasterizer &r, RID m, RID t) { for (int p : { 2, 3, 4, 5 }) r.fixed_material_set_texture(m, VS::FixedMaterialParam(p), t); }, VALID | 0xFu << 18,
		        { "specular*=tex( fmp_specular_tex,UV);\nSPECULAR=", "specular_exp*=tex( fmp_specular_exp_tex,UV).r;\nSPEC_EXP=", "emission*=tex( fmp_emission_tex,UV);\nEMISSION=", "glow*=tex( fmp_glow_tex,UV).r;\nGLOW=glow;\n" }, {}, "" },
		{ "shade parameter texture on UV2", [](FixedRasterizer &r, RID m, RID t) { r.fixed_material_set_texture(m, VS::FIXED_MATERIAL_PARAM_SHADE_PARAM, t); r.fixed_material_set_texcoord_mode(m, VS::FIXED_MATERIAL_PARAM_SHADE_PARAM, VS::FIXED_MATERIAL_TEXCOORD_UV2); }, VALID | 1u << 23 | 2u << 14,
		        { "GLOW=glow;\nuniform texture fmp_shade_param_tex;\nSHADE_PARAM=tex( fmp_shade_param_tex,UV2).r;\n" }, {}, "" },
		{ "wrap", [](FixedRasterizer &r, RID m, RID) { r.fixed_material_set_light_shader(m, VS::FIXED_MATERIAL_LIGHT_SHADER_WRAP); }, VALID | 1u << 24, {}, {}, "float NdotL = max(0.0,((dot( NORMAL, LIGHT_DIR )+SHADE_PARAM)/(1.0+SHADE_PARAM)));vec3 half_vec" },
		{ "velvet", [](FixedRasterizer &r, RID m, RID) { r.fixed_material_set_light_shader(m, VS::FIXED_MATERIAL_LIGHT_SHADER_VELVET); }, VALID | 2u << 24, {}, {}, "float NdotL = max(0.0,dot( NORMAL, LIGHT_DIR ));vec3 half_vec" },
		{ "toon", [](FixedRasterizer &r, RID m, RID) { r.fixed_material_set_light_shader(m, VS::FIXED_MATERIAL_LIGHT_SHADER_TOON); }, VALID | 3u << 24, {}, {}, "float NdotL = dot( NORMAL, LIGHT_DIR );vec3 light_ref" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		// A fresh rasterizer starts with an empty shader cache, so every row has to generate its
		// shader and the single shader_set_code expected below is its own.
		FixedRasterizer r;
		RID m = r.fixed_material_create();
		RID texture = r.texture_create();
		row.set(r, m, texture);
		// Checked before the update, from the settings alone; the same value must then turn up as
		// the stored shader key.
		EXPECT_EQ(r.key(m), row.key);
		// Drops the calls made by creation and by the row's setters, leaving only those of the
		// update.
		r.rec.calls.clear();
		r._update_fixed_materials();
		EXPECT_EQ(r.shader_key(m), row.key);
		std::vector<const RecordedCall *> code = r.calls("shader_set_code");
		ASSERT_EQ(code.size(), 1u);
		EXPECT_EQ(code[0]->args[4], Variant(0));
		// Arguments 1, 2 and 3 of shader_set_code are the vertex, fragment and light code.
		const std::string vertex = str(code[0]->args[1]);
		const std::string fragment = str(code[0]->args[2]);
		const std::string light = str(code[0]->args[3]);
		// A row without pieces demands the complete default text, so stray additions are caught
		// too. Discard without alpha is such a row: its key differs by bit 29, yet the text stays
		// the same, since the DISCARD line is written only together with alpha.
		if (row.fragment.empty()) {
			EXPECT_EQ(fragment, default_fragment);
		} else {
			// The order inside the text matters: a computed coordinate such as uv_xform is
			// declared before the diffuse lookup that reads it. For the plain normal map the
			// pieces turn a texel from 0..1 into -1..1 in x and y and keep z, so 0.5 becomes 0.
			// The xy variant reads only the w and y channels and rebuilds z: x = 0.6 and y = 0
			// give sqrt(1 - 0.36) = 0.8.
			EXPECT_TRUE(in_order(fragment, row.fragment)) << fragment;
		}
		if (row.vertex.empty()) {
			// Even the plainest material has vertex code, which hands the specular exponent on.
			// Point size adds its lines after these.
			EXPECT_EQ(vertex, "uniform float fmp_specular_exp;\nSPEC_EXP=fmp_specular_exp;\n");
		} else {
			EXPECT_TRUE(in_order(vertex, row.vertex)) << vertex;
		}
		EXPECT_EQ(light.substr(0, row.light_start.size()), row.light_start);
		if (!row.light_start.empty()) {
			// The light code of the wrap, velvet and toon shaders is one single line.
			EXPECT_EQ(light.find('\n'), std::string::npos);
		}
		// For the wrap row only. Wrap lights surfaces turned slightly away: with dot = -0.25 and a
		// shade parameter of 0.5, NdotL is 0.25 / 1.5, about 0.17. The specular part must sit
		// inside the test for NdotL > 0, so that unlit points get no highlight.
		if (row.key == (VALID | 1u << 24)) {
			EXPECT_TRUE(in_order(light, { "if (NdotL > 0.0) {\tLIGHT+=LIGHT_SPECULAR * SPECULAR * pow( eye_light, SPECULAR_EXP );};" }));
		}
	}
}

// After a key change the material gets its shader and the uniforms only the
// new shader reads; an unchanged key costs nothing more.
TEST(RasterizerFixedMaterials, UpdateSendsShaderUniforms) {
	FixedRasterizer r;
	RID m = r.fixed_material_create();
	RID texture = r.texture_create();
	r.fixed_material_set_texture(m, VS::FIXED_MATERIAL_PARAM_DETAIL, texture);
	r.fixed_material_set_texture(m, VS::FIXED_MATERIAL_PARAM_NORMAL, texture);
	r.fixed_material_set_flag(m, VS::FIXED_MATERIAL_FLAG_USE_POINT_SIZE, true);
	// Creation has already sent every parameter once. Clearing here shows which of them the update
	// sends again.
	r.rec.calls.clear();
	r._update_fixed_materials();
	// The order is part of the contract: the shader exists and has its code before the material
	// gets it, and the uniforms follow once the shader is in place.
	EXPECT_EQ(r.rec.names(), (std::vector<std::string>{ "shader_create", "shader_set_code", "material_set_shader", "material_set_param", "material_set_param", "material_set_param", "material_set_param" }));
	// The shader is the last object created, after the material and the texture, so the back of
	// the list is its RID.
	RID shader = r.rec.created().back();
	EXPECT_EQ(r.calls("material_set_shader")[0]->args, (std::vector<Variant>{ m, shader }));
	std::vector<std::string> sent;
	for (const RecordedCall *c : r.calls("material_set_param"))
		sent.push_back(str(c->args[1]));
	// Detail and normal are sent because both have a texture here. The uv transform comes along
	// although no parameter uses the transform mode, and the point size goes with its flag.
	// Diffuse and the others are not repeated.
	EXPECT_EQ(sent, (std::vector<std::string>{ "fmp_detail", "fmp_normal", "fmp_uv_xform", "fmp_point_size" }));
	EXPECT_FALSE(r.dirty(m));

	// Dirty again with the same key: nothing is sent.
	r.fixed_material_set_flag(m, VS::FIXED_MATERIAL_FLAG_USE_POINT_SIZE, true);
	// The flag was already true, so setting it marks the material dirty without altering its key.
	// The update compares keys and leaves the back end alone.
	r.rec.calls.clear();
	r._update_fixed_materials();
	EXPECT_TRUE(r.rec.calls.empty());
}

// Materials with one key share one shader, freed with its last user; a new
// key moves a material to another shader and frees the old one unused.
TEST(RasterizerFixedMaterials, SharedShaders) {
	FixedRasterizer r;
	RID a = r.fixed_material_create();
	RID b = r.fixed_material_create();
	r.fixed_material_set_flag(a, VS::FIXED_MATERIAL_FLAG_USE_ALPHA, true);
	r.fixed_material_set_flag(b, VS::FIXED_MATERIAL_FLAG_USE_ALPHA, true);
	r.rec.calls.clear();
	r._update_fixed_materials();
	// Two dirty materials in one update, but the second finds the first one's shader in the cache
	// by key.
	EXPECT_EQ(r.calls("shader_create").size(), 1u);
	ASSERT_EQ(r.shaders(), 1);
	uint32_t key = VALID | 1u << 26;
	EXPECT_EQ(r.users(key), 2);
	std::vector<const RecordedCall *> set = r.calls("material_set_shader");
	ASSERT_EQ(set.size(), 2u);
	EXPECT_EQ(set[0]->args[1], set[1]->args[1]);
	// Copied out by value, since the pointers in set refer to the record that is cleared next.
	RID shared = set[0]->args[1];

	r.rec.calls.clear();
	// Changes b's key to the shared one plus 1 << 24. The update takes b off the old shader, whose
	// count drops from 2 to 1, and caches a second one. Nothing is freed because a still uses the
	// first.
	r.fixed_material_set_light_shader(b, VS::FIXED_MATERIAL_LIGHT_SHADER_WRAP);
	r._update_fixed_materials();
	EXPECT_EQ(r.users(key), 1);
	EXPECT_EQ(r.shaders(), 2);
	EXPECT_TRUE(r.calls("free").empty());

	r._free_fixed_material(b);
	EXPECT_EQ(r.shaders(), 1); // b's own went with it
	r.rec.calls.clear();
	r._free_fixed_material(a);
	// The one free is that of the shader. _free_fixed_material drops its record and its share of
	// the shader, but sends no free for the material itself.
	ASSERT_EQ(r.calls("free").size(), 1u);
	EXPECT_EQ(r.calls("free")[0]->args[0], Variant(shared));
	EXPECT_EQ(r.shaders(), 0);
	ReportCapture reports;
	r._free_fixed_material(a); // unknown now: silently ignored
	EXPECT_TRUE(reports.empty());
}

// Out-of-range values, wrong types and unknown materials are refused with a
// report and change nothing.
TEST(RasterizerFixedMaterials, RefusedValues) {
	FixedRasterizer r;
	RID m = r.fixed_material_create();
	r._update_fixed_materials();
	// The baseline taken after the update, when the material is clean. Each row must leave both
	// the key and the clean state as they are here.
	const uint32_t key = r.key(m);
	// These reports carry the text of the failed condition as written in the base's source.
	// Rewording a check there, even in its spacing, means changing the string here.
	const std::string mode_range = "Condition ' p_mode < VisualServer::FIXED_MATERIAL_TEXCOORD_UV || p_mode > VisualServer::FIXED_MATERIAL_TEXCOORD_SPHERE ' is true.";
	const std::string shader_range = "Condition ' p_shader < VisualServer::FIXED_MATERIAL_LIGHT_SHADER_LAMBERT || p_shader > VisualServer::FIXED_MATERIAL_LIGHT_SHADER_TOON ' is true.";
	const std::string param_index = "Index p_parameter out of size (VisualServer::FIXED_MATERIAL_PARAM_MAX).";
	struct Row {
		const char *name;
		std::function<void()> call;
		std::string report;
	};
	// Rows for getters also check, inside the call, the fallback value that an unknown material
	// gets; the end of the report names the same value. Diffuse accepts no number and the specular
	// exponent no colour, so a wrong type is turned down as well as a wrong index.
	const Row rows[] = {
		{ "texcoord mode 4", [&] { r.fixed_material_set_texcoord_mode(m, VS::FIXED_MATERIAL_PARAM_DIFFUSE, VS::FixedMaterialTexCoordMode(4)); }, mode_range },
		{ "texcoord mode -1", [&] { r.fixed_material_set_texcoord_mode(m, VS::FIXED_MATERIAL_PARAM_GLOW, VS::FixedMaterialTexCoordMode(-1)); }, mode_range },
		{ "light shader 4", [&] { r.fixed_material_set_light_shader(m, VS::FixedMaterialLightShader(4)); }, shader_range },
		{ "light shader -1", [&] { r.fixed_material_set_light_shader(m, VS::FixedMaterialLightShader(-1)); }, shader_range },
		{ "parameter 8", [&] { r.fixed_material_set_parameter(m, VS::FixedMaterialParam(8), 1); }, param_index },
		{ "texture of parameter -1", [&] { r.fixed_material_set_texture(m, VS::FixedMaterialParam(-1), RID()); }, param_index },
		{ "diffuse as a real", [&] { r.fixed_material_set_parameter(m, VS::FIXED_MATERIAL_PARAM_DIFFUSE, 0.5); }, "Method/Function Failed." },
		{ "specular exponent as a colour", [&] { r.fixed_material_set_parameter(m, VS::FIXED_MATERIAL_PARAM_SPECULAR_EXP, Color()); }, "Method/Function Failed." },
		{ "unknown material's flag", [&] { r.fixed_material_set_flag(RID(), VS::FIXED_MATERIAL_FLAG_USE_ALPHA, true); }, "Condition ' !E ' is true." },
		{ "unknown material's point size", [&] { EXPECT_EQ(r.fixed_material_get_point_size(RID()), 1.0f); }, "Condition ' !E ' is true. returned: 1.0" },
		{ "unknown material's light shader", [&] { EXPECT_EQ(r.fixed_material_get_light_shader(RID()), 0); }, "Condition ' !E ' is true. returned: VisualServer::FIXED_MATERIAL_LIGHT_SHADER_LAMBERT" },
		{ "unknown material's parameter", [&] { EXPECT_EQ(r.fixed_material_get_parameter(RID(), VS::FIXED_MATERIAL_PARAM_GLOW), Variant()); }, "Condition ' !E ' is true. returned: Variant()" },
		{ "invalid key", [&] { EXPECT_EQ(r._create_shader(FixedRasterizer::FixedMaterialShaderKey()), RID()); }, "Condition ' !p_key.valid ' is true. returned: RID()" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		r.rec.calls.clear();
		ReportCapture reports;
		row.call();
		// Exactly one report per row: a refused call must neither stay silent nor go on to fail a
		// second time.
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ row.report });
		EXPECT_TRUE(r.calls("material_set_param").empty());
		EXPECT_FALSE(r.dirty(m));
		EXPECT_EQ(r.key(m), key);
	}
	// The key does not contain parameter values, so the loop could not notice a stored wrong type.
	// These two were the targets of the refused values and must still hold their defaults.
	EXPECT_EQ(r.fixed_material_get_parameter(m, VS::FIXED_MATERIAL_PARAM_DIFFUSE), Variant(Color(1, 1, 1, 1)));
	EXPECT_EQ(r.fixed_material_get_parameter(m, VS::FIXED_MATERIAL_PARAM_SPECULAR_EXP), Variant(40));

	PrintCapture printed;
	ReportCapture reports;
	// A texture's RID stands for an unknown material. It is a real id, so the printed line can be
	// compared with it, yet it has no entry in the fixed-material map.
	RID unknown = r.texture_create();
	r.fixed_material_set_texture(unknown, VS::FIXED_MATERIAL_PARAM_DIFFUSE, RID());
	// For an unknown material the texture setter prints the id as well as making the usual report,
	// so both outputs are captured.
	EXPECT_EQ(printed.lines, std::vector<std::string>{ "Not found: " + std::to_string(unknown.get_id()) });
	EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Condition ' !E ' is true." });
}

// The overdraw debug material: a fixed material, unshaded and additive.
TEST(RasterizerFixedMaterials, OverdrawDebugMaterial) {
	FixedRasterizer r;
	RID m = r.create_overdraw_debug_material();
	// A dim colour on purpose of the blend mode below: additive layers sum up, so four surfaces
	// over one pixel reach about (0.4, 0.4, 0.8).
	EXPECT_EQ(r.fixed_material_get_parameter(m, VS::FIXED_MATERIAL_PARAM_DIFFUSE), Variant(Color(0.1, 0.1, 0.2, 1)));
	EXPECT_TRUE(r.fixed_material_get_flag(m, VS::FIXED_MATERIAL_FLAG_USE_ALPHA));
	const std::vector<std::string> names = r.rec.names();
	// Stops the test before names.size() - 2, which is unsigned and would wrap round with fewer
	// than two calls.
	ASSERT_GE(names.size(), 2u);
	// The flag and the blend mode are looked up from the end of the record, so they must be the
	// last two calls, in this order. Anything sent after them breaks the test.
	EXPECT_EQ(r.rec.calls[names.size() - 2].args, (std::vector<Variant>{ m, VS::MATERIAL_FLAG_UNSHADED, true }));
	EXPECT_EQ(r.rec.last().name, "material_set_blend_mode");
	EXPECT_EQ(r.rec.last().args[1], Variant(VS::MATERIAL_BLEND_MODE_ADD));
}

// The visual server forwards its fixed-material operations to the base; the
// setters count a change, except the flags, and the values reach the
// material through the server.
TEST(RasterizerFixedMaterials, ThroughTheVisualServer) {
	Globals globals;
	FixedRasterizer r;
	// The server is handed a pointer to a rasterizer on the stack and does not own it. It is
	// deleted by hand at the end, while r and globals are still alive.
	VisualServerRaster *vs = memnew(VisualServerRaster(&r));
	vs->init();
	RID m = vs->fixed_material_create();
	RID texture = vs->texture_create();
	struct Row {
		const char *name;
		std::function<void()> set;
		// Whether has_changed() must answer true after this setter alone.
		bool changes;
	};
	const Row rows[] = {
		{ "flag", [&] { vs->fixed_material_set_flag(m, VS::FIXED_MATERIAL_FLAG_USE_ALPHA, true); }, false },
		{ "param", [&] { vs->fixed_material_set_param(m, VS::FIXED_MATERIAL_PARAM_GLOW, 2); }, true },
		{ "texture", [&] { vs->fixed_material_set_texture(m, VS::FIXED_MATERIAL_PARAM_GLOW, texture); }, true },
		{ "texcoord mode", [&] { vs->fixed_material_set_texcoord_mode(m, VS::FIXED_MATERIAL_PARAM_GLOW, VS::FIXED_MATERIAL_TEXCOORD_UV2); }, true },
		{ "uv transform", [&] { vs->fixed_material_set_uv_transform(m, Transform(Matrix3(), Vector3(0, 1, 0))); }, true },
		{ "light shader", [&] { vs->fixed_material_set_light_shader(m, VS::FIXED_MATERIAL_LIGHT_SHADER_VELVET); }, true },
		{ "point size", [&] { vs->fixed_material_set_point_size(m, 3); }, true },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		// Drawing clears the server's change mark, left by creation or by the previous row, so
		// has_changed() below speaks only for the setter that follows.
		vs->draw();
		row.set();
		EXPECT_EQ(vs->has_changed(), row.changes);
	}
	EXPECT_TRUE(vs->fixed_material_get_flag(m, VS::FIXED_MATERIAL_FLAG_USE_ALPHA));
	EXPECT_EQ(vs->fixed_material_get_param(m, VS::FIXED_MATERIAL_PARAM_GLOW), Variant(2));
	EXPECT_EQ(vs->fixed_material_get_texture(m, VS::FIXED_MATERIAL_PARAM_GLOW), texture);
	EXPECT_EQ(vs->fixed_material_get_texcoord_mode(m, VS::FIXED_MATERIAL_PARAM_GLOW), VS::FIXED_MATERIAL_TEXCOORD_UV2);
	EXPECT_EQ(vs->fixed_material_get_uv_transform(m), Transform(Matrix3(), Vector3(0, 1, 0)));
	EXPECT_EQ(vs->fixed_material_get_light_shader(m), VS::FIXED_MATERIAL_LIGHT_SHADER_VELVET);
	EXPECT_EQ(vs->fixed_material_get_point_size(m), 3.0f);
	// The server never updates them: with a back end that does not, the
	// material stays dirty and without a shader.
	EXPECT_TRUE(r.dirty(m));
	// The server has drawn seven times by now, once per row, and none of those draws led to a
	// shader.
	EXPECT_TRUE(r.calls("shader_create").empty());
	{
		// Holds back whatever finish() reports while the material and texture are still alive; the
		// reports are not checked. The inner block ends the capture before the server is deleted.
		ReportCapture quiet;
		vs->finish();
	}
	memdelete(vs);
}

// The headless build's own pair, the dummy rasterizer under the visual
// server: every fixed-material setter stores what it was given and its
// getter answers it, and the values reach the material's uniforms.
TEST(RasterizerFixedMaterials, TheHeadlessServerAnswersWhatWasSet) {
	Globals globals;
	// Unlike the recording rasterizer above, this one is on the heap, and the test has to delete
	// it itself.
	RasterizerDummy *r = memnew(RasterizerDummy);
	VisualServerRaster *vs = memnew(VisualServerRaster(r));
	vs->init();
	RID m = vs->fixed_material_create();
	RID texture = vs->texture_create();
	// One value per parameter in enum order, each of a type that parameter accepts and each
	// different from its default, so a setter that did nothing would show. Examples are 12 against
	// 40 for the specular exponent and 0.5 against 1.0 for detail.
	const Variant values[VS::FIXED_MATERIAL_PARAM_MAX] = { Color(1, 0, 0, 1), 0.5, Color(0, 1, 0, 1), Color(0, 0, 1, 1), 12, 2.5, 3, 0.25 };
	for (int i = 0; i < VS::FIXED_MATERIAL_PARAM_MAX; i++)
		vs->fixed_material_set_param(m, VS::FixedMaterialParam(i), values[i]);
	vs->fixed_material_set_flag(m, VS::FIXED_MATERIAL_FLAG_DISCARD_ALPHA, true);
	vs->fixed_material_set_texture(m, VS::FIXED_MATERIAL_PARAM_NORMAL, texture);
	vs->fixed_material_set_texcoord_mode(m, VS::FIXED_MATERIAL_PARAM_NORMAL, VS::FIXED_MATERIAL_TEXCOORD_SPHERE);
	vs->fixed_material_set_uv_transform(m, Transform(Matrix3(), Vector3(1, 2, 3)));
	vs->fixed_material_set_light_shader(m, VS::FIXED_MATERIAL_LIGHT_SHADER_TOON);
	vs->fixed_material_set_point_size(m, 4.0f);

	for (int i = 0; i < VS::FIXED_MATERIAL_PARAM_MAX; i++) {
		// Reads each value back by two paths: from the fixed-material record here, and on the next
		// line from the uniform of the underlying material. A setter that updated only one of them
		// fails.
		EXPECT_EQ(vs->fixed_material_get_param(m, VS::FixedMaterialParam(i)), values[i]) << i;
		EXPECT_EQ(vs->material_get_param(m, String("fmp_") + fixed_material_param_name(i)), values[i]) << i;
	}
	EXPECT_TRUE(vs->fixed_material_get_flag(m, VS::FIXED_MATERIAL_FLAG_DISCARD_ALPHA));
	EXPECT_EQ(vs->fixed_material_get_texture(m, VS::FIXED_MATERIAL_PARAM_NORMAL), texture);
	EXPECT_EQ(vs->fixed_material_get_texcoord_mode(m, VS::FIXED_MATERIAL_PARAM_NORMAL), VS::FIXED_MATERIAL_TEXCOORD_SPHERE);
	EXPECT_EQ(vs->fixed_material_get_uv_transform(m), Transform(Matrix3(), Vector3(1, 2, 3)));
	// The uv transform and the point size are no parameters of the enum, so the loop misses them
	// and their uniforms are checked by name.
	EXPECT_EQ(vs->material_get_param(m, "fmp_uv_xform"), Variant(Transform(Matrix3(), Vector3(1, 2, 3))));
	EXPECT_EQ(vs->fixed_material_get_light_shader(m), VS::FIXED_MATERIAL_LIGHT_SHADER_TOON);
	EXPECT_EQ(vs->fixed_material_get_point_size(m), 4.0f);
	EXPECT_EQ(vs->material_get_param(m, "fmp_point_size"), Variant(4.0f));
	// Both are freed through the server before it finishes. The texture goes first, while the
	// material still refers to it in its normal slot.
	vs->free(texture);
	vs->free(m);
	{
		ReportCapture quiet;
		vs->finish();
	}
	// The server goes before the rasterizer it was built on, so it never holds a pointer to a
	// deleted one.
	memdelete(vs);
	memdelete(r);
}
