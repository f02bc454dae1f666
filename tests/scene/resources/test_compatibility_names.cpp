// Older class names in stored files: "UnshadedMaterial" and
// "ParticleSystemMaterial" (as a file's own class and as a built-in resource)
// and "EmptyControl" (as a scene's node) load as the classes they stand for
// from the binary, XML and text forms. The material files are written by the
// engine's own savers under the current name and then renamed; the scenes
// are saved from a scene state that holds the older name, as an earlier
// version's would. A name that is neither a class nor an older name is still
// refused.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/object_type_db.h"
#include "scene/gui/control.h"
#include "scene/resources/material.h"
#include "scene/resources/packed_scene.h"
#include "tests/scene/resources/scene_probe.h"
#include "tests/support/project_folders.h"
#include "tests/support/props_resource.h"
#include "tests/support/report_capture.h"

namespace {

class AliasProps : public PropsResource {
	OBJ_TYPE(AliasProps, PropsResource);
};

uint64_t read_le(const std::string &p_bytes, size_t p_at, int p_size) {
	uint64_t v = 0;
	for (int i = 0; i < p_size; i++)
		v |= (uint64_t)(uint8_t)p_bytes[p_at + i] << (8 * i);
	return v;
}

std::string stored_string(const std::string &p_text) {
	std::string s(4, '\0');
	uint32_t len = (uint32_t)p_text.size() + 1;
	for (int i = 0; i < 4; i++)
		s[i] = (char)(len >> (8 * i));
	return s + p_text + std::string(1, '\0');
}

/* A little-endian binary resource file with every class name p_from (the
 * file's own class and the blocks' classes) renamed p_to, the offsets of the
 * blocks moved to match. Walks the header, the string table and the external
 * and internal lists as the saver writes them. */
std::string rename_binary_class(const std::string &p_file, const std::string &p_from, const std::string &p_to) {
	const std::string from = stored_string(p_from), to = stored_string(p_to);
	size_t at = 24; // magic, byte order, real size and the three versions
	auto u32 = [&]() {
		at += 4;
		return (uint32_t)read_le(p_file, at - 4, 4);
	};
	auto skip_string = [&]() { at += u32(); };
	std::vector<size_t> renamed; // where a stored p_from starts
	if (p_file.compare(at, from.size(), from) == 0)
		renamed.push_back(at);
	skip_string();
	at += 8 + 4 * 14; // the metadata offset and the reserved words
	for (uint32_t n = u32(); n > 0; n--)
		skip_string(); // the property names
	for (uint32_t n = u32(); n > 0; n--) {
		skip_string(); // type
		skip_string(); // path
	}
	std::vector<size_t> offset_fields;
	for (uint32_t n = u32(); n > 0; n--) {
		skip_string(); // path
		offset_fields.push_back(at);
		size_t block = (size_t)read_le(p_file, at, 8);
		if (p_file.compare(block, from.size(), from) == 0)
			renamed.push_back(block);
		at += 8;
	}
	const long delta = (long)to.size() - (long)from.size();
	std::string out = p_file;
	for (size_t field : offset_fields) {
		const uint64_t block = read_le(p_file, field, 8);
		uint64_t moved = block;
		for (size_t r : renamed)
			moved += r < block ? delta : 0;
		for (int i = 0; i < 8; i++)
			out[field + i] = (char)(moved >> (8 * i));
	}
	for (size_t i = renamed.size(); i-- > 0;) // from the back: earlier positions stay
		out.replace(renamed[i], from.size(), to);
	return out;
}

/* A stored file with the class name p_from renamed p_to. */
std::string renamed(const std::string &p_file, bool p_binary, const std::string &p_from, const std::string &p_to) {
	if (p_binary)
		return rename_binary_class(p_file, p_from, p_to);
	std::string out = p_file;
	const std::string key = "type=\"" + p_from + "\"";
	for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + 1))
		out.replace(at, key.size(), "type=\"" + p_to + "\"");
	return out;
}

class CompatibilityNamesTest : public testing::Test {
protected:
	TempFolder tmp;
	std::optional<ProjectFolders> folders;

	void SetUp() override {
		scene_probe_setup();
		ObjectTypeDB::register_type<AliasProps>();
		folders.emplace(tmp);
	}

	/* Saves p_resource as res://NAME in the format ("binary", "xml" or the
	 * text form's extension), renames the class in the file, and loads it
	 * back (reports captured into r_reports). */
	RES round_trip(const RES &p_resource, const std::string &p_name, const std::string &p_format, const std::string &p_from, const std::string &p_to, ReportCapture &r_reports) {
		const bool binary = p_format == "binary";
		const std::string name = p_name + "." + (binary ? std::string(p_resource->get_base_extension().utf8().get_data()) : p_format);
		EXPECT_EQ(ResourceSaver::save(("res://" + name).c_str(), p_resource), OK);
		std::string bytes = tmp.read("project/" + name);
		std::string changed = renamed(bytes, binary, p_from, p_to);
		EXPECT_NE(changed, bytes) << "the class name is not in the file";
		tmp.write("project/" + name, changed);
		r_reports.clear();
		return ResourceLoader::load(("res://" + name).c_str(), "", true);
	}
};

