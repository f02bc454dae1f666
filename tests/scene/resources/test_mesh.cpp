// Meshes against the recording visual server: the calls of each operation,
// every refusal from one table (none reaching the server), the morph target
// names, the box kept over adds and removes, and the stored-form keys. Then,
// over the headless build's own servers, every slot read back as given and a
// mesh with two surfaces, a material and morph targets saved as text and
// binary resources and loaded back equal.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "scene/register_scene_types.h"
#include "servers/visual/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/resources/mesh_arrays.h"
#include "tests/scene/resources/texture_calls.h"
#include "tests/support/fresh_process.h"
#include "tests/support/report_capture.h"

namespace meshtest {

/* Counts the "changed" signals of the mesh it listens to. */
class MeshChanges : public Object {
	OBJ_TYPE(MeshChanges, Object);

public:
	int hits = 0;
	void _hit() { hits++; }
	static void _bind_methods() { ObjectTypeDB::bind_method("_hit", &MeshChanges::_hit); }
};

} // namespace meshtest

namespace {

class MeshTest : public testing::Test {
protected:
	TextureCalls calls;

	void SetUp() override {
		register_scene_types();
		scene_servers()->clear_calls();
	}
	void TearDown() override {
		scene_servers()->visual.rec.answers.clear();
		scene_servers()->clear_calls();
	}

	Ref<Mesh> mesh() {
		Ref<Mesh> made = memnew(Mesh);
		calls.names[made->get_rid()] = "M";
		calls.take();
		return made;
	}
	/* The names of the calls since the last take, forgetting them. */
	std::vector<std::string> call_names() {
		std::vector<std::string> names = scene_servers()->visual.rec.names();
		scene_servers()->visual.rec.calls.clear();
		return names;
	}
};

std::string property(const char *p_name, Variant::Type p_type, PropertyHint p_hint, const char *p_hint_string, int p_usage) {
	return std::string(p_name) + " " + std::to_string(p_type) + " " + std::to_string(p_hint) + " " + p_hint_string + " " + std::to_string(p_usage);
}

std::vector<std::string> own_properties(const Object *p_object) {
	List<PropertyInfo> list;
	p_object->get_property_list(&list);
	std::vector<std::string> out;
	bool own = false;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		const PropertyInfo &info = E->get();
		if (info.usage & PROPERTY_USAGE_CATEGORY) {
			own = info.name == "Mesh";
			continue;
		}
		if (own && !String(info.name).begins_with("script/"))
			out.push_back(String(info.name).utf8().get_data() + (" " + std::to_string(info.type) + " " + std::to_string(info.hint) + " " + info.hint_string.utf8().get_data() + " " + std::to_string(info.usage)));
	}
	return out;
}

} // namespace

