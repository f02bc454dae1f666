/* The headless rasterizer's resource store: for each kind of record a table
 * of getters (a new record's answer, the answer and report for an RID the
 * table does not own), of setters read back, and of refused calls that must
 * report and change nothing; the kind queries, mesh surfaces, free of each
 * kind, and the destructor deleting the records left in the tables. */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/os/memory.h"
#include "servers/visual/rasterizer_dummy.h"
#include "tests/support/report_capture.h"

namespace {

typedef RasterizerDummy R;

struct Getter {
	const char *name;
	std::function<Variant(R &, RID)> get;
	Variant fresh; // what a new record answers
	Variant missing; // what an RID the table does not own gets
	const char *report; // the operation's own report for that RID; null: none at all
};

struct Setter {
	const char *name;
	std::function<void(R &, RID)> set;
	std::function<Variant(R &, RID)> get;
	Variant expected;
};

struct Refusal {
	const char *name;
	std::function<void(R &, RID)> call;
	const char *report;
};

struct Kind {
	std::function<RID(R &)> create;
	std::vector<Getter> getters;
	std::vector<Setter> setters;
	std::vector<Refusal> refusals;
};

/* Numbers compare by value whatever their Variant type (the getters answer
 * floats, the tables are written with integers); arrays element by element. */
bool same(const Variant &p_a, const Variant &p_b) {
	auto number = [](const Variant &v) { return v.get_type() == Variant::INT || v.get_type() == Variant::REAL; };
	if (number(p_a) && number(p_b))
		return (double)p_a == (double)p_b;
	if (p_a.get_type() == Variant::ARRAY && p_b.get_type() == Variant::ARRAY) {
		Array a = p_a, b = p_b;
		if (a.size() != b.size())
			return false;
		for (int i = 0; i < a.size(); i++) {
			if (!same(a[i], b[i]))
				return false;
		}
		return true;
	}
	return p_a.get_type() == p_b.get_type() && p_a == p_b;
}

#define EXPECT_SAME(m_a, m_b) EXPECT_TRUE(same(m_a, m_b)) << String(Variant(m_a)).utf8().get_data() << " against " << String(Variant(m_b)).utf8().get_data()

/* Walks a kind's tables, each row on a record of its own. */
void check_kind(const Kind &p_kind) {
	RasterizerDummy r;
	RID foreign = r.sampled_light_dp_create(1, 1); // owned by no getter's table
	for (const Getter &g : p_kind.getters) {
		SCOPED_TRACE(g.name);
		RID rid = p_kind.create(r);
		ReportCapture reports;
		EXPECT_SAME(g.get(r, rid), g.fresh);
		EXPECT_TRUE(reports.empty());
		for (RID other : { RID(), foreign }) {
			reports.clear();
			EXPECT_SAME(g.get(r, other), g.missing);
			if (!g.report) {
				EXPECT_TRUE(reports.empty());
				continue;
			}
			ASSERT_FALSE(reports.empty());
			EXPECT_EQ(reports.last().error, g.report);
		}
	}
	for (const Setter &s : p_kind.setters) {
		SCOPED_TRACE(s.name);
		RID rid = p_kind.create(r);
		ReportCapture reports;
		s.set(r, rid);
		EXPECT_SAME(s.get(r, rid), s.expected);
		EXPECT_TRUE(reports.empty());
	}
	for (const Refusal &f : p_kind.refusals) {
		SCOPED_TRACE(f.name);
		RID rid = p_kind.create(r);
		{
			ReportCapture reports;
			f.call(r, rid);
			ASSERT_FALSE(reports.empty());
			EXPECT_EQ(reports.last().error, f.report);
		}
		for (const Getter &g : p_kind.getters)
			EXPECT_SAME(g.get(r, rid), g.fresh) << g.name;
	}
}

Array surface_arrays(int p_vertices, bool p_normals, int p_indices) {
	Array arrays;
	arrays.resize(VisualServer::ARRAY_MAX);
	DVector<Vector3> vertices;
	for (int i = 0; i < p_vertices; i++)
		vertices.push_back(Vector3(i, -i, 2 * i));
	arrays[VisualServer::ARRAY_VERTEX] = vertices;
	if (p_normals) {
		DVector<Vector3> normals;
		for (int i = 0; i < p_vertices; i++)
			normals.push_back(Vector3(0, 1, 0));
		arrays[VisualServer::ARRAY_NORMAL] = normals;
	}
	if (p_indices) {
		DVector<int> indices;
		for (int i = 0; i < p_indices; i++)
			indices.push_back(i % MAX(p_vertices, 1));
		arrays[VisualServer::ARRAY_INDEX] = indices;
	}
	return arrays;
}

} // namespace

TEST(RasterizerDummyStore, Textures) {
	auto rgba = [](int w, int h) { return Image(w, h, false, Image::FORMAT_RGBA); };
	check_kind({
	        [](R &r) { return r.texture_create(); },
	        {
	                { "flags", [](R &r, RID t) { return r.texture_get_flags(t); }, 0, 0, "Condition ' !texture ' is true. returned: 0" },
	                { "width", [](R &r, RID t) { return r.texture_get_width(t); }, 0, 0, "Condition ' !texture ' is true. returned: 0" },
	                { "height", [](R &r, RID t) { return r.texture_get_height(t); }, 0, 0, "Condition ' !texture ' is true. returned: 0" },
	                { "format", [](R &r, RID t) { return r.texture_get_format(t); }, Image::FORMAT_GRAYSCALE, Image::FORMAT_GRAYSCALE, "Condition ' !texture ' is true. returned: Image::FORMAT_GRAYSCALE" },
	                { "alpha", [](R &r, RID t) { return r.texture_has_alpha(t); }, false, false, "Condition ' !texture ' is true. returned: 0" },
	                { "data empty", [](R &r, RID t) { return r.texture_get_data(t, VisualServer::CUBEMAP_TOP).empty(); }, true, true, "Condition ' !texture ' is true. returned: Image()" },
	                { "path", [](R &r, RID t) { return r.texture_get_path(t); }, String(), String(), nullptr },
	        },
	        {
	                { "allocate stores unchecked", [](R &r, RID t) { r.texture_allocate(t, -3, 70000, Image::FORMAT_RGB, 6); }, [](R &r, RID t) { return varray(r.texture_get_width(t), r.texture_get_height(t), r.texture_get_format(t), r.texture_get_flags(t)); }, varray(-3, 70000, Image::FORMAT_RGB, 6) },
	                { "flags keep the cube-map bit", [](R &r, RID t) { r.texture_allocate(t, 1, 1, Image::FORMAT_RGB, VisualServer::TEXTURE_FLAG_CUBEMAP | 1); r.texture_set_flags(t, 0); }, [](R &r, RID t) { return r.texture_get_flags(t); }, VisualServer::TEXTURE_FLAG_CUBEMAP },
	                { "flags replace the others", [](R &r, RID t) { r.texture_allocate(t, 1, 1, Image::FORMAT_RGB, 7); r.texture_set_flags(t, 2); }, [](R &r, RID t) { return r.texture_get_flags(t); }, 2 },
	                { "data per side", [rgba](R &r, RID t) { r.texture_allocate(t, 3, 2, Image::FORMAT_RGBA, 0); r.texture_set_data(t, rgba(3, 2), VisualServer::CUBEMAP_BACK); }, [](R &r, RID t) { return varray(r.texture_get_data(t, VisualServer::CUBEMAP_BACK).get_width(), r.texture_get_data(t, VisualServer::CUBEMAP_LEFT).empty()); }, varray(3, true) },
	        },
	        {
	                { "other format", [rgba](R &r, RID t) { r.texture_set_data(t, rgba(2, 2), VisualServer::CUBEMAP_LEFT); }, "Condition ' texture->format != p_image.get_format() ' is true." },
	                { "side 6 set", [](R &r, RID t) { r.texture_set_data(t, Image(), (VisualServer::CubeMapSide)6); }, "Index p_cube_side out of size (6)." },
	                { "side -1 set", [](R &r, RID t) { r.texture_set_data(t, Image(), (VisualServer::CubeMapSide)-1); }, "Index p_cube_side out of size (6)." },
	                { "side 6 get", [](R &r, RID t) { EXPECT_TRUE(r.texture_get_data(t, (VisualServer::CubeMapSide)6).empty()); }, "Index p_cube_side out of size (6)." },
	                { "override width", [](R &r, RID t) { r.texture_set_size_override(t, 0, 8); }, "Condition ' p_width<=0 || p_width>4096 ' is true." },
	                { "override height", [](R &r, RID t) { r.texture_set_size_override(t, 8, 4097); }, "Condition ' p_height<=0 || p_height>4096 ' is true." },
	        },
	});
}

