// Saves in every form a file is saved in. Two processes saving one path over
// and over, as two servers sharing a user:// folder do: every load in
// between and after gives one of the two versions whole, never a file that
// does not load and never a mix of both (each form runs for a bounded time).
// A file and a link beside the target, at its old fixed ".tmp" name among
// them, survive a save, and the link is not followed. A save through a link
// at the target writes the file it names; a failed save says why.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/io/config_file.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/object_type_db.h"
#include "core/print_string.h"
#include "scene/resources/curve.h"
#include "scene/resources/packed_scene.h"
#include "tests/scene/resources/scene_probe.h"
#include "tests/support/full_pool.h"
#include "tests/support/pool_probe.h"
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

namespace {

/* One form a file is saved in, by the path it is saved to: the resource
 * savers by extension, ConfigFile.save and the project settings. */
struct PathForm {
	std::string name;
	std::string ext;
	std::function<Error(const String &, int)> save; // the version p_version to the path
	std::function<int(const String &)> which; // the version loaded whole, or -1
};

std::vector<PathForm> path_forms(Globals *p_settings) {
	std::vector<PathForm> forms;
	for (const char *ext : { "tres", "res", "xml", "tscn", "scn", "xscn" }) {
		const bool scene = String(ext).ends_with("scn");
		const RES first = scene ? scene_version(0) : resource_version(0), second = scene ? scene_version(1) : resource_version(1);
		forms.push_back({ ext, ext,
		        [first, second](const String &p_path, int p_version) { return ResourceSaver::save(p_path, p_version ? second : first); },
		        [scene](const String &p_path) {
			        RES back = ResourceLoader::load(p_path, "", true);
			        return scene ? scene_which(back) : resource_which(back);
		        } });
	}
	forms.push_back({ "ConfigFile", "cfg",
	        [](const String &p_path, int p_version) { return config_version(p_version)->save(p_path); },
	        [](const String &p_path) { return config_which(p_path); } });
	forms.push_back({ "project settings", "engine",
	        [p_settings](const String &p_path, int p_version) {
		        String pad;
		        for (int i = 0; i < 2000 + 37 * p_version; i++)
			        pad += "p";
		        p_settings->set("s/version", p_version);
		        p_settings->set("s/pad", pad);
		        p_settings->set_persisting("s/version", true);
		        p_settings->set_persisting("s/pad", true);
		        return p_settings->save_custom(p_path + ".cfg");
	        },
	        [](const String &p_path) {
		        Ref<ConfigFile> back = memnew(ConfigFile);
		        if (back->load(p_path + ".cfg") != OK || String(back->get_value("s", "pad", "")).length() < 2000)
			        return -1;
		        return int(back->get_value("s", "version", -1));
	        } });
	return forms;
}

/* The file a form saves at p_stem: the settings add their ".cfg". */
std::string saved_name(const PathForm &p_form, const std::string &p_stem) {
	return p_stem + "." + p_form.ext + (p_form.ext == "engine" ? ".cfg" : "");
}

/* The reports among p_capture's that name p_path and begin with p_start. */
size_t reports_naming(const ReportCapture &p_capture, const std::string &p_start) {
	size_t found = 0;
	for (const std::string &text : p_capture.texts())
		found += text.rfind(p_start, 0) == 0 ? 1 : 0;
	return found;
}

} // namespace

/* A save through a symbolic link in every form writes the file the link
 * names, beside it or in another folder, or makes it where it is missing,
 * and leaves the link as it is. A link through a plain file names a file
 * that no folder can hold (a refusal that holds for root too): the save is
 * refused with a report naming the path saved, and the link stays. */