TEST_F(MeshTest, ServerCallsOfEachOperation) {
	{
		Ref<Mesh> m = memnew(Mesh);
		calls.names[m->get_rid()] = "M";
		EXPECT_EQ(calls.take(), (std::vector<std::string>{ "mesh_create" }));
		EXPECT_EQ(m->get_base_extension(), "msh");
		EXPECT_EQ(m->get_surface_count(), 0);
		EXPECT_EQ(m->get_aabb(), AABB());
		EXPECT_EQ(m->get_custom_aabb(), AABB());
		EXPECT_EQ(m->get_morph_target_mode(), Mesh::MORPH_MODE_RELATIVE);
		EXPECT_EQ(m->get_morph_target_count(), 0);
		EXPECT_EQ(own_properties(m.ptr()), (std::vector<std::string>{ property("custom_aabb/custom_aabb", Variant::_AABB, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT) }));

		Array arrays = vertex_arrays({ Vector3(1, 2, 3) });
		Array morph;
		morph.push_back(7);
		m->add_surface(Mesh::PRIMITIVE_TRIANGLES, arrays, morph, true);
		ASSERT_EQ(scene_servers()->visual.rec.calls.size(), 1u);
		const RecordedCall &added = scene_servers()->visual.rec.calls[0];
		EXPECT_EQ(added.name, "mesh_add_surface");
		EXPECT_EQ((RID)added.args[0], m->get_rid());
		EXPECT_EQ((int)added.args[1], Mesh::PRIMITIVE_TRIANGLES);
		EXPECT_EQ(text_of(added.args[2]), text_of(arrays));
		EXPECT_EQ(text_of(added.args[3]), text_of(morph));
		EXPECT_TRUE((bool)added.args[4]);
		calls.take();

		scene_servers()->visual.rec.answers["mesh_surface_get_primitive_type"] = 5;
		scene_servers()->visual.rec.answers["mesh_surface_get_array_len"] = 11;
		scene_servers()->visual.rec.answers["mesh_surface_get_format"] = 257;
		EXPECT_EQ(m->surface_get_primitive_type(0), Mesh::PRIMITIVE_TRIANGLE_STRIP);
		EXPECT_EQ(m->surface_get_array_len(0), 11);
		EXPECT_EQ(m->surface_get_array_index_len(0), 0);
		EXPECT_EQ(m->surface_get_format(0), 257u);
		m->surface_get_arrays(0);
		m->surface_get_morph_arrays(0);
		m->set_custom_aabb(AABB(Vector3(1, 1, 1), Vector3(2, 2, 2)));
		m->set_morph_target_mode(Mesh::MORPH_MODE_NORMALIZED);
		m->surface_remove(0);
		EXPECT_EQ(calls.take(), (std::vector<std::string>{
		                                "mesh_surface_get_primitive_type: M 0",
		                                "mesh_surface_get_array_len: M 0",
		                                "mesh_surface_get_array_index_len: M 0",
		                                "mesh_surface_get_format: M 0",
		                                "mesh_get_surface_arrays: M 0",
		                                "mesh_get_surface_morph_arrays: M 0",
		                                "mesh_set_custom_aabb: M 1, 1, 1 - 2, 2, 2",
		                                "mesh_set_morph_target_mode: M 0",
		                                "mesh_remove_surface: M 0",
		                        }));
		EXPECT_EQ(m->get_surface_count(), 0);
	}
	EXPECT_EQ(calls.take(), (std::vector<std::string>{ "free: M" }));
}

