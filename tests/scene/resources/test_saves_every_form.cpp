// Saves in every form a file is saved in. Two processes saving one path over
// and over, as two servers sharing a user:// folder do: every load in
// between and after gives one of the two versions whole, never a file that
// does not load and never a mix of both (each form runs for a bounded time).
// A file and a link beside the target, at its old fixed ".tmp" name among
// them, survive a save, and the link is not followed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/io/config_file.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/object_type_db.h"
#include "core/print_string.h"
#include "scene/resources/packed_scene.h"
#include "tests/scene/resources/scene_probe.h"
#include "tests/support/project_folders.h"
#include "tests/support/props_resource.h"
#include "tests/support/report_capture.h"
#include "tests/support/save_fixtures.h"

namespace {

class SideBySideProps : public PropsResource {
	OBJ_TYPE(SideBySideProps, PropsResource);
};

const double SECONDS_PER_FORM = 0.4;

/* The two versions differ in their values and in their length, so that a
 * mix of both or a cut file shows. */
const int ITEMS[2] = { 3000, 3037 };
const int CHILDREN[2] = { 300, 337 };

RES resource_version(int p_version) {
	Array items;
	for (int i = 0; i < ITEMS[p_version]; i++)
		items.push_back(p_version + 1);
	Ref<SideBySideProps> r = memnew(SideBySideProps);
	r->put("items", items);
	r->put("name", p_version ? "second version" : "first version");
	return r;
}

RES scene_version(int p_version) {
	Node *root = memnew(Node);
	root->set_name("Level");
	for (int i = 0; i < CHILDREN[p_version]; i++) {
		ProbeNode *child = memnew(ProbeNode);
		child->set_name("Child" + itos(i));
		child->set_value(p_version + 1);
		root->add_child(child);
		child->set_owner(root);
	}
	Ref<PackedScene> scene = memnew(PackedScene);
	scene->pack(root);
	memdelete(root);
	return scene;
}

/* The version a loaded resource is whole, or -1. */
int resource_which(const RES &p_back) {
	Ref<SideBySideProps> r = p_back;
	if (r.is_null())
		return -1;
	Array items = r->value("items");
	for (int v = 0; v < 2; v++) {
		bool whole = items.size() == ITEMS[v] && String(r->value("name")) == (v ? "second version" : "first version");
		for (int i = 0; whole && i < items.size(); i++)
			whole = int(items[i]) == v + 1;
		if (whole)
			return v;
	}
	return -1;
}

int scene_which(const RES &p_back) {
	Ref<PackedScene> scene = p_back;
	if (scene.is_null())
		return -1;
	Ref<SceneState> state = scene->get_state();
	for (int v = 0; v < 2; v++) {
		bool whole = state->get_node_count() == CHILDREN[v] + 1;
		for (int i = 1; whole && i < state->get_node_count(); i++) {
			int values = 0;
			for (int p = 0; p < state->get_node_property_count(i); p++) {
				if (state->get_node_property_name(i, p) == StringName("value"))
					values += int(state->get_node_property_value(i, p)) == v + 1 ? 1 : 2;
			}
			whole = values == 1;
		}
		if (whole)
			return v;
	}
	return -1;
}

Ref<ConfigFile> config_version(int p_version) {
	Ref<ConfigFile> config = memnew(ConfigFile);
	for (int i = 0; i < ITEMS[p_version]; i++)
		config->set_value("section_" + itos(i % 100), "key_" + itos(i), p_version + 1);
	return config;
}

int config_which(const String &p_path) {
	Ref<ConfigFile> config = memnew(ConfigFile);
	if (config->load(p_path) != OK)
		return -1;
	for (int v = 0; v < 2; v++) {
		int keys = 0;
		bool whole = true;
		List<String> sections;
		config->get_sections(&sections);
		for (List<String>::Element *S = sections.front(); S && whole; S = S->next()) {
			List<String> section_keys;
			config->get_section_keys(S->get(), &section_keys);
			for (List<String>::Element *K = section_keys.front(); K && whole; K = K->next(), keys++)
				whole = int(config->get_value(S->get(), K->get())) == v + 1;
		}
		if (whole && keys == ITEMS[v])
			return v;
	}
	return -1;
}

std::string bytes_version(int p_version) {
	return std::string(64 * 1024 + 1000 * p_version, (char)('a' + p_version));
}

/* A save-and-swap write: true when the file opened and was put in place. */
bool swap_save(const String &p_path, int p_version) {
	FileAccess::set_backup_save(true);
	FileAccess *f = FileAccess::open(p_path, FileAccess::WRITE);
	FileAccess::set_backup_save(false);
	if (!f)
		return false;
	std::string bytes = bytes_version(p_version);
	f->store_buffer((const uint8_t *)bytes.data(), (int)bytes.size());
	memdelete(f);
	return true;
}

int bytes_which(const String &p_path) {
	Vector<uint8_t> data = FileAccess::get_file_as_array(p_path);
	std::string seen(data.size() ? (const char *)data.ptr() : "", data.size());
	for (int v = 0; v < 2; v++) {
		if (seen == bytes_version(v))
			return v;
	}
	return -1;
}

/* Lines printed by savers ("SAVING: ...") are kept out of the test's output. */
struct QuietPrints {
	bool saved = _print_line_enabled;
	QuietPrints() { _print_line_enabled = false; }
	~QuietPrints() { _print_line_enabled = saved; }
};

struct Form {
	const char *name;
	std::function<bool(int)> save; // true on success
	std::function<int()> which; // the version loaded whole, or -1
};

class SavesEveryFormTest : public testing::Test {
protected:
	TempFolder tmp;
	std::optional<ProjectFolders> folders;