Ref<FixedMaterial> red_material() {
	Ref<FixedMaterial> m = memnew(FixedMaterial);
	m->set_parameter(FixedMaterial::PARAM_DIFFUSE, Color(1, 0, 0, 1));
	return m;
}

} // namespace

TEST_F(CompatibilityNamesTest, OlderMaterialNamesLoadAsFixedMaterials) {
	for (const char *format : { "binary", "xml", "tres" }) {
		for (const char *older : { "UnshadedMaterial", "ParticleSystemMaterial" }) {
			SCOPED_TRACE(std::string(format) + ", " + older);
			ReportCapture reports;

			// The file's own class.
			Ref<FixedMaterial> own = round_trip(red_material(), "own", format, "FixedMaterial", older, reports);
			ASSERT_TRUE(own.is_valid()) << (reports.empty() ? std::string() : reports.texts()[0]);
			EXPECT_EQ(own->get_parameter(FixedMaterial::PARAM_DIFFUSE), Variant(Color(1, 0, 0, 1)));

			// A built-in resource of another.
			Ref<AliasProps> holder = memnew(AliasProps);
			holder->put("material", red_material());
			Ref<AliasProps> back = round_trip(holder, "holder", format, "FixedMaterial", older, reports);
			ASSERT_TRUE(back.is_valid());
			Ref<FixedMaterial> inner = back->value("material");
			ASSERT_TRUE(inner.is_valid());
			EXPECT_EQ(inner->get_parameter(FixedMaterial::PARAM_DIFFUSE), Variant(Color(1, 0, 0, 1)));
			EXPECT_TRUE(reports.empty());
		}
	}
}

/* A scene whose node is of the older class name, as a file of an earlier
 * version holds it, saved by each saver. */
static Ref<PackedScene> scene_with(const char *p_type) {
	Ref<SceneState> state;
	state.instance();
	state->add_node(-1, -1, state->add_name("Node2D"), state->add_name("Root"), -1);
	int child = state->add_node(0, 0, state->add_name(p_type), state->add_name("Panel"), -1);
	state->add_node_property(child, state->add_name("focus/ignore_mouse"), state->add_value(true));
	Ref<PackedScene> scene = memnew(PackedScene);
	scene->replace_state(state);
	return scene;
}

TEST_F(CompatibilityNamesTest, EmptyControlNodesLoadAsControls) {
	for (const char *format : { "scn", "xml", "tscn" }) {
		SCOPED_TRACE(format);
		ReportCapture reports;
		const std::string path = std::string("res://scene.") + format;
		ASSERT_EQ(ResourceSaver::save(path.c_str(), scene_with("EmptyControl")), OK);
		EXPECT_NE(tmp.read(std::string("project/scene.") + format).find("EmptyControl"), std::string::npos);
		Ref<PackedScene> back = ResourceLoader::load(path.c_str(), "", true);
		ASSERT_TRUE(back.is_valid());
		Node *root = back->instance();
		ASSERT_NE(root, nullptr);
		ASSERT_EQ(root->get_child_count(), 1);
		Control *panel = root->get_child(0)->cast_to<Control>();
		ASSERT_NE(panel, nullptr);
		EXPECT_EQ(panel->get_type_name(), StringName("Control"));
		EXPECT_TRUE(panel->is_ignoring_mouse());
		EXPECT_TRUE(reports.empty()) << reports.texts()[0];
		memdelete(root);
	}
}

TEST_F(CompatibilityNamesTest, NamesThatAreNeitherAreStillRefused) {
	EXPECT_EQ(ObjectTypeDB::resolve_type("UnshadedMaterial"), StringName("FixedMaterial"));
	EXPECT_EQ(ObjectTypeDB::resolve_type("FixedMaterial"), StringName("FixedMaterial"));
	EXPECT_EQ(ObjectTypeDB::resolve_type("NoSuchMaterial"), StringName());
	EXPECT_FALSE(ObjectTypeDB::type_exists("UnshadedMaterial")); // an older name is no class

	for (const char *format : { "binary", "xml", "tres" }) {
		SCOPED_TRACE(format);
		ReportCapture reports;
		RES res = round_trip(red_material(), "unknown", format, "FixedMaterial", "NoSuchMaterial", reports);
		EXPECT_TRUE(res.is_null());
		EXPECT_FALSE(reports.empty());
	}

	for (const char *format : { "scn", "xml", "tscn" }) {
		SCOPED_TRACE(format);
		ReportCapture reports;
		const std::string path = std::string("res://unknown_scene.") + format;
		ASSERT_EQ(ResourceSaver::save(path.c_str(), scene_with("NoSuchControl")), OK);
		Ref<PackedScene> back = ResourceLoader::load(path.c_str(), "", true);
		ASSERT_TRUE(back.is_valid());
		reports.clear();
		Node *root = back->instance();
		ASSERT_NE(root, nullptr);
		// A stand-in node, no control, with the loader's warning.
		EXPECT_EQ(root->get_child(0)->cast_to<Control>(), nullptr);
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Warning node of type NoSuchControl does not exist." });
		memdelete(root);
	}
}