// Every refusal reports its text, returns its default and sends nothing.
TEST_F(MeshTest, RefusalsFromOneTable) {
	Ref<Mesh> m = mesh();
	m->add_surface(Mesh::PRIMITIVE_TRIANGLES, vertex_arrays({ Vector3() }));
	m->add_surface(Mesh::PRIMITIVE_LINES, vertex_arrays({ Vector3(1, 1, 1) }));
	m->add_morph_target("kept"); // refused: the mesh has surfaces
	call_names();
	AABB box = m->get_aabb();
	Ref<Material> material = memnew(FixedMaterial);
	call_names();

	Array eight;
	eight.resize(8);
	Array empty_vertices = vertex_arrays({});
	Array bad_vertex_type;
	bad_vertex_type.resize(Mesh::ARRAY_MAX);
	bad_vertex_type[Mesh::ARRAY_VERTEX] = "not positions";
	struct Row {
		const char *label;
		std::function<Variant()> op;
		const char *report;
		std::string result;
	} rows[] = {
		{ "arrays", [&] { return Variant(m->surface_get_arrays(2)); }, "Index p_surface out of size (surfaces.size()).", "[  ]" },
		{ "morph arrays", [&] { return Variant(m->surface_get_morph_arrays(-1)); }, "Index p_surface out of size (surfaces.size()).", "[  ]" },
		{ "array len", [&] { return Variant(m->surface_get_array_len(-1)); }, "Index p_idx out of size (surfaces.size()).", "-1" },
		{ "index len", [&] { return Variant(m->surface_get_array_index_len(2)); }, "Index p_idx out of size (surfaces.size()).", "-1" },
		{ "format", [&] { return Variant(m->surface_get_format(2)); }, "Index p_idx out of size (surfaces.size()).", "0" },
		{ "primitive", [&] { return Variant(m->surface_get_primitive_type(5)); }, "Index p_idx out of size (surfaces.size()).", "1" },
		{ "material", [&] { return Variant(m->surface_get_material(2)); }, "Index p_idx out of size (surfaces.size()).", "null" },
		{ "name", [&] { return Variant(m->surface_get_name(2)); }, "Index p_idx out of size (surfaces.size()).", "\"\"" },
		{ "alpha sort", [&] { return Variant(m->surface_is_alpha_sorting_enabled(2)); }, "Index p_idx out of size (surfaces.size()).", "false" },
		{ "set material", [&] { m->surface_set_material(2, material); return Variant(); }, "Index p_idx out of size (surfaces.size()).", "null" },
		{ "set name", [&] { m->surface_set_name(-1, "x"); return Variant(); }, "Index p_idx out of size (surfaces.size()).", "null" },
		{ "set box", [&] { m->surface_set_custom_aabb(2, AABB()); return Variant(); }, "Index p_idx out of size (surfaces.size()).", "null" },
		{ "remove", [&] { m->surface_remove(2); return Variant(); }, "Index p_idx out of size (surfaces.size()).", "null" },
		{ "morph name", [&] { return Variant(m->get_morph_target_name(0)); }, "Index p_index out of size (morph_targets.size()).", "\"\"" },
		{ "add morph", [&] { m->add_morph_target("a"); return Variant(); }, "Condition ' surfaces.size() ' is true.", "null" },
		{ "clear morphs", [&] { m->clear_morph_targets(); return Variant(); }, "Condition ' surfaces.size() ' is true.", "null" },
		{ "eight arrays", [&] { m->add_surface(Mesh::PRIMITIVE_TRIANGLES, eight); return Variant(); }, "Condition ' p_arrays.size()!=ARRAY_MAX ' is true.", "null" },
		{ "empty vertices", [&] { m->add_surface(Mesh::PRIMITIVE_TRIANGLES, empty_vertices); return Variant(); }, "Condition ' len==0 ' is true.", "null" },
		{ "nil vertices", [&] { Array a; a.resize(Mesh::ARRAY_MAX); m->add_surface(Mesh::PRIMITIVE_TRIANGLES, a); return Variant(); }, "Condition ' len==0 ' is true.", "null" },
		{ "text vertices", [&] { m->add_surface(Mesh::PRIMITIVE_TRIANGLES, bad_vertex_type); return Variant(); }, "Condition ' len==0 ' is true.", "null" },
		// The server would refuse these without answering: no record may stand for them.
		{ "primitive 7", [&] { m->add_surface((Mesh::PrimitiveType)7, vertex_arrays({ Vector3(9, 9, 9) })); return Variant(); }, "Index p_primitive out of size (PRIMITIVE_MAX).", "null" },
		{ "primitive -1", [&] { m->add_surface((Mesh::PrimitiveType)-1, vertex_arrays({ Vector3(9, 9, 9) })); return Variant(); }, "Index p_primitive out of size (PRIMITIVE_MAX).", "null" },
		{ "get surface 2", [&] { bool valid = true; Variant v = m->get("surfaces/2", &valid); return Variant(valid); }, "Index idx out of size (surfaces.size()).", "false" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.label);
		ReportCapture reports;
		Variant result = row.op();
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().error, row.report);
		EXPECT_EQ(text_of(result), row.result);
		EXPECT_EQ(call_names(), std::vector<std::string>());
		EXPECT_EQ(m->get_surface_count(), 2);
		EXPECT_EQ(m->get_aabb(), box);
		EXPECT_EQ(m->get_morph_target_count(), 0);
	}
}