TEST(RasterizerDummyStore, Shaders) {
	check_kind({
	        [](R &r) { return r.shader_create(VisualServer::SHADER_POST_PROCESS); },
	        {
	                { "mode", [](R &r, RID s) { return r.shader_get_mode(s); }, VisualServer::SHADER_POST_PROCESS, VisualServer::SHADER_MATERIAL, "Condition ' !shader ' is true. returned: VisualServer::SHADER_MATERIAL" },
	                { "vertex", [](R &r, RID s) { return r.shader_get_vertex_code(s); }, String(), String(), "Condition ' !shader ' is true. returned: String()" },
	                { "fragment", [](R &r, RID s) { return r.shader_get_fragment_code(s); }, String(), String(), "Condition ' !shader ' is true. returned: String()" },
	                { "light", [](R &r, RID s) { return r.shader_get_light_code(s); }, String(), String(), "Condition ' !shader ' is true. returned: String()" },
	                { "default texture", [](R &r, RID s) { return r.shader_get_default_texture_param(s, "t"); }, RID(), RID(), nullptr },
	                { "default param", [](R &r, RID s) { return r.shader_get_default_param(s, "t"); }, Variant(), Variant(), nullptr },
	        },
	        {
	                { "mode", [](R &r, RID s) { r.shader_set_mode(s, VisualServer::SHADER_MATERIAL); }, [](R &r, RID s) { return r.shader_get_mode(s); }, VisualServer::SHADER_MATERIAL },
	                { "code", [](R &r, RID s) { r.shader_set_code(s, "v", "f", "l", 3, 4, 5); }, [](R &r, RID s) { return varray(r.shader_get_vertex_code(s), r.shader_get_fragment_code(s), r.shader_get_light_code(s)); }, varray("v", "f", "l") },
	        },
	        {
	                { "mode 3", [](R &r, RID s) { r.shader_set_mode(s, (VisualServer::ShaderMode)3); }, "Index p_mode out of size (3)." },
	        },
	});
}

TEST(RasterizerDummyStore, Materials) {
	auto flag = [](int f) { return [f](R &r, RID m) { return r.material_get_flag(m, (VisualServer::MaterialFlag)f); }; };
	check_kind({
	        [](R &r) { return r.material_create(); },
	        {
	                { "shader", [](R &r, RID m) { return r.material_get_shader(m); }, RID(), RID(), "Condition ' !material ' is true. returned: RID()" },
	                { "param", [](R &r, RID m) { return r.material_get_param(m, "p"); }, Variant(), Variant(), "Condition ' !material ' is true. returned: Variant()" },
	                { "flag visible", flag(VisualServer::MATERIAL_FLAG_VISIBLE), true, false, "Condition ' !material ' is true. returned: false" },
	                { "flag double sided", flag(VisualServer::MATERIAL_FLAG_DOUBLE_SIDED), false, false, "Condition ' !material ' is true. returned: false" },
	                { "flag 6", flag(6), false, false, "Condition ' !material ' is true. returned: false" },
	                { "depth draw", [](R &r, RID m) { return r.material_get_depth_draw_mode(m); }, 1, VisualServer::MATERIAL_DEPTH_DRAW_ALWAYS, "Condition ' !material ' is true. returned: VisualServer::MATERIAL_DEPTH_DRAW_ALWAYS" },
	                { "blend", [](R &r, RID m) { return r.material_get_blend_mode(m); }, VisualServer::MATERIAL_BLEND_MODE_MIX, VisualServer::MATERIAL_BLEND_MODE_ADD, "Condition ' !material ' is true. returned: VisualServer::MATERIAL_BLEND_MODE_ADD" },
	                { "line width", [](R &r, RID m) { return r.material_get_line_width(m); }, 1.0, 0.0, "Condition ' !material ' is true. returned: 0" },
	        },
	        {
	                { "shader", [](R &r, RID m) { r.material_set_shader(m, m); }, [](R &r, RID m) { return r.material_get_shader(m) == m; }, true },
	                { "param", [](R &r, RID m) { r.material_set_param(m, "p", 7); }, [](R &r, RID m) { return r.material_get_param(m, "p"); }, 7 },
	                { "empty param erases", [](R &r, RID m) { r.material_set_param(m, "p", 7); r.material_set_param(m, "p", Variant()); }, [](R &r, RID m) { return r.material_get_param(m, "p"); }, Variant() },
	                { "flag", [](R &r, RID m) { r.material_set_flag(m, VisualServer::MATERIAL_FLAG_ONTOP, true); }, flag(VisualServer::MATERIAL_FLAG_ONTOP), true },
	                { "depth draw", [](R &r, RID m) { r.material_set_depth_draw_mode(m, VisualServer::MATERIAL_DEPTH_DRAW_ALWAYS); }, [](R &r, RID m) { return r.material_get_depth_draw_mode(m); }, VisualServer::MATERIAL_DEPTH_DRAW_ALWAYS },
	                { "blend", [](R &r, RID m) { r.material_set_blend_mode(m, VisualServer::MATERIAL_BLEND_MODE_MUL); }, [](R &r, RID m) { return r.material_get_blend_mode(m); }, VisualServer::MATERIAL_BLEND_MODE_MUL },
	                { "line width", [](R &r, RID m) { r.material_set_line_width(m, 2.5); }, [](R &r, RID m) { return r.material_get_line_width(m); }, 2.5 },
	        },
	        {
	                { "flag 7 set", [](R &r, RID m) { r.material_set_flag(m, (VisualServer::MaterialFlag)7, true); }, "Index p_flag out of size (VisualServer::MATERIAL_FLAG_MAX)." },
	                { "flag -1 get", [](R &r, RID m) { EXPECT_FALSE(r.material_get_flag(m, (VisualServer::MaterialFlag)-1)); }, "Index p_flag out of size (VisualServer::MATERIAL_FLAG_MAX)." },
	        },
	});
}