TEST_F(SavesEveryFormTest, ASaveThroughALinkWritesTheFileItNamesInEveryForm) {
	tmp.make_dir("user/data");
	tmp.write("user/plain", "a plain file");
	QuietPrints quiet;
	for (const PathForm &form : path_forms(&folders->globals)) {
		const struct {
			const char *named; // the file the link names, beside the link in user://
			bool made; // the save puts the named file there, else it is refused
		} rows[] = { { "real", true }, { "data/far", true }, { "data/missing", true }, { "plain/x", false } };
		for (const auto &row : rows) {
			SCOPED_TRACE(form.name + " through a link to " + row.named);
			const std::string link = saved_name(form, "link");
			const std::string named = saved_name(form, row.named);
			const bool existed = std::string(row.named) != "data/missing" && row.made;
			if (existed) {
				ASSERT_EQ(form.save(String::utf8(("user://" + std::string(row.named) + "." + form.ext).c_str()), 0), OK);
			}
			tmp.link(named, "user/" + link);
			const std::vector<std::string> user_before = folder_entries(tmp.at("user")), data_before = folder_entries(tmp.at("user/data"));

			ReportCapture capture;
			const Error err = form.save(String::utf8(("user://link." + form.ext).c_str()), 1);
			struct stat st;
			ASSERT_EQ(lstat(tmp.at("user/" + link).c_str(), &st), 0);
			EXPECT_TRUE(S_ISLNK(st.st_mode));
			if (row.made) {
				EXPECT_EQ(err, OK);
				EXPECT_TRUE(capture.empty());
				EXPECT_EQ(form.which(String::utf8(("user://" + std::string(row.named) + "." + form.ext).c_str())), 1);
			} else {
				EXPECT_NE(err, OK);
				EXPECT_EQ(reports_naming(capture, "Saving \"user://" + link + "\" failed: no file can be made in"), 1u) << testing::PrintToString(capture.texts());
				EXPECT_EQ(tmp.read("user/plain"), "a plain file");
			}
			std::vector<std::string> data_after = folder_entries(tmp.at("user/data"));
			if (std::string(row.named) == "data/missing") {
				auto made = std::find(data_after.begin(), data_after.end(), named.substr(5));
				ASSERT_NE(made, data_after.end());
				data_after.erase(made);
			}
			EXPECT_EQ(folder_entries(tmp.at("user")), user_before);
			EXPECT_EQ(data_after, data_before);
			unlink(tmp.at("user/" + link).c_str());
		}
	}
}

namespace {

/* Saves every form past a file size limit of 1 KiB (SIGXFSZ ignored, so the
 * write fails with EFBIG instead), in a child process: each save answers
 * its error and reports, once, the failed write of the file it was given.
 * Exits 0 when all do; otherwise 1, with what differed on stderr. */
void save_every_form_past_the_size_limit(const std::vector<PathForm> &p_forms) {
	signal(SIGXFSZ, SIG_IGN);
	struct rlimit limit = { 1024, 1024 };
	if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
		_exit(2);
	int failures = 0;
	for (const PathForm &form : p_forms) {
		const String path = String::utf8(("user://lim." + form.ext).c_str());
		const std::string report = "Writing \"user://" + saved_name(form, "lim") + "\" failed; the file was left as it was.";
		ReportCapture capture;
		const Error err = form.save(path, 1);
		const Error expected = ERR_CANT_CREATE; // one code in every form
		if (err != expected || capture.texts() != std::vector<std::string>{ report }) {
			failures++;
			fprintf(stderr, "%s: %d (expected %d), %d reports:\n", form.name.c_str(), (int)err, (int)expected, (int)capture.count());
			for (const std::string &text : capture.texts())
				fprintf(stderr, "  %s\n", text.c_str());
		}
	}
	_exit(failures ? 1 : 0);
}

} // namespace

/* Every failed save says why, naming the file, in every form: a write the
 * file system refuses (the file size limit, in a child process of its
 * own), and a rename that fails (a folder stands where the file goes). The
 * old file stays, and no temporary. */
TEST_F(SavesEveryFormTest, AFailedSaveReportsTheFileInEveryForm) {
	const std::vector<PathForm> forms = path_forms(&folders->globals);
	QuietPrints quiet;
	for (const PathForm &form : forms)
		ASSERT_EQ(form.save(String::utf8(("user://lim." + form.ext).c_str()), 0), OK) << form.name;
	const std::vector<std::string> saved = folder_entries(tmp.at("user"));

	EXPECT_EXIT(save_every_form_past_the_size_limit(forms), testing::ExitedWithCode(0), "");
	for (const PathForm &form : forms)
		EXPECT_EQ(form.which(String::utf8(("user://lim." + form.ext).c_str())), 0) << form.name;
	EXPECT_EQ(folder_entries(tmp.at("user")), saved);

	for (const PathForm &form : forms) {
		SCOPED_TRACE(form.name);
		const std::string name = saved_name(form, "dir");
		tmp.make_dir("user/" + name);
		tmp.write("user/" + name + "/inside", "x");
		ReportCapture capture;
		const Error err = form.save(String::utf8(("user://dir." + form.ext).c_str()), 0);
		EXPECT_EQ(err, ERR_CANT_CREATE);
		EXPECT_EQ(capture.texts(), std::vector<std::string>{ "The save could not replace \"user://" + name + "\"; the file was left as it was." });
		EXPECT_EQ(tmp.read("user/" + name + "/inside"), "x");
		EXPECT_EQ(folder_entries(tmp.at("user/" + name)), std::vector<std::string>{ "inside" });
	}
	EXPECT_EQ(save_temporaries(tmp.at("user")), std::vector<std::string>());
}