TEST_F(MeshTest, MorphTargetNamesAndMode) {
	Ref<Mesh> m = mesh();
	m->add_morph_target("a");
	m->add_morph_target("a");
	m->add_morph_target("a");
	m->add_morph_target("b");
	EXPECT_EQ(calls.take(), (std::vector<std::string>{ "mesh_set_morph_target_count: M 1", "mesh_set_morph_target_count: M 2", "mesh_set_morph_target_count: M 3", "mesh_set_morph_target_count: M 4" }));
	EXPECT_EQ(text_of(m->get("morph_target/names")), "StringArray( \"a\", \"a 2\", \"a 3\", \"b\" )");
	EXPECT_EQ(own_properties(m.ptr()), (std::vector<std::string>{
	                                           property("morph_target/names", Variant::STRING_ARRAY, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR),
	                                           property("morph_target/mode", Variant::INT, PROPERTY_HINT_ENUM, "Normalized,Relative", PROPERTY_USAGE_DEFAULT),
	                                           property("custom_aabb/custom_aabb", Variant::_AABB, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT),
	                                   }));

	m->clear_morph_targets(); // the server's count waits for the next name
	EXPECT_EQ(m->get_morph_target_count(), 0);
	EXPECT_EQ(calls.take(), std::vector<std::string>());
	m->set("morph_target/names", m->get("morph_target/names"));
	m->set("morph_target/names", vector3_array({})); // adds nothing: the existing names stay
	EXPECT_EQ(m->get_morph_target_count(), 0);
	DVector<String> names;
	names.push_back("x");
	names.push_back("x");
	m->set("morph_target/names", names);
	EXPECT_EQ(m->get_morph_target_name(1), StringName("x 2"));
	m->set("morph_target/mode", 0);
	EXPECT_EQ(m->get_morph_target_mode(), Mesh::MORPH_MODE_NORMALIZED);
	EXPECT_EQ(calls.take(), (std::vector<std::string>{ "mesh_set_morph_target_count: M 1", "mesh_set_morph_target_count: M 2", "mesh_set_morph_target_mode: M 0" }));
}

TEST_F(MeshTest, BoxFollowsEveryAddAndRemove) {
	Ref<Mesh> m = mesh();
	ObjectTypeDB::register_type<meshtest::MeshChanges>();
	meshtest::MeshChanges changes;
	m->connect("changed", &changes, "_hit");
	m->add_surface(Mesh::PRIMITIVE_POINTS, vertex_arrays({ Vector3(4, 5, 6) }));
	EXPECT_EQ(m->get_aabb(), AABB(Vector3(4, 5, 6), Vector3())); // one vertex: a zero-size box there, not at the origin
	m->surface_remove(0);
	EXPECT_EQ(m->get_aabb(), AABB());

	m->add_surface(Mesh::PRIMITIVE_TRIANGLES, vertex_arrays({ Vector3(1, 0, 1), Vector3(0, 1, 0), Vector3(0, 0, 0), Vector3(1, 1, 1) }));
	m->add_surface(Mesh::PRIMITIVE_TRIANGLES, vertex_arrays({ Vector3(2, 2, 2), Vector3(3, 3, 3) }));
	EXPECT_EQ(m->get_aabb(), AABB(Vector3(0, 0, 0), Vector3(3, 3, 3)));
	m->surface_set_custom_aabb(1, AABB(Vector3(-1, -1, -1), Vector3(1, 1, 1))); // the mesh box waits for the next change
	m->surface_set_name(1, "quiet");
	EXPECT_EQ(m->get_aabb(), AABB(Vector3(0, 0, 0), Vector3(3, 3, 3)));
	m->surface_remove(0);
	EXPECT_EQ(m->get_aabb(), AABB(Vector3(-1, -1, -1), Vector3(1, 1, 1)));
	m->surface_remove(0);
	EXPECT_EQ(m->get_aabb(), AABB());
	EXPECT_EQ(changes.hits, 6); // each add and remove; the surface box, the material and names say nothing
	m->disconnect("changed", &changes, "_hit");
}

TEST_F(MeshTest, MaterialIsSentOnlyWhenItChanges) {
	Ref<Mesh> m = mesh();
	m->add_surface(Mesh::PRIMITIVE_TRIANGLES, vertex_arrays({ Vector3() }));
	Ref<Material> material = memnew(FixedMaterial);
	calls.names[material->get_rid()] = "Mat";
	calls.take();
	m->surface_set_material(0, Ref<Material>()); // none to none
	m->surface_set_material(0, material);
	m->surface_set_material(0, material);
	EXPECT_EQ(m->surface_get_material(0), material);
	m->surface_set_material(0, Ref<Material>());
	EXPECT_EQ(calls.take(), (std::vector<std::string>{ "mesh_surface_set_material: M 0 Mat false", "mesh_surface_set_material: M 0 none false" }));
}