TEST(RasterizerDummyStore, Meshes) {
	check_kind({
	        [](R &r) { return r.mesh_create(); },
	        {
	                { "surface count", [](R &r, RID m) { return r.mesh_get_surface_count(m); }, 0, -1, "Condition ' !mesh ' is true. returned: -1" },
	                { "morph count", [](R &r, RID m) { return r.mesh_get_morph_target_count(m); }, 0, -1, "Condition ' !mesh ' is true. returned: -1" },
	                { "morph mode", [](R &r, RID m) { return r.mesh_get_morph_target_mode(m); }, VisualServer::MORPH_MODE_NORMALIZED, VisualServer::MORPH_MODE_NORMALIZED, "Condition ' !mesh ' is true. returned: VisualServer::MORPH_MODE_NORMALIZED" },
	                { "aabb", [](R &r, RID m) { return r.mesh_get_aabb(m); }, AABB(), AABB(), "Condition ' !mesh ' is true. returned: AABB()" },
	                { "custom aabb", [](R &r, RID m) { return r.mesh_get_custom_aabb(m); }, AABB(), AABB(), "Condition ' !mesh ' is true. returned: AABB()" },
	        },
	        {
	                { "morph count", [](R &r, RID m) { r.mesh_set_morph_target_count(m, 3); }, [](R &r, RID m) { return r.mesh_get_morph_target_count(m); }, 3 },
	                { "morph mode", [](R &r, RID m) { r.mesh_set_morph_target_mode(m, (VisualServer::MorphTargetMode)1); }, [](R &r, RID m) { return r.mesh_get_morph_target_mode(m); }, 1 },
	                { "custom aabb stays out of the box", [](R &r, RID m) { r.mesh_set_custom_aabb(m, AABB(Vector3(1, 2, 3), Vector3(4, 5, 6))); }, [](R &r, RID m) { return varray(r.mesh_get_custom_aabb(m), r.mesh_get_aabb(m)); }, varray(AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)), AABB()) },
	        },
	        {
	                { "negative morph count", [](R &r, RID m) { r.mesh_set_morph_target_count(m, -1); }, "Condition ' p_amount < 0 ' is true." },
	                { "morph mode 2", [](R &r, RID m) { r.mesh_set_morph_target_mode(m, (VisualServer::MorphTargetMode)2); }, "Index p_mode out of size (2)." },
	                { "custom surface", [](R &r, RID m) { r.mesh_add_custom_surface(m, 1); }, "Method/Function Failed, returning: " },
	                { "surface 0 material", [](R &r, RID m) { r.mesh_surface_set_material(m, 0, RID()); }, "Index p_surface out of size (mesh->surfaces.size())." },
	                { "remove surface 0", [](R &r, RID m) { r.mesh_remove_surface(m, 0); }, "Index p_index out of size (mesh->surfaces.size())." },
	        },
	});
}

TEST(RasterizerDummyStore, Multimeshes) {
	check_kind({
	        [](R &r) { return r.multimesh_create(); },
	        {
	                { "count", [](R &r, RID m) { return r.multimesh_get_instance_count(m); }, 0, -1, "Condition ' !multimesh ' is true. returned: -1" },
	                { "mesh", [](R &r, RID m) { return r.multimesh_get_mesh(m); }, RID(), RID(), "Condition ' !multimesh ' is true. returned: RID()" },
	                { "aabb", [](R &r, RID m) { return r.multimesh_get_aabb(m); }, AABB(), AABB(), "Condition ' !multimesh ' is true. returned: AABB()" },
	                { "visible", [](R &r, RID m) { return r.multimesh_get_visible_instances(m); }, -1, -1, "Condition ' !multimesh ' is true. returned: -1" },
	        },
	        {
	                { "count", [](R &r, RID m) { r.multimesh_set_instance_count(m, 3); }, [](R &r, RID m) { return varray(r.multimesh_get_instance_count(m), r.multimesh_instance_get_transform(m, 2), r.multimesh_instance_get_color(m, 2)); }, varray(3, Transform(), Color(0, 0, 0, 1)) },
	                { "the same count resets", [](R &r, RID m) {
		                 r.multimesh_set_instance_count(m, 2);
		                 r.multimesh_instance_set_transform(m, 1, Transform(Matrix3(), Vector3(1, 2, 3)));
		                 r.multimesh_instance_set_color(m, 1, Color(1, 0, 0, 1));
		                 r.multimesh_set_instance_count(m, 2); }, [](R &r, RID m) { return varray(r.multimesh_instance_get_transform(m, 1), r.multimesh_instance_get_color(m, 1)); }, varray(Transform(), Color(0, 0, 0, 1)) },
	                { "element", [](R &r, RID m) {
		                 r.multimesh_set_instance_count(m, 2);
		                 r.multimesh_instance_set_transform(m, 1, Transform(Matrix3(), Vector3(1, 2, 3)));
		                 r.multimesh_instance_set_color(m, 0, Color(1, 0, 0, 1)); }, [](R &r, RID m) { return varray(r.multimesh_instance_get_transform(m, 1), r.multimesh_instance_get_color(m, 0)); }, varray(Transform(Matrix3(), Vector3(1, 2, 3)), Color(1, 0, 0, 1)) },
	                { "mesh", [](R &r, RID m) { r.multimesh_set_mesh(m, m); }, [](R &r, RID m) { return r.multimesh_get_mesh(m) == m; }, true },
	                { "aabb", [](R &r, RID m) { r.multimesh_set_aabb(m, AABB(Vector3(1, 1, 1), Vector3(-2, 0, 2))); }, [](R &r, RID m) { return r.multimesh_get_aabb(m); }, AABB(Vector3(1, 1, 1), Vector3(-2, 0, 2)) },
	                { "visible", [](R &r, RID m) { r.multimesh_set_visible_instances(m, 5); }, [](R &r, RID m) { return r.multimesh_get_visible_instances(m); }, 5 },
	        },
	        {
	                { "negative count", [](R &r, RID m) { r.multimesh_set_instance_count(m, -2); }, "Condition ' p_count < 0 ' is true." },
	                { "element 0", [](R &r, RID m) { r.multimesh_instance_set_color(m, 0, Color()); }, "Index p_index out of size (multimesh->elements.size())." },
	        },
	});
}

TEST(RasterizerDummyStore, Immediates) {
	check_kind({
	        [](R &r) { return r.immediate_create(); },
	        {
	                { "material", [](R &r, RID i) { return r.immediate_get_material(i); }, RID(), RID(), "Condition ' !im ' is true. returned: RID()" },
	                { "aabb", [](R &r, RID i) { return r.immediate_get_aabb(i); }, AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)), AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)), nullptr },
	        },
	        {
	                { "material", [](R &r, RID i) { r.immediate_set_material(i, i); }, [](R &r, RID i) { return r.immediate_get_material(i) == i; }, true },
	        },
	        {},
	});
}

