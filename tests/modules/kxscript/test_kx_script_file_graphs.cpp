// A script's compile loads the files its preloads and its bases name, so a
// save follows them: a resource holding a script (of a file of its own, or
// built into the saved one) whose preload leads back to the saved file is
// saved in no form, whether the script names it in memory or only in its
// file on disk, and the report names the chain; the generated graphs of files
// with such scripts save exactly when they would load, and then load whole in
// a fresh process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/resource_saver.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/file_graph_saves.h"
#include "tests/support/fresh_process.h"
#include "tests/support/report_capture.h"

namespace {

using namespace file_graph_saves;

class KXScriptFileGraphs : public KXSceneTest {
protected:
	ResourceFormatSaverKXScript saver;

	void SetUp() override {
		KXSceneTest::SetUp();
		ResourceSaver::add_resource_format_saver(&saver);
	}
	void TearDown() override {
		ResourceSaver::remove_resource_format_saver(&saver);
		KXSceneTest::TearDown();
	}
	void write(const std::string &p_name, const std::string &p_text) { tmp.write("project/" + p_name, p_text); }
	std::string read(const std::string &p_name) { return tmp.read("project/" + p_name); }
};

TEST_F(KXScriptFileGraphs, GeneratedGraphsWithScriptsAreRefusedExactlyWhenTheyWouldNotLoadAndTheOthersLoadWholeInAFreshProcess) {
	Saves run;
	uint64_t seed = 1000;
	for (int files : { 2, 4, 7, 12, 20, 30 }) {
		for (const char *form : { "tres", "scn", "xml", "mixed" })
			run_case(make_case(seed++, files, form, true), tmp.at("project"), run);
	}
	expect_saves_as_modelled(run);
	EXPECT_IN_FRESH_PROCESS({ expect_files_load(run); });
}

TEST_F(KXScriptFileGraphs, AScriptThatLoadsTheSavedFileRefusesItsSaveInEveryFormAndKeepsTheOldFile) {
	write("base.kx", "extends Reference\nconst D = preload(\"res://data.EXT\")\n");
	struct Row {
		const char *what;
		const char *source; // the script's, in memory and on disk; "EXT" is the saved file's extension
		const char *on_disk; // another text on disk, or null
		bool built_in; // stored in the saved file, without a path of its own
		const char *chain; // the report's chain
	};
	const Row rows[] = {
		{ "a preload of the saved file", "extends Reference\nconst D = preload(\"res://data.EXT\")\n", nullptr, false, "res://data.EXT -> res://s.kx -> res://data.EXT" },
		{ "a preload in a function", "extends Reference\nfunc f():\n\treturn preload(\"data.EXT\")\n", nullptr, false, "res://data.EXT -> res://s.kx -> res://data.EXT" },
		{ "a base that preloads it", "extends \"base.kx\"\n", nullptr, false, "res://data.EXT -> res://s.kx -> res://base.kx -> res://data.EXT" },
		{ "an inner class's base", "extends Reference\nclass Inner extends \"res://base.kx\":\n\tvar x = 1\n", nullptr, false, "res://data.EXT -> res://s.kx -> res://base.kx -> res://data.EXT" },
		{ "the preload only on disk", "extends Reference\n", "extends Reference\nconst D = preload(\"res://data.EXT\")\n", false,
		        "res://data.EXT -> res://s.kx -> res://data.EXT, where res://s.kx names res://data.EXT on disk (save res://s.kx first)" },
		{ "the preload only in memory", "extends Reference\nconst D = preload(\"res://data.EXT\")\n", "extends Reference\n", false, "res://data.EXT -> res://s.kx -> res://data.EXT" },
		{ "a built-in script's preload", "extends Reference\nconst D = preload(\"res://data.EXT\")\n", nullptr, true, "res://data.EXT -> res://data.EXT" },
	};
	for (const char *ext : { "tres", "tscn", "res", "scn", "xml", "xscn" }) {
		const bool scene = is_scene(ext);
		const std::string data = std::string("res://data.") + ext;
		auto with_ext = [ext](std::string p_text) {
			for (size_t at = p_text.find("EXT"); at != std::string::npos; at = p_text.find("EXT", at))
				p_text.replace(at, 3, ext);
			return p_text;
		};
		write("base.kx", with_ext("extends Reference\nconst D = preload(\"res://data.EXT\")\n"));
		for (const Row &row : rows) {
			SCOPED_TRACE(std::string(row.what) + ", " + ext);
			// The old file: the resource holding nothing, so that the script loads.
			RES saved = scene ? RES(memnew(PackedScene)) : RES(memnew(Resource));
			Node *root = scene ? memnew(Node) : nullptr;
			Object *holder = scene ? (Object *)root : saved.ptr();
			if (root)
				root->set_name("Root");
			auto pack = [&]() {
				if (root)
					Ref<PackedScene>(saved)->pack(root);
			};
			pack();
			ASSERT_EQ(ResourceSaver::save(data.c_str(), saved), OK);
			const std::string before = read(std::string("data.") + ext);

			Ref<KXScript> script;
			if (row.built_in) {
				script = Ref<KXScript>(memnew(KXScript));
				script->set_source_code(with_ext(row.source).c_str());
				script->reload();
			} else {
				write("s.kx", with_ext(row.source));
				script = ResourceLoader::load("res://s.kx", "", true);
				ASSERT_TRUE(script.is_valid());
				script->set_path("res://s.kx", true);
				if (row.on_disk)
					write("s.kx", with_ext(row.on_disk));
			}
			holder->set_meta("script", script);
			pack();
			ReportCapture capture;
			EXPECT_EQ(ResourceSaver::save(data.c_str(), saved), ERR_INVALID_PARAMETER);
			EXPECT_EQ(capture.texts(), std::vector<std::string>({ "The resource holds itself through other files, which would not load: " + with_ext(row.chain) + "; it is not saved." }));
			EXPECT_EQ(read(std::string("data.") + ext), before);
			holder->set_meta("script", Variant());
			if (root)
				memdelete(root);
		}
	}
}

} // namespace