TEST_F(MeshTest, StoredFormKeys) {
	Ref<Mesh> m = mesh();
	struct Row {
		const char *key;
		Variant value;
		bool taken;
	} refused[] = {
		{ "surfaces/1", Dictionary(), false }, // not the next surface
		{ "surface_1", "x", false },
		{ "elsewhere", 1, false },
	};
	for (const Row &row : refused) {
		SCOPED_TRACE(row.key);
		bool valid = true;
		m->set(row.key, row.value, &valid);
		EXPECT_EQ(valid, row.taken);
		EXPECT_EQ(m->get_surface_count(), 0);
	}

	const char *keys[] = { "primitive", "arrays", "morph_arrays" };
	for (int missing = 0; missing < 3; missing++) {
		Dictionary d;
		d["primitive"] = Mesh::PRIMITIVE_TRIANGLES;
		d["arrays"] = vertex_arrays({ Vector3() });
		d["morph_arrays"] = Array();
		d.erase(keys[missing]);
		ReportCapture reports;
		bool valid = true;
		m->set("surfaces/0", d, &valid);
		EXPECT_FALSE(valid);
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().error, std::string("Condition ' !d.has(\"") + keys[missing] + "\") ' is true. returned: false");
		EXPECT_EQ(m->get_surface_count(), 0);
	}

	Dictionary d;
	d["primitive"] = Mesh::PRIMITIVE_TRIANGLES;
	d["arrays"] = vertex_arrays({ Vector3(1, 2, 3) });
	d["morph_arrays"] = Array();
	bool valid = false;
	m->set("surfaces/0", d, &valid);
	EXPECT_TRUE(valid);
	ASSERT_EQ(m->get_surface_count(), 1);
	EXPECT_FALSE(m->surface_is_alpha_sorting_enabled(0));

	m->set("surface_1/name", "first", &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(m->surface_get_name(0), "first");
	m->set("surface_1/colour", "ignored", &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(text_of(m->get("surface_1/name")), "\"first\"");

	scene_servers()->visual.rec.answers["mesh_surface_get_primitive_type"] = Mesh::PRIMITIVE_TRIANGLES;
	auto keys_of = [](const Dictionary &p_d) {
		std::set<std::string> keys;
		Array list = p_d.keys();
		for (int i = 0; i < list.size(); i++)
			keys.insert(String(list[i]).utf8().get_data());
		return keys;
	};
	Dictionary stored = m->get("surfaces/0");
	EXPECT_EQ(keys_of(stored), (std::set<std::string>{ "primitive", "arrays", "morph_arrays", "alphasort", "name" }));
	m->surface_set_name(0, "");
	stored = m->get("surfaces/0");
	EXPECT_EQ(keys_of(stored), (std::set<std::string>{ "primitive", "arrays", "morph_arrays", "alphasort" }));
	EXPECT_EQ((int)stored["primitive"], Mesh::PRIMITIVE_TRIANGLES);
	EXPECT_FALSE((bool)stored["alphasort"]);

	// A stored custom surface is added with its value and stored again.
	m->set("surfaces/1/custom", 7, &valid);
	EXPECT_TRUE(valid);
	ASSERT_EQ(m->get_surface_count(), 2);
	EXPECT_EQ(m->get("surfaces/1/custom"), Variant(7));
	List<PropertyInfo> list;
	m->get_property_list(&list);
	bool listed = false;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next())
		listed = listed || (E->get().name == "surfaces/1/custom" && E->get().type == Variant::INT);
	EXPECT_TRUE(listed);

	m->set("morph_target/names", DVector<String>()); // refused once a surface exists
	m->set("custom_aabb/custom_aabb", AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)));
	EXPECT_EQ(m->get_custom_aabb(), AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)));
	EXPECT_EQ(m->get_aabb(), AABB(Vector3(1, 2, 3), Vector3()));
}