TEST(RasterizerDummyStore, Particles) {
	auto var = [](int v) { return [v](R &r, RID p) { return r.particles_get_variable(p, (VisualServer::ParticleVariable)v); }; };
	check_kind({
	        [](R &r) { return r.particles_create(); },
	        {
	                { "amount", [](R &r, RID p) { return r.particles_get_amount(p); }, 8, -1, "Condition ' !particles ' is true. returned: -1" },
	                { "emitting", [](R &r, RID p) { return r.particles_is_emitting(p); }, true, false, "Condition ' !particles ' is true. returned: false" },
	                { "visibility", [](R &r, RID p) { return r.particles_get_visibility_aabb(p); }, AABB(Vector3(-64, -64, -64), Vector3(128, 128, 128)), AABB(), "Condition ' !particles ' is true. returned: AABB()" },
	                { "aabb", [](R &r, RID p) { return r.particles_get_aabb(p); }, AABB(Vector3(-64, -64, -64), Vector3(128, 128, 128)), AABB(), "Condition ' !particles ' is true. returned: AABB()" },
	                { "half extents", [](R &r, RID p) { return r.particles_get_emission_half_extents(p); }, Vector3(1, 1, 1), Vector3(), "Condition ' !particles ' is true. returned: Vector3()" },
	                { "base velocity", [](R &r, RID p) { return r.particles_get_emission_base_velocity(p); }, Vector3(), Vector3(), "Condition ' !particles ' is true. returned: Vector3()" },
	                { "gravity normal", [](R &r, RID p) { return r.particles_get_gravity_normal(p); }, Vector3(0, -1, 0), Vector3(), "Condition ' !particles ' is true. returned: Vector3()" },
	                { "points", [](R &r, RID p) { return r.particles_get_emission_points(p).size(); }, 0, 0, "Condition ' !particles ' is true. returned: DVector<Vector3>()" },
	                { "lifetime", var(VisualServer::PARTICLE_LIFETIME), 2.0, -1, "Condition ' !particles ' is true. returned: -1" },
	                { "final size", var(VisualServer::PARTICLE_FINAL_SIZE), 0.8f, -1, "Condition ' !particles ' is true. returned: -1" },
	                { "height speed scale", var(VisualServer::PARTICLE_HEIGHT_SPEED_SCALE), 1.0, -1, "Condition ' !particles ' is true. returned: -1" },
	                { "randomness", [](R &r, RID p) { return r.particles_get_randomness(p, VisualServer::PARTICLE_SPREAD); }, 0, -1, "Condition ' !particles ' is true. returned: -1" },
	                { "phases", [](R &r, RID p) { return r.particles_get_color_phases(p); }, 0, -1, "Condition ' !particles ' is true. returned: -1" },
	                { "phase 0 pos", [](R &r, RID p) { return r.particles_get_color_phase_pos(p, 0); }, 0, -1, "Condition ' !particles ' is true. returned: -1" },
	                { "phase 3 color", [](R &r, RID p) { return r.particles_get_color_phase_color(p, 3); }, Color(0, 0, 1, 1), Color(), "Condition ' !particles ' is true. returned: Color()" },
	                { "attractors", [](R &r, RID p) { return r.particles_get_attractors(p); }, 0, -1, "Condition ' !particles ' is true. returned: -1" },
	                { "material", [](R &r, RID p) { return r.particles_get_material(p); }, RID(), RID(), "Condition ' !particles ' is true. returned: RID()" },
	                { "height from velocity", [](R &r, RID p) { return r.particles_has_height_from_velocity(p); }, false, false, "Condition ' !particles ' is true. returned: false" },
	                { "local", [](R &r, RID p) { return r.particles_is_using_local_coordinates(p); }, false, false, "Condition ' !particles ' is true. returned: false" },
	        },
	        {
	                { "amount", [](R &r, RID p) { r.particles_set_amount(p, 1); }, [](R &r, RID p) { return r.particles_get_amount(p); }, 1 },
	                { "emitting", [](R &r, RID p) { r.particles_set_emitting(p, false); }, [](R &r, RID p) { return r.particles_is_emitting(p); }, false },
	                { "visibility is the aabb", [](R &r, RID p) { r.particles_set_visibility_aabb(p, AABB(Vector3(1, 2, 3), Vector3(1, 1, 1))); }, [](R &r, RID p) { return r.particles_get_aabb(p); }, AABB(Vector3(1, 2, 3), Vector3(1, 1, 1)) },
	                { "points", [](R &r, RID p) { DVector<Vector3> points; points.push_back(Vector3(1, 2, 3)); r.particles_set_emission_points(p, points); }, [](R &r, RID p) { return r.particles_get_emission_points(p)[0]; }, Vector3(1, 2, 3) },
	                { "variable", [](R &r, RID p) { r.particles_set_variable(p, VisualServer::PARTICLE_HEIGHT, 4); }, var(VisualServer::PARTICLE_HEIGHT), 4 },
	                { "randomness", [](R &r, RID p) { r.particles_set_randomness(p, VisualServer::PARTICLE_HEIGHT, 0.5); }, [](R &r, RID p) { return r.particles_get_randomness(p, VisualServer::PARTICLE_HEIGHT); }, 0.5 },
	                { "phase pos clamps high", [](R &r, RID p) { r.particles_set_color_phase_pos(p, 1, 1.5); }, [](R &r, RID p) { return r.particles_get_color_phase_pos(p, 1); }, 1.0 },
	                { "phase pos clamps low", [](R &r, RID p) { r.particles_set_color_phase_pos(p, 1, -0.2); }, [](R &r, RID p) { return r.particles_get_color_phase_pos(p, 1); }, 0.0 },
	                { "phases", [](R &r, RID p) { r.particles_set_color_phases(p, 4); }, [](R &r, RID p) { return r.particles_get_color_phases(p); }, 4 },
	                { "phase color", [](R &r, RID p) { r.particles_set_color_phase_color(p, 2, Color(1, 1, 0, 0.5)); }, [](R &r, RID p) { return r.particles_get_color_phase_color(p, 2); }, Color(1, 1, 0, 0.5) },
	                { "attractor", [](R &r, RID p) { r.particles_set_attractors(p, 2); r.particles_set_attractor_pos(p, 1, Vector3(0, 5, 0)); r.particles_set_attractor_strength(p, 1, -3); }, [](R &r, RID p) { return varray(r.particles_get_attractors(p), r.particles_get_attractor_pos(p, 1), r.particles_get_attractor_strength(p, 1)); }, varray(2, Vector3(0, 5, 0), -3) },
	                { "height from velocity", [](R &r, RID p) { r.particles_set_height_from_velocity(p, true); }, [](R &r, RID p) { return r.particles_has_height_from_velocity(p); }, true },
	                { "local", [](R &r, RID p) { r.particles_set_use_local_coordinates(p, true); }, [](R &r, RID p) { return r.particles_is_using_local_coordinates(p); }, true },
	        },
	        {
	                { "amount 0", [](R &r, RID p) { r.particles_set_amount(p, 0); }, "Condition ' p_amount<1 ' is true." },
	                { "variable 14", [](R &r, RID p) { r.particles_set_variable(p, (VisualServer::ParticleVariable)14, 1); }, "Index p_variable out of size (VisualServer::PARTICLE_VAR_MAX)." },
	                { "variable 14 get", [](R &r, RID p) { EXPECT_EQ(r.particles_get_variable(p, (VisualServer::ParticleVariable)14), -1); }, "Index p_variable out of size (VisualServer::PARTICLE_VAR_MAX)." },
	                { "randomness -1", [](R &r, RID p) { r.particles_set_randomness(p, (VisualServer::ParticleVariable)-1, 1); }, "Index p_variable out of size (VisualServer::PARTICLE_VAR_MAX)." },
	                { "phases 5", [](R &r, RID p) { r.particles_set_color_phases(p, 5); }, "Condition ' p_phases<0 || p_phases>VisualServer::MAX_PARTICLE_COLOR_PHASES ' is true." },
	                { "phase 4 pos", [](R &r, RID p) { r.particles_set_color_phase_pos(p, 4, 0.5); }, "Index p_phase out of size (VisualServer::MAX_PARTICLE_COLOR_PHASES)." },
	                { "phase 4 color", [](R &r, RID p) { r.particles_set_color_phase_color(p, 4, Color()); }, "Index p_phase out of size (VisualServer::MAX_PARTICLE_COLOR_PHASES)." },
	                { "attractors -1", [](R &r, RID p) { r.particles_set_attractors(p, -1); }, "Condition ' p_attractors<0 || p_attractors>VisualServer::MAX_PARTICLE_ATTRACTORS ' is true." },
	                { "attractor beyond the count", [](R &r, RID p) { r.particles_set_attractor_pos(p, 0, Vector3()); }, "Index p_attractor out of size (particles->data.attractor_count)." },
	        },
	});
}