/* A save over a file that has a second name (a hard link) gives the saved
 * name a file of its own in every form, as the rename that puts a save in
 * place does: the other name keeps the old content. A plain File.WRITE
 * writes through, so that both names read the new bytes. */
TEST_F(SavesEveryFormTest, ASaveOverAHardLinkGivesTheSavedNameAFileOfItsOwn) {
	std::vector<PathForm> forms = path_forms(&folders->globals);
	forms.push_back({ "save-and-swap", "sav",
	        [](const String &p_path, int p_version) { return swap_save(p_path, p_version) ? OK : ERR_FILE_CANT_OPEN; },
	        [](const String &p_path) { return bytes_which(p_path); } });
	forms.push_back({ "File.WRITE", "txt",
	        [](const String &p_path, int p_version) {
		        FileAccess *f = FileAccess::open(p_path, FileAccess::WRITE);
		        if (!f)
			        return ERR_FILE_CANT_OPEN;
		        const std::string bytes = bytes_version(p_version);
		        f->store_buffer((const uint8_t *)bytes.data(), (int)bytes.size());
		        memdelete(f);
		        return OK;
	        },
	        [](const String &p_path) { return bytes_which(p_path); } });
	QuietPrints quiet;
	for (const PathForm &form : forms) {
		SCOPED_TRACE(form.name);
		const String first = String::utf8(("user://first." + form.ext).c_str());
		const String second = String::utf8(("user://second." + form.ext).c_str());
		const std::string first_file = tmp.at("user/" + saved_name(form, "first"));
		const std::string second_file = tmp.at("user/" + saved_name(form, "second"));
		ASSERT_EQ(form.save(first, 0), OK);
		ASSERT_EQ(link(first_file.c_str(), second_file.c_str()), 0);

		ReportCapture capture;
		EXPECT_EQ(form.save(second, 1), OK);
		EXPECT_TRUE(capture.empty());
		const bool through = form.name == "File.WRITE";
		EXPECT_EQ(form.which(second), 1);
		EXPECT_EQ(form.which(first), through ? 1 : 0);
		struct stat first_st, second_st;
		ASSERT_EQ(stat(first_file.c_str(), &first_st), 0);
		ASSERT_EQ(stat(second_file.c_str(), &second_st), 0);
		EXPECT_EQ(first_st.st_ino == second_st.st_ino, through);
		EXPECT_EQ(first_st.st_nlink, through ? 2u : 1u);
	}
	EXPECT_EQ(save_temporaries(tmp.at("user")), std::vector<std::string>());
}

namespace {

/* A resource (or a scene whose root holds it) holding a curve of p_points
 * points, whose stored value its getter makes of pool arrays, and a name. */
RES curve_holder(const std::string &p_ext, int p_points, const String &p_name) {
	Ref<Curve2D> curve = memnew(Curve2D);
	for (int i = 0; i < p_points; i++)
		curve->add_point(Vector2(i, 2 * i));
	if (String(p_ext.c_str()).ends_with("scn")) {
		Ref<SceneState> state = memnew(SceneState);
		int root = state->add_node(-1, -1, state->add_name("Node"), state->add_name("Root"), -1);
		state->add_node_property(root, state->add_name("curve"), state->add_value(curve));
		state->add_node_property(root, state->add_name("name_kept"), state->add_value(p_name));
		Ref<PackedScene> scene = memnew(PackedScene);
		scene->replace_state(state);
		return scene;
	}
	Ref<SideBySideProps> r = memnew(SideBySideProps);
	r->put("curve", curve);
	r->put("name", p_name);
	return r;
}

/* The points of the curve a loaded holder holds, or -1 where it holds none. */
int curve_points(const RES &p_back) {
	Ref<Curve2D> curve;
	Ref<PackedScene> scene = p_back;
	if (scene.is_valid()) {
		Ref<SceneState> state = scene->get_state();
		for (int i = 0; state->get_node_count() && i < state->get_node_property_count(0); i++) {
			if (state->get_node_property_name(0, i) == StringName("curve"))
				curve = state->get_node_property_value(0, i);
		}
	} else if (Ref<SideBySideProps> r = p_back; r.is_valid()) {
		curve = r->value("curve");
	}
	return curve.is_valid() ? curve->get_point_count() : -1;
}

} // namespace