// Over the headless build's own servers (in a process of its own, so the
// recording double stays the singleton here).
TEST_F(MeshTest, ArraysReadBackAndStoredFormsRoundTrip) {
	EXPECT_IN_FRESH_PROCESS({
		RasterizerDummy *rasterizer = memnew(RasterizerDummy);
		VisualServerRaster *visual = memnew(VisualServerRaster(rasterizer)); // takes over from the double
		visual->init();
		TempFolder folder("mesh-forms");
		TestGlobals globals(folder.str());
		ReportCapture quiet;

		Array full;
		full.resize(Mesh::ARRAY_MAX);
		full[Mesh::ARRAY_VERTEX] = vector3_array({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0.5) });
		full[Mesh::ARRAY_NORMAL] = vector3_array({ Vector3(0, 0, 1), Vector3(0, 0, 1), Vector3(0, 0.6f, 0.8f) });
		DVector<real_t> four;
		for (int i = 0; i < 12; i++)
			four.push_back(i * 0.25f);
		full[Mesh::ARRAY_TANGENT] = four;
		DVector<Color> colors;
		colors.push_back(Color(1, 0, 0, 1));
		colors.push_back(Color(0, 1, 0, 0.5));
		colors.push_back(Color(0, 0, 1, 0));
		full[Mesh::ARRAY_COLOR] = colors;
		DVector<Vector2> uvs;
		uvs.push_back(Vector2(0, 0));
		uvs.push_back(Vector2(1, 0));
		uvs.push_back(Vector2(0, 1));
		full[Mesh::ARRAY_TEX_UV] = uvs;
		uvs.invert();
		full[Mesh::ARRAY_TEX_UV2] = uvs;
		full[Mesh::ARRAY_BONES] = four;
		full[Mesh::ARRAY_WEIGHTS] = four;
		DVector<int> indices;
		indices.push_back(0);
		indices.push_back(2);
		indices.push_back(1);
		full[Mesh::ARRAY_INDEX] = indices;

		Ref<Mesh> m = memnew(Mesh);
		m->add_morph_target("open");
		m->add_morph_target("open");
		m->set_morph_target_mode(Mesh::MORPH_MODE_NORMALIZED);
		Array morph;
		morph.push_back(vertex_arrays({ Vector3(5, 5, 5) }));
		m->add_surface(Mesh::PRIMITIVE_TRIANGLES, full, morph, true);
		m->add_surface(Mesh::PRIMITIVE_LINE_STRIP, vertex_arrays({ Vector3(-1, -2, -3), Vector3(4, 4, 4) }));
		Ref<FixedMaterial> material = memnew(FixedMaterial);
		material->set_parameter(FixedMaterial::PARAM_SPECULAR_EXP, 7);
		m->surface_set_material(0, material);
		m->surface_set_name(0, "body");
		m->surface_set_name(1, "outline");
		m->set_custom_aabb(AABB(Vector3(-9, -9, -9), Vector3(18, 18, 18)));

		Array back = m->surface_get_arrays(0);
		ASSERT_EQ(back.size(), Mesh::ARRAY_MAX);
		for (int slot = 0; slot < Mesh::ARRAY_MAX; slot++) {
			EXPECT_EQ(back[slot].get_type(), full[slot].get_type()) << slot;
			EXPECT_EQ(text_of(back[slot]), text_of(full[slot])) << slot;
		}
		EXPECT_EQ(text_of(m->surface_get_morph_arrays(0)), text_of(morph));
		EXPECT_EQ(m->surface_get_format(0), 511u);
		EXPECT_EQ(m->surface_get_format(1), (uint32_t)Mesh::ARRAY_FORMAT_VERTEX);
		EXPECT_EQ(m->surface_get_array_len(0), 3);
		EXPECT_EQ(m->surface_get_array_index_len(0), 3);
		EXPECT_EQ(m->surface_get_array_index_len(1), 0);
		EXPECT_EQ(m->surface_get_primitive_type(1), Mesh::PRIMITIVE_LINE_STRIP);
		EXPECT_EQ(m->get_aabb(), AABB(Vector3(-1, -2, -3), Vector3(5, 6, 7)));

		for (const char *file : { "res://mesh.tres", "res://mesh.msh" }) {
			SCOPED_TRACE(file);
			ASSERT_EQ(ResourceSaver::save(file, m), OK);
			Ref<Mesh> loaded = ResourceLoader::load(file, "", true);
			ASSERT_TRUE(loaded.is_valid());
			ASSERT_EQ(loaded->get_surface_count(), 2);
			EXPECT_EQ(loaded->get_morph_target_count(), 2);
			EXPECT_EQ(loaded->get_morph_target_name(1), StringName("open 2"));
			EXPECT_EQ(loaded->get_morph_target_mode(), Mesh::MORPH_MODE_NORMALIZED);
			EXPECT_EQ(loaded->get_custom_aabb(), m->get_custom_aabb());
			EXPECT_EQ(loaded->get_aabb(), m->get_aabb());
			for (int s = 0; s < 2; s++) {
				EXPECT_EQ(text_of(loaded->surface_get_arrays(s)), text_of(m->surface_get_arrays(s))) << s;
				EXPECT_EQ(text_of(loaded->surface_get_morph_arrays(s)), text_of(m->surface_get_morph_arrays(s))) << s;
				EXPECT_EQ(loaded->surface_get_primitive_type(s), m->surface_get_primitive_type(s)) << s;
				EXPECT_EQ(loaded->surface_get_name(s), m->surface_get_name(s)) << s;
				EXPECT_EQ(loaded->surface_is_alpha_sorting_enabled(s), m->surface_is_alpha_sorting_enabled(s)) << s;
			}
			Ref<FixedMaterial> loaded_material = loaded->surface_get_material(0);
			ASSERT_TRUE(loaded_material.is_valid());
			EXPECT_EQ((int)loaded_material->get_parameter(FixedMaterial::PARAM_SPECULAR_EXP), 7);
			EXPECT_TRUE(loaded->surface_get_material(1).is_null());
		}

		// Without morph targets the mode is not stored: it loads as the default.
		Ref<Mesh> plain = memnew(Mesh);
		plain->set_morph_target_mode(Mesh::MORPH_MODE_NORMALIZED);
		plain->add_surface(Mesh::PRIMITIVE_POINTS, vertex_arrays({ Vector3(1, 1, 1) }));
		ASSERT_EQ(ResourceSaver::save("res://plain.tres", plain), OK);
		EXPECT_EQ(folder.read("plain.tres").find("morph_target"), std::string::npos);
		Ref<Mesh> plain_loaded = ResourceLoader::load("res://plain.tres", "", true);
		ASSERT_TRUE(plain_loaded.is_valid());
		EXPECT_EQ(plain_loaded->get_morph_target_mode(), Mesh::MORPH_MODE_RELATIVE);
		EXPECT_EQ(plain_loaded->get_surface_count(), 1);

		// A custom surface between two others: stored as "surfaces/1/custom",
		// loaded as a custom surface with its value, and the surface after it
		// still reads its own arrays from the server.
		Ref<Mesh> mixed = memnew(Mesh);
		mixed->add_surface(Mesh::PRIMITIVE_LINE_STRIP, vertex_arrays({ Vector3(-1, -2, -3), Vector3(4, 4, 4) }));
		mixed->add_custom_surface("points of the cloud");
		mixed->add_surface(Mesh::PRIMITIVE_POINTS, vertex_arrays({ Vector3(1, 1, 1) }));
		for (const char *file : { "res://mixed.tres", "res://mixed.msh" }) {
			SCOPED_TRACE(file);
			ASSERT_EQ(ResourceSaver::save(file, mixed), OK);
			Ref<Mesh> loaded = ResourceLoader::load(file, "", true);
			ASSERT_TRUE(loaded.is_valid());
			ASSERT_EQ(loaded->get_surface_count(), 3);
			EXPECT_EQ(loaded->get("surfaces/1/custom"), Variant("points of the cloud"));
			EXPECT_EQ(loaded->surface_get_primitive_type(2), Mesh::PRIMITIVE_POINTS);
			EXPECT_EQ(text_of(loaded->surface_get_arrays(2)), text_of(mixed->surface_get_arrays(2)));
			EXPECT_EQ(text_of(loaded->surface_get_arrays(0)), text_of(mixed->surface_get_arrays(0)));
		}
	});
}