TEST(RasterizerDummyStore, Skeletons) {
	check_kind({
	        [](R &r) { return r.skeleton_create(); },
	        {
	                { "bones", [](R &r, RID s) { return r.skeleton_get_bone_count(s); }, 0, -1, "Condition ' !skeleton ' is true. returned: -1" },
	        },
	        {
	                { "resize", [](R &r, RID s) { r.skeleton_resize(s, 3); }, [](R &r, RID s) { return varray(r.skeleton_get_bone_count(s), r.skeleton_bone_get_transform(s, 2)); }, varray(3, Transform()) },
	                { "bone", [](R &r, RID s) { r.skeleton_resize(s, 2); r.skeleton_bone_set_transform(s, 1, Transform(Matrix3(), Vector3(0, 1, 0))); r.skeleton_resize(s, 2); }, [](R &r, RID s) { return r.skeleton_bone_get_transform(s, 1); }, Transform(Matrix3(), Vector3(0, 1, 0)) },
	        },
	        {
	                { "negative bones", [](R &r, RID s) { r.skeleton_resize(s, -1); }, "Condition ' p_bones < 0 ' is true." },
	                { "bone 0", [](R &r, RID s) { r.skeleton_bone_set_transform(s, 0, Transform()); }, "Index p_bone out of size (skeleton->bones.size())." },
	        },
	});
}

TEST(RasterizerDummyStore, Lights) {
	auto var = [](int v) { return [v](R &r, RID l) { return r.light_get_var(l, (VisualServer::LightParam)v); }; };
	const char *missing = "Condition ' !light ' is true. returned: 0";
	check_kind({
	        [](R &r) { return r.light_create(VisualServer::LIGHT_SPOT); },
	        {
	                { "type", [](R &r, RID l) { return r.light_get_type(l); }, VisualServer::LIGHT_SPOT, VisualServer::LIGHT_OMNI, "Condition ' !light ' is true. returned: VisualServer::LIGHT_OMNI" },
	                { "var 0", var(0), 1.0, 0, missing },
	                { "var 1", var(1), 45.0, 0, missing },
	                { "var 2", var(2), 1.0, 0, missing },
	                { "var 3", var(3), 1.0, 0, missing },
	                { "var 4", var(4), 1.0, 0, missing },
	                { "var 5", var(5), 0, 0, missing },
	                { "var 6", var(6), 0.05f, 0, missing },
	                { "var 7", var(7), 0, 0, missing },
	                { "var 8", var(8), 0, 0, missing },
	                { "var 9", var(9), 0, 0, missing },
	                { "diffuse", [](R &r, RID l) { return r.light_get_color(l, VisualServer::LIGHT_COLOR_DIFFUSE); }, Color(1, 1, 1, 1), Color(), "Condition ' !light ' is true. returned: Color()" },
	                { "color 2", [](R &r, RID l) { return r.light_get_color(l, (VisualServer::LightColor)2); }, Color(0, 0, 0, 1), Color(), "Condition ' !light ' is true. returned: Color()" },
	                { "shadow", [](R &r, RID l) { return r.light_has_shadow(l); }, false, false, "Condition ' !light ' is true. returned: false" },
	                { "volumetric", [](R &r, RID l) { return r.light_is_volumetric(l); }, false, false, "Condition ' !light ' is true. returned: false" },
	                { "projector", [](R &r, RID l) { return r.light_get_projector(l); }, RID(), RID(), "Condition ' !light ' is true. returned: RID()" },
	                { "spot aabb", [](R &r, RID l) { return r.light_get_aabb(l); }, AABB(Vector3(-1, -1, -1), Vector3(2, 2, 1)), AABB(), "Condition ' !light ' is true. returned: AABB()" },
	                { "operator", [](R &r, RID l) { return r.light_get_operator(l); }, 0, 0, nullptr },
	                { "directional param", [](R &r, RID l) { return r.light_directional_get_shadow_param(l, VisualServer::LIGHT_DIRECTIONAL_SHADOW_PARAM_MAX_DISTANCE); }, 0, 0, nullptr },
	        },
	        {
	                { "var", [](R &r, RID l) { r.light_set_var(l, VisualServer::LIGHT_PARAM_ENERGY, 3); }, var(VisualServer::LIGHT_PARAM_ENERGY), 3 },
	                { "spot aabb", [](R &r, RID l) { r.light_set_var(l, VisualServer::LIGHT_PARAM_RADIUS, 2); }, [](R &r, RID l) { return r.light_get_aabb(l); }, AABB(Vector3(-2, -2, -2), Vector3(4, 4, 2)) },
	                { "color", [](R &r, RID l) { r.light_set_color(l, VisualServer::LIGHT_COLOR_SPECULAR, Color(0, 1, 0, 1)); }, [](R &r, RID l) { return r.light_get_color(l, VisualServer::LIGHT_COLOR_SPECULAR); }, Color(0, 1, 0, 1) },
	                { "shadow", [](R &r, RID l) { r.light_set_shadow(l, true); }, [](R &r, RID l) { return r.light_has_shadow(l); }, true },
	                { "volumetric", [](R &r, RID l) { r.light_set_volumetric(l, true); }, [](R &r, RID l) { return r.light_is_volumetric(l); }, true },
	                { "projector", [](R &r, RID l) { r.light_set_projector(l, l); }, [](R &r, RID l) { return r.light_get_projector(l) == l; }, true },
	                { "operator kept nowhere", [](R &r, RID l) { r.light_set_operator(l, VisualServer::LIGHT_OPERATOR_SUB); }, [](R &r, RID l) { return r.light_get_operator(l); }, 0 },
	        },
	        {
	                { "var 10", [](R &r, RID l) { r.light_set_var(l, (VisualServer::LightParam)10, 1); }, "Index p_var out of size (VisualServer::LIGHT_PARAM_MAX)." },
	                { "color 3", [](R &r, RID l) { r.light_set_color(l, (VisualServer::LightColor)3, Color()); }, "Index p_type out of size (3)." },
	        },
	});
}