	void SetUp() override {
		scene_probe_setup();
		ObjectTypeDB::register_type<SideBySideProps>();
		folders.emplace(tmp);
	}
};

} // namespace

TEST_F(SavesEveryFormTest, TwoProcessesSavingSideBySideLeaveOneVersionWhole) {
	const RES resources[2] = { resource_version(0), resource_version(1) };
	const RES scenes[2] = { scene_version(0), scene_version(1) };
	Ref<ConfigFile> configs[2] = { config_version(0), config_version(1) };

	std::vector<Form> forms;
	for (const char *ext : { "tres", "res", "xml", "tscn", "scn", "xscn" }) {
		const bool scene = String(ext).ends_with("scn");
		const String path = String("user://shared.") + ext;
		const RES *versions = scene ? scenes : resources;
		forms.push_back({ ext,
		        [path, versions](int p_version) { return ResourceSaver::save(path, versions[p_version]) == OK; },
		        [path, scene]() {
			        RES back = ResourceLoader::load(path, "", true);
			        return scene ? scene_which(back) : resource_which(back);
		        } });
	}
	const String cfg = "user://shared.cfg";
	forms.push_back({ "ConfigFile",
	        [cfg, &configs](int p_version) { return configs[p_version]->save(cfg) == OK; },
	        [cfg]() { return config_which(cfg); } });
	const String swapped = "user://shared.sav";
	forms.push_back({ "save-and-swap",
	        [swapped](int p_version) { return swap_save(swapped, p_version); },
	        [swapped]() { return bytes_which(swapped); } });

	QuietPrints quiet;
	for (const Form &form : forms) {
		SCOPED_TRACE(form.name);
		ReportCapture capture; // save-and-swap refuses to open while the other writes
		ASSERT_TRUE(form.save(0));
		ASSERT_EQ(form.which(), 0);
		int loads[2] = { 0, 0 }, broken = 0, saves = 0;
		SideBySideRun run = run_side_by_side(
		        SECONDS_PER_FORM, [&]() { return form.save(1); },
		        [&]() {
			        saves += form.save(0) ? 1 : 0;
			        int v = form.which();
			        if (v < 0)
				        broken++;
			        else
				        loads[v]++;
		        });
		ASSERT_TRUE(run.child_ok);
		EXPECT_GT(run.child_saves, 0);
		EXPECT_GT(saves, 0);
		EXPECT_EQ(broken, 0) << "of " << run.rounds << " loads; " << loads[0] << " and " << loads[1] << " whole";
		EXPECT_GE(form.which(), 0);
		EXPECT_EQ(save_temporaries(tmp.at("user")), std::vector<std::string>());
	}
}

TEST_F(SavesEveryFormTest, AFileAndALinkBesideTheTargetSurvive) {
	tmp.write("user/precious.txt", "precious");
	for (const char *ext : { "tres", "res", "xml", "tscn", "scn", "xscn", "cfg" }) {
		for (bool link_at_tmp : { false, true }) {
			SCOPED_TRACE(std::string(ext) + (link_at_tmp ? ", a link at .tmp" : ", a file at .tmp"));
			TempFolder other; // a folder of their own for the names beside
			const std::string name = std::string("d.") + ext;
			const String path = String::utf8(other.at(name).c_str());
			if (link_at_tmp)
				other.link(tmp.at("user/precious.txt"), name + ".tmp");
			else
				other.write(name + ".tmp", "my own notes");
			other.write("." + name + ".tmp", "more notes");
			other.link(tmp.at("user/precious.txt"), "." + name + ".1.0000000000000000.tmp");
			ReportCapture capture;
			if (String(ext) == "cfg") {
				EXPECT_EQ(config_version(0)->save(path), OK);
				EXPECT_EQ(config_which(path), 0);
			} else {
				const bool scene = String(ext).ends_with("scn");
				EXPECT_EQ(ResourceSaver::save(path, scene ? scene_version(0) : resource_version(0)), OK);
				RES back = ResourceLoader::load(path, "", true);
				EXPECT_EQ(scene ? scene_which(back) : resource_which(back), 0);
			}
			struct stat st;
			ASSERT_EQ(lstat(other.at(name).c_str(), &st), 0);
			EXPECT_TRUE(S_ISREG(st.st_mode));
			ASSERT_EQ(lstat(other.at(name + ".tmp").c_str(), &st), 0);
			EXPECT_EQ(S_ISLNK(st.st_mode), link_at_tmp);
			if (!link_at_tmp) {
				EXPECT_EQ(other.read(name + ".tmp"), "my own notes");
			}
			EXPECT_EQ(other.read("." + name + ".tmp"), "more notes");
			ASSERT_EQ(lstat(other.at("." + name + ".1.0000000000000000.tmp").c_str(), &st), 0);
			EXPECT_TRUE(S_ISLNK(st.st_mode));
			EXPECT_EQ(tmp.read("user/precious.txt"), "precious");
		}
	}
}