/* A save while the pool of arrays is full: the curve's getter finds no room
 * for its arrays and reports. Every form refuses the save and leaves the old
 * file byte for byte, or writes the file whole; none stores the curve empty. */
TEST_F(SavesEveryFormTest, ASaveWhileThePoolIsFullKeepsTheOldFileOrIsWhole) {
	QuietPrints quiet;
	for (const char *ext : { "tres", "res", "xml", "tscn", "scn", "xscn" }) {
		SCOPED_TRACE(ext);
		const String path = String("user://pool.") + ext;
		const std::string file = tmp.at("user") + "/pool." + ext;
		ASSERT_EQ(ResourceSaver::save(path, curve_holder(ext, 3, "old")), OK);
		const std::string old = tmp.read("user/pool." + std::string(ext));
		int refused = 0;
		for (size_t spare : { 0, 1, 2, 3, 5, 8, 13 }) {
			SCOPED_TRACE(spare);
			const RES saved = curve_holder(ext, 10, "new");
			Error err;
			{
				ReportCapture capture;
				FullPool full(spare);
				err = ResourceSaver::save(path, saved);
				EXPECT_TRUE(err == OK || !capture.empty());
			}
			if (err != OK) {
				refused++;
				EXPECT_EQ(tmp.read("user/pool." + std::string(ext)), old);
			} else {
				EXPECT_EQ(curve_points(ResourceLoader::load(path, "", true)), 10);
				ASSERT_EQ(ResourceSaver::save(path, curve_holder(ext, 3, "old")), OK);
			}
		}
		EXPECT_GT(refused, 0);
		EXPECT_EQ(save_temporaries(tmp.at("user")), std::vector<std::string>());
	}
}

/* A save whose large blocks find no room (its texts, buffers and arrays of
 * 16 KiB and more, then of 64 KiB and more, and so on): each save answers
 * an error and leaves the old file byte for byte and no temporary, or
 * writes the new version whole, in every form. */
TEST_F(SavesEveryFormTest, ASaveThatRunsOutOfMemoryKeepsTheOldFileInEveryForm) {
	const std::vector<PathForm> forms = path_forms(&folders->globals);
	QuietPrints quiet;
	for (const PathForm &form : forms) {
		SCOPED_TRACE(form.name);
		const String path = String::utf8(("user://mem." + form.ext).c_str());
		const std::string name = "user/" + saved_name(form, "mem");
		int refused = 0;
		for (size_t from : { 1 << 14, 1 << 16, 1 << 18, 1 << 20, 1 << 22 }) {
			SCOPED_TRACE(from);
			ASSERT_EQ(form.save(path, 0), OK);
			const std::string old = tmp.read(name);
			Error err;
			{
				ReportCapture capture;
				PoolProbe::Session probe;
				probe->refuse_from_bytes = from;
				err = form.save(path, 1);
				EXPECT_TRUE(err == OK || !capture.empty());
			}
			if (err == OK) {
				EXPECT_EQ(form.which(path), 1);
			} else {
				refused++;
				EXPECT_EQ(tmp.read(name), old);
				EXPECT_EQ(form.which(path), 0);
			}
			EXPECT_EQ(save_temporaries(tmp.at("user")), std::vector<std::string>());
		}
		// The settings make their text a line at a time, none of 16 KiB.
		EXPECT_TRUE(refused > 0 || form.ext == "engine");
	}
}