TEST(RasterizerDummyStore, LightBoxesByType) {
	RasterizerDummy r;
	RID omni = r.light_create(VisualServer::LIGHT_OMNI);
	r.light_set_var(omni, VisualServer::LIGHT_PARAM_RADIUS, 3);
	EXPECT_EQ(r.light_get_aabb(omni), AABB(Vector3(-3, -3, -3), Vector3(6, 6, 6)));
	RID directional = r.light_create(VisualServer::LIGHT_DIRECTIONAL);
	ReportCapture reports;
	EXPECT_EQ(r.light_get_aabb(directional), AABB());
	EXPECT_TRUE(reports.empty());
	RID other = r.light_create((VisualServer::LightType)3);
	EXPECT_EQ(r.light_get_aabb(other), AABB());
	ASSERT_EQ(reports.count(), 1u);
	EXPECT_EQ(reports.last().error, "Method/Function Failed, returning: AABB()");
}

TEST(RasterizerDummyStore, LightInstancesAndShadows) {
	RasterizerDummy r;
	RID light = r.light_create(VisualServer::LIGHT_OMNI);
	RID instance = r.light_instance_create(light);
	EXPECT_TRUE(r.is_light_instance(instance));
	ReportCapture reports;
	r.light_instance_set_transform(instance, Transform(Matrix3(), Vector3(1, 0, 0)));
	EXPECT_EQ(r.light_instance_get_shadow_type(instance), Rasterizer::SHADOW_NONE);
	EXPECT_EQ(r.light_instance_get_shadow_passes(instance), 0);
	EXPECT_EQ(r.light_instance_get_shadow_size(instance), 1);
	EXPECT_FALSE(r.light_instance_get_pssm_shadow_overlap(instance));
	EXPECT_FALSE(r.shadow_allocate_near(instance));
	EXPECT_FALSE(r.shadow_allocate_far(instance));
	EXPECT_TRUE(reports.empty());
	EXPECT_EQ(r.light_instance_create(r.mesh_create()), RID());
	EXPECT_EQ(reports.last().error, "Condition ' !light ' is true. returned: RID()");
	r.light_instance_set_transform(light, Transform());
	EXPECT_EQ(reports.last().error, "Condition ' !lighti ' is true.");
}

TEST(RasterizerDummyStore, ParticlesInstances) {
	RasterizerDummy r;
	RID particles = r.particles_create();
	RID instance = r.particles_instance_create(particles);
	EXPECT_TRUE(r.is_particles_instance(instance));
	ReportCapture reports;
	r.particles_instance_set_transform(instance, Transform());
	EXPECT_TRUE(reports.empty());
	EXPECT_EQ(r.particles_instance_create(r.mesh_create()), RID());
	ASSERT_EQ(reports.count(), 1u);
	EXPECT_EQ(reports.last().error, "Condition ' !particles_owner.owns(p_particles) ' is true. returned: RID()");
	r.particles_instance_set_transform(particles, Transform());
	EXPECT_EQ(reports.last().error, "Condition ' !particles_instance ' is true.");
}

TEST(RasterizerDummyStore, Environments) {
	auto bg = [](int p) { return [p](R &r, RID e) { return r.environment_get_background_param(e, (VisualServer::EnvironmentBGParam)p); }; };
	auto fx = [](int p) { return [p](R &r, RID e) { return r.environment_fx_get_param(e, (VisualServer::EnvironmentFxParam)p); }; };
	const char *missing = "Condition ' !env ' is true. returned: Variant()";
	check_kind({
	        [](R &r) { return r.environment_create(); },
	        {
	                { "background", [](R &r, RID e) { return r.environment_get_background(e); }, VisualServer::ENV_BG_DEFAULT_COLOR, VisualServer::ENV_BG_MAX, "Condition ' !env ' is true. returned: VisualServer::ENV_BG_MAX" },
	                { "bg 0", bg(0), Variant(), Variant(), missing },
	                { "bg color", bg(1), Color(0, 0, 0, 1), Variant(), missing },
	                { "bg texture", bg(2), RID(), Variant(), missing },
	                { "bg energy", bg(4), 1.0, Variant(), missing },
	                { "bg 6", bg(6), Variant(), Variant(), missing },
	                { "fx enabled", [](R &r, RID e) { return r.environment_is_fx_enabled(e, VisualServer::ENV_FX_SRGB); }, false, false, "Condition ' !env ' is true. returned: false" },
	                { "fx 0", fx(0), Variant(), Variant(), missing },
	                { "glow passes", fx(2), 1, Variant(), missing },
	                { "bloom threshold", fx(7), 0.5, Variant(), missing },
	                { "hdr exposure", fx(12), 0.4, Variant(), missing },
	                { "hdr max luminance", fx(17), 8.0, Variant(), missing },
	                { "fog end color", fx(21), Color(0, 0, 0, 1), Variant(), missing },
	                { "fog bg", fx(23), true, Variant(), missing },
	                { "saturation", fx(26), 1.0, Variant(), missing },
	        },
	        {
	                { "background", [](R &r, RID e) { r.environment_set_background(e, VisualServer::ENV_BG_CANVAS); }, [](R &r, RID e) { return r.environment_get_background(e); }, VisualServer::ENV_BG_CANVAS },
	                { "bg param", [](R &r, RID e) { r.environment_set_background_param(e, VisualServer::ENV_BG_PARAM_GLOW, 0.25); }, bg(6), 0.25 },
	                { "fx", [](R &r, RID e) { r.environment_set_enable_fx(e, VisualServer::ENV_FX_FOG, true); }, [](R &r, RID e) { return r.environment_is_fx_enabled(e, VisualServer::ENV_FX_FOG); }, true },
	                { "fx param", [](R &r, RID e) { r.environment_fx_set_param(e, VisualServer::ENV_FX_PARAM_FOG_BEGIN, 3); }, fx(19), 3 },
	        },
	        {
	                { "background 6", [](R &r, RID e) { r.environment_set_background(e, VisualServer::ENV_BG_MAX); }, "Index p_bg out of size (VisualServer::ENV_BG_MAX)." },
	                { "bg param 7", [](R &r, RID e) { EXPECT_EQ(r.environment_get_background_param(e, VisualServer::ENV_BG_PARAM_MAX), Variant()); }, "Index p_param out of size (VisualServer::ENV_BG_PARAM_MAX)." },
	                { "fx 8", [](R &r, RID e) { r.environment_set_enable_fx(e, VisualServer::ENV_FX_MAX, true); }, "Index p_effect out of size (VisualServer::ENV_FX_MAX)." },
	                { "fx param 27", [](R &r, RID e) { r.environment_fx_set_param(e, VisualServer::ENV_FX_PARAM_MAX, 1); }, "Index p_param out of size (VisualServer::ENV_FX_PARAM_MAX)." },
	        },
	});
}

/* The index checks made before the lookup report alone, with no table report. */
TEST(RasterizerDummyStore, ChecksBeforeTheLookup) {
	RasterizerDummy r;
	ReportCapture reports;
	EXPECT_EQ(r.environment_get_background_param(RID(), (VisualServer::EnvironmentBGParam)7), Variant());
	r.shader_set_mode(RID(), (VisualServer::ShaderMode)3);
	r.particles_set_amount(RID(), 0);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Index p_param out of size (VisualServer::ENV_BG_PARAM_MAX).", "Index p_mode out of size (3).", "Condition ' p_amount<1 ' is true." }));
}

/* Each kind query answers for its own table only. */
TEST(RasterizerDummyStore, KindQueries) {
	RasterizerDummy r;
	typedef bool (RasterizerDummy::*Query)(const RID &) const;
	struct Row {
		const char *kind;
		RID rid;
		Query query;
	};
	RID particles = r.particles_create();
	RID light = r.light_create(VisualServer::LIGHT_OMNI);
	const std::vector<Row> rows = {
		{ "texture", r.texture_create(), &R::is_texture },
		{ "material", r.material_create(), &R::is_material },
		{ "mesh", r.mesh_create(), &R::is_mesh },
		{ "multimesh", r.multimesh_create(), &R::is_multimesh },
		{ "immediate", r.immediate_create(), &R::is_immediate },
		{ "particles", particles, &R::is_particles },
		{ "light", light, &R::is_light },
		{ "light instance", r.light_instance_create(light), &R::is_light_instance },
		{ "particles instance", r.particles_instance_create(particles), &R::is_particles_instance },
		{ "skeleton", r.skeleton_create(), &R::is_skeleton },
		{ "environment", r.environment_create(), &R::is_environment },
		{ "shader", r.shader_create(), &R::is_shader },
		{ "sampled light", r.sampled_light_dp_create(2, 2), nullptr },
	};
	for (const Row &of : rows) {
		EXPECT_TRUE(of.rid.is_valid()) << of.kind;
		EXPECT_FALSE(r.is_canvas_light_occluder(of.rid)) << of.kind;
		for (const Row &query : rows) {
			if (query.query) {
				EXPECT_EQ((r.*query.query)(of.rid), &of == &query) << query.kind << " asked of a " << of.kind;
			}
		}
	}
}

/* free removes the record of each kind; an RID nobody owns is ignored. */
TEST(RasterizerDummyStore, FreeEachKind) {
	RasterizerDummy r;
	typedef bool (RasterizerDummy::*Query)(const RID &) const;
	RID particles = r.particles_create();
	RID light = r.light_create(VisualServer::LIGHT_OMNI);
	RID mesh = r.mesh_create();
	r.mesh_add_surface(mesh, VisualServer::PRIMITIVE_TRIANGLES, surface_arrays(3, false, 0));
	const std::vector<std::pair<RID, Query>> rows = {
		{ r.texture_create(), &R::is_texture },
		{ r.material_create(), &R::is_material },
		{ mesh, &R::is_mesh },
		{ r.multimesh_create(), &R::is_multimesh },
		{ r.immediate_create(), &R::is_immediate },
		{ r.particles_instance_create(particles), &R::is_particles_instance },
		{ particles, &R::is_particles },
		{ r.light_instance_create(light), &R::is_light_instance },
		{ light, &R::is_light },
		{ r.skeleton_create(), &R::is_skeleton },
		{ r.environment_create(), &R::is_environment },
		{ r.shader_create(), &R::is_shader },
	};
	ReportCapture reports;
	for (const auto &row : rows) {
		ASSERT_TRUE((r.*row.second)(row.first));
		r.free(row.first);
		EXPECT_FALSE((r.*row.second)(row.first));
	}
	RID sampled = r.sampled_light_dp_create(1, 1);
	r.free(sampled);
	r.free(sampled);
	r.free(RID());
	EXPECT_TRUE(reports.empty());
	EXPECT_EQ(r.mesh_get_surface_count(mesh), -1);
}

/* Records left in the tables are deleted with the rasterizer, surfaces and
 * owned materials included. */
TEST(RasterizerDummyStore, DestructorDeletesRecordsLeft) {
	size_t before = Memory::get_static_mem_usage();
	RasterizerDummy *r = memnew(RasterizerDummy);
	r->texture_allocate(r->texture_create(), 2, 2, Image::FORMAT_RGBA, 0);
	r->material_set_param(r->material_create(), "p", String("kept"));
	RID mesh = r->mesh_create();
	for (int i = 0; i < 3; i++)
		r->mesh_add_surface(mesh, VisualServer::PRIMITIVE_TRIANGLES, surface_arrays(4, true, 6));
	r->mesh_surface_set_material(mesh, 1, r->material_create(), true);
	r->multimesh_set_instance_count(r->multimesh_create(), 16);
	r->immediate_create();
	RID particles = r->particles_create();
	r->particles_instance_create(particles);
	r->skeleton_resize(r->skeleton_create(), 8);
	r->light_instance_create(r->light_create(VisualServer::LIGHT_SPOT));
	r->environment_create();
	r->sampled_light_dp_create(4, 4);
	r->shader_set_code(r->shader_create(), "v", "f", "l");
	memdelete(r);
	EXPECT_EQ(Memory::get_static_mem_usage(), before);
}

/* Surfaces: format bits, the box, array lengths, refusals and material ownership. */
TEST(RasterizerDummyStore, MeshSurfaces) {
	struct Row {
		const char *name;
		Array arrays;
		VisualServer::PrimitiveType primitive;
		int surfaces; // after the call
		uint32_t format;
		int array_len, index_len;
		const char *report;
	};
	Array short_list;
	short_list.resize(8);
	Array morph;
	morph.push_back(1);
	Array no_vertices = surface_arrays(0, true, 3);
	no_vertices[VisualServer::ARRAY_VERTEX] = Variant();
	const std::vector<Row> rows = {
		{ "vertices", surface_arrays(3, false, 0), VisualServer::PRIMITIVE_TRIANGLES, 1, VisualServer::ARRAY_FORMAT_VERTEX, 3, 0, nullptr },
		{ "vertex normal index", surface_arrays(4, true, 6), VisualServer::PRIMITIVE_LINES, 1, 259, 4, 6, nullptr },
		{ "empty vertex array", surface_arrays(0, false, 0), VisualServer::PRIMITIVE_TRIANGLES, 0, 0, 0, 0, "Condition ' len==0 ' is true." },
		{ "no vertex array", no_vertices, VisualServer::PRIMITIVE_TRIANGLES, 0, 0, 0, 0, "Condition ' (s.format&VisualServer::ARRAY_FORMAT_VERTEX)==0 ' is true." },
		{ "eight arrays", short_list, VisualServer::PRIMITIVE_TRIANGLES, 0, 0, 0, 0, "Condition ' p_arrays.size()!=VisualServer::ARRAY_MAX ' is true." },
		{ "primitive 7", surface_arrays(3, false, 0), VisualServer::PRIMITIVE_MAX, 0, 0, 0, 0, "Index p_primitive out of size (VisualServer::PRIMITIVE_MAX)." },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		RasterizerDummy r;
		RID mesh = r.mesh_create();
		ReportCapture reports;
		r.mesh_add_surface(mesh, row.primitive, row.arrays, morph, true);
		EXPECT_EQ(r.mesh_get_surface_count(mesh), row.surfaces);
		if (row.report) {
			ASSERT_EQ(reports.count(), 1u);
			EXPECT_EQ(reports.last().error, row.report);
			continue;
		}
		EXPECT_TRUE(reports.empty());
		EXPECT_EQ(r.mesh_surface_get_format(mesh, 0), row.format);
		EXPECT_EQ(r.mesh_surface_get_array_len(mesh, 0), row.array_len);
		EXPECT_EQ(r.mesh_surface_get_array_index_len(mesh, 0), row.index_len);
		EXPECT_EQ(r.mesh_surface_get_primitive_type(mesh, 0), row.primitive);
		EXPECT_SAME(r.mesh_get_surface_arrays(mesh, 0), row.arrays);
		EXPECT_SAME(r.mesh_get_surface_morph_arrays(mesh, 0), morph);
		EXPECT_EQ(r.mesh_surface_get_material(mesh, 0), RID());
	}
}

TEST(RasterizerDummyStore, MeshBoxesAndSurfaceRemoval) {
	RasterizerDummy r;
	RID mesh = r.mesh_create();
	r.mesh_add_surface(mesh, VisualServer::PRIMITIVE_TRIANGLES, surface_arrays(3, false, 0)); // (0,0,0) to (2,-2,4)
	Array far;
	far.resize(VisualServer::ARRAY_MAX);
	DVector<Vector3> v;
	v.push_back(Vector3(5, 5, 5));
	far[VisualServer::ARRAY_VERTEX] = v;
	r.mesh_add_surface(mesh, VisualServer::PRIMITIVE_POINTS, far);
	EXPECT_EQ(r.mesh_get_aabb(mesh), AABB(Vector3(0, -2, 0), Vector3(5, 7, 5)));
	ReportCapture reports;
	r.mesh_set_morph_target_count(mesh, 2);
	EXPECT_EQ(reports.last().error, "Condition ' mesh->surfaces.size()!=0 ' is true.");
	EXPECT_EQ(r.mesh_get_morph_target_count(mesh), 0);
	reports.clear();
	r.mesh_remove_surface(mesh, 0);
	EXPECT_EQ(r.mesh_get_surface_count(mesh), 1);
	EXPECT_EQ(r.mesh_get_aabb(mesh), AABB(Vector3(5, 5, 5), Vector3()));
	EXPECT_EQ(r.mesh_surface_get_primitive_type(mesh, 0), VisualServer::PRIMITIVE_POINTS);
	EXPECT_TRUE(reports.empty());
	EXPECT_EQ(r.mesh_surface_get_array_len(mesh, 1), -1);
	EXPECT_EQ(reports.last().error, "Index p_surface out of size (mesh->surfaces.size()).");
}

/* An owned material goes when another replaces it; one not owned stays, and
 * removing a surface or freeing the mesh or particles frees none. */
TEST(RasterizerDummyStore, MaterialOwnership) {
	struct Row {
		const char *name;
		std::function<void(R &, RID, RID, bool)> set; // record, material, owned
		std::function<RID(R &)> create;
		std::function<void(R &, RID)> drop;
	};
	const std::vector<Row> rows = {
		{ "surface", [](R &r, RID m, RID mat, bool owned) { r.mesh_surface_set_material(m, 0, mat, owned); },
		        [](R &r) { RID m = r.mesh_create(); r.mesh_add_surface(m, VisualServer::PRIMITIVE_TRIANGLES, surface_arrays(3, false, 0)); return m; },
		        [](R &r, RID m) { r.mesh_remove_surface(m, 0); } },
		{ "mesh", [](R &r, RID m, RID mat, bool owned) { r.mesh_surface_set_material(m, 0, mat, owned); },
		        [](R &r) { RID m = r.mesh_create(); r.mesh_add_surface(m, VisualServer::PRIMITIVE_TRIANGLES, surface_arrays(3, false, 0)); return m; },
		        [](R &r, RID m) { r.free(m); } },
		{ "particles", [](R &r, RID p, RID mat, bool owned) { r.particles_set_material(p, mat, owned); },
		        [](R &r) { return r.particles_create(); },
		        [](R &r, RID p) { r.free(p); } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		RasterizerDummy r;
		RID record = row.create(r);
		RID owned = r.material_create(), shared = r.material_create(), last = r.material_create();
		row.set(r, record, owned, true);
		row.set(r, record, owned, true); // the same again keeps it
		EXPECT_TRUE(r.is_material(owned));
		row.set(r, record, shared, false);
		EXPECT_FALSE(r.is_material(owned));
		row.set(r, record, last, true);
		EXPECT_TRUE(r.is_material(shared));
		row.drop(r, record);
		EXPECT_TRUE(r.is_material(last));
	}
}

/* The frame, scene, canvas and render-target operations answer constants. */
TEST(RasterizerDummyStore, DrawsNothing) {
	RasterizerDummy r;
	ReportCapture reports;
	r.init();
	r.begin_frame();
	r.set_viewport(VisualServer::ViewportRect());
	r.canvas_begin();
	r.canvas_draw_rect(Rect2(0, 0, 4, 4), 0, Rect2(), RID(), Color(1, 1, 1));
	r.end_frame();
	r.flush_frame();
	EXPECT_EQ(r.viewport_data_create(), RID());
	EXPECT_EQ(r.render_target_create(), RID());
	EXPECT_EQ(r.render_target_get_texture(RID()), RID());
	EXPECT_EQ(r.canvas_light_occluder_create(), RID());
	EXPECT_EQ(r.canvas_light_shadow_buffer_create(64), RID());
	EXPECT_FALSE(r.render_target_renedered_in_frame(RID()));
	EXPECT_FALSE(r.needs_to_draw_next_frame());
	EXPECT_FALSE(r.has_feature(VisualServer::FEATURE_SHADERS));
	for (int i = VisualServer::INFO_OBJECTS_IN_FRAME; i <= VisualServer::INFO_VERTEX_MEM_USED; i++)
		EXPECT_EQ(r.get_render_info((VisualServer::RenderInfo)i), 0) << i;
	r.finish();
	EXPECT_TRUE(reports.empty());
}
